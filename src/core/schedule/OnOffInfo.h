// Switching schedules: one on/off pair, the night of one loop (plain or lamps kind), a theme of 16 loops and
// the three themes a controller keeps; the time modes and how a time resolves within a night; the check,
// comparison, reset and rewrite helpers that the pages, the library and the action tables share.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "util/DateTime.h"

namespace brellis {

// Time modes, the same numbers for the on and the off side.
inline constexpr std::int32_t kModeSun = 0;      // on: sunset, off: sunrise; the time is ignored
inline constexpr std::int32_t kModeClock = 1;    // the time as a clock time
inline constexpr std::int32_t kModeRelative = 2; // on: after the previous switch-off; off: after switch-on
inline constexpr std::int32_t kModeBeforeSunset = 3; // the time is an offset
inline constexpr std::int32_t kModeAfterSunset = 4;
inline constexpr std::int32_t kModeBeforeSunrise = 5;
inline constexpr std::int32_t kModeAfterSunrise = 6;

// Lamps modes 1..30: 1 all lamps on, 15 all lamps off, 16..30 custom masks.
inline constexpr std::int32_t kLampsAllOn = 1;
inline constexpr std::int32_t kLampsAllOff = 15;
inline constexpr std::int32_t kLampsLast = 30;

inline constexpr int kPairsPerLoop = 6;
inline constexpr int kLoopsPerTheme = 16;

inline constexpr const char* kTimeModeError = "时间模式错误.";

// One on/off pair. The field order is the order in which the records are kept and sent.
struct TOnceOnOffInfo {
    bool IsUsed = false;
    TDateTime OnTime = 0; // a clock time, or the offset of a relative mode
    std::int32_t OnTimeMode = kModeClock;
    TDateTime OffTime = 0;
    std::int32_t OffTimeMode = kModeClock;
    std::int32_t LampsMode = 0;
    std::string LampsMask; // only meaningful for custom lamps modes
    bool Saving = false;   // energy-saving variant of the lamps mode

    // Field by field and exact; PairsDiffer is the comparison that ignores what a mode does not use.
    bool operator==(const TOnceOnOffInfo&) const = default;
};

// The schedule of one loop for one night. Plain kind: up to six independent pairs. Lamps kind: one night from
// pair 1's on time to pair 1's off time, changing the lamps mode at the on times of pairs 2..6. In both kinds
// only the leading run of used pairs counts. Pairs[0] is pair 1.
struct TOnOffInfo {
    bool IsStreetLamp = false;
    std::array<TOnceOnOffInfo, kPairsPerLoop> Pairs{};

    bool operator==(const TOnOffInfo&) const = default;
};

// Loop 1 first.
using TTheme = std::array<TOnOffInfo, kLoopsPerTheme>;

// A controller's three themes in the order they travel together.
inline constexpr int kThemeNormal = 0;
inline constexpr int kThemeWeekend = 1;
inline constexpr int kThemeHoliday = 2;
using TRtu4AllFixedThemes = std::array<TTheme, 3>;

void ResetPair(TOnceOnOffInfo& pair);
void ResetLoop(TOnOffInfo& loop);
void ResetTheme(TTheme& theme);

// The length of the leading run of used pairs (0 when pair 1 is not used).
int UsedPairCount(const TOnOffInfo& loop);

// The name of a lamps mode; modes outside 1..30 show as mode 1.
std::string LampsModeName(std::int32_t mode);

// Times of one night order from noon to noon: the time of day (to the minute), plus one day when it is not
// after 12:00. 18:00 gives 0.75, 06:00 gives 1.25, 12:00 itself gives 1.5.
TDateTime NightKey(TDateTime value);
// The date on which the night holding `value` began: the day before when the time is before 12:00.
TDateTime ScheduleDate(TDateTime value);

// Night values of pair i (1..6) of a loop, read against today's sunset and sunrise; `previous` is what the
// relative mode adds to. 0 when i is outside 1..6 or pair 1 or pair i is not used. A mode outside 0..6 raises
// the general error "时间模式错误.".
TDateTime PairOnTime(const TOnOffInfo& loop, int i, TDateTime previous);
TDateTime PairOffTime(const TOnOffInfo& loop, int i, TDateTime previous);
// The same against a given sunset and sunrise (times of day), for nights other than today's.
TDateTime PairOnTimeAt(const TOnOffInfo& loop, int i, TDateTime previous, TDateTime sunset,
                       TDateTime sunrise);
TDateTime PairOffTimeAt(const TOnOffInfo& loop, int i, TDateTime previous, TDateTime sunset,
                        TDateTime sunrise);

struct TScheduleCheck {
    bool Ok = true;
    std::string Message;
    int FailingPair = 0; // 0-based; the dialog brings this pair's tab to front
};

// A plain schedule fails only on an on-time mode it cannot resolve; there is no ordering rule.
TScheduleCheck CheckPlainSchedule(const TOnOffInfo& loop);
// A lamps schedule is always accepted.
TScheduleCheck CheckLampsSchedule(const TOnOffInfo& loop);

// Differences the operator would see: times a sun mode ignores, and masks of lamps modes that do not use
// them, do not count; neither do the pairs of two loops that are both off.
bool PairsDiffer(const TOnceOnOffInfo& a, const TOnceOnOffInfo& b);
bool LoopsDiffer(const TOnOffInfo& a, const TOnOffInfo& b);
bool ThemesDiffer(const TTheme& a, const TTheme& b);
// No loop has pair 1 in use.
bool IsEmptyTheme(const TTheme& theme);

// Rewrites every time tied to sunset or sunrise in the used pairs as a clock time, with `sunset` and
// `sunrise` standing in for today's; returns how many times (on and off sides counted apart) were rewritten.
int ReplaceSunModes(TTheme& theme, TDateTime sunset, TDateTime sunrise);

// Switches a loop between the plain (false) and the lamps (true) kind, keeping only pair 1. Nothing happens
// when the loop already has that kind or pair 1 is not used.
void SetScheduleKind(bool streetLamp, TOnOffInfo& loop);

} // namespace brellis
