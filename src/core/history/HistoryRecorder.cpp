// The background writer of the station history.
#include "history/HistoryRecorder.h"

#include <chrono>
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
        if (queue_.size() >= capacity_) {
            queue_.pop_front();
            ++pendingDropped_;
            ++handled_;
            droppedTotal_.fetch_add(1);
        }
        queue_.push_back(std::move(record));
        ++added_;
    }
    wake_.notify_one();
}

void HistoryRecorder::Flush() {
    std::unique_lock lock(mutex_);
    const std::uint64_t target = added_;
    done_.wait(lock, [&] { return handled_ >= target || off_.load(); });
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

void HistoryRecorder::Run(std::stop_token stop) {
    std::unique_ptr<HistoryStore> store;
    try {
        store = opener_();
    } catch (const std::exception& e) {
        Report(e.what());
    }
    if (!store) {
        off_ = true;
        std::lock_guard lock(mutex_);
        handled_ += queue_.size();
        queue_.clear();
        done_.notify_all();
        return;
    }

    TDateTime prunedDay = -1;
    std::vector<HistoryRecord> batch;
    bool failing = false;
    while (true) {
        std::uint64_t dropped = 0;
        {
            std::unique_lock lock(mutex_);
            // After a failed write, pause before the next attempt instead of spinning on a full disk.
            if (failing)
                wake_.wait_for(lock, stop, std::chrono::seconds(1), [] { return false; });
            wake_.wait(lock, stop, [&] { return !queue_.empty() || pendingDropped_ > 0; });
            if (stop.stop_requested() && queue_.empty() && (pendingDropped_ == 0 || failing))
                break;
            batch.assign(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
            queue_.clear();
            dropped = pendingDropped_;
            pendingDropped_ = 0;
        }
        const TDateTime now = Now();
        try {
            store->Write(batch, dropped, now);
            failing = false;
            Report({});
        } catch (const std::exception& e) {
            // The disk may come back (a full disk gets room): keep trying with later entries, and count
            // these as dropped so the gap shows once writing works again.
            failing = true;
            Report(std::string("历史记录写入失败: ") + e.what());
            std::lock_guard lock(mutex_);
            pendingDropped_ += dropped + batch.size();
            droppedTotal_.fetch_add(batch.size());
        }
        if (DateOf(now) != prunedDay) {
            prunedDay = DateOf(now);
            try {
                store->Prune(IncDay(prunedDay, -keepDays_));
            } catch (const std::exception& e) {
                Report(std::string("历史记录清理失败: ") + e.what());
            }
        }
        {
            std::lock_guard lock(mutex_);
            handled_ += batch.size();
        }
        done_.notify_all();
        batch.clear();
    }
}

} // namespace brellis
