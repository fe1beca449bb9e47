// The shipped region table reaches a data folder that has none, and never replaces one that is there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/RegionTable.h"
#include "stations/DataStoreIni.h"
#include "support/TempDir.h"

using namespace brellis;
using brellis::test::TempDir;

namespace {

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(RegionTable, CopiedIntoAFolderWithoutOneAndNeverOverAnExistingOne) {
    TempDir program;
    TempDir data;
    program.Write(kRegionsFileName, "[Items]\r\n1=1,a,b,1,2\r\n");
    const auto sources = ShippedRegionTables(program.path());
    ASSERT_EQ(sources.front(), program.File(kRegionsFileName));

    EXPECT_TRUE(InstallRegionTable(data.path(), {data.File("missing.Ini"), sources.front()}));
    EXPECT_EQ(Read(data.File(kRegionsFileName)), "[Items]\r\n1=1,a,b,1,2\r\n");
    EXPECT_FALSE(std::filesystem::exists(data.File(std::string(kRegionsFileName) + ".tmp")));

    data.Write(kRegionsFileName, "[Items]\r\n9=9,mine,x,3,4\r\n");
    EXPECT_FALSE(InstallRegionTable(data.path(), sources));
    EXPECT_EQ(Read(data.File(kRegionsFileName)), "[Items]\r\n9=9,mine,x,3,4\r\n");

    // Run from its own folder, the program does not copy the table onto itself.
    EXPECT_FALSE(InstallRegionTable(program.path(), sources));
    TempDir empty;
    EXPECT_FALSE(InstallRegionTable(empty.path(), {empty.File("none")}));
}
