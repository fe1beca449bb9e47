// An operation over every station of the list (a theme written to all, the automatic sending) handed to
// the command queue a few stations at a time: a station is handed over only while the queue has room for
// all of its commands, so nothing is refused and the window never waits for the queue.
#pragma once

#include <cstddef>
#include <optional>

namespace brellis {

class AllStationsJob {
public:
    // tasksPerStation: the most commands one station's turn may queue (at least 1).
    AllStationsJob(int stationCount, std::size_t tasksPerStation);

    // The next list position to hand over when the queue has freeRoom places left, and the job moves past
    // it; nullopt when the queue is too full for now or the job is over.
    std::optional<int> Next(std::size_t freeRoom);
    void Cancel() { cancelled_ = true; }

    bool Finished() const { return cancelled_ || next_ >= count_; }
    bool Cancelled() const { return cancelled_; }
    int Done() const { return next_; }
    int Total() const { return count_; }

private:
    int count_;
    std::size_t perStation_;
    int next_ = 0;
    bool cancelled_ = false;
};

} // namespace brellis
