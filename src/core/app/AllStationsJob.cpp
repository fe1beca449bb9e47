/*
 * Hands out list positions in order, one per call, and only while the queue's free room covers a
 * whole station's commands.
 */
#include "app/AllStationsJob.h"

#include <algorithm>

namespace brellis {

// Clamping turns a negative count into an empty job and a per-station count of 0 into 1, so a free
// room of 0 is never enough.
AllStationsJob::AllStationsJob(int stationCount, std::size_t tasksPerStation)
    : count_(std::max(stationCount, 0)), perStation_(std::max<std::size_t>(tasksPerStation, 1)) {}

std::optional<int> AllStationsJob::Next(std::size_t freeRoom) {
    if (Finished() || freeRoom < perStation_)
        return std::nullopt;
    return next_++;
}

} // namespace brellis
