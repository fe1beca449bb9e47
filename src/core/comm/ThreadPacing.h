// The pacing shared by the communication worker threads: sleeps that end early when the thread is asked to
// stop, a signal by which one thread wakes another that waits for work, and the wait of a Stop call that
// keeps the user-interface thread's events moving meanwhile.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>

namespace brellis {

// Sleeps for the duration unless a stop is requested first; true when the full time passed.
bool PauseFor(const std::stop_token& stop, std::chrono::milliseconds duration);

// Wakes a worker that waits between passes as soon as work comes, so that the worker can wait long when
// nothing happens instead of looking again every few milliseconds.
class WakeSignal {
public:
    // Take it before looking for work; a Notify after that ends the next wait at once.
    std::uint64_t Generation() const;
    void Notify();
    // Waits until a Notify after `seen`, the duration or a stop request, whichever comes first.
    void WaitFor(const std::stop_token& stop, std::chrono::milliseconds duration, std::uint64_t seen);

private:
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::uint64_t generation_ = 0; // guarded by mutex_
};

// A pipe whose read end poll() watches next to the devices, so that a stop request ends the wait at once.
class WakePipe {
public:
    // Throws std::system_error when no pipe can be made.
    WakePipe();
    ~WakePipe();
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;

    int ReadEnd() const { return fds_[0]; }
    void Wake();
    void Drain();

private:
    int fds_[2] = {-1, -1};
};

// Calls pump (when given) until the running flag is clear. A worker may be waiting for work it handed to
// the user-interface thread, so the caller there has to keep serving that work while it waits.
void WaitUntilStopped(const std::atomic<bool>& running, const std::function<void()>& pump);

// Starts a worker's thread with its running flag raised; the flag drops again when the thread cannot be
// started, and the failure goes to the caller.
template <class Body> std::jthread StartWorkerThread(std::atomic<bool>& running, Body body) {
    running = true;
    try {
        return std::jthread(std::move(body));
    } catch (...) {
        running = false;
        throw;
    }
}

} // namespace brellis
