/*
 * Represents date-times as days from 1899-12-30, with the time of day as the fraction. Dates
 * convert through a proleptic Gregorian day count from 0001-01-01, offset by kDateDelta. Try
 * functions return false on bad input, and the Encode functions call Fail with a message instead.
 * Decoding rounds to the millisecond and treats the fraction's magnitude as the time of day, even
 * for negative values. Every formatter goes through DecodeDateTime, and every parser reads
 * fixed-width numbers from a trimmed string that must be used up completely.
 */
#include "util/DateTime.h"

#include <cmath>
#include <cstdio>

#include "util/Error.h"
#include "util/Strings.h"

namespace brellis {

namespace {

// The day number of 1899-12-30, counting 0001-01-01 as day 0.
constexpr std::int64_t kDateDelta = 693593;
// The day number of 9999-12-31, the last day a date-time can hold.
constexpr std::int64_t kLastDay = 2958465;

std::int64_t DaysFromCivil(int year, int month, int day) {
    // Days since 0001-01-01 (day 0), proleptic Gregorian.
    std::int64_t days = 0;
    const int y = year - 1;
    // Leap days of all years before this one: y = 1999 adds 499 - 19 + 4 = 484.
    days = static_cast<std::int64_t>(y) * 365 + y / 4 - y / 100 + y / 400;
    static const int before[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    // Cumulative days before the month in a common year; the caller has already checked that month
    // is 1..12.
    days += before[month] + day - 1;
    if (month > 2 && IsLeapYear(year))
        ++days;
    return days;
}

// Peels off 400-, 100-, 4- and 1-year cycles, then walks the months. Day 365 gives year 2, day 0,
// that is 0002-01-01.
void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
    // Inverse of DaysFromCivil (days since 0001-01-01).
    std::int64_t d = days;
    int y = 1;
    const std::int64_t d400 = 146097, d100 = 36524, d4 = 1461;
    std::int64_t n = d / d400;
    y += static_cast<int>(n * 400);
    d -= n * d400;
    n = d / d100;
    // The last day of a 400-year cycle (d = 146096) would give n = 4; clamping keeps it on
    // December 31 of year 400. The 1-year clamp below does the same for the last day of a 4-year
    // cycle.
    if (n == 4)
        n = 3;
    y += static_cast<int>(n * 100);
    d -= n * d100;
    n = d / d4;
    y += static_cast<int>(n * 4);
    d -= n * d4;
    n = d / 365;
    if (n == 4)
        n = 3;
    y += static_cast<int>(n);
    d -= n * 365;
    int m = 1;
    while (true) {
        const int dim = DaysInMonth(y, m);
        if (d < dim)
            break;
        d -= dim;
        ++m;
    }
    year = y;
    month = m;
    day = static_cast<int>(d) + 1;
}

std::string Two(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

std::string Four(int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d", v);
    return buf;
}

bool ReadNumber(const std::string& s, std::size_t& i, int maxDigits, int& value) {
    std::size_t start = i;
    value = 0;
    // Stops after maxDigits digits, so reading "12345" with maxDigits 4 gives 1234 and leaves i on
    // the '5', which the caller's separator or end check then refuses.
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - start < static_cast<std::size_t>(maxDigits)) {
        value = value * 10 + (s[i] - '0');
        ++i;
    }
    return i > start;
}

// Accepts H:M, H:M:S or H:M:S.fff. The fraction is read as a number, so ".5" means 5 ms, not 500.
bool ParseTimeAt(const std::string& s, std::size_t& i, TDateTime& out) {
    int h = 0, n = 0, sec = 0, ms = 0;
    if (!ReadNumber(s, i, 2, h) || i >= s.size() || s[i] != ':')
        return false;
    ++i;
    if (!ReadNumber(s, i, 2, n))
        return false;
    if (i < s.size() && s[i] == ':') {
        ++i;
        if (!ReadNumber(s, i, 2, sec))
            return false;
        if (i < s.size() && s[i] == '.') {
            ++i;
            if (!ReadNumber(s, i, 3, ms))
                return false;
        }
    }
    return TryEncodeTime(h, n, sec, ms, out);
}

// Takes '-' or '/', but the same one twice: "2000/01-05" fails. Years may have fewer than four
// digits.
bool ParseDateAt(const std::string& s, std::size_t& i, TDateTime& out) {
    int y = 0, m = 0, d = 0;
    if (!ReadNumber(s, i, 4, y) || i >= s.size() || (s[i] != '-' && s[i] != '/'))
        return false;
    const char sep = s[i++];
    if (!ReadNumber(s, i, 2, m) || i >= s.size() || s[i] != sep)
        return false;
    ++i;
    if (!ReadNumber(s, i, 2, d))
        return false;
    return TryEncodeDate(y, m, d, out);
}

} // namespace

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static const int days[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& out) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    // 1899-12-30 gives 0 and 1900-01-01 gives 2.
    out = static_cast<double>(DaysFromCivil(year, month, day) - kDateDelta);
    return true;
}

bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || msec < 0 ||
        msec > 999)
        return false;
    // 06:00:00.000 gives 21600000 ms before the division.
    const std::int64_t ms = hour * 3600000LL + minute * 60000LL + second * 1000LL + msec;
    out = static_cast<double>(ms) / static_cast<double>(kMsPerDay);
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime d = 0;
    if (!TryEncodeDate(year, month, day, d))
        Fail("无效的日期.");
    return d;
}

TDateTime EncodeTime(int hour, int minute, int second, int msec) {
    TDateTime t = 0;
    if (!TryEncodeTime(hour, minute, second, msec, t))
        Fail("无效的时间.");
    return t;
}

TDateTime EncodeDateTime(const DateTimeParts& p) {
    const TDateTime d = EncodeDate(p.year, p.month, p.day);
    const TDateTime t = EncodeTime(p.hour, p.minute, p.second, p.msec);
    // A negative date takes the time subtracted, so the fraction's magnitude stays the time of
    // day: date -1 with a quarter-day time gives -1.25.
    return d >= 0 ? d + t : d - t;
}

std::int64_t ToMilliseconds(TDateTime value) {
    // Whole days count toward zero; the time of day is the fraction's magnitude, as the platform decodes.
    const auto total = static_cast<std::int64_t>(std::llround(value * static_cast<double>(kMsPerDay)));
    const std::int64_t days = total / kMsPerDay;
    const std::int64_t ms = (total < 0 ? -total : total) % kMsPerDay;
    // -1.25 days gives -1 day plus a quarter day, that is -0.75 of a day in milliseconds.
    return days * kMsPerDay + ms;
}

DateTimeParts DecodeDateTime(TDateTime value) {
    DateTimeParts p;
    // The whole day decides: 9999-12-31 runs up to its last millisecond, and a time that rounds into
    // 10000-01-01 is out of range.
    if (!std::isfinite(value) || std::fabs(value) >= static_cast<double>(kLastDay + 1))
        return p;
    // Rounding to the millisecond can still carry a value past kLastDay, which the next check
    // catches.
    const auto total = static_cast<std::int64_t>(std::llround(value * static_cast<double>(kMsPerDay)));
    const std::int64_t days = total / kMsPerDay;
    if (days > kLastDay || days < -kLastDay)
        return p;
    std::int64_t ms = (total < 0 ? -total : total) % kMsPerDay;
    const std::int64_t civil = days + kDateDelta;
    // Days before 0001-01-01 leave p as default-constructed.
    if (civil < 0)
        return p;
    CivilFromDays(civil, p.year, p.month, p.day);
    p.hour = static_cast<int>(ms / 3600000);
    ms %= 3600000;
    p.minute = static_cast<int>(ms / 60000);
    ms %= 60000;
    p.second = static_cast<int>(ms / 1000);
    p.msec = static_cast<int>(ms % 1000);
    return p;
}

std::int64_t MillisecondsBetween(TDateTime a, TDateTime b) {
    return ToMilliseconds(a) - ToMilliseconds(b);
}

