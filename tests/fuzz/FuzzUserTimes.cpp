// The operator's on/off times read from a hand-edited "CustomStd.Ini": whatever the file holds, a day's
// answer is the one its line gives, the times are times of day, and a day without a line has none.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "stations/DataStoreIni.h"
#include "util/Strings.h"

using namespace brellis;
using brellis::fuzz::Folder;
using brellis::fuzz::Require;

namespace {

bool IsTimeOfDay(TDateTime t) {
    return t >= 0 && t < 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(Folder() + "/" + kUserTimesFileName, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    const TIDataTest store(Folder());
    const IniDocument doc = IniDocument::Parse(bytes);

    // Every day the file names (in a leap year, so 02-29 counts), and a few it may not name.
    std::vector<TDateTime> dates{EncodeDate(2024, 1, 1), EncodeDate(2024, 2, 29), EncodeDate(2023, 12, 31)};
    for (const std::string& key : doc.Keys("Items")) {
        long long month = 0, day = 0;
        TDateTime date = 0;
        if (key.size() == 5 && key[2] == '-' && TryParseInt(key.substr(0, 2), month) &&
            TryParseInt(key.substr(3, 2), day) &&
            TryEncodeDate(2024, static_cast<int>(month), static_cast<int>(day), date))
            dates.push_back(date + 0.5);
    }
    for (const TDateTime date : dates) {
        TDateTime on = -1, off = -1;
        const bool found = store.GetUserOnOffTimes(date, on, off);
        Require(IsTimeOfDay(on) && IsTimeOfDay(off));

        const DateTimeParts parts = DecodeDateTime(date);
        const std::string key =
            PadLeft(std::to_string(parts.month), 2, '0') + "-" + PadLeft(std::to_string(parts.day), 2, '0');
        std::string value;
        if (!doc.Find("Items", key, value)) {
            Require(!found && on == 0 && off == 0);
            continue;
        }
        TDateTime expectedOn = 0, expectedOff = 0;
        const bool readable = TryParseTime(Trim(GetField(value, 1, '-')), expectedOn) &&
                              TryParseTime(Trim(GetField(value, 2, '-')), expectedOff);
        Require(found == readable && on == expectedOn && off == expectedOff);
    }
    return 0;
}
