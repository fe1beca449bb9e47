// Test fixture for everything that reads today's sunset and sunrise or the clock: sets both for the test and
// puts the previous values back afterwards.
#pragma once

#include <gtest/gtest.h>

#include "schedule/OnOffInfo.h"
#include "schedule/SunTable.h"
#include "util/Clock.h"
#include "util/DateTime.h"

namespace brellis {

inline TDateTime T(int h, int m) {
    return EncodeTime(h, m);
}

// A used pair with the given modes and times.
inline TOnceOnOffInfo Pair(std::int32_t onMode, TDateTime on, std::int32_t offMode, TDateTime off,
                           std::int32_t lampsMode = 0, bool saving = false) {
    TOnceOnOffInfo p;
    p.IsUsed = true;
    p.OnTimeMode = onMode;
    p.OnTime = on;
    p.OffTimeMode = offMode;
    p.OffTime = off;
    p.LampsMode = lampsMode;
    p.Saving = saving;
    return p;
}

class ScheduleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        savedSunset_ = SunsetTime();
        savedSunrise_ = SunriseTime();
        SetSunsetTime(EncodeTime(18, 41));
        SetSunriseTime(EncodeTime(6, 9));
        clock_.Set(EncodeDate(2014, 3, 10) + EncodeTime(20, 0));
        SetClock(&clock_);
    }

    void TearDown() override {
        SetClock(nullptr);
        SetSunsetTime(savedSunset_);
        SetSunriseTime(savedSunrise_);
    }

    // The night the clock stands in: 10 March 2014.
    static TDateTime Night() { return EncodeDate(2014, 3, 10); }

    ManualClock clock_;

private:
    TDateTime savedSunset_ = 0;
    TDateTime savedSunrise_ = 0;
};

} // namespace brellis
