// The labelled bars that show one loop's schedule over the coming night in a Gantt chart row. The chart
// widget only paints them; everything about where a bar starts and ends and what it says is decided here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "schedule/OnOffInfo.h"

namespace brellis {

// Bar colours as 0xRRGGBB.
inline constexpr std::uint32_t kBarWhite = 0xFFFFFF;
inline constexpr std::uint32_t kBarYellow = 0xFFFF00; // the highlighted row

struct TScheduleBar {
    TDateTime Start = 0; // full date-times on the night of ScheduleDate(now)
    TDateTime End = 0;
    std::string Label;
    std::uint32_t Colour = kBarWhite;
    int Row = 0;

    bool operator==(const TScheduleBar&) const = default;
};

using TScheduleBars = std::vector<TScheduleBar>;

// Append the bars of a plain schedule to `series` in `row`. A pair that ends before it starts is taken to
// wrap around noon and is drawn as two bars (noon to its end, its start to the next noon). `earliest` and
// `latest` widen to take in what was drawn; bars in `highlightedRow` are yellow, all others white.
void AddPlainBars(TScheduleBars& series, const TOnOffInfo& loop, int row, TDateTime& earliest,
                  TDateTime& latest, int highlightedRow);
// The same for a lamps schedule: one bar per lamps mode from pair 1's on time to pair 1's off time.
void AddLampsBars(TScheduleBars& series, const TOnOffInfo& loop, int row, TDateTime& earliest,
                  TDateTime& latest, int highlightedRow);

} // namespace brellis
