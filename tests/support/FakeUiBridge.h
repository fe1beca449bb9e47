// A stand-in for the user-interface thread of the windows, for tests and measurements of the worker
// threads: a thread of its own that runs handed-over work in order (RunAndWait), and Pump for the caller
// that waits on that thread for a worker to stop. Posted window messages go to OnPost, which a test's own
// bridge overrides to record them.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>

#include "comm/UiBridge.h"

namespace brellis::test {

class FakeUiBridge : public UiBridge {
public:
    FakeUiBridge() : thread_([this](std::stop_token stop) { Serve(stop); }) {}
    // A derived bridge calls Shutdown in its own destructor, so that no work runs on its members after
    // they are gone.
    ~FakeUiBridge() override { Shutdown(); }
    FakeUiBridge(const FakeUiBridge&) = delete;
    FakeUiBridge& operator=(const FakeUiBridge&) = delete;

    void RunAndWait(std::function<void()> work) override {
        if (std::this_thread::get_id() == thread_.get_id()) {
            work();
            return;
        }
        std::packaged_task<void()> task(std::move(work));
        std::future<void> done = task.get_future();
        {
            std::lock_guard<std::mutex> lock(queueMutex_);
            queue_.push_back(std::move(task));
        }
        wake_.notify_all();
        done.get();
    }

    // Runs the work queued so far; called on the UI thread while it waits for a worker to stop.
    void Pump() {
        std::deque<std::packaged_task<void()>> pending;
        {
            std::lock_guard<std::mutex> lock(queueMutex_);
            pending.swap(queue_);
        }
        for (auto& task : pending)
            task();
    }

    void Post(int message, std::intptr_t wParam, std::intptr_t lParam) override {
        OnPost(message, wParam, lParam);
    }

    // Ends the UI thread once the work queued so far has run.
    void Shutdown() {
        if (!thread_.joinable())
            return;
        thread_.request_stop();
        wake_.notify_all();
        thread_.join();
    }

protected:
    virtual void OnPost(int /*message*/, std::intptr_t /*wParam*/, std::intptr_t /*lParam*/) {}

private:
    void Serve(const std::stop_token& stop) {
        while (true) {
            std::packaged_task<void()> task;
            {
                std::unique_lock<std::mutex> lock(queueMutex_);
                wake_.wait(lock, stop, [this] { return !queue_.empty(); });
                if (queue_.empty())
                    return;
                task = std::move(queue_.front());
                queue_.pop_front();
            }
            task();
        }
    }

    std::mutex queueMutex_;
    std::condition_variable_any wake_;
    std::deque<std::packaged_task<void()>> queue_;
    std::jthread thread_; // last
};

} // namespace brellis::test
