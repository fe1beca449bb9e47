/*
 * Routes every "now" through one process-wide clock pointer, which starts at the system clock and
 * is swapped by SetClock. Now and Today read it atomically, so a clock can be installed while
 * other threads ask the time. All ManualClock instances share one mutex for their reads and
 * writes.
 */
#include "util/Clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>

namespace brellis {

namespace {
const SystemClock kSystemClock;
// Atomic so that installing a clock and reading it may happen on different threads.
std::atomic<const Clock*> gClock{&kSystemClock};
// One mutex for every ManualClock, not one per instance.
std::mutex gManualMutex;
} // namespace

TDateTime SystemClock::Now() const {
    const auto now = std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    // The milliseconds are kept aside, so the sub-second part survives the conversion to whole
    // seconds.
    const std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    localtime_r(&secs, &local);
    TDateTime d = 0, t = 0;
    TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, d);
    // tm_sec may be 60 during a leap second; it is clamped to 59 so TryEncodeTime accepts it.
    TryEncodeTime(local.tm_hour, local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
                  static_cast<int>(ms % 1000), t);
    return d + t;
}

TDateTime Now() {
    return gClock.load()->Now();
}

TDateTime Today() {
    return DateOf(Now());
}

void SetClock(const Clock* clock) {
    gClock.store(clock != nullptr ? clock : &kSystemClock);
}

TDateTime ManualClock::Now() const {
    std::lock_guard<std::mutex> lock(gManualMutex);
    return now_;
}

void ManualClock::Set(TDateTime value) {
    std::lock_guard<std::mutex> lock(gManualMutex);
    now_ = value;
}

void ManualClock::AdvanceMs(long long ms) {
    std::lock_guard<std::mutex> lock(gManualMutex);
    // Advancing by kMsPerDay milliseconds moves the clock one whole day.
    now_ += static_cast<double>(ms) / static_cast<double>(kMsPerDay);
}

} // namespace brellis
