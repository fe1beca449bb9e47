// The background writer of the station history.
#include "history/HistoryRecorder.h"

#include <chrono>
#include <optional>
#include <vector>

#include "history/SqliteHistoryStore.h"
#include "util/Clock.h"

namespace brellis {

HistoryRecorder::HistoryRecorder(StoreOpener opener, ProblemSink problems, int keepDays, std::size_t capacity)
    : opener_(std::move(opener)), problems_(std::move(problems)), keepDays_(keepDays),
      capacity_(capacity == 0 ? 1 : capacity), thread_([this](std::stop_token stop) { Run(stop); }) {}

HistoryRecorder::~HistoryRecorder() {
    thread_.request_stop();
    thread_.join();
}

void HistoryRecorder::Add(HistoryRecord record) {
    if (off_.load(std::memory_order_relaxed))
        return;
    {
        std::lock_guard lock(mutex_);
        PushLocked(std::move(record));
    }
    wake_.notify_one();
}

void HistoryRecorder::Add(std::vector<HistoryRecord> records) {
    if (off_.load(std::memory_order_relaxed) || records.empty())
        return;
    {
        std::lock_guard lock(mutex_);
        for (HistoryRecord& record : records)
            PushLocked(std::move(record));
    }
    wake_.notify_one();
}

void HistoryRecorder::PushLocked(HistoryRecord record) {
    // A full queue gives up its oldest row, counted, so the sender never waits for the disk.
    if (queue_.size() >= capacity_) {
        queue_.pop_front();
        ++pendingDropped_;
        ++handled_;
        droppedTotal_.fetch_add(1);
    }
    queue_.push_back(std::move(record));
    ++added_;
}

void HistoryRecorder::Flush() {
    std::unique_lock lock(mutex_);
    const std::uint64_t target = added_;
    done_.wait(lock, [&] { return handled_ >= target || off_.load(); });
}

bool HistoryRecorder::FlushFor(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    const std::uint64_t target = added_;
    return done_.wait_for(lock, limit, [&] { return handled_ >= target || off_.load(); });
}

std::string HistoryRecorder::Problem() const {
    std::lock_guard lock(mutex_);
    return problem_;
}

void HistoryRecorder::Report(const std::string& problem) {
    {
        std::lock_guard lock(mutex_);
        if (problem == problem_)
            return;
        problem_ = problem;
    }
    if (problems_ && !problem.empty())
        problems_(problem);
}

void HistoryRecorder::Say(const std::string& line) {
    if (problems_ && !line.empty())
        problems_(line);
}

void HistoryRecorder::Run(std::stop_token stop) {
    std::unique_ptr<HistoryStore> store;
    try {
        store = opener_();
    } catch (const std::exception& e) {
        Report(e.what());
    }
    if (store)
        for (const std::string& note : store->TakeNotes())
            Say(note);
    if (!store) {
        off_ = true;
        std::lock_guard lock(mutex_);
        handled_ += queue_.size();
        queue_.clear();
        done_.notify_all();
        return;
    }

    using SteadyClock = std::chrono::steady_clock;
    // Rows this writer still has to prune (older than the cut-off), a few thousand between its batches.
    std::optional<TDateTime> pruneBefore;
    TDateTime plannedDay = -1;
    std::vector<HistoryRecord> batch;
    bool failing = false; // the last write failed (a full disk): its batch was given up
    bool busy = false;    // the last write met another writer: its batch is queued again
    std::optional<SteadyClock::time_point> giveUpAt;
    while (true) {
        std::uint64_t dropped = 0;
        {
            std::unique_lock lock(mutex_);
            // After a failed write, pause before the next attempt instead of spinning on a full disk or
            // another writer's lock; the pause is kept at shutdown too.
            if (failing || busy)
                wake_.wait_for(lock, busy ? std::chrono::milliseconds(250) : std::chrono::milliseconds(1000),
                               [] { return false; });
            if (!pruneBefore || !queue_.empty())
                wake_.wait(lock, stop, [&] { return !queue_.empty() || pendingDropped_ > 0; });
            if (stop.stop_requested() && queue_.empty() && (pendingDropped_ == 0 || failing))
                break;
            batch.assign(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
            queue_.clear();
            dropped = pendingDropped_;
            pendingDropped_ = 0;
        }
        const TDateTime now = Now();
        // The day's upkeep is decided before this writer stores anything of the day: its own rows must not
        // vouch for a clock that may be wrong.
        if (keepDays_ > 0 && DateOf(now) != plannedDay) {
            plannedDay = DateOf(now);
            try {
                const PrunePlan plan = store->PlanPrune(now, keepDays_);
                if (plan.run)
                    pruneBefore = plan.before;
                Say(plan.note);
            } catch (const HistoryStoreBusy&) {
                plannedDay = -1; // another writer holds the file: decided on a later turn
            } catch (const std::exception& e) {
                Say(std::string("历史记录清理失败: ") + e.what());
            }
        }
        std::uint64_t handled = 0;
        if (!batch.empty() || dropped > 0) {
            try {
                store->Write(batch, dropped, now);
                if (failing || busy)
                    Say("历史记录恢复写入");
                failing = busy = false;
                Report({});
                handled = batch.size();
            } catch (const HistoryStoreBusy& e) {
                if (stop.stop_requested() && !giveUpAt)
                    giveUpAt = SteadyClock::now() + std::chrono::seconds(10);
                if (!giveUpAt || SteadyClock::now() < *giveUpAt) {
                    // Another writer holds the file for now: the batch goes back to the front of the queue
                    // (the queue's bound still holds) and is written when the file is free.
                    if (!busy)
                        Say(std::string("历史记录暂时不能写入, 稍后重试: ") + e.what());
                    busy = true;
                    std::lock_guard lock(mutex_);
                    queue_.insert(queue_.begin(), std::make_move_iterator(batch.begin()),
                                  std::make_move_iterator(batch.end()));
                    pendingDropped_ += dropped;
                    while (queue_.size() > capacity_) {
                        queue_.pop_front();
                        ++pendingDropped_;
                        ++handled;
                        droppedTotal_.fetch_add(1);
                    }
                } else {
                    busy = false;
                    failing = true;
                    Report(std::string("历史记录写入失败: ") + e.what());
                    std::lock_guard lock(mutex_);
                    pendingDropped_ += dropped + batch.size();
                    droppedTotal_.fetch_add(batch.size());
                    handled = batch.size();
                }
            } catch (const std::exception& e) {
                // The disk may come back (a full disk gets room): keep trying with later entries, and count
                // these as dropped so the gap shows once writing works again.
                failing = true;
                busy = false;
                Report(std::string("历史记录写入失败: ") + e.what());
                std::lock_guard lock(mutex_);
                pendingDropped_ += dropped + batch.size();
                droppedTotal_.fetch_add(batch.size());
                handled = batch.size();
            }
        }
        if (pruneBefore && !busy) {
            try {
                if (!store->PruneSome(*pruneBefore, kPruneRowsPerStep))
                    pruneBefore.reset();
            } catch (const HistoryStoreBusy&) {
                // Another writer is busy: the next turn goes on.
            } catch (const std::exception& e) {
                pruneBefore.reset();
                Say(std::string("历史记录清理失败: ") + e.what());
            }
        }
        {
            std::lock_guard lock(mutex_);
            handled_ += handled;
        }
        done_.notify_all();
        batch.clear();
    }
    // A long-running writer's clean end leaves a small file behind, not a journal of the day's rows.
    if (keepDays_ > 0) {
        try {
            store->Settle();
        } catch (const std::exception&) {
            // Nothing is lost: the journal is taken in by the next writer.
        }
    }
}

} // namespace brellis
