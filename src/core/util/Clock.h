// The one source of "now". Tests install their own clock to move time without waiting.
#pragma once

#include <cstdint>

#include "util/DateTime.h"

namespace brellis {

class Clock {
public:
    virtual ~Clock() = default;
    virtual TDateTime Now() const = 0;
};

// The computer's local time.
class SystemClock : public Clock {
public:
    TDateTime Now() const override;
};

TDateTime Now();
TDateTime Today();
// Installs a clock (not owned) for the whole process; nullptr returns to the system clock.
void SetClock(const Clock* clock);

// A clock that stands still until it is set or advanced; for tests and simulations.
class ManualClock : public Clock {
public:
    explicit ManualClock(TDateTime start = 0) : now_(start) {}
    TDateTime Now() const override;
    void Set(TDateTime value);
    void AdvanceMs(long long ms);

private:
    TDateTime now_;
};

} // namespace brellis
