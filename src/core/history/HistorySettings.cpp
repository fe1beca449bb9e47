// [History] in the settings file.
#include "history/HistoryRecords.h"
#include "util/IniFile.h"

#include <algorithm>

namespace brellis {

HistorySettings ReadHistorySettings(const IniFile& ini) {
    HistorySettings s;
    // Values out of reason fall back to the defaults rather than pruning everything or alarming on all.
    const auto keep = ini.ReadInteger("History", "KeepDays", s.keepDays);
    if (keep >= 1 && keep <= 100000)
        s.keepDays = static_cast<int>(keep);
    const auto lost = ini.ReadInteger("History", "LostAfter", s.limits.lostAfter);
    if (lost >= 1 && lost <= 100000)
        s.limits.lostAfter = static_cast<int>(lost);
    const double drift = ini.ReadFloat("History", "MaxDriftSeconds", s.limits.maxDriftSeconds);
    if (drift >= 0)
        s.limits.maxDriftSeconds = drift;
    return s;
}

} // namespace brellis
