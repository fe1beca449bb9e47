#include "comm/AnsweredMarks.h"

#include <exception>
#include <iostream>
#include <utility>

#include "util/Log.h"

namespace brellis {

AnsweredMarks::AnsweredMarks(Writer writer)
    : writer_(std::move(writer)), thread_([this](std::stop_token stop) { Run(stop); }) {}

AnsweredMarks::AnsweredMarks(BatchWriter writer)
    : batch_(std::move(writer)), thread_([this](std::stop_token stop) { Run(stop); }) {}

AnsweredMarks::~AnsweredMarks() {
    if (thread_.joinable())
        Finish(std::chrono::milliseconds(0));
}

std::vector<std::int32_t> AnsweredMarks::Finish(std::chrono::milliseconds patience) {
    limit_.LimitTo(std::chrono::steady_clock::now() + patience);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finishing_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
    std::vector<std::int32_t> unsaved;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& mark : pending_)
            unsaved.push_back(mark.first);
        pending_.clear();
    }
    if (!unsaved.empty()) {
        std::string numbers;
        for (std::int32_t number : unsaved)
            numbers += (numbers.empty() ? "" : ", ") + std::to_string(number);
        const std::string text = UnsavedMarksText(numbers);
        LogError("AnsweredMarks", text);
        std::cerr << text << std::endl;
    }
    return unsaved;
}

void AnsweredMarks::Set(std::int32_t number, bool answered) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_[number] = answered;
    }
    changed_.notify_all();
}

std::optional<std::string> AnsweredMarks::TakeFailure() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(failure_, std::nullopt);
}

std::size_t AnsweredMarks::Pending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_.size();
}

void AnsweredMarks::Run(const std::stop_token& stop) {
    const LockWaitLimitScope limit(limit_);
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop.stop_requested()) {
        if (!changed_.wait(lock, stop, [this] { return !pending_.empty() || finishing_; }))
            break;
        if (pending_.empty())
            break; // finishing with nothing left to write
        // One station's mark, or with a batch writer every mark waiting.
        std::map<std::int32_t, bool> taken;
        if (batch_) {
            taken.swap(pending_);
        } else {
            taken.insert(*pending_.begin());
            pending_.erase(pending_.begin());
        }
        std::string reason;
        // The register's lock may take seconds; marks keep coming meanwhile.
        lock.unlock();
        try {
            if (batch_)
                batch_(taken);
            else
                writer_(taken.begin()->first, taken.begin()->second);
        } catch (const std::exception& e) {
            reason = e.what();
        } catch (...) {
            reason = "unknown exception";
        }
        lock.lock();
        if (reason.empty()) {
            failing_ = false;
            // A city's marks come by the thousand a second: each rewrite of the register gathers a while's.
            if (batch_)
                changed_.wait_for(lock, stop, kBatchGap, [this] { return finishing_; });
            continue;
        }
        // A newer mark of the station that came meanwhile wins over the one that failed.
        pending_.insert(taken.begin(), taken.end());
        if (finishing_)
            break; // the time given to finish is over: the rest is told as not saved
        if (!failing_) {
            failing_ = true;
            failure_ = AnsweredWriteFailedText(reason);
            LogError("AnsweredMarks", reason);
        }
        changed_.wait_for(lock, stop, kRetryDelay, [this] { return finishing_; });
    }
}

std::string UnsavedMarksText(const std::string& numbers) {
    return "控制点的应答状态未能保存(登记簿被占用), 下次注册或应答时重新记录: 控制点 " + numbers;
}

std::string AnsweredWriteFailedText(const std::string& reason) {
    return "记录控制点的应答状态失败: " + reason;
}

} // namespace brellis
