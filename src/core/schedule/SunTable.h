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

// The working date of a moment: its calendar date, less one day before 12:00:00, since a night of
// switching runs from noon to noon.
TDateTime SunWorkingDate(TDateTime moment);

// The day SunsetTime and SunriseTime were computed for, with the place and time zone they were computed
// at. One record serves start-up, the location dialog and the sender, so that none of them recomputes
// what another has just computed with other arguments.
struct SunDay {
    bool Known = false; // false until the first computation (and after ForgetSunTimes)
    TDateTime Date = 0;
    double Longitude = 0;
    double Latitude = 0;
    double TimeZone = 8;
};

// Computes SunsetTime and SunriseTime for `date` at the place in the time zone and remembers all four as
// the day of the current times. Start-up and the location dialog (after it closes, confirmed or not) call
// it with SunWorkingDate(Now()) and the stored Longitude, Latitude and TimeZone. Returns what CalcSunTimes
// returns; on failure the times hold what it left in them and the day is remembered all the same, so a
// place outside the tables is not retried on every pass.
bool RecomputeSunTimes(TDateTime date, double longitude, double latitude, double timeZone);

// The sender's look at the date on every pass: when the working date of now is not the remembered day,
// recomputes for it at the remembered place and zone (at the given ones while nothing has been computed
// yet). True when it recomputed.
bool EnsureSunTimesForToday(double longitude, double latitude, double timeZone);

SunDay RememberedSunDay();
// Forgets the remembered day and zeroes the times: the state before start-up (tests, InitGlobals).
void ForgetSunTimes();

// Today's sunset and sunrise (times of day). The application sets them at start-up, after a location change
// and whenever the sender thread's working date moves on; everything below reads them. Safe to read while
// another thread sets them.
TDateTime SunsetTime();
TDateTime SunriseTime();
void SetSunsetTime(TDateTime value);
void SetSunriseTime(TDateTime value);

} // namespace brellis
