// A theme checked over a whole year at one place: for every night the lit intervals of each loop as the
// controller switches them (sunset and sunrise from its built-in table with its corrections, relative modes,
// several pairs), against the real sunset and sunrise. Findings come as runs of consecutive nights with the
// largest deviation of the run; lit hours add up per loop.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "schedule/OnOffInfo.h"
#include "util/DateTime.h"

namespace brellis {

struct TYearCheckPlace {
    double Longitude = 116.4;
    double Latitude = 39.9;
    double TimeZone = 8;
};

struct TYearCheckOptions {
    int ToleranceMinutes = 20;      // lit in daylight or dark at night by more than this is a finding
    int TableToleranceMinutes = 25; // the table's sunset or sunrise off the real sun by more than this
    int OnCorrection = 0;           // the controller's switch-on (sunset) correction, minutes
    int OffCorrection = 0;          // the controller's switch-off (sunrise) correction, minutes
};

enum class TFindingKind {
    LitInDaylight, // lit while the real sun is up
    DarkAtNight,   // a loop meant to burn all night is dark after real sunset or before real sunrise
    OffBeforeOn,   // a pair's switch-off comes before its switch-on in the night, so the loop burns on from
                   // the switch-on through the next day
    TableVsSun,    // the built-in table's sunset or sunrise is off the real sun at this place
    NoLoopLit,     // no loop of the theme lights on any night of the year (an empty theme, say)
};

// "lit-in-daylight", "dark-at-night", "off-before-on", "table-vs-sun", "no-loop-lit".
const char* FindingKindName(TFindingKind kind);

// A run of consecutive nights with one finding. Loop 1..16, or 0 for a finding about the place.
struct TYearFinding {
    int Loop = 0;
    TFindingKind Kind = TFindingKind::LitInDaylight;
    int FirstNight = 0; // index into TYearCheck::Nights
    int LastNight = 0;
    int Minutes = 0; // the largest deviation in the run, whole minutes
};

// A lit interval within one night, as night values: 0.5 is the noon the night begins with, 1.5 the next noon.
struct TLitInterval {
    double From = 0;
    double To = 0;
};

inline constexpr int kMaxLitIntervals = 2 * kPairsPerLoop;

struct TLoopNight {
    int Count = 0;
    std::array<TLitInterval, kMaxLitIntervals> Intervals{}; // ordered and not overlapping
    double LitMinutes = 0;
};

// One night, named after the date of its evening.
struct TYearNight {
    TDateTime Date = 0;
    // What the controller uses: its table for the evening's date, corrections added (times of day).
    TDateTime TableSunset = 0;
    TDateTime TableSunrise = 0;
    // The real sun: sunset of the evening, sunrise of the next morning, as night values; absent on a polar
    // day or night.
    bool HasSunset = false;
    bool HasSunrise = false;
    double Sunset = 0;
    double Sunrise = 0;
    std::array<TLoopNight, kLoopsPerTheme> Loops{};
};

struct TYearCheck {
    int Year = 0;
    TYearCheckPlace Place;
    std::array<bool, kLoopsPerTheme> LoopInUse{}; // pair 1 used
    std::vector<TYearNight> Nights;               // 1 January .. 31 December
    // By loop (findings about the whole theme or the place first), kind, first night.
    std::vector<TYearFinding> Findings;
    std::array<double, kLoopsPerTheme> LitHours{};
};

// Raises the general error for a place the controller's table does not cover (longitude -180..180,
// latitude 0..60, a zone in -12..14 that keeps the table's times within the day), a year outside
// 1900..2099, or a time mode the controller does not know.
TYearCheck CheckYear(const TTheme& theme, const TYearCheckPlace& place, int year,
                     const TYearCheckOptions& options = {});

// One night of a theme as the controller switches it at the place: the loops' lit intervals of the night
// that begins on the evening of `evening` (its date part), from the built-in table with the corrections.
// Raises the general error as CheckYear does.
std::array<TLoopNight, kLoopsPerTheme> ThemeNight(const TTheme& theme, const TYearCheckPlace& place,
                                                  TDateTime evening, const TYearCheckOptions& options = {});

// The daily table: "date,table_sunset,table_sunrise,sunset,sunrise" then "NN_lit" for each loop in use, one
// row per night, times "HH:MM" in the zone ("-" for none), lit minutes whole. Lines end with "\n".
std::string YearCheckCsv(const TYearCheck& check);

// "finding NN FROM..TO KIND MINUTES" lines, then "lit NN HOURS" for each loop in use.
std::string YearCheckReport(const TYearCheck& check);

// A night value (0.5 .. 1.5) as a clock time "HH:MM".
std::string NightValueText(double value);

} // namespace brellis
