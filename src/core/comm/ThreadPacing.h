// The pacing shared by the serial worker threads: sleeps that end early when the thread is asked to stop,
// and the wait of a Stop call that keeps the user-interface thread's events moving meanwhile.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <stop_token>

namespace brellis {

// Sleeps for the duration unless a stop is requested first; true when the full time passed.
bool PauseFor(const std::stop_token& stop, std::chrono::milliseconds duration);

// Calls pump (when given) until the running flag is clear. A worker may be waiting for work it handed to
// the user-interface thread, so the caller there has to keep serving that work while it waits.
void WaitUntilStopped(const std::atomic<bool>& running, const std::function<void()>& pump);

} // namespace brellis
