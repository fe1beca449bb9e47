// Date-times as the controllers' original platform counts them: days since 1899-12-30, the whole part the
// date, the fraction the time of day. Decoding rounds to the nearest millisecond first.
#pragma once

#include <cstdint>
#include <string>

namespace brellis {

using TDateTime = double;

inline constexpr std::int64_t kMsPerDay = 86400000;

struct DateTimeParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, msec = 0;
};

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

bool TryEncodeDate(int year, int month, int day, TDateTime& out);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& out);
// Raise the general error on an invalid date or time.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second = 0, int msec = 0);
TDateTime EncodeDateTime(const DateTimeParts& parts);

DateTimeParts DecodeDateTime(TDateTime value);

// Whole days and milliseconds of the day, after rounding to the millisecond.
std::int64_t ToMilliseconds(TDateTime value);
std::int64_t MillisecondsBetween(TDateTime a, TDateTime b); // a - b, exact
int DayOfWeekIso(TDateTime value);                          // Monday 1 .. Sunday 7
TDateTime DateOf(TDateTime value);
TDateTime TimeOfDay(TDateTime value); // hours and minutes only
TDateTime IncDay(TDateTime value, int days);

// "yyyy-mm-dd hh:nn:ss", "yyyy-mm-dd", "hh:nn:ss", "hh:nn" and "yyyymmdd".
std::string FormatDateTime(TDateTime value);
std::string FormatDate(TDateTime value);
std::string FormatTime(TDateTime value);
std::string FormatHourMinute(TDateTime value);
std::string FormatDateCompact(TDateTime value);
// "hh:nn:ss.zzz", with the milliseconds.
std::string FormatTimeMs(TDateTime value);
// "yyyymmdd-hhnnss": the date and time in a file name.
std::string FormatFileStamp(TDateTime value);

// Reading back: a date-time "yyyy-mm-dd[ hh:nn[:ss]]" (also with "/"), a date, and a time "hh:nn[:ss]".
bool TryParseDateTime(const std::string& text, TDateTime& out);
bool TryParseDate(const std::string& text, TDateTime& out);
bool TryParseTime(const std::string& text, TDateTime& out);

} // namespace brellis
