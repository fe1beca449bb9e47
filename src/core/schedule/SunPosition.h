// The real sunrise and sunset of a place and day, from the sun's position (NOAA's solar calculator
// equations: declination and equation of time from the Julian century, the upper limb on the horizon with
// 0.833 degrees for refraction and the sun's radius). The controllers' built-in table is an approximation
// of these times for one region; the year check compares the two.
#pragma once

#include "util/DateTime.h"

namespace brellis {

enum class TSunDay {
    Normal,     // the sun rises and sets
    PolarDay,   // the sun stays above the horizon all day
    PolarNight, // the sun stays below the horizon all day
};

struct TSunEvents {
    TSunDay Kind = TSunDay::Normal;
    // Minutes after local midnight of the day asked for (in the given time zone); only for a normal day.
    // A place far from its zone's meridian can give values below 0 or past 1440.
    double SunriseMinutes = 0;
    double SunsetMinutes = 0;
};

// Sunrise and sunset of the calendar day of `date` (only its date part counts) at longitude and latitude in
// degrees (east and north positive), in the time zone `timeZone` hours east of UTC.
TSunEvents CalcRealSunTimes(double longitude, double latitude, TDateTime date, double timeZone);

} // namespace brellis
