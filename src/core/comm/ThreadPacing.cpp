/*
 * Implements the shared pacing helpers: a sleep that a stop request cuts short, a generation
 * counter that ends a waiter's wait when work arrives, a self-pipe that poll() can watch, and the
 * pump loop that a Stop call runs while a worker finishes.
 */
#include "comm/ThreadPacing.h"

#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace brellis {

bool PauseFor(const std::stop_token& stop, std::chrono::milliseconds duration) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate never holds, so only a stop request or the duration ends this wait.
    wake.wait_for(lock, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

std::uint64_t WakeSignal::Generation() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return generation_;
}

void WakeSignal::Notify() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++generation_;
    }
    changed_.notify_all();
}

void WakeSignal::WaitFor(const std::stop_token& stop, std::chrono::milliseconds duration,
                         std::uint64_t seen) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Comparing against `seen` means a Notify made between Generation() and this call still ends
    // the wait at once.
    changed_.wait_for(lock, stop, duration, [&] { return generation_ != seen; });
}

WakePipe::WakePipe() {
    // Non-blocking, so Wake never blocks on a full pipe and Drain's loop ends once the pipe is
    // empty.
    if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe2");
}

WakePipe::~WakePipe() {
    ::close(fds_[0]);
    ::close(fds_[1]);
}

void WakePipe::Wake() {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(fds_[1], &byte, 1); // a full pipe wakes as well
}

void WakePipe::Drain() {
    char buffer[64];
    while (::read(fds_[0], buffer, sizeof buffer) > 0) {
    }
}

void WaitUntilStopped(const std::atomic<bool>& running, const std::function<void()>& pump) {
    while (running.load()) {
        if (pump)
            pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace brellis