int DayOfWeekIso(TDateTime value) {
    // Rounded to the millisecond and truncated toward zero to a day. Value 0 gives (0 + 5) % 7 =
    // 5, returned as 6 for Saturday; the result runs from 1 (Monday) to 7 (Sunday).
    const auto total = static_cast<std::int64_t>(std::llround(value * static_cast<double>(kMsPerDay)));
    const std::int64_t days = total / kMsPerDay;      // 0 = 1899-12-30, a Saturday
    const std::int64_t wd = ((days + 5) % 7 + 7) % 7; // 0 = Monday
    return static_cast<int>(wd) + 1;
}

TDateTime DateOf(TDateTime value) {
    const auto total = static_cast<std::int64_t>(std::llround(value * static_cast<double>(kMsPerDay)));
    // A value within half a millisecond of the next midnight rounds into the next day.
    return static_cast<double>(total / kMsPerDay);
}

TDateTime TimeOfDay(TDateTime value) {
    const DateTimeParts p = DecodeDateTime(value);
    // Seconds and milliseconds are dropped.
    return EncodeTime(p.hour, p.minute, 0, 0);
}

TDateTime IncDay(TDateTime value, int days) {
    // The fraction is kept, so the time of day stays the same for non-negative values.
    return value + days;
}

std::string FormatDate(TDateTime value) {
    const DateTimeParts p = DecodeDateTime(value);
    return Four(p.year) + "-" + Two(p.month) + "-" + Two(p.day);
}

std::string FormatTime(TDateTime value) {
    const DateTimeParts p = DecodeDateTime(value);
    return Two(p.hour) + ":" + Two(p.minute) + ":" + Two(p.second);
}

std::string FormatHourMinute(TDateTime value) {
    const DateTimeParts p = DecodeDateTime(value);
    return Two(p.hour) + ":" + Two(p.minute);
}

std::string FormatDateTime(TDateTime value) {
    return FormatDate(value) + " " + FormatTime(value);
}

std::string FormatDateCompact(TDateTime value) {
    const DateTimeParts p = DecodeDateTime(value);
    return Four(p.year) + Two(p.month) + Two(p.day);
}

std::string FormatTimeMs(TDateTime value) {
    const DateTimeParts p = DecodeDateTime(value);
    // Zero-pads by adding 1000 and dropping the first digit: 7 ms gives "1007" and then "007".
    const std::string ms = std::to_string(1000 + p.msec).substr(1);
    return Two(p.hour) + ":" + Two(p.minute) + ":" + Two(p.second) + "." + ms;
}

std::string FormatFileStamp(TDateTime value) {
    const DateTimeParts p = DecodeDateTime(value);
    // YYYYMMDD-HHMMSS, digits only apart from the dash, for use in file names.
    return Four(p.year) + Two(p.month) + Two(p.day) + "-" + Two(p.hour) + Two(p.minute) + Two(p.second);
}

bool TryParseDate(const std::string& text, TDateTime& out) {
    const std::string s = Trim(text);
    std::size_t i = 0;
    TDateTime d = 0;
    // The whole trimmed text must be the date; trailing characters fail it.
    if (!ParseDateAt(s, i, d) || i != s.size())
        return false;
    out = d;
    return true;
}

bool TryParseTime(const std::string& text, TDateTime& out) {
    const std::string s = Trim(text);
    std::size_t i = 0;
    TDateTime t = 0;
    if (!ParseTimeAt(s, i, t) || i != s.size())
        return false;
    out = t;
    return true;
}

bool TryParseDateTime(const std::string& text, TDateTime& out) {
    const std::string s = Trim(text);
    std::size_t i = 0;
    TDateTime d = 0;
    if (!ParseDateAt(s, i, d))
        return false;
    if (i == s.size()) {
        out = d;
        return true;
    }
    // A date alone is accepted; otherwise at least one blank must separate it from the time, and
    // extra blanks are skipped.
    if (s[i] != ' ')
        return false;
    while (i < s.size() && s[i] == ' ')
        ++i;
    TDateTime t = 0;
    if (!ParseTimeAt(s, i, t) || i != s.size())
        return false;
    out = d + t;
    return true;
}

} // namespace brellis
