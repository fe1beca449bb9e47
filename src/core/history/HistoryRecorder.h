// The one background writer of the station history. The sender and the window hand it records and go on:
// Add only appends to a bounded queue in memory (a full queue drops its oldest entry and counts it), and the
// writer thread opens the store, writes what has queued up in one transaction at a time, and prunes the raw
// rows once a day, a few thousand rows between its batches. A batch that meets another writer's lock stays
// queued and is tried again; a store that cannot be opened turns the history off (the reason is reported
// once); the tool works on without it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "history/HistoryStore.h"

namespace brellis {

class HistoryRecorder {
public:
    using StoreOpener = std::function<std::unique_ptr<HistoryStore>()>;
    // Called on the writer thread with the reason the history is off, once per new reason.
    using ProblemSink = std::function<void(const std::string&)>;

    static constexpr std::size_t kDefaultCapacity = 100000;
    // Rows removed per table in one short transaction of a prune.
    static constexpr int kPruneRowsPerStep = 5000;

    // The opener runs on the writer thread, so a slow or failing disk never holds up the caller. keepDays 0
    // never prunes: a one-shot run (brellis-cli) leaves that to the long-running writers. The problem sink
    // also gets the day log's lines about the upkeep (a prune skipped and why, writing that recovered).
    HistoryRecorder(StoreOpener opener, ProblemSink problems, int keepDays,
                    std::size_t capacity = kDefaultCapacity);
    // Writes what is still queued, then stops.
    ~HistoryRecorder();
    HistoryRecorder(const HistoryRecorder&) = delete;
    HistoryRecorder& operator=(const HistoryRecorder&) = delete;

    // Never waits for the disk; after the history was turned off it returns at once.
    void Add(HistoryRecord record);
    // The records of one event (a read's command row and its status row) together: the writer stores them in
    // one transaction.
    void Add(std::vector<HistoryRecord> records);
    // Waits until everything added before the call has been written (or given up); for tests and shutdown.
    void Flush();
    // Flush for at most the given time; false when entries were still waiting then.
    bool FlushFor(std::chrono::milliseconds limit);

    // Entries dropped because the queue was full or a write failed, since the start.
    std::uint64_t Dropped() const { return droppedTotal_.load(); }
    // Empty while the history is on; the reason once it is off.
    std::string Problem() const;

private:
    void PushLocked(HistoryRecord record); // with mutex_ held
    void Run(std::stop_token stop);
    void Report(const std::string& problem);
    void Say(const std::string& line);

    StoreOpener opener_;
    ProblemSink problems_;
    const int keepDays_;
    const std::size_t capacity_;

    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    std::condition_variable done_;
    std::deque<HistoryRecord> queue_;
    std::uint64_t pendingDropped_ = 0; // not yet written as a `dropped` row
    std::uint64_t added_ = 0;          // sequence of entries added (and dropped)
    std::uint64_t handled_ = 0;        // entries written, dropped or given up
    std::string problem_;
    std::atomic<bool> off_{false};
    std::atomic<std::uint64_t> droppedTotal_{0};

    std::jthread thread_; // last: it starts when everything above is ready
};

} // namespace brellis
