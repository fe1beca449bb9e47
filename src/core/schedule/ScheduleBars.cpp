/*
 * Turns a loop's pairs into chart bars for the night that holds the current moment.
 * ScheduleDate(Now()) gives the night's date, and each resolved time is that date plus a NightKey,
 * so a night's bars mostly fall between its noon and the next noon. AddPlainBars resolves each
 * used pair through PlainOn and PlainOff and carries each off time forward for the next relative
 * on time. AddLampsBars walks from pair 1's on time through the change points of pairs 2..n to
 * pair 1's off time. Both append through AddBar, which picks the colour, and widen the caller's
 * earliest and latest. Sunset and sunrise are read from the sun table at call time.
 */
#include "schedule/ScheduleBars.h"

#include <cstdio>

#include "schedule/ScheduleText.h"
#include "schedule/SunTable.h"
#include "util/Clock.h"

namespace brellis {

namespace {

// Bar labels are short: the hour without a leading zero ("6:05").
std::string ShortTime(TDateTime value) {
    const DateTimeParts p = DecodeDateTime(value);
    char text[16];
    // The hour is printed unpadded and the minute with two digits; 16 bytes hold any hour and
    // minute.
    std::snprintf(text, sizeof text, "%d:%02d", p.hour, p.minute);
    return text;
}

struct SideTime {
    std::string label;
    TDateTime time;
};

// Offsets from sunset or sunrise; `key` is NightKey(sunset) or NightKey(sunrise).
TDateTime Before(TDateTime night, TDateTime key, TDateTime offset) {
    // `key` is a night value, so the difference may leave the noon-to-noon window, and NightKey
    // folds it back before the night date is added. For night D, a sunset key of 0.771 (18:30) and
    // an offset of 0:30 give D + 0.75.
    return night + NightKey(key - TimeOfDay(offset));
}
TDateTime After(TDateTime night, TDateTime key, TDateTime offset) {
    return night + NightKey(TimeOfDay(offset) + key);
}

// `first` is true for pair 1, which has no earlier switch-off. `lastOff` is the previous pair's
// full off date-time.
SideTime PlainOn(const TOnceOnOffInfo& pair, bool first, TDateTime night, TDateTime lastOff) {
    const TDateTime t = pair.OnTime;
    const std::string duration = DurationText(t);
    switch (pair.OnTimeMode) {
    case kModeSun:
        return {"日落开", night + NightKey(SunsetTime())};
    case kModeClock: {
        const TDateTime s = night + NightKey(t);
        return {ShortTime(s) + "开", s};
    }
    case kModeRelative:
        if (first)
            return {"日落开", night + NightKey(SunsetTime())};
        // The offset is added straight to lastOff, which already carries its date, with no
        // NightKey folding.
        return {"关灯" + duration + "后再开", TimeOfDay(t) + lastOff};
    case kModeBeforeSunset:
        return {"日落前" + duration + "开", Before(night, NightKey(SunsetTime()), t)};
    case kModeAfterSunset:
        return {"日落后" + duration + "开", After(night, NightKey(SunsetTime()), t)};
    case kModeBeforeSunrise:
        return {"日出前" + duration + "开", Before(night, NightKey(SunriseTime()), t)};
    // Mode 6 and any mode not listed above end up here.
    default:
        return {"日出后" + duration + "开", After(night, NightKey(SunriseTime()), t)};
    }
}

SideTime PlainOff(const TOnceOnOffInfo& pair, TDateTime night, TDateTime start) {
    const TDateTime t = pair.OffTime;
    const std::string duration = DurationText(t);
    switch (pair.OffTimeMode) {
    case kModeSun:
        return {"日出关", night + NightKey(SunriseTime())};
    case kModeClock: {
        const TDateTime e = night + NightKey(t);
        return {ShortTime(e) + "关", e};
    }
    case kModeRelative:
        // A relative off time counts from this pair's own on date-time, which is passed in as
        // `start`.
        return {duration + "后关", start + TimeOfDay(t)};
    case kModeBeforeSunset:
        return {"日落前" + duration + "关", Before(night, NightKey(SunsetTime()), t)};
    case kModeAfterSunset:
        return {"日落后" + duration + "关", After(night, NightKey(SunsetTime()), t)};
    case kModeBeforeSunrise:
        return {"日出前" + duration + "关", Before(night, NightKey(SunriseTime()), t)};
    default:
        return {"日出后" + duration + "关", After(night, NightKey(SunriseTime()), t)};
    }
}

void AddBar(TScheduleBars& series, TDateTime start, TDateTime end, std::string label, int row,
            int highlightedRow) {
    // Every bar in the highlighted row is yellow, and all others are white.
    series.push_back({start, end, std::move(label), row == highlightedRow ? kBarYellow : kBarWhite, row});
}

} // namespace

void AddPlainBars(TScheduleBars& series, const TOnOffInfo& loop, int row, TDateTime& earliest,
                  TDateTime& latest, int highlightedRow) {
    // Now at 02:00 on day D+1 and Now at 15:00 on day D both give night D, so noon is D+0.5 and
    // nextNoon is D+1.5.
    const TDateTime night = ScheduleDate(Now());
    const TDateTime noon = night + 0.5;
    const TDateTime nextNoon = night + 1 + 0.5;
    // Read only by a relative on time of pair 2 or later, after pair 1 has set it.
    TDateTime lastOff = 0;
    const int used = UsedPairCount(loop);
    for (int i = 1; i <= used; ++i) {
        const TOnceOnOffInfo& pair = loop.Pairs[i - 1];
        const SideTime on = PlainOn(pair, i == 1, night, lastOff);
        // earliest widens on on times and latest on off times, plus noon and nextNoon when a pair
        // wraps.
        if (on.time < earliest)
            earliest = on.time;
        const SideTime off = PlainOff(pair, night, on.time);
        lastOff = off.time;
        // An off time at or before the on time is drawn as wrapping. On 11:00 (D+1.458) and off
        // 13:00 (D+0.542) give one bar from noon to 13:00 and one from 11:00 to the next noon.
        // Equal times take this branch too.
        if (on.time < off.time) {
            AddBar(series, on.time, off.time, on.label + "--" + off.label, row, highlightedRow);
            if (off.time > latest)
                latest = off.time;
        } else {
            if (noon < earliest)
                earliest = noon;
            AddBar(series, noon, off.time, "--" + off.label, row, highlightedRow);
            AddBar(series, on.time, nextNoon, on.label + "--", row, highlightedRow);
            if (nextNoon > latest)
                latest = nextNoon;
        }
    }
}

void AddLampsBars(TScheduleBars& series, const TOnOffInfo& loop, int row, TDateTime& earliest,
                  TDateTime& latest, int highlightedRow) {
    const int used = UsedPairCount(loop);
    if (used == 0)
        return;
    const TDateTime night = ScheduleDate(Now());
    const TOnceOnOffInfo& first = loop.Pairs[0];

    // r is the start of the current bar and moves to each change point in turn.
    TDateTime r = 0;
    std::string onLabel;
    // Pair 1's on time: mode 0 is sunset, and any other mode is read as a clock time.
    if (first.OnTimeMode == kModeSun) {
        r = night + NightKey(SunsetTime());
        onLabel = "日落";
    } else {
        r = night + NightKey(first.OnTime);
        onLabel = ShortTime(r);
    }
    if (r < earliest)
        earliest = r;
    std::int32_t lampsMode = first.LampsMode;
    bool saving = first.Saving;

    for (int i = 2; i <= used; ++i) {
        const TOnceOnOffInfo& pair = loop.Pairs[i - 1];
        // A clock mode gives a clock time in the night; any other mode is an offset from the
        // previous change point r.
        const TDateTime t =
            pair.OnTimeMode == kModeClock ? night + NightKey(pair.OnTime) : TimeOfDay(pair.OnTime) + r;
        if (t > latest)
            latest = t;
        // Each bar carries the lamps mode in force before this change point, and the pair's own
        // mode takes over from t.
        AddBar(series, r, t, LampsModeName(lampsMode) + (saving ? "(节能)" : ""), row, highlightedRow);
        r = t;
        lampsMode = pair.LampsMode;
        saving = pair.Saving;
    }

    TDateTime e = 0;
    std::string offLabel;
    // Pair 1's off time is read like its on time: mode 0 is sunrise, and any other mode is a clock
    // time.
    if (first.OffTimeMode == kModeSun) {
        e = night + NightKey(SunriseTime());
        offLabel = "日出";
    } else {
        e = night + NightKey(first.OffTime);
        offLabel = ShortTime(e);
    }
    if (e > latest)
        latest = e;
    // The last bar is left unnamed once the lamps mode has changed during the night; "(端控)" marks an
    // energy-saving mode that is still in force at the end.
    std::string label = used < 2 ? onLabel + "--" + offLabel + ":" : "";
    if (saving)
        label += "(端控)";
    AddBar(series, r, e, std::move(label), row, highlightedRow);
}

} // namespace brellis
