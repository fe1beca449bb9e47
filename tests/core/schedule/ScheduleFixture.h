// Test fixture for everything that reads today's sunset and sunrise or the clock: sets both for the test and
// puts the previous values back afterwards.
#pragma once

#include <gtest/gtest.h>

#include "schedule/OnOffInfo.h"
#include "schedule/SunTable.h"
#include "support/SchedulePair.h"
#include "util/Clock.h"
#include "util/DateTime.h"

namespace brellis {

inline TDateTime T(int h, int m) {
    return EncodeTime(h, m);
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
