// Random themes that the theme writer takes, for round-trip tests: up to six pairs per loop in every time
// mode the controllers know (relative ones included), energy saving, empty loops, and few enough distinct
// switchings to fit a controller's table. Each loop's switchings follow each other through one night
// (noon to noon) at today's sunset and sunrise, as an operator sets them up; loops share times often, so
// that the writer merges their actions. The schedule page keeps every loop plain.
#pragma once

#include <random>

#include "protocol/TimeTable.h"
#include "schedule/OnOffInfo.h"
#include "util/DateTime.h"

namespace brellis::test {

namespace theme_generator {

constexpr TDateTime kMinute = 1.0 / (24 * 60);

inline TDateTime Minutes(int m) {
    return EncodeTime(m / 60 % 24, m % 60);
}

// A time for a side of a pair in `mode`: clock times and offsets mostly from small pools, so that loops
// meet at the same actions.
inline TDateTime RandomTime(std::mt19937& random, std::int32_t mode) {
    static constexpr int kClock[] = {18 * 60, 19 * 60 + 30, 22 * 60, 23 * 60 + 30, 30, 4 * 60 + 50, 6 * 60};
    static constexpr int kOffset[] = {15, 30, 60, 120};
    if (mode == kModeSun)
        return 0;
    const bool pooled = random() % 3 != 0;
    if (mode == kModeClock)
        return Minutes(pooled ? kClock[random() % std::size(kClock)] : static_cast<int>(random() % 1440));
    return Minutes(pooled ? kOffset[random() % std::size(kOffset)] : 1 + static_cast<int>(random() % 300));
}

inline std::int32_t RandomMode(std::mt19937& random, bool relativeAllowed) {
    for (;;) {
        const int roll = static_cast<int>(random() % 10);
        const std::int32_t mode = roll < 3   ? kModeSun
                                  : roll < 5 ? kModeClock
                                  : roll < 6 ? kModeRelative
                                             : roll - 3;
        if (mode != kModeRelative || relativeAllowed)
            return mode;
    }
}

inline TOnOffInfo RandomLoop(std::mt19937& random, int gapMinutes) {
    TOnOffInfo loop;
    ResetLoop(loop);
    const int wanted = random() % 2 == 0 ? 1 : 1 + static_cast<int>(random() % kPairsPerLoop);
    TDateTime last = 0.5; // noon, where the night begins
    TDateTime previousOff = 0;
    for (int i = 1; i <= wanted; ++i) {
        TOnceOnOffInfo& pair = loop.Pairs[static_cast<std::size_t>(i - 1)];
        bool placed = false;
        for (int attempt = 0; attempt < 20 && !placed; ++attempt) {
            ResetPair(pair);
            pair.IsUsed = true;
            // A first switch-on cannot count from a switch-off before it.
            pair.OnTimeMode = RandomMode(random, i > 1);
            pair.OnTime = RandomTime(random, pair.OnTimeMode);
            pair.OffTimeMode = RandomMode(random, true);
            pair.OffTime = RandomTime(random, pair.OffTimeMode);
            pair.Saving = random() % 4 == 0;
            const TDateTime on = PairOnTime(loop, i, previousOff);
            const TDateTime off = PairOffTime(loop, i, on);
            // Whole minutes apart, give or take the rounding of the sums.
            const TDateTime gap = (gapMinutes - 0.5) * kMinute;
            if (on > last + gap && off > on + gap) {
                last = off;
                previousOff = off;
                placed = true;
            }
        }
        if (!placed) {
            ResetPair(pair);
            break;
        }
    }
    return loop;
}

} // namespace theme_generator

// Loops 1..16 (1..8 for the 8-loop controllers), about a quarter of them empty; a loop's switchings at least
// `gapMinutes` apart.
inline TTheme RandomWritableTheme(std::mt19937& random, bool sixteenLoops, int gapMinutes = 1) {
    TTheme theme;
    ResetTheme(theme);
    TTheme empty;
    ResetTheme(empty);
    const int loops = sixteenLoops ? kLoopsPerTheme : 8;
    for (int n = 0; n < loops; ++n) {
        if (random() % 4 == 0)
            continue;
        TTheme trial = theme;
        trial[static_cast<std::size_t>(n)] = theme_generator::RandomLoop(random, gapMinutes);
        // A loop that would take the theme beyond what the writer takes stays empty.
        if (TimeTableProblem(trial, empty, empty, sixteenLoops).empty())
            theme = trial;
    }
    return theme;
}

// The theme as a controller can give it back: the 8-loop controllers keep no energy saving per loop.
inline TTheme AsReadBack(TTheme theme, bool sixteenLoops) {
    if (!sixteenLoops)
        for (TOnOffInfo& loop : theme)
            for (TOnceOnOffInfo& pair : loop.Pairs)
                pair.Saving = false;
    return theme;
}

// The switch-ons and switch-offs of all loops, before any merging.
inline int SwitchingsOf(const TTheme& theme) {
    int n = 0;
    for (const TOnOffInfo& loop : theme)
        n += 2 * UsedPairCount(loop);
    return n;
}

} // namespace brellis::test
