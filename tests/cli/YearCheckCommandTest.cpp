// brellis-cli themes check: findings, lit hours, the daily table and bad input, on a library written by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>

#include "app/SchedulePageRules.h"
#include "schedule/YearCheck.h"
#include "stations/DataStoreIni.h"
#include "support/RunCli.h"
#include "support/SchedulePair.h"
#include "support/TempDir.h"
#include "util/DateTime.h"

using brellis::test::CliResult;
using brellis::test::RunCli;
using brellis::test::TempDir;

namespace {

// "Evening": loop 1 fixed on at 17:00 until sunrise; loop 3 sunset to sunrise. "Night": loop 2 sunset to
// sunrise only.
const char* const kLibrary =
    "[Names]\r\n"
    "Evening=2026-01-05 10:00:00\r\n"
    "Night=2026-01-05 10:00:00\r\n"
    "[Evening_1]\r\nIsStreetLamp=0\r\nIsUsed1=1\r\nOnTime1=17:00:00\r\nOnTimeMode1=1\r\n"
    "OffTime1=00:00:00\r\nOffTimeMode1=0\r\n"
    "[Evening_3]\r\nIsUsed1=1\r\nOnTimeMode1=0\r\nOffTimeMode1=0\r\n"
    "[Night_2]\r\nIsUsed1=1\r\nOnTimeMode1=0\r\nOffTimeMode1=0\r\n";

class CliYearCheck : public ::testing::Test {
protected:
    void SetUp() override { dir.Write("ThemesInfo.Ini", kLibrary); }
    CliResult Run(std::vector<std::string> args) const {
        args.insert(args.begin(), {"--data-dir", dir.path(), "themes", "check"});
        return RunCli(args);
    }
    TempDir dir;
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

TEST_F(CliYearCheck, FindingsThenLitHoursWithStatusOne) {
    const CliResult r = Run({"Evening", "--longitude", "126.63", "--latitude", "45.75", "--year", "2026"});
    EXPECT_EQ(r.status, 1) << r.err;
    const auto lines = Lines(r.out);
    ASSERT_GE(lines.size(), 4u);
    // The summer evenings are lit in daylight (one run), the winter evenings dark before 17:00 (two runs
    // around the new year); kinds in their order, runs in date order.
    EXPECT_EQ(lines[0], "finding 01 2026-03-02..2026-09-27 lit-in-daylight 147");
    EXPECT_EQ(lines[1].rfind("finding 01 2026-01-01..2026-02-", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("..2026-12-31 dark-at-night 71\n"), std::string::npos) << r.out;
    // Every finding line has its five fields; the lit lines come last, loops in order, one decimal.
    for (std::size_t i = 0; i + 2 < lines.size(); ++i)
        EXPECT_EQ(std::count(lines[i].begin(), lines[i].end(), ' '), 4) << lines[i];
    EXPECT_EQ(lines[lines.size() - 2].rfind("lit 01 ", 0), 0u);
    EXPECT_EQ(lines.back().rfind("lit 03 ", 0), 0u);
    EXPECT_EQ(lines.back()[lines.back().size() - 2], '.');
    // Sunset to sunrise is only off by the table's early summer sunrise here: a few minutes past tolerance.
    for (const std::string& l : lines)
        if (l.rfind("finding 03 ", 0) == 0) {
            EXPECT_LT(std::stoi(l.substr(l.rfind(' '))), 30) << l;
        }
}

TEST_F(CliYearCheck, CleanThemeExitsZeroAndWritesTheDailyTable) {
    const std::string csv = dir.File("night.csv");
    const CliResult r = Run({"Night", "--longitude", "116.4", "--latitude", "39.9", "--zone", "8", "--year",
                             "2024", "--csv", csv});
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    ASSERT_EQ(Lines(r.out).size(), 1u) << r.out;
    EXPECT_EQ(r.out.rfind("lit 02 ", 0), 0u);
    const auto rows = Lines(dir.Read("night.csv"));
    ASSERT_EQ(rows.size(), 367u);
    EXPECT_EQ(rows[0], "date,table_sunset,table_sunrise,sunset,sunrise,02_lit");
    // The table's last evening of a leap year: 17:10 and 07:20 (a night of 14 h 10 min).
    EXPECT_EQ(rows.back().rfind("2024-12-31,17:10,07:20,", 0), 0u) << rows.back();
    EXPECT_EQ(rows.back().substr(rows.back().rfind(',') + 1), "850");

    // The controller's corrections move its times: 40 minutes late at sunset is a finding about the place.
    const CliResult late = Run({"Night", "--longitude", "116.4", "--latitude", "39.9", "--year", "2024",
                                "--on-correction", "40", "--off-correction", "-5", "--csv", csv});
    EXPECT_EQ(late.status, 1) << late.err;
    EXPECT_EQ(late.out.rfind("finding -- 2024-01-01..", 0), 0u) << late.out;
    EXPECT_EQ(Lines(dir.Read("night.csv")).back().rfind("2024-12-31,17:50,07:15,", 0), 0u);
}

TEST_F(CliYearCheck, BadInputExitsTwo) {
    ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0644), 0);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"Missing", "--longitude", "116.4", "--latitude", "39.9"},
             {"Night", "--longitude", "116.4", "--latitude", "61"},
             {"Night", "--longitude", "190", "--latitude", "39.9"},
             {"Night", "--longitude", "-75", "--latitude", "40"},
             {"Night", "--longitude", "116.4"},
             {"Night", "--longitude", "east", "--latitude", "39.9"},
             {"Night", "--longitude", "116.4", "--latitude", "39.9", "--year", "20x6"},
             {"Night", "--longitude", "116.4", "--latitude", "39.9", "--csv", "/nonexistent/dir/x.csv"},
             {"Night", "--longitude", "116.4", "--latitude", "39.9", "--on-correction", "128"},
             {"Night", "--longitude", "116.4", "--latitude", "39.9", "--csv", ""},
             // A FIFO nobody reads would block the program for ever; a folder is no table either.
             {"Night", "--longitude", "116.4", "--latitude", "39.9", "--csv", dir.File("fifo")},
             {"Night", "--longitude", "116.4", "--latitude", "39.9", "--csv", dir.path()},
             {"Night", "--longitude", "116.4", "--latitude", "39.9", "--on-correction",
              "18446744073709551617"},
         }) {
        const CliResult r = Run(args);
        EXPECT_EQ(r.status, 2) << args[0] << " " << args[2] << " " << args.back();
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(r.err.empty());
    }
}

