// The command-line tool's main thread plays the user-interface thread: workers hand it their work and wait,
// and the work runs whenever the main thread pumps.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "comm/UiBridge.h"

namespace brellis::cli {

class MainThreadUi : public UiBridge {
public:
    void RunAndWait(std::function<void()> work) override {
        if (std::this_thread::get_id() == mainThread_) {
            work();
            return;
        }
        std::packaged_task<void()> task(std::move(work));
        std::future<void> done = task.get_future();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            queue_.push_back(std::move(task));
        }
        wake_.notify_all();
        done.get();
    }

    void Post(int, std::intptr_t, std::intptr_t) override {}

    // Runs the queued work, waiting at most `wait` for some to come.
    void Pump(std::chrono::milliseconds wait) {
        std::deque<std::packaged_task<void()>> pending;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait_for(lock, wait, [this] { return !queue_.empty(); });
            pending.swap(queue_);
        }
        for (auto& task : pending)
            task();
    }

private:
    const std::thread::id mainThread_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<void()>> queue_;
};

} // namespace brellis::cli
