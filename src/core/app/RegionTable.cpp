/*
 * ShippedRegionTables lists candidate paths, and InstallRegionTable tries them in order. The
 * install stops when the target already exists or its existence cannot be checked, skips sources
 * that are not regular files or are the target itself, and copies through a temporary file. Every
 * filesystem call uses the error_code form, so failures come back as false rather than exceptions.
 */
#include "app/RegionTable.h"

#include <filesystem>
#include <system_error>

#include "stations/DataStoreIni.h"

namespace brellis {

namespace fs = std::filesystem;

std::vector<std::string> ShippedRegionTables(const std::string& programFolder) {
    const fs::path folder(programFolder);
    // The second candidate is lexically normalised. Example: program folder "/opt/x/bin" gives
    // "/opt/x/share/brellis/" followed by the table name.
    return {(folder / kRegionsFileName).string(),
            (folder / ".." / "share" / "brellis" / kRegionsFileName).lexically_normal().string()};
}

bool InstallRegionTable(const std::string& dataFolder, const std::vector<std::string>& sources) {
    std::error_code ec;
    const fs::path target = fs::path(dataFolder) / kRegionsFileName;
    // An error from exists means presence is unknown; it is treated as present, so nothing is
    // overwritten.
    if (fs::exists(target, ec) || ec)
        return false;
    for (const std::string& source : sources) {
        if (!fs::is_regular_file(source, ec) || fs::equivalent(source, target, ec))
            continue;
        // Copied under a temporary name and renamed, so a half-written table is never read.
        const fs::path temp = fs::path(dataFolder) / (std::string(kRegionsFileName) + ".tmp");
        // A failed copy ends the install with false instead of trying the next source.
        if (!fs::copy_file(source, temp, fs::copy_options::overwrite_existing, ec)) {
            fs::remove(temp, ec);
            return false;
        }
        fs::rename(temp, target, ec);
        if (ec) {
            fs::remove(temp, ec);
            return false;
        }
        return true;
    }
    return false;
}

} // namespace brellis
