/*
 * Implements the schedule helpers: noon-to-noon night arithmetic, resolving each pair's on and off
 * side to a night value, and checking, comparing, resetting and rewriting loops and themes.
 * NightKey and ScheduleDate define the night that every resolved time lives in. ResolveMode and
 * ReplaceSide build on that, and PairOnTimeAt and PairOffTimeAt add the sun and first-pair rules
 * before delegating to ResolveMode. PairOnTime and PairOffTime read sunset and sunrise from the
 * sun table, so their result depends on that table when called. The comparison helpers nest pair,
 * loop and theme, and IsEmptyTheme reuses them against a default theme.
 */
#include "schedule/OnOffInfo.h"

#include "schedule/SunTable.h"
#include "util/Error.h"

namespace brellis {

namespace {

// Indexed by lamps mode minus one, so entry 0 is mode 1 and entry 29 is mode 30; LampsModeName
// clamps the mode before indexing.
const char* const kLampsModeNames[kLampsLast] = {
    "全亮",     "隔杆亮",   "大灯",     "交叉亮",     "大灯隔杆",   "隔杆交叉",   "小灯",    "小灯隔杆亮",
    "隔两杆亮", "隔杆亮1",  "隔杆亮2",  "大灯隔两杆", "隔杆灭小灯", "小灯隔两杆", "全灭",    "自定义1",
    "自定义2",  "自定义3",  "自定义4",  "自定义5",    "自定义6",    "自定义7",    "自定义8", "自定义9",
    "自定义10", "自定义11", "自定义12", "自定义13",   "自定义14",   "自定义15"};

// Half a day as a TDateTime fraction, the boundary that NightKey and ScheduleDate use to split one
// night from the next.
const TDateTime kNoon = 0.5;

// Modes 1..6 read a time the same way on both sides; only mode 0 and pair 1's relative on time differ.
TDateTime ResolveMode(std::int32_t mode, TDateTime time, TDateTime previous, TDateTime sunset,
                      TDateTime sunrise) {
    // Each case ends in NightKey, which folds a sum or difference that leaves the noon-to-noon
    // window back into it. Sunset 18:30 with a before-sunset offset of 0:30 gives NightKey(0.771 -
    // 0.021) = 0.75, which is 18:00. Sunrise 06:00 with 1:00 after gives 1.25 + 0.042 = 1.292,
    // which is 07:00 of the next morning.
    switch (mode) {
    case kModeClock:
        return NightKey(time);
    case kModeRelative:
        // `previous` is already a night value, so the offset is added to it directly and the outer
        // NightKey re-wraps the sum.
        return NightKey(TimeOfDay(time) + previous);
    case kModeBeforeSunset:
        return NightKey(NightKey(sunset) - TimeOfDay(time));
    case kModeAfterSunset:
        return NightKey(TimeOfDay(time) + NightKey(sunset));
    case kModeBeforeSunrise:
        return NightKey(NightKey(sunrise) - TimeOfDay(time));
    case kModeAfterSunrise:
        return NightKey(TimeOfDay(time) + NightKey(sunrise));
    default:
        Fail(kTimeModeError);
    }
}

// True only for i in 1..6 with both pair 1 and pair i used; the pairs between them are not checked
// here.
bool PairCounts(const TOnOffInfo& loop, int i) {
    return i >= 1 && i <= kPairsPerLoop && loop.Pairs[0].IsUsed && loop.Pairs[i - 1].IsUsed;
}

// One side of a pair; `sunValue` stands in for mode 0 (sunset on the on side, sunrise on the off side).
int ReplaceSide(TDateTime& time, std::int32_t& mode, TDateTime sunset, TDateTime sunrise,
                TDateTime sunValue) {
    // An offset mode becomes a plain time of day (TimeOfDay, not a night value): sunset 18:30 with
    // 0:30 before sunset stores 18:00. Clock, relative and unknown modes are left as they are and
    // count 0.
    switch (mode) {
    case kModeSun:
        time = sunValue;
        break;
    case kModeBeforeSunset:
        time = TimeOfDay(NightKey(sunset) - TimeOfDay(time));
        break;
    case kModeAfterSunset:
        time = TimeOfDay(TimeOfDay(time) + NightKey(sunset));
        break;
    case kModeBeforeSunrise:
        time = TimeOfDay(NightKey(sunrise) - TimeOfDay(time));
        break;
    case kModeAfterSunrise:
        time = TimeOfDay(TimeOfDay(time) + NightKey(sunrise));
        break;
    default:
        return 0;
    }
    // Reached only by a rewritten side, so from now on the stored time is read as a clock time.
    mode = kModeClock;
    return 1;
}

} // namespace

void ResetPair(TOnceOnOffInfo& pair) {
    // Assigning a value-initialised record restores the member defaults: unused, both modes clock,
    // empty mask.
    pair = TOnceOnOffInfo{};
}

void ResetLoop(TOnOffInfo& loop) {
    loop = TOnOffInfo{};
}

void ResetTheme(TTheme& theme) {
    for (TOnOffInfo& loop : theme)
        ResetLoop(loop);
}

int UsedPairCount(const TOnOffInfo& loop) {
    int n = 0;
    // Stops at the first unused pair, so used pairs after a gap are not counted.
    while (n < kPairsPerLoop && loop.Pairs[n].IsUsed)
        ++n;
    return n;
}

std::string LampsModeName(std::int32_t mode) {
    // An out-of-range mode falls back to mode 1, which keeps the index mode - 1 inside the
    // 30-entry table.
    if (mode < 1 || mode > kLampsLast)
        mode = kLampsAllOn;
    return kLampsModeNames[mode - 1];
}

TDateTime NightKey(TDateTime value) {
    const TDateTime t = TimeOfDay(value);
    // Times up to and including 12:00 belong to the morning of the night, so they move one day
    // later. 06:00 (0.25) becomes 1.25, 12:00 becomes 1.5, and 18:00 stays 0.75.
    return t <= kNoon ? t + 1 : t;
}

TDateTime ScheduleDate(TDateTime value) {
    const TDateTime date = DateOf(value);
    // A moment before noon belongs to the night that began the previous day: 02:00 on day D gives
    // D-1, while 15:00 on D gives D.
    return TimeOfDay(value) < kNoon ? date - 1 : date;
}

TDateTime PairOnTime(const TOnOffInfo& loop, int i, TDateTime previous) {
    return PairOnTimeAt(loop, i, previous, SunsetTime(), SunriseTime());
}

TDateTime PairOffTime(const TOnOffInfo& loop, int i, TDateTime previous) {
    return PairOffTimeAt(loop, i, previous, SunsetTime(), SunriseTime());
}

TDateTime PairOnTimeAt(const TOnOffInfo& loop, int i, TDateTime previous, TDateTime sunset,
                       TDateTime sunrise) {
    if (!PairCounts(loop, i))
        return 0;
    const TOnceOnOffInfo& pair = loop.Pairs[i - 1];
    // The first switch-on of a night has no previous switch-off to count from: it starts at sunset.
    if (pair.OnTimeMode == kModeSun || (pair.OnTimeMode == kModeRelative && i == 1))
        return NightKey(sunset);
    return ResolveMode(pair.OnTimeMode, pair.OnTime, previous, sunset, sunrise);
}

TDateTime PairOffTimeAt(const TOnOffInfo& loop, int i, TDateTime previous, TDateTime sunset,
                        TDateTime sunrise) {
    if (!PairCounts(loop, i))
        return 0;
    const TOnceOnOffInfo& pair = loop.Pairs[i - 1];
    // On the off side mode 0 means sunrise. A relative off time goes to ResolveMode and is added
    // to `previous`, so the caller's `previous` decides what it counts from.
    if (pair.OffTimeMode == kModeSun)
        return NightKey(sunrise);
    return ResolveMode(pair.OffTimeMode, pair.OffTime, previous, sunset, sunrise);
}

TScheduleCheck CheckPlainSchedule(const TOnOffInfo& loop) {
    TScheduleCheck result;
    TDateTime previous = 0;
    try {
        // Walks only the leading run of used pairs, and each pair's on time becomes the next
        // pair's `previous`. Off times are not resolved, so an off-time mode is never checked.
        for (int i = 1; i <= kPairsPerLoop && loop.Pairs[i - 1].IsUsed; ++i) {
            // Set before resolving, so that if PairOnTime throws, FailingPair names the pair whose
            // mode failed. On success it is left at the last pair checked.
            result.FailingPair = i - 1;
            previous = PairOnTime(loop, i, previous);
        }
    } catch (const GeneralError& e) {
        // An empty loop never enters the loop above and keeps the default Ok result. Only
        // GeneralError is caught, and its text becomes the message.
        result.Ok = false;
        result.Message = e.what();
    }
    return result;
}

TScheduleCheck CheckLampsSchedule(const TOnOffInfo&) {
    return TScheduleCheck{};
}

bool PairsDiffer(const TOnceOnOffInfo& a, const TOnceOnOffInfo& b) {
    // Use, modes and saving flag are compared first; times and masks count only where the mode
    // reads them.
    if (a.IsUsed != b.IsUsed || a.OnTimeMode != b.OnTimeMode || a.OffTimeMode != b.OffTimeMode ||
        a.LampsMode != b.LampsMode || a.Saving != b.Saving)
        return true;
    // a's mode is enough here because the two modes already matched above.
    if (a.OnTimeMode != kModeSun && a.OnTime != b.OnTime)
        return true;
    if (a.OffTimeMode != kModeSun && a.OffTime != b.OffTime)
        return true;
    // Modes 1..15 are fixed patterns; only the custom ones carry their own mask.
    const bool customMask = a.LampsMode < kLampsAllOn || a.LampsMode > kLampsAllOff;
    // Mode 0 also falls outside 1..15, so its mask is compared too.
    return customMask && a.LampsMask != b.LampsMask;
}

bool LoopsDiffer(const TOnOffInfo& a, const TOnOffInfo& b) {
    // Two loops with pair 1 unused are equal whatever else they hold. Otherwise all six pairs are
    // compared, unused ones included.
    if (a.Pairs[0].IsUsed != b.Pairs[0].IsUsed)
        return true;
    if (!a.Pairs[0].IsUsed)
        return false;
    if (a.IsStreetLamp != b.IsStreetLamp)
        return true;
    for (int i = 0; i < kPairsPerLoop; ++i)
        if (PairsDiffer(a.Pairs[i], b.Pairs[i]))
            return true;
    return false;
}

bool ThemesDiffer(const TTheme& a, const TTheme& b) {
    for (int n = 0; n < kLoopsPerTheme; ++n)
        if (LoopsDiffer(a[n], b[n]))
            return true;
    return false;
}

bool IsEmptyTheme(const TTheme& theme) {
    // A default theme has pair 1 unused in every loop, so by LoopsDiffer's first checks this is
    // true exactly when no loop has pair 1 in use.
    return !ThemesDiffer(theme, TTheme{});
}

int ReplaceSunModes(TTheme& theme, TDateTime sunset, TDateTime sunrise) {
    int replaced = 0;
    for (TOnOffInfo& loop : theme) {
        for (TOnceOnOffInfo& pair : loop.Pairs) {
            // Only the leading run of used pairs is rewritten, which matches UsedPairCount.
            if (!pair.IsUsed)
                break;
            // Mode 0 takes sunset on the on side and sunrise on the off side. Each rewritten side
            // adds one, so a loop adds at most 12.
            replaced += ReplaceSide(pair.OnTime, pair.OnTimeMode, sunset, sunrise, sunset);
            replaced += ReplaceSide(pair.OffTime, pair.OffTimeMode, sunset, sunrise, sunrise);
        }
    }
    return replaced;
}

void SetScheduleKind(bool streetLamp, TOnOffInfo& loop) {
    // Pairs 2..6 are reset only on a real change of kind while pair 1 is in use.
    if (loop.IsStreetLamp == streetLamp || !loop.Pairs[0].IsUsed)
        return;
    // Leaving the lamps kind sets mode 0, and entering it starts at all lamps on; the mask is
    // cleared either way.
    loop.Pairs[0].LampsMode = loop.IsStreetLamp ? 0 : kLampsAllOn;
    loop.Pairs[0].LampsMask.clear();
    for (int i = 1; i < kPairsPerLoop; ++i)
        ResetPair(loop.Pairs[i]);
    loop.IsStreetLamp = streetLamp;
}

} // namespace brellis
