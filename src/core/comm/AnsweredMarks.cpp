#include "comm/AnsweredMarks.h"

#include <exception>
#include <utility>

#include "util/Log.h"

namespace brellis {

AnsweredMarks::AnsweredMarks(Writer writer)
    : writer_(std::move(writer)), thread_([this](std::stop_token stop) { Run(stop); }) {}

AnsweredMarks::~AnsweredMarks() {
    thread_.request_stop();
    if (thread_.joinable())
        thread_.join();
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
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop.stop_requested()) {
        if (!changed_.wait(lock, stop, [this] { return !pending_.empty(); }))
            break;
        const auto [number, answered] = *pending_.begin();
        pending_.erase(pending_.begin());
        std::string reason;
        // The register's lock may take seconds; marks keep coming meanwhile.
        lock.unlock();
        try {
            writer_(number, answered);
        } catch (const std::exception& e) {
            reason = e.what();
        } catch (...) {
            reason = "unknown exception";
        }
        lock.lock();
        if (reason.empty()) {
            failing_ = false;
            continue;
        }
        // A newer mark of the station that came meanwhile wins over the one that failed.
        pending_.emplace(number, answered);
        if (!failing_) {
            failing_ = true;
            failure_ = AnsweredWriteFailedText(reason);
            LogError("AnsweredMarks", reason);
        }
        changed_.wait_for(lock, stop, kRetryDelay, [] { return false; });
    }
}

std::string AnsweredWriteFailedText(const std::string& reason) {
    return "记录控制点的应答状态失败: " + reason;
}

} // namespace brellis
