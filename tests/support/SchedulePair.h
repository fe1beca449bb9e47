// One used on/off pair of a loop's schedule, for tests and benchmarks.
#pragma once

#include <cstdint>

#include "schedule/OnOffInfo.h"

namespace brellis {

inline TOnceOnOffInfo Pair(std::int32_t onMode, TDateTime on, std::int32_t offMode, TDateTime off,
                           std::int32_t lampsMode = 0, bool saving = false) {
    TOnceOnOffInfo p;
    p.IsUsed = true;
    p.OnTimeMode = onMode;
    p.OnTime = on;
    p.OffTimeMode = offMode;
    p.OffTime = off;
    p.LampsMode = lampsMode;
    p.Saving = saving;
    return p;
}

} // namespace brellis
