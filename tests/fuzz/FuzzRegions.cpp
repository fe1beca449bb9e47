// The region table read from "LongLat.Ini": whatever the file holds, the list shows every place line of
// section "Items" once, in file order, and a place's longitude and latitude are finite numbers that are
// 0 for a place the file does not name.
#include <cmath>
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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(Folder() + "/" + kRegionsFileName, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    const TIDataTest store(Folder());
    const IniDocument doc = IniDocument::Parse(bytes);

    std::vector<std::string> lines{"stale"};
    store.ListRegions(lines);
    const auto values = doc.Values("Items");
    Require(lines.size() == values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        Require(lines[i] == values[i].first + "=" + values[i].second);

    std::vector<std::int32_t> numbers{0, 1, -1, 2147483647};
    for (const auto& [key, value] : values) {
        long long n = 0;
        if (TryParseInt(key, n) && n >= INT32_MIN && n <= INT32_MAX)
            numbers.push_back(static_cast<std::int32_t>(n));
    }
    for (const std::int32_t number : numbers) {
        double longitude = -1, latitude = -1;
        const bool found = store.GetRegionLongLat(number, longitude, latitude);
        Require(found == doc.ValueExists("Items", std::to_string(number)));
        Require(std::isfinite(longitude) && std::isfinite(latitude));
        if (!found)
            Require(longitude == 0 && latitude == 0);
    }
    return 0;
}
