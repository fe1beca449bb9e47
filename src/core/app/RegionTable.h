// The region table ("LongLat.Ini") ships with the programs; a data folder that has none gets a copy at
// start-up, so the region dialog offers real places on a fresh machine.
#pragma once

#include <string>
#include <vector>

namespace brellis {

// Where a shipped table may be: beside the program, and in the share folder of an installed tree.
std::vector<std::string> ShippedRegionTables(const std::string& programFolder);

// Copies the first of the sources that exists into the data folder when the folder holds no region table
// yet; an existing table, edited or not, is never replaced. True when a copy was made.
bool InstallRegionTable(const std::string& dataFolder, const std::vector<std::string>& sources);

} // namespace brellis
