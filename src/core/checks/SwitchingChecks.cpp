/*
 * Builds night plans, lists of switching points, from controller work tables and from themes, and
 * checks read loop states against them and against the sun. Plans are put in noon-to-noon order
 * with NightPosition, and ChangesOf turns an ordered plan into the minutes at which one loop
 * switches. CompareWithPlan uses those minutes to leave out loops near a switch, and PlanDiffers
 * matches them pair by pair. FaultConfirmation keeps its two masks between calls, so a fault bit
 * is raised only on its second read in a row.
 */
#include "checks/SwitchingChecks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "schedule/SunPosition.h"

namespace brellis {

namespace {

constexpr int kMinutesADay = 24 * 60;
constexpr int kNoon = 12 * 60;

// A minute's place in the night, noon to noon, as NightKey orders times: 12:01 first, 12:00 last.
int NightPosition(int minute) {
    // 12:01 (721) gives 1, 18:00 (1080) gives 360, 00:00 gives 720, and 12:00 (720) gives 1440.
    return minute > kNoon ? minute - kNoon : minute + kNoon;
}

int CircularDistance(int a, int b) {
    // Measures across midnight: 23:58 (1438) and 00:03 (3) give d = 1435, and the result is 5.
    const int d = std::abs(a - b) % kMinutesADay;
    return std::min(d, kMinutesADay - d);
}

int MinuteOfDay(TDateTime time) {
    const double minutes = (time - std::floor(time)) * kMinutesADay;
    // The 1e-6 keeps a time that lands just below a whole minute, such as 719.9999, from flooring
    // to the minute before. The clamp keeps the result within 0..1439.
    return std::clamp(static_cast<int>(std::floor(minutes + 1e-6)), 0, kMinutesADay - 1);
}

// The plan's points in night order (a stable sort: points of the same minute keep the controller's order).
NightPlan InNightOrder(const NightPlan& plan) {
    NightPlan sorted = plan;
    std::stable_sort(sorted.begin(), sorted.end(), [](const SwitchPoint& a, const SwitchPoint& b) {
        return NightPosition(a.minute) < NightPosition(b.minute);
    });
    return sorted;
}

// The minutes at which loop n (0-based) changes state through the night, off before the first point.
std::vector<int> ChangesOf(const NightPlan& ordered, int n) {
    std::vector<int> changes;
    bool on = false;
    for (const SwitchPoint& point : ordered) {
        const bool now = (point.loops >> n) & 1;
        // Only transitions are kept. Because the loop starts off, a first point that has it on
        // records its minute.
        if (now != on)
            changes.push_back(point.minute);
        on = now;
    }
    return changes;
}

// Entries are numbered from 1, and an index with no entry is skipped.
template <class Table> NightPlan PlanOfTable(const Table& table) {
    NightPlan plan;
    for (int i = 1; i <= table.Count(); ++i)
        if (const auto* entry = table.GetEntry(i))
            plan.push_back({entry->Hour() * 60 + entry->Minute(), entry->State()});
    return plan;
}

} // namespace

const char* SwitchingFaultText(SwitchingFault fault) {
    switch (fault) {
    case SwitchingFault::LitByDay:
        return "白天亮灯";
    case SwitchingFault::DarkAtNight:
        return "应亮未亮";
    case SwitchingFault::LitWhenOff:
        return "应灭未灭";
    case SwitchingFault::PlanDiffers:
        break;
    }
    // PlanDiffers, and any value outside the enum, fall through to this text.
    return "时间表与方案不符";
}

NightPlan NightPlanOf(const TRtu4TimeStatusTable& table) {
    return PlanOfTable(table);
}

NightPlan NightPlanOf(const TRtu42TimeStatusTable& table) {
    return PlanOfTable(table);
}

NightPlan ThemePlan(const TTheme& theme, const TYearCheckPlace& place, TDateTime evening,
                    const TYearCheckOptions& options) {
    const auto night = ThemeNight(theme, place, evening, options);
    // Every start and end of a lit interval is a switching point; the state there is what is lit from it on.
    std::map<double, std::uint16_t> boundaries;
    for (const TLoopNight& loop : night)
        for (int i = 0; i < loop.Count; ++i) {
            // Zero is only a placeholder. The map keeps the boundaries in ascending time and
            // merges equal ones.
            boundaries[loop.Intervals[i].From] = 0;
            boundaries[loop.Intervals[i].To] = 0;
        }
    for (auto& [at, loops] : boundaries)
        for (int n = 0; n < kLoopsPerTheme; ++n)
            for (int i = 0; i < night[n].Count; ++i)
                if (night[n].Intervals[i].From <= at && at < night[n].Intervals[i].To)
                    loops |= static_cast<std::uint16_t>(1u << n);

    NightPlan plan;
    for (const auto& [at, loops] : boundaries) {
        // 0.75 of a day gives 1080. A fraction that rounds to 1440 wraps to 0.
        const int minute = static_cast<int>(std::lround((at - std::floor(at)) * kMinutesADay)) % kMinutesADay;
        // When two boundaries round to the same minute, the later state replaces the earlier one.
        if (!plan.empty() && plan.back().minute == minute)
            plan.back().loops = loops;
        else
            plan.push_back({minute, loops});
        // A point that changes nothing is no switching point.
        if (plan.back().loops == (plan.size() > 1 ? plan[plan.size() - 2].loops : 0))
            plan.pop_back();
    }
    return plan;
}

int SwitchingTolerance(bool lightControl, int lightControlMinutes) {
    // A light-control value of 10 gives 10, and a value of 1 still gives the plain 2.
    return lightControl ? std::max(lightControlMinutes, kPlainSwitchingToleranceMinutes)
                        : kPlainSwitchingToleranceMinutes;
}

std::uint16_t LitByDay(std::uint16_t loopsOn, TDateTime localTime, const TYearCheckPlace& place) {
    if (loopsOn == 0)
        return 0;
    const TDateTime date = std::floor(localTime);
    const TSunEvents sun = CalcRealSunTimes(place.Longitude, place.Latitude, date, place.TimeZone);
    // Under polar day every loop that is on counts, and under polar night none does.
    if (sun.Kind == TSunDay::PolarDay)
        return loopsOn;
    if (sun.Kind == TSunDay::PolarNight)
        return 0;
    const double minute = (localTime - date) * kMinutesADay;
    // The comparisons are strict: with sunrise at 360, minute 390 is not day and minute 391 is.
    const bool day = minute > sun.SunriseMinutes + kDaylightMarginMinutes &&
                     minute < sun.SunsetMinutes - kDaylightMarginMinutes;
    return day ? loopsOn : 0;
}

std::uint16_t PlannedLoops(const NightPlan& plan, int minute) {
    const int position = NightPosition(minute);
    std::uint16_t loops = 0;
    int latest = -1;
    for (const SwitchPoint& point : plan) {
        const int at = NightPosition(point.minute);
        // The >= makes the last of several points at the same position win. With no point at or
        // before the minute, the result is 0.
        if (at <= position && at >= latest) {
            loops = point.loops;
            latest = at;
        }
    }
    return loops;
}

PlanMismatch CompareWithPlan(std::uint16_t loopsOn, const NightPlan& plan, TDateTime controllerTime,
                             int toleranceMinutes) {
    const int minute = MinuteOfDay(controllerTime);
    const NightPlan ordered = InNightOrder(plan);
    // All loops start as judged. Each loop with a change within tolerance of the minute is
    // cleared.
    std::uint16_t judged = 0xFFFF;
    for (int n = 0; n < kLoopsPerTheme; ++n)
        for (const int change : ChangesOf(ordered, n))
            if (CircularDistance(change, minute) <= toleranceMinutes)
                judged &= static_cast<std::uint16_t>(~(1u << n));
    const std::uint16_t planned = PlannedLoops(ordered, minute);
    // With planned 0b011, loopsOn 0b110 and all loops judged, darkAtNight is 0b001 and litWhenOff
    // is 0b100.
    return {static_cast<std::uint16_t>(planned & ~loopsOn & judged),
            static_cast<std::uint16_t>(loopsOn & ~planned & judged)};
}

std::uint16_t PlanDiffers(const NightPlan& read, const NightPlan& expected, int toleranceMinutes) {
    const NightPlan a = InNightOrder(read);
    const NightPlan b = InNightOrder(expected);
    std::uint16_t differs = 0;
    for (int n = 0; n < kLoopsPerTheme; ++n) {
        const std::vector<int> ours = ChangesOf(a, n);
        const std::vector<int> theirs = ChangesOf(b, n);
        // Changes are paired in night order, so a different number of changes marks the loop at
        // once.
        bool same = ours.size() == theirs.size();
        for (std::size_t i = 0; same && i < ours.size(); ++i)
            same = CircularDistance(ours[i], theirs[i]) <= toleranceMinutes;
        if (!same)
            differs |= static_cast<std::uint16_t>(1u << n);
    }
    return differs;
}

FaultConfirmation::Change FaultConfirmation::Observe(std::uint16_t seen) {
    // Reads 0b01, 0b11, 0b10 in turn raise bit 0 on the second call. The third call ends bit 0 and
    // raises bit 1, because bit 1 was also seen in the second read.
    const auto confirmed = static_cast<std::uint16_t>(seen & previous_);
    Change change;
    change.raised = static_cast<std::uint16_t>(confirmed & ~active_);
    change.ended = static_cast<std::uint16_t>(active_ & ~seen);
    active_ = static_cast<std::uint16_t>((active_ & seen) | confirmed);
    previous_ = seen;
    return change;
}

} // namespace brellis
