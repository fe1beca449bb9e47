// Date-times as day counts: encoding, decoding with millisecond rounding, formats and parsing.
#include <gtest/gtest.h>

#include "support/At.h"
#include "util/Clock.h"
#include "util/DateTime.h"

using namespace brellis;
using brellis::test::At;

// Day 0 is 1899-12-30, so 1900-01-01 is day 2. Leap years follow the Gregorian rules, and an
// invalid date or hour 24 fails to encode.
TEST(DateTime, CountsDaysFromTheEpochOfThePlatform) {
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(1900, 1, 1), 2.0);
    EXPECT_EQ(EncodeDate(2014, 7, 31), 41851.0);
    EXPECT_EQ(EncodeDate(2000, 3, 1) - EncodeDate(2000, 2, 28), 2.0); // 2000 is a leap year
    EXPECT_EQ(EncodeDate(2100, 3, 1) - EncodeDate(2100, 2, 28), 1.0); // 2100 is not
    TDateTime out = 0;
    EXPECT_FALSE(TryEncodeDate(2014, 2, 29, out));
    EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, out));
}

TEST(DateTime, DecodesEveryFieldRoundingToTheMillisecond) {
    // 0.4 ms past the second is below half a millisecond, so it rounds down to msec 0.
    const DateTimeParts p = DecodeDateTime(At(2014, 7, 31, 18, 45, 59) + 0.4 / 86400000.0);
    EXPECT_EQ(p.year, 2014);
    EXPECT_EQ(p.month, 7);
    EXPECT_EQ(p.day, 31);
    EXPECT_EQ(p.hour, 18);
    EXPECT_EQ(p.minute, 45);
    EXPECT_EQ(p.second, 59);
    EXPECT_EQ(p.msec, 0);
    // A hair below midnight rounds up into the next day.
    const DateTimeParts q = DecodeDateTime(EncodeDate(2014, 12, 31) + 1.0 - 1e-10);
    EXPECT_EQ(q.year, 2015);
    EXPECT_EQ(q.month, 1);
    EXPECT_EQ(q.day, 1);
    EXPECT_EQ(q.hour, 0);
    for (int day = 0; day < 800; ++day) { // decoding undoes encoding across leap days
        const DateTimeParts r = DecodeDateTime(EncodeDate(2015, 12, 1) + day);
        EXPECT_EQ(EncodeDate(r.year, r.month, r.day), EncodeDate(2015, 12, 1) + day);
    }
}

// The last day, 9999-12-31, decodes every time up to 23:59:59.999 back to the same date and time.
TEST(DateTime, LastDayHoldsEveryTimeUpToItsLastMillisecond) {
    const TDateTime last = EncodeDate(9999, 12, 31);
    for (const TDateTime time : {0.0, 0.5, EncodeTime(23, 59, 59, 999)}) {
        const DateTimeParts p = DecodeDateTime(last + time);
        EXPECT_EQ(EncodeDate(p.year, p.month, p.day), last) << time;
        EXPECT_EQ(EncodeTime(p.hour, p.minute, p.second, p.msec), time) << time;
    }
    EXPECT_EQ(FormatDateTime(last + 0.5), "9999-12-31 12:00:00");
    // Past it, and a hair below the next midnight that rounds into it, nothing is decoded.
    for (const TDateTime beyond : {last + 1.0, last + 1.0 - 1e-10}) {
        const DateTimeParts p = DecodeDateTime(beyond);
        // Decoding past the last day gives year 1899 instead of year 10000.
        EXPECT_EQ(p.year, 1899) << beyond;
    }
}

// Hours and minutes are kept and seconds dropped; DateOf drops the whole time of day.
TEST(DateTime, TimeOfDayDropsTheSeconds) {
    EXPECT_EQ(TimeOfDay(At(2014, 7, 31, 18, 45, 59)), EncodeTime(18, 45, 0));
    EXPECT_EQ(DateOf(At(2014, 7, 31, 18, 45, 59)), EncodeDate(2014, 7, 31));
}

// The result is the first argument minus the second, with its sign. One second either side of
// midnight gives 2000, the reverse order gives -2000, and a full day gives 86400000.
TEST(DateTime, MillisecondsBetweenIsExactAcrossMidnight) {
    EXPECT_EQ(MillisecondsBetween(At(2014, 8, 1, 0, 0, 1), At(2014, 7, 31, 23, 59, 59)), 2000);
    EXPECT_EQ(MillisecondsBetween(At(2014, 7, 31, 23, 59, 59), At(2014, 8, 1, 0, 0, 1)), -2000);
    EXPECT_EQ(MillisecondsBetween(At(2014, 7, 31, 12), At(2014, 7, 30, 12)), 86400000);
}

// Numbering follows ISO, Monday 1 to Sunday 7, and the time of day does not change the weekday.
TEST(DateTime, IsoWeekdays) {
    EXPECT_EQ(DayOfWeekIso(At(2014, 7, 28)), 1); // a Monday
    EXPECT_EQ(DayOfWeekIso(At(2014, 7, 31, 23, 59)), 4);
    EXPECT_EQ(DayOfWeekIso(At(2014, 8, 3)), 7);
    EXPECT_EQ(DayOfWeekIso(0.0), 6); // 1899-12-30 was a Saturday
}

// TryParseTime takes hour and minute, with optional seconds and spaces around them, so "12:00" is
// half a day, 0.5. Out-of-range fields, trailing text, invalid dates and a T separator all fail in
// both parsers.
TEST(DateTime, FormatsAndParsesTheProcessFormats) {
    const TDateTime t = At(2014, 7, 31, 8, 5, 9);
    EXPECT_EQ(FormatDateTime(t), "2014-07-31 08:05:09");
    EXPECT_EQ(FormatDate(t), "2014-07-31");
    EXPECT_EQ(FormatTime(t), "08:05:09");
    EXPECT_EQ(FormatHourMinute(t), "08:05");
    EXPECT_EQ(FormatDateCompact(t), "20140731");

    TDateTime out = 0;
    ASSERT_TRUE(TryParseDateTime("2014-07-31 08:05:09", out));
    EXPECT_EQ(out, t);
    ASSERT_TRUE(TryParseTime("12:00", out));
    EXPECT_EQ(out, 0.5);
    ASSERT_TRUE(TryParseTime(" 6:30:15 ", out));
    EXPECT_EQ(FormatTime(out), "06:30:15");
    const char* bad[] = {"", "12", "25:00", "12:60", "12:00:00x", "noon", "2014-02-30", "2014-07-31T08:05"};
    for (const char* text : bad) {
        EXPECT_FALSE(TryParseTime(text, out)) << text;
        EXPECT_FALSE(TryParseDateTime(text, out)) << text;
    }
}

// SetClock makes Now and Today read the manual clock. Resetting it with nullptr brings back the
// system time, so later tests do not see the fixed clock.
TEST(Clock, ManualClockStandsInForNow) {
    ManualClock clock(At(2014, 7, 31, 12));
    SetClock(&clock);
    EXPECT_EQ(Now(), At(2014, 7, 31, 12));
    clock.AdvanceMs(1500);
    EXPECT_EQ(MillisecondsBetween(Now(), At(2014, 7, 31, 12)), 1500);
    EXPECT_EQ(Today(), EncodeDate(2014, 7, 31));
    SetClock(nullptr);
    EXPECT_GT(Now(), At(2020, 1, 1));
}
