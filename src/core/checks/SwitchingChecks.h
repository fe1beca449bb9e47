// Whether a cabinet's lights do what they should. A status read tells which of the 16 loops are on; the
// controller's work table (item 59) tells what it planned for tonight; the sun and the theme last written to
// it tell what it should have planned. Four faults come out of comparing them:
//   - lit by day: a loop on while the sun is more than half an hour above the horizon at the station's place;
//   - dark at night / lit when off: the loop's state is not the one the work table gives for this minute of
//     the controller's clock (no check near one of that loop's switching points, where a read and the switch
//     may cross);
//   - plan differs: the work table switches a loop at other times than the theme gives for tonight.
// A fault is raised only when two reads in a row show it, and ends with the first read that no longer does.
#pragma once

#include <cstdint>
#include <vector>

#include "protocol/TimeTable.h"
#include "schedule/OnOffInfo.h"
#include "schedule/YearCheck.h"
#include "util/DateTime.h"

namespace brellis {

enum class SwitchingFault { LitByDay, DarkAtNight, LitWhenOff, PlanDiffers };

// "白天亮灯", "应亮未亮", "应灭未灭", "时间表与方案不符".
const char* SwitchingFaultText(SwitchingFault fault);

// The sun must be this far above the horizon (after sunrise, before sunset) for a lit loop to be a fault.
inline constexpr int kDaylightMarginMinutes = 30;
// Without light control a loop may lag its switching point by this much.
inline constexpr int kPlainSwitchingToleranceMinutes = 2;

// From `minute` of the day (0..1439) on, the loops set in `loops` are on (bit n - 1 for loop n).
struct SwitchPoint {
    int minute = 0;
    std::uint16_t loops = 0;

    bool operator==(const SwitchPoint&) const = default;
};

// A night's switching points in the order the controller runs through them, from the evening on. Every
// loop is off before the first point.
using NightPlan = std::vector<SwitchPoint>;

NightPlan NightPlanOf(const TRtu4TimeStatusTable& table);
NightPlan NightPlanOf(const TRtu42TimeStatusTable& table);

// The plan a theme gives for the night that begins on the evening of `evening` at the place, as the
// controller switches it (its built-in sun table with the corrections). Raises the general error as
// ThemeNight does.
NightPlan ThemePlan(const TTheme& theme, const TYearCheckPlace& place, TDateTime evening,
                    const TYearCheckOptions& options = {});

// How far a loop may be off its switching point: the light control's minutes when it is in use, else
// kPlainSwitchingToleranceMinutes.
int SwitchingTolerance(bool lightControl, int lightControlMinutes);

// The loops of `loopsOn` that burn by day at `localTime` (the place's zone): the sun is more than
// kDaylightMarginMinutes past sunrise and as much before sunset, or it does not set at all.
std::uint16_t LitByDay(std::uint16_t loopsOn, TDateTime localTime, const TYearCheckPlace& place);

// The controller's own clock from the computer's and the drift last measured (the controller's clock minus
// the computer's, seconds): its work table runs on it.
inline TDateTime ControllerTime(TDateTime computerTime, double driftSeconds) {
    return computerTime + driftSeconds / 86400.0;
}

// The loops the plan has on at a minute of the controller's day.
std::uint16_t PlannedLoops(const NightPlan& plan, int minute);

struct PlanMismatch {
    std::uint16_t darkAtNight = 0; // planned on, read off
    std::uint16_t litWhenOff = 0;  // planned off, read on

    bool operator==(const PlanMismatch&) const = default;
};

// The read loops against the plan at the controller's own time (the computer's time plus its measured
// drift); loops within `toleranceMinutes` of one of their own switching points are not judged.
PlanMismatch CompareWithPlan(std::uint16_t loopsOn, const NightPlan& plan, TDateTime controllerTime,
                             int toleranceMinutes);

// The loops the controller switches other than the expected plan: another number of switchings, or one
// more than `toleranceMinutes` away from the expected one.
std::uint16_t PlanDiffers(const NightPlan& read, const NightPlan& expected, int toleranceMinutes);

// Two reads in a row before a fault is raised; the first read without it ends it. One per station and
// fault kind, fed with the loops each read shows in that fault.
class FaultConfirmation {
public:
    struct Change {
        std::uint16_t raised = 0;
        std::uint16_t ended = 0;

        bool operator==(const Change&) const = default;
    };

    Change Observe(std::uint16_t seen);
    std::uint16_t Active() const { return active_; }

private:
    std::uint16_t previous_ = 0;
    std::uint16_t active_ = 0;
};

} // namespace brellis
