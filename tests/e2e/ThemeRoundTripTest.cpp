// Themes of the library written with brellis-cli to rtu-sim and read back, in the serial and the Modbus
// framing: the controller keeps what it was sent, and the themes read back describe every loop as the
// library theme did, also where loops share switching actions.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "app/Settings.h"
#include "protocol/TimeTable.h"
#include "schedule/ScheduleText.h"
#include "schedule/SunTable.h"
#include "stations/DataStoreIni.h"
#include "support/RtuSim.h"
#include "support/RunCli.h"
#include "support/SchedulePair.h"
#include "support/TempDir.h"
#include "support/ThemeGenerator.h"
#include "util/Clock.h"

namespace brellis::test {
namespace {

// The "Theme=" lines a read prints for a theme: each loop that switches, described.
std::string ThemeLines(const TTheme& theme) {
    std::string lines;
    for (int n = 1; n <= kLoopsPerTheme; ++n) {
        const TOnOffInfo& loop = theme[static_cast<std::size_t>(n - 1)];
        if (UsedPairCount(loop) > 0)
            lines += "Theme=" + std::string(n < 10 ? "0" : "") + std::to_string(n) + " " +
                     DescribeSchedule(loop) + "\n";
    }
    return lines;
}

class ThemeRoundTripCli : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // The tool places the actions in tonight's sun times at its default place; the themes follow each
        // other through that night with room to spare.
        const SystemSettings place;
        RecomputeSunTimes(SunWorkingDate(Now()), place.Longitude, place.Latitude, place.TimeZone);
    }

    CliResult Cli(const Simulator& sim, std::vector<std::string> words) {
        std::vector<std::string> args{"--edition", GetParam(), "--data-dir", dir.path()};
        args.insert(args.end(), words.begin(), words.end());
        args.insert(args.end(), {"--port", sim.Path()});
        return RunCli(args);
    }

    TempDir dir;
};

TEST_P(ThemeRoundTripCli, LibraryThemesWrittenToTheControllerReadBackTheSame) {
    Simulator sim({"--edition", GetParam()});
    ASSERT_TRUE(sim.Ready());
    std::mt19937 random(20260418u);
    TIDataTest library(dir.path());
    for (int round = 0; round < 3; ++round) {
        std::array<TTheme, 3> themes;
        for (std::size_t k = 0; k < themes.size(); ++k) {
            themes[k] = RandomWritableTheme(random, true, 10);
            ASSERT_TRUE(library.SaveTheme("方案" + std::to_string(k + 1), themes[k]));
        }
        // The staggered switch-on with a common switch-off at sunrise comes first.
        if (round == 0) {
            ResetTheme(themes[0]);
            themes[0][0].Pairs[0] = Pair(kModeSun, 0, kModeSun, 0);
            themes[0][1].Pairs[0] = Pair(kModeAfterSunset, EncodeTime(0, 15), kModeSun, 0);
            ASSERT_TRUE(library.SaveTheme("方案1", themes[0]));
        }

        // One theme, then all three.
        const CliResult one = Cli(sim, {"write", "52", "方案1"});
        ASSERT_EQ(one.status, 0) << one.out << one.err;
        const CliResult readOne = Cli(sim, {"read", "52"});
        ASSERT_EQ(readOne.status, 0) << readOne.out << readOne.err;
        const std::size_t table = readOne.out.find("NormalTable=");
        ASSERT_NE(table, std::string::npos) << readOne.out;
        EXPECT_EQ(readOne.out.substr(readOne.out.find('\n', table) + 1), ThemeLines(themes[0]))
            << "round " << round;

        // All three at once where the framing has the item for it, else the other two one by one.
        if (std::string(GetParam()) == "serial") {
            const CliResult all = Cli(sim, {"write", "50", "方案1,方案2,方案3"});
            ASSERT_EQ(all.status, 0) << all.out << all.err;
            const CliResult readAll = Cli(sim, {"read", "50"});
            ASSERT_EQ(readAll.status, 0) << readAll.out << readAll.err;
            const char* names[] = {"NormalTable=", "WeekendTable=", "HolidayTable="};
            for (std::size_t k = 0; k < 3; ++k) {
                const std::size_t at = readAll.out.find(names[k]);
                ASSERT_NE(at, std::string::npos) << readAll.out;
                const std::size_t from = readAll.out.find('\n', at) + 1;
                const std::size_t to = k < 2 ? readAll.out.find(names[k + 1]) : readAll.out.size();
                EXPECT_EQ(readAll.out.substr(from, to - from), ThemeLines(themes[k]))
                    << "round " << round << " theme " << k + 1;
            }
        } else {
            for (std::size_t k = 1; k < 3; ++k) {
                const std::string item = std::to_string(52 + k);
                const CliResult w = Cli(sim, {"write", item, "方案" + std::to_string(k + 1)});
                ASSERT_EQ(w.status, 0) << w.out << w.err;
                const CliResult r = Cli(sim, {"read", item});
                ASSERT_EQ(r.status, 0) << r.out << r.err;
                const std::size_t table = r.out.find(k == 1 ? "WeekendTable=" : "HolidayTable=");
                ASSERT_NE(table, std::string::npos) << r.out;
                EXPECT_EQ(r.out.substr(r.out.find('\n', table) + 1), ThemeLines(themes[k]))
                    << "round " << round << " theme " << k + 1;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Editions, ThemeRoundTripCli, ::testing::Values("serial", "modbus"));

} // namespace
} // namespace brellis::test
