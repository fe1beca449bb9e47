#include "comm/ThreadPacing.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace brellis {

bool PauseFor(const std::stop_token& stop, std::chrono::milliseconds duration) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock<std::mutex> lock(mutex);
    wake.wait_for(lock, stop, duration, [] { return false; });
    return !stop.stop_requested();
}

void WaitUntilStopped(const std::atomic<bool>& running, const std::function<void()>& pump) {
    while (running.load()) {
        if (pump)
            pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace brellis
