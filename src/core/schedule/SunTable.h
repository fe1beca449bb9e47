// Sunset and sunrise from two built-in tables (day of the year by latitude band), interpolated and shifted
// for longitude and time zone, and the process-wide times of the current day that the switching modes read.
#pragma once

#include "util/DateTime.h"

namespace brellis {

// Looks up the sunset and sunrise of the calendar day of `date` at the given place (degrees, east and north
// positive; time zone in hours, +8 for UTC+8). Both come back as times of day in whole minutes. False when
// the place lies outside the tables or a time falls outside the day; the outputs are zeroed first and keep
// whatever was computed before the failure (a failing sunrise leaves the sunset in place).
bool CalcSunTimes(TDateTime& sunset, TDateTime& sunrise, double longitude, double latitude, TDateTime date,
                  double timeZone);

// Today's sunset and sunrise (times of day). The application sets them at start-up, after a location change
// and whenever the sender thread's working date moves on; everything below reads them. Safe to read while
// another thread sets them.
TDateTime SunsetTime();
TDateTime SunriseTime();
void SetSunsetTime(TDateTime value);
void SetSunriseTime(TDateTime value);

} // namespace brellis