// Half-night lighting saved with the lamp-schedule mark on its loop, as themes read back from 16-loop
// controllers were once saved: the window loads it as a plain schedule, and so does the check.
TEST_F(CliYearCheck, ALibraryThemeIsCheckedAsTheWindowLoadsIt) {
    using namespace brellis;
    TTheme halfNight;
    ResetTheme(halfNight);
    halfNight[0].Pairs[0] = Pair(kModeSun, 0, kModeClock, EncodeTime(23, 30));
    halfNight[0].Pairs[1] = Pair(kModeClock, EncodeTime(4, 50), kModeSun, 0, 0, true);
    TTheme marked = halfNight;
    marked[0].IsStreetLamp = true;
    {
        TIDataTest library(dir.path());
        ASSERT_TRUE(library.SaveTheme("HalfNight", halfNight));
        ASSERT_TRUE(library.SaveTheme("HalfNightMarked", marked));
    }
    const TYearCheck window = CheckYear(halfNight, TYearCheckPlace{116.4, 39.9, 8}, 2024);
    ASSERT_NE(YearCheckReport(window),
              YearCheckReport(CheckYear(marked, TYearCheckPlace{116.4, 39.9, 8}, 2024)))
        << "the mark must matter for this test to mean anything";
    for (const char* name : {"HalfNight", "HalfNightMarked"}) {
        const CliResult r =
            Run({name, "--longitude", "116.4", "--latitude", "39.9", "--zone", "8", "--year", "2024"});
        EXPECT_EQ(r.out, YearCheckReport(window)) << name << r.err;
    }
}

} // namespace
