// Switching actions and action tables: themes into actions (merging, saving, relative times, the limit of
// 15), their wire form, loading received tables and reading them back as themes in both generations.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "core/schedule/ScheduleFixture.h"
#include "protocol/Framing.h"
#include "protocol/Rtu4Action.h"
#include "protocol/Rtu4Class.h"
#include "protocol/TimeTable.h"
#include "support/TempDir.h"
#include "util/Bcd.h"
#include "util/Error.h"
#include "util/Hex.h"
#include "util/Log.h"

namespace brellis {
namespace {

// A theme with every loop reset: the baseline that tests fill pair by pair and compare against.
TTheme EmptyTheme() {
    TTheme theme;
    ResetTheme(theme);
    return theme;
}

// Cuts the hex into chunks of one action's size and puts them into slots 1, 2 and on in order.
template <class TTable> TTable TableOf(const std::string& hex) {
    TTable table;
    const Bytes bytes = HexToBytes(hex);
    const int size = TTable::Action::kSize;
    for (int i = 0; i * size < static_cast<int>(bytes.size()); ++i)
        table.PutAction(i + 1, typename TTable::Action(bytes.substr(static_cast<std::size_t>(i * size),
                                                                    static_cast<std::size_t>(size))));
    return table;
}

// One line per loop whose first pair is used, listing its pairs up to the first unused one, so
// failed theme comparisons can be read.
std::string Describe(const TTheme& theme) {
    std::ostringstream out;
    for (int n = 0; n < kLoopsPerTheme; ++n) {
        const TOnOffInfo& loop = theme[static_cast<std::size_t>(n)];
        if (!loop.Pairs[0].IsUsed)
            continue;
        out << "loop " << n + 1 << ":";
        for (const TOnceOnOffInfo& p : loop.Pairs) {
            if (!p.IsUsed)
                break;
            out << " [" << p.OnTimeMode << " " << FormatHourMinute(p.OnTime) << " - " << p.OffTimeMode << " "
                << FormatHourMinute(p.OffTime) << "]";
        }
        out << "\n";
    }
    return out.str();
}

class ActionTableTest : public ScheduleFixture {};

// ---- actions -------------------------------------------------------------------------------------------

TEST_F(ActionTableTest, ActionFieldsComeFromTheirBytes) {
    // B2 reads as a switch-on with time code kCodeAfterAction, reference 2 and no saving; then BCD
    // hour 23 and minute 59, and the two-byte mask 0x8001 for loops 1 and 16.
    const TRtu42Action action(HexToBytes("B2 23 59 80 01"));
    EXPECT_TRUE(action.IsSwitchOn());
    EXPECT_EQ(action.TimeCode(), kCodeAfterAction);
    EXPECT_EQ(action.Reference(), 2);
    EXPECT_FALSE(action.IsSaving());
    EXPECT_EQ(action.Hour(), 23);
    EXPECT_EQ(action.Minute(), 59);
    EXPECT_EQ(action.Mask(), 0x8001);
    // ByteAt counts from 1: byte 5 is the low mask byte, and a position past the action reads 0.
    EXPECT_EQ(action.ByteAt(5), 0x01);
    EXPECT_EQ(action.ByteAt(6), 0);
    EXPECT_EQ(action.Time(), T(23, 59));
    EXPECT_EQ(BytesToHex(action.ToBytes()), "B2 23 59 80 01");

    // The older action has four bytes: 0x88 carries the saving bit and the mask is a single byte.
    const TRtu4Action small(HexToBytes("88 18 30 FF"));
    EXPECT_TRUE(small.IsSaving());
    EXPECT_EQ(small.Mask(), 0xFF);
    EXPECT_EQ(small.ByteAt(5), 0);
}

TEST_F(ActionTableTest, LoadBytesTakesOnlyAWholeValidAction) {
    struct Case {
        const char* hex;
        bool ok;
    } cases[] = {{"80 23 59 01", true},  {"80 24 00 01", false}, {"80 23 60 01", false},
                 {"80 1A 00 01", false}, {"80 23 59", false},    {"80 23 59 01 00", false},
                 {"80 00 0A 01", true}}; // a minute byte that is not BCD reads as minute 0
    // Hour 24, minute 60, a non-BCD hour and a wrong length are refused, and a refused load leaves
    // the action at all zeros.
    for (const Case& c : cases) {
        TRtu4Action action;
        EXPECT_EQ(action.LoadBytes(HexToBytes(c.hex)), c.ok) << c.hex;
        EXPECT_EQ(BytesToHex(action.ToBytes()), c.ok ? std::string(c.hex) : "00 00 00 00") << c.hex;
    }
    // A TRtu42Action takes exactly five bytes, so four are refused.
    TRtu42Action wide;
    EXPECT_FALSE(wide.LoadBytes(HexToBytes("80 23 59 01")));
    EXPECT_TRUE(wide.LoadBytes(HexToBytes("80 23 59 01 02")));
}

TEST_F(ActionTableTest, SameAsComparesTheWireFormOfTheSameGeneration) {
    const TRtu42Action a(HexToBytes("80 18 00 00 01"));
    const TRtu42Action b(HexToBytes("80 18 00 00 01"));
    const TRtu42Action c(HexToBytes("80 18 00 00 02"));
    const TRtu4Action small(HexToBytes("80 18 00 00"));
    EXPECT_TRUE(a.SameAs(b));
    EXPECT_FALSE(a.SameAs(c));
    EXPECT_FALSE(a.SameAs(small));
    EXPECT_TRUE(small.SameAs(a)); // a TRtu4 action only has four bytes to compare

    // Assign copies between actions of one generation and throws across generations.
    TRtu42Action copy;
    copy.Assign(c);
    EXPECT_TRUE(copy.SameAs(c));
    TRtu4Action other;
    EXPECT_THROW(other.Assign(c), GeneralError);
}

TEST_F(ActionTableTest, PairsBecomeActionsByTheirTimeModes) {
    struct Case {
        std::int32_t mode;
        bool on;
        int reference;
        const char* hex; // empty: refused
    } cases[] = {
        {kModeSun, true, -1, "80 00 00 00 04"},
        {kModeSun, false, 1, "10 00 00 00 04"},
        {kModeClock, true, -1, "A0 01 30 00 04"},
        {kModeClock, false, 1, "20 01 30 00 04"},
        {kModeRelative, true, 2, "B2 01 30 00 04"},
        {kModeRelative, false, 5, "35 01 30 00 04"},
        {kModeRelative, true, -1, ""},
        {kModeRelative, false, -1, ""},
        {kModeRelative, true, 8, ""},
        {kModeBeforeSunset, true, -1, "C0 01 30 00 04"},
        {kModeAfterSunset, false, 1, "50 01 30 00 04"},
        {kModeBeforeSunrise, true, -1, "E0 01 30 00 04"},
        {kModeAfterSunrise, false, 1, "70 01 30 00 04"},
        {7, true, -1, ""},
        {-1, false, 1, ""},
    };
    // Loop 3 gives mask 00 04. Relative modes need a reference (-1 and 8 are refused) while other
    // modes leave it out of the bytes; modes 7 and -1 have no action form.
    for (const Case& c : cases) {
        const TOnceOnOffInfo pair = Pair(c.mode, T(1, 30) + 0.00001, c.mode, T(1, 30) + 0.00001);
        TRtu42Action action;
        const bool ok =
            c.on ? action.SetFromOnPart(pair, 3, c.reference) : action.SetFromOffPart(pair, 3, c.reference);
        // An empty expected string marks a refusal.
        EXPECT_EQ(ok, *c.hex != '\0') << c.mode << " " << c.on;
        if (ok) {
            EXPECT_EQ(BytesToHex(action.ToBytes()), c.hex) << c.mode << " " << c.on;
        }
    }
}

TEST_F(ActionTableTest, SavingMarksOnlySwitchOnActionsAndLoopsMustFitTheMask) {
    // The sixth argument sets Saving on the pair.
    const TOnceOnOffInfo pair = Pair(kModeSun, 0, kModeSun, 0, 0, true);
    TRtu4Action on;
    ASSERT_TRUE(on.SetFromOnPart(pair, 8, -1));
    // Saving turns the switch-on into 88 instead of 80, while the switch-off of the same pair
    // stays 10; loop 8 is mask bit 0x80.
    EXPECT_EQ(BytesToHex(on.ToBytes()), "88 00 00 80");
    TRtu4Action off;
    ASSERT_TRUE(off.SetFromOffPart(pair, 8, 1));
    EXPECT_EQ(BytesToHex(off.ToBytes()), "10 00 00 80");

    EXPECT_FALSE(on.SetFromOnPart(pair, 9, -1)); // an 8-loop action cannot hold loop 9
    TRtu42Action wide;
    EXPECT_TRUE(wide.SetFromOnPart(pair, 16, -1));
    EXPECT_EQ(wide.Mask(), 0x8000);
    EXPECT_FALSE(wide.SetFromOnPart(pair, 17, -1));
    // Loop numbers run from 1 to the width of the mask, so 0 is refused as well as 17.
    EXPECT_FALSE(wide.SetFromOnPart(pair, 0, -1));
}

// ---- tables --------------------------------------------------------------------------------------------

TEST_F(ActionTableTest, CountIsTheLeadingRunOfValidActions) {
    TRtu4ActionTable table;
    EXPECT_EQ(table.Capacity(), 15);
    table.PutAction(1, TRtu4Action(HexToBytes("80 00 00 01")));
    table.PutAction(2, TRtu4Action(HexToBytes("10 00 00 01")));
    table.PutAction(4, TRtu4Action(HexToBytes("A0 18 00 02")));
    // Slot 16 is beyond capacity and GetAction(16) stays null; slot 3 is empty, so Count and
    // Encode stop after slot 2 even though slot 4 holds an action.
    table.PutAction(16, TRtu4Action(HexToBytes("A0 19 00 02")));
    EXPECT_EQ(table.Count(), 2);
    EXPECT_EQ(BytesToHex(table.Encode()), "80 00 00 01 10 00 00 01");
    EXPECT_EQ(table.GetAction(0), nullptr);
    EXPECT_EQ(table.GetAction(3), nullptr);
    EXPECT_NE(table.GetAction(4), nullptr);
    EXPECT_EQ(table.GetAction(16), nullptr);

    table.PutAction(3, TRtu4Action()); // a cleared action is valid: a switch-off at sunset, 00:00
    EXPECT_EQ(table.Count(), 4);
}

TEST_F(ActionTableTest, MergeJoinsLoopsThatSwitchTheSameWayAndAppendsTheRest) {
    TRtu4ActionTable table;
    // Merge returns the slot used. Masks 01 and 04 join in slot 1 (mask 05) because direction,
    // time code and time agree, while the same-time switch-off and relative actions with different
    // references get slots of their own.
    EXPECT_EQ(table.Merge(TRtu4Action(HexToBytes("A0 18 00 01"))), 1);
    EXPECT_EQ(table.Merge(TRtu4Action(HexToBytes("20 18 00 02"))), 2); // same time, switching off
    EXPECT_EQ(table.Merge(TRtu4Action(HexToBytes("A0 18 00 04"))), 1);
    EXPECT_EQ(table.Merge(TRtu4Action(HexToBytes("B1 18 00 08"))), 3); // relative to action 1
    EXPECT_EQ(table.Merge(TRtu4Action(HexToBytes("B2 18 00 08"))), 4); // relative to action 2
    EXPECT_EQ(BytesToHex(table.Encode()), "A0 18 00 05 20 18 00 02 B1 18 00 08 B2 18 00 08");
    // Find ignores the mask, so B2 18 00 with mask 80 finds slot 4; a different minute finds
    // nothing and gives -1.
    EXPECT_EQ(table.Find(TRtu4Action(HexToBytes("B2 18 00 80"))), 4);
    EXPECT_EQ(table.Find(TRtu4Action(HexToBytes("A0 18 01 01"))), -1);

    // Eleven more distinct minutes fill slots 5 to 15; IntToBcd turns minute 11 into the byte
    // 0x11.
    for (int minute = 1; minute <= 11; ++minute)
        EXPECT_EQ(table.Merge(TRtu4Action(Bytes{'\xA0', '\x19', static_cast<char>(IntToBcd(minute)), 1})),
                  4 + minute);
    EXPECT_EQ(table.Count(), 15);
    // A sixteenth distinct action gets -1, while one that matches slot 15 (minute 11) still merges
    // its mask there.
    EXPECT_EQ(table.Merge(TRtu4Action(HexToBytes("A0 20 00 01"))), -1);
    EXPECT_EQ(table.Merge(TRtu4Action(HexToBytes("A0 19 11 02"))), 15); // a known action still merges
}

TEST_F(ActionTableTest, OnlyTheNewGenerationKeepsSavingAndPlainSwitchOnApart) {
    TTheme theme = EmptyTheme();
    theme[0].Pairs[0] = Pair(kModeSun, 0, kModeSun, 0, 0, true);
    theme[1].Pairs[0] = Pair(kModeSun, 0, kModeSun, 0, 0, false);

    TRtu4TimeTable old;
    ASSERT_TRUE(MakeTimeTable(theme, EmptyTheme(), EmptyTheme(), old));
    // In the old generation the saving switch-on of loop 1 and the plain one of loop 2 become a
    // single 88 action with mask 03.
    EXPECT_EQ(BytesToHex(old.NormalTable().Encode()), "88 00 00 03 10 00 00 03");

    TRtu42TimeTable wide;
    ASSERT_TRUE(MakeTimeTable(theme, EmptyTheme(), EmptyTheme(), wide));
    // TRtu42 keeps them apart: 88 for loop 1, the shared 10 switch-off with mask 03, then 80 for
    // loop 2, in the order the loops are walked.
    EXPECT_EQ(BytesToHex(wide.NormalTable().Encode()), "88 00 00 00 01 10 00 00 00 03 80 00 00 00 02");
}

TEST_F(ActionTableTest, EqualsComparesThisTablesActionsOnly) {
    const auto a = TableOf<TRtu42ActionTable>("80 00 00 00 03 20 06 00 00 03");
    auto b = TableOf<TRtu42ActionTable>("80 00 00 00 03 20 06 00 00 03 A0 19 00 00 01");
    const auto c = TableOf<TRtu42ActionTable>("80 00 00 00 03 20 06 00 00 01");
    // Equals walks only this table's actions: a's two match b's first two, but b's third has no
    // partner in a.
    EXPECT_TRUE(a.Equals(b));
    EXPECT_FALSE(b.Equals(a));
    EXPECT_FALSE(a.Equals(c));

    b.Assign(a); // a deep copy of all 15 slots
    EXPECT_EQ(b.Count(), 2);
    EXPECT_TRUE(b.Equals(a));
    // Changing b's action 1 must leave a's mask at 3.
    b.GetAction(1)->SetMask(0x10);
    EXPECT_EQ(a.GetAction(1)->Mask(), 3);
    // Assign across generations throws.
    EXPECT_THROW(b.Assign(TRtu4ActionTable()), GeneralError);
}

TEST_F(ActionTableTest, ChecksumIsTheFramingsCheckOverTheActions) {
    const auto table = TableOf<TRtu4ActionTable>("80 00 00 03 20 06 00 03");
    for (FramingKind kind : {FramingKind::Native, FramingKind::Modbus}) {
        ScopedFraming framing(kind);
        // Checksum uses whichever framing is current, so the scope switches it for each kind in
        // turn.
        EXPECT_EQ(table.Checksum(), FramingOf(kind).CalcCheck(HexToBytes("80 00 00 03 20 06 00 03")));
    }
}

// ---- MakeTimeTable ----------------------------------------------------------------------------------------

TEST_F(ActionTableTest, LoopsSwitchingTogetherShareTheirActions) {
    TTheme theme = EmptyTheme();
    // Two loops with the same sunset switch-on and 06:00 switch-off share both actions, with mask
    // 03.
    theme[0].Pairs[0] = Pair(kModeSun, 0, kModeClock, T(6, 0));
    theme[1].Pairs[0] = Pair(kModeSun, 0, kModeClock, T(6, 0));

    TRtu4TimeTable old;
    ASSERT_TRUE(MakeTimeTable(theme, EmptyTheme(), EmptyTheme(), old));
    // EncodeWithCount puts the action count first; the time table's Encode gives the counts of the
    // normal, weekend and holiday tables first, then their actions in that order.
    EXPECT_EQ(BytesToHex(old.NormalTable().EncodeWithCount()), "02 80 00 00 03 20 06 00 03");
    EXPECT_EQ(BytesToHex(old.Encode()), "02 00 00 80 00 00 03 20 06 00 03");

    TRtu42TimeTable wide;
    ASSERT_TRUE(MakeTimeTable(EmptyTheme(), theme, theme, wide));
    EXPECT_EQ(BytesToHex(wide.WeekendTable().Encode()), "80 00 00 00 03 20 06 00 00 03");
    EXPECT_EQ(BytesToHex(wide.Encode()),
              "00 02 02 80 00 00 00 03 20 06 00 00 03 80 00 00 00 03 20 06 00 00 03");

    // Empty themes give three zero counts and nothing else.
    TRtu42TimeTable empty;
    ASSERT_TRUE(MakeTimeTable(EmptyTheme(), EmptyTheme(), EmptyTheme(), empty));
    EXPECT_EQ(BytesToHex(empty.Encode()), "00 00 00");
    EXPECT_EQ(BytesToHex(empty.HolidayTable().EncodeWithCount()), "00");
}

TEST_F(ActionTableTest, ARelativeSwitchOnRefersToTheLoopsPreviousSwitchOff) {
    TTheme theme = EmptyTheme();
    theme[2].Pairs[0] = Pair(kModeClock, T(18, 0), kModeClock, T(22, 0));
    theme[2].Pairs[1] = Pair(kModeRelative, T(0, 30), kModeRelative, T(1, 0));

    TRtu4TimeTable table;
    ASSERT_TRUE(MakeTimeTable(theme, EmptyTheme(), EmptyTheme(), table));
    // Actions 1 and 2 are loop 3's 18:00 and 22:00; B2 makes the relative switch-on count from
    // action 2, the loop's previous switch-off, and 33 makes the relative switch-off count from
    // action 3, the switch-on just made.
    EXPECT_EQ(BytesToHex(table.NormalTable().Encode()), "A0 18 00 04 20 22 00 04 B2 00 30 04 33 01 00 04");

    TTheme back;
    // ToTheme must rebuild exactly the theme that was sent.
    ASSERT_TRUE(table.NormalTable().ToTheme(back));
    EXPECT_EQ(back, theme) << Describe(back);
}

TEST_F(ActionTableTest, OnlyTheStationsLoopsInUseBecomeActions) {
    TTheme theme = EmptyTheme();
    theme[0].Pairs[0] = Pair(kModeSun, 0, kModeSun, 0);
    theme[1].Pairs[0] = Pair(kModeClock, T(19, 0), kModeSun, 0);
    theme[2].Pairs[0] = Pair(kModeSun, 0, kModeSun, 0);
    theme[3].Pairs[1] = Pair(kModeClock, T(20, 0), kModeSun, 0); // pair 1 not used: the loop is off

    TRtu42TimeTable table;
    // Mask 0x0005 keeps loops 1 and 3, which share the sunset switch-on and sunrise switch-off;
    // loop 2 is left out.
    ASSERT_TRUE(MakeTimeTable(theme, EmptyTheme(), EmptyTheme(), table, 0x0005));
    EXPECT_EQ(BytesToHex(table.NormalTable().Encode()), "80 00 00 00 05 10 00 00 00 05");
    // With the default mask loop 2 joins: its 19:00 switch-on adds a third action, and its sunrise
    // switch-off merges into action 2.
    ASSERT_TRUE(MakeTimeTable(theme, EmptyTheme(), EmptyTheme(), table));
    EXPECT_EQ(table.NormalTable().Count(), 3);
}

class MakeTimeTableFailure : public ActionTableTest {};

TEST_F(MakeTimeTableFailure, ThemesTheControllerCannotHoldAreRefusedAndLogged) {
    // The log goes to a temporary folder, so the refusals can be counted from its file.
    test::TempDir dir;
    SetLogFolder(dir.File("Log"));

    // Loops 1 to 14 need 15 actions (14 switch-ons and a shared sunrise switch-off), so loop 15's
    // switch-on would be the sixteenth.
    auto sixteenOnTimes = [] {
        TTheme theme = EmptyTheme();
        for (int n = 0; n < 16; ++n)
            theme[static_cast<std::size_t>(n)].Pairs[0] = Pair(kModeClock, T(17, n), kModeSun, 0);
        return theme;
    };
    // A relative switch-on as a loop's first has no earlier switch-off to count from.
    auto relativeFirst = [] {
        TTheme theme = EmptyTheme();
        theme[0].Pairs[0] = Pair(kModeRelative, T(0, 30), kModeSun, 0);
        return theme;
    };
    // Time mode 7 has no action form.
    auto unknownMode = [] {
        TTheme theme = EmptyTheme();
        theme[0].Pairs[0] = Pair(kModeSun, 0, 7, T(1, 0));
        return theme;
    };
    // Loops 1..3 take six actions, so loop 4's first switch-off is action 8, beyond what a reference holds.
    auto referenceBeyondSeven = [] {
        TTheme theme = EmptyTheme();
        for (int n = 0; n < 3; ++n)
            theme[static_cast<std::size_t>(n)].Pairs[0] = Pair(kModeClock, T(17, n), kModeClock, T(23, n));
        theme[3].Pairs[0] = Pair(kModeClock, T(18, 0), kModeClock, T(19, 0));
        theme[3].Pairs[1] = Pair(kModeRelative, T(0, 10), kModeSun, 0);
        return theme;
    };
    // Loop 9 fits only the sixteen-loop generation.
    TTheme loopNine = EmptyTheme();
    loopNine[8].Pairs[0] = Pair(kModeSun, 0, kModeSun, 0);

    struct Case {
        const char* name;
        TTheme theme;
        bool forOldGeneration;
    } cases[] = {{"16 distinct actions", sixteenOnTimes(), false},
                 {"relative first switch-on", relativeFirst(), false},
                 {"time mode 7", unknownMode(), false},
                 {"reference to action 8", referenceBeyondSeven(), false},
                 {"loop 9 on an 8-loop controller", loopNine, true}};
    for (const Case& c : cases) {
        TTheme normal = EmptyTheme();
        normal[0].Pairs[0] = Pair(kModeSun, 0, kModeSun, 0);
        bool made = true;
        int count = -1;
        // Each output is first filled successfully and given week 3, so a sum of 0 afterwards
        // shows that a failed MakeTimeTable clears all three tables and the week.
        if (c.forOldGeneration) {
            TRtu4TimeTable out;
            ASSERT_TRUE(MakeTimeTable(normal, normal, normal, out));
            out.SetRtuWeek(3);
            // The bad theme goes in as the weekend theme.
            made = MakeTimeTable(normal, c.theme, normal, out);
            count = out.NormalTable().Count() + out.WeekendTable().Count() + out.HolidayTable().Count() +
                    out.RtuWeek();
        } else {
            TRtu42TimeTable out;
            ASSERT_TRUE(MakeTimeTable(normal, normal, normal, out));
            out.SetRtuWeek(3);
            made = MakeTimeTable(normal, c.theme, normal, out);
            count = out.NormalTable().Count() + out.WeekendTable().Count() + out.HolidayTable().Count() +
                    out.RtuWeek();
        }
        EXPECT_FALSE(made) << c.name;
        EXPECT_EQ(count, 0) << c.name << ": the out table stays cleared";
    }

    // Each refused case must have written exactly one such line, and one line must show the logged
    // time and source checked below.
    const std::string log = dir.Read("Log/Sr20140310.txt");
    // Resets the log folder, so later tests do not write into the temporary one.
    SetLogFolder("");
    std::size_t lines = 0;
    for (std::size_t at = log.find("Unable MakeTimeTable."); at != std::string::npos;
         at = log.find("Unable MakeTimeTable.", at + 1))
        ++lines;
    EXPECT_EQ(lines, std::size(cases));
    EXPECT_NE(log.find("2014-03-10 20:00:00 System Show Error Unable MakeTimeTable."), std::string::npos)
        << log;
}

TEST_F(ActionTableTest, FifteenDistinctActionsStillFit) {
    // Fourteen distinct switch-ons and one shared switch-off make exactly 15 actions, the table's
    // capacity.
    TTheme theme = EmptyTheme();
    for (int n = 0; n < 14; ++n)
        theme[static_cast<std::size_t>(n)].Pairs[0] = Pair(kModeClock, T(17, n), kModeSun, 0);
    TRtu42TimeTable table;
    ASSERT_TRUE(MakeTimeTable(theme, EmptyTheme(), EmptyTheme(), table));
    EXPECT_EQ(table.NormalTable().Count(), 15);
}

// ---- Load and ToTheme -------------------------------------------------------------------------------------

TEST_F(ActionTableTest, LoadTakesWholeValidActionsUpToFifteen) {
    TRtu4ActionTable table;
    EXPECT_TRUE(table.Load(HexToBytes("80 23 59 01")));
    EXPECT_EQ(table.Count(), 1);

    struct Case {
        const char* name;
        Bytes bytes;
    } refused[] = {{"hour 24", HexToBytes("80 24 00 01")},
                   {"second action invalid", HexToBytes("80 23 59 01 10 00 60 01")},
                   {"not whole actions", HexToBytes("80 23 59 01 10")},
                   {"sixteen actions", Bytes(64, '\0')}};
    // Each refused load leaves the table empty, even right after a successful load; 64 zero bytes
    // are sixteen four-byte actions, one more than fits.
    for (const Case& c : refused) {
        EXPECT_FALSE(table.Load(c.bytes)) << c.name;
        EXPECT_EQ(table.Count(), 0) << c.name;
        EXPECT_EQ(table.GetAction(1), nullptr) << c.name;
    }

    // No bytes at all load as an empty table.
    EXPECT_TRUE(table.Load(Bytes()));
    EXPECT_EQ(table.Count(), 0);

    // Two switch-ons in a row for loop 1 do not make a theme; the actions stay for the operator to see.
    EXPECT_FALSE(table.Load(HexToBytes("80 00 00 01 A0 22 00 01")));
    // Unlike the refusals above, valid actions that form no theme stay in the table.
    EXPECT_EQ(table.Count(), 2);

    TRtu42ActionTable wide;
    // Two five-byte actions for loop 16 (mask 80 00) load; nine bytes are not whole actions and
    // are refused.
    EXPECT_TRUE(wide.Load(HexToBytes("80 00 00 80 00 10 00 00 80 00")));
    EXPECT_EQ(wide.Count(), 2);
    EXPECT_FALSE(wide.Load(HexToBytes("80 00 00 80 00 10 00 00 80")));
}

TEST_F(ActionTableTest, BothGenerationsPairEachLoopsActionsInNightOrder) {
    // Builds a theme from (loop, pair) entries, filling each loop's pairs in the order given.
    const auto plain = [](std::initializer_list<std::pair<int, TOnceOnOffInfo>> pairs) {
        TTheme t = EmptyTheme();
        std::array<int, kLoopsPerTheme> used{};
        for (const auto& [loop, pair] : pairs)
            t[static_cast<std::size_t>(loop - 1)].Pairs[static_cast<std::size_t>(used[loop - 1]++)] = pair;
        return t;
    };
    struct Case {
        const char* name;
        const char* old4;  // TRtu4 actions, or none
        const char* new42; // the same actions for TRtu42
        TTheme expected;
    } cases[] = {
        {"off 06:00 before on 18:00", "20 06 00 01 A0 18 00 01", "20 06 00 00 01 A0 18 00 00 01",
         plain({{1, Pair(kModeClock, T(18, 0), kModeClock, T(6, 0))}})},
        {"on 18:00 before off 13:00", "A0 18 00 01 20 13 00 01", "A0 18 00 00 01 20 13 00 00 01",
         plain({{1, Pair(kModeClock, T(18, 0), kModeClock, T(13, 0))}})},
        // Loop 2's switch-off was merged into the action loop 1 wrote before loop 2's switch-on.
        {"staggered switch-on, common switch-off", "80 00 00 01 10 00 00 03 D0 00 15 02",
         "80 00 00 00 01 10 00 00 00 03 D0 00 15 00 02",
         plain({{1, Pair(kModeSun, 0, kModeSun, 0)}, {2, Pair(kModeAfterSunset, T(0, 15), kModeSun, 0)}})},
        // Loop 2: 19:00-22:00 and 23:00-02:00; its 22:00 switch-off and 23:00 switch-on came from loop 1,
        // so in table order loop 2 starts with a switch-off.
        {"second pair before the first in the table",
         "A0 18 00 01 20 22 00 01 A0 23 00 01 20 01 00 01 A0 19 00 02 20 02 00 02 20 22 00 02 A0 23 00 02",
         "A0 18 00 00 01 20 22 00 00 03 A0 23 00 00 03 20 01 00 00 01 A0 19 00 00 02 20 02 00 00 02",
         plain({{1, Pair(kModeClock, T(18, 0), kModeClock, T(22, 0))},
                {1, Pair(kModeClock, T(23, 0), kModeClock, T(1, 0))},
                {2, Pair(kModeClock, T(19, 0), kModeClock, T(22, 0))},
                {2, Pair(kModeClock, T(23, 0), kModeClock, T(2, 0))}})},
        // A relative switch-on 0 minutes after a switch-off shares its time and follows it.
        {"switch-on at the moment of the switch-off it counts from",
         "80 00 00 01 20 22 00 01 B2 00 00 01 10 00 00 01",
         "80 00 00 00 01 20 22 00 00 01 B2 00 00 00 01 10 00 00 00 01",
         plain({{1, Pair(kModeSun, 0, kModeClock, T(22, 0))}, {1, Pair(kModeRelative, 0, kModeSun, 0)}})},
    };
    // Each table must read back to the same theme in both generations; TRtu42's ToTheme also marks
    // every loop as a street lamp, while TRtu4's leaves that flag as in an empty theme.
    for (const Case& c : cases) {
        TTheme theme;
        ASSERT_TRUE(TableOf<TRtu4ActionTable>(c.old4).ToTheme(theme)) << c.name;
        EXPECT_EQ(theme, c.expected) << c.name << "\n" << Describe(theme);

        ASSERT_TRUE(TableOf<TRtu42ActionTable>(c.new42).ToTheme(theme)) << c.name;
        TTheme lamps = c.expected;
        for (TOnOffInfo& loop : lamps)
            loop.IsStreetLamp = true;
        EXPECT_EQ(theme, lamps) << c.name << "\n" << Describe(theme);
        TRtu42ActionTable loaded;
        // The TRtu42 bytes also pass Load, which refuses actions that do not form a theme.
        EXPECT_TRUE(loaded.Load(HexToBytes(c.new42))) << c.name;
    }
}

TEST_F(ActionTableTest, OverlappingPairsStillReadInTableOrderFromTheNewGenerationOnly) {
    // 19:00-23:00 and 21:00-02:00 overlap: no night order alternates, the table order does.
    TTheme theme;
    EXPECT_FALSE(TableOf<TRtu4ActionTable>("A0 19 00 01 20 23 00 01 A0 21 00 01 20 02 00 01").ToTheme(theme));
    ASSERT_TRUE(TableOf<TRtu42ActionTable>("A0 19 00 00 01 20 23 00 00 01 A0 21 00 00 01 20 02 00 00 01")
                    .ToTheme(theme));
    // The pairs keep table order: 19:00-23:00 first, then 21:00-02:00.
    EXPECT_EQ(theme[0].Pairs[0].OnTime, T(19, 0));
    EXPECT_EQ(theme[0].Pairs[0].OffTime, T(23, 0));
    EXPECT_EQ(theme[0].Pairs[1].OnTime, T(21, 0));
    EXPECT_EQ(theme[0].Pairs[1].OffTime, T(2, 0));
}

TEST_F(ActionTableTest, ToThemeReadsEveryTimeCodeBack) {
    // Loop 1: sunset to 1:00 before sunrise, then from 0:20 after that to 0:30 after sunrise.
    // Loop 2: 0:30 after sunset (with saving) to 2:00 after sunrise, its last switch-on never ending.
    const auto table =
        TableOf<TRtu42ActionTable>("80 00 00 00 01 D8 00 30 00 02 60 01 00 00 01 B3 00 20 00 01 "
                                   "70 00 30 00 01 70 02 00 00 02 C0 00 45 00 02");
    TTheme theme;
    ASSERT_TRUE(table.ToTheme(theme));
    TTheme expected = EmptyTheme();
    for (TOnOffInfo& loop : expected)
        loop.IsStreetLamp = true;
    expected[0].Pairs[0] = Pair(kModeSun, 0, kModeBeforeSunrise, T(1, 0));
    expected[0].Pairs[1] = Pair(kModeRelative, T(0, 20), kModeAfterSunrise, T(0, 30));
    expected[1].Pairs[0] = Pair(kModeAfterSunset, T(0, 30), kModeAfterSunrise, T(2, 0), 0, true);
    // A switch-on left without a switch-off reads back with a clock switch-off at 0.
    expected[1].Pairs[1] = Pair(kModeBeforeSunset, T(0, 45), kModeClock, 0);
    EXPECT_EQ(theme, expected) << Describe(theme);
}

TEST_F(ActionTableTest, SavingSwitchOnsReadBackAsPlainPairsInTheOldGenerationOnly) {
    // Loop 1: sunset (saving) to 06:00; loop 2: 18:30 (saving) to sunrise. The saving bit sits beside the
    // time code and must not be read as part of it.
    const auto old = TableOf<TRtu4ActionTable>("88 00 00 01 20 06 00 01 A8 18 30 02 10 00 00 02");
    const auto wide =
        TableOf<TRtu42ActionTable>("88 00 00 00 01 20 06 00 00 01 A8 18 30 00 02 10 00 00 00 02");
    TTheme expected = EmptyTheme();
    expected[0].Pairs[0] = Pair(kModeSun, 0, kModeClock, T(6, 0));
    expected[1].Pairs[0] = Pair(kModeClock, T(18, 30), kModeSun, 0);
    TTheme theme;
    ASSERT_TRUE(old.ToTheme(theme));
    EXPECT_EQ(theme, expected) << Describe(theme); // the old controllers' tables carry no saving back

    // TRtu42 keeps the saving flag and marks every loop as a street lamp.
    for (TOnOffInfo& loop : expected)
        loop.IsStreetLamp = true;
    expected[0].Pairs[0].Saving = true;
    expected[1].Pairs[0].Saving = true;
    ASSERT_TRUE(wide.ToTheme(theme));
    EXPECT_EQ(theme, expected) << Describe(theme);
}

TEST_F(ActionTableTest, ToThemeRefusesActionsThatDoNotFormPairs) {
    struct Case {
        const char* name;
        const char* hex;
    } cases[] = {
        {"two switch-ons", "80 00 00 01 A0 20 00 01"},
        {"two switch-offs", "80 00 00 01 20 20 00 01 20 21 00 01"},
        {"switch-off first", "10 00 00 01"},
        {"sunset on a switch-off", "A0 18 00 01 00 00 00 01"},
        {"sunrise on a switch-on", "90 00 00 01"},
        {"reference 0", "80 00 00 01 20 22 00 01 B0 00 30 01"},
        {"reference to itself", "80 00 00 01 20 22 00 01 B3 00 30 01"},
        {"reference ahead", "80 00 00 01 B3 00 30 01 20 22 00 01"},
        {"seventh pair",
         "A0 13 00 01 20 14 00 01 A0 15 00 01 20 16 00 01 A0 17 00 01 20 18 00 01 A0 19 00 01 "
         "20 20 00 01 A0 21 00 01 20 22 00 01 A0 23 00 01 20 23 30 01 A0 23 40 01"},
    };
    // The seventh-pair case has 13 actions, so its last switch-on would open a seventh pair on
    // loop 1.
    for (const Case& c : cases) {
        TTheme theme = EmptyTheme();
        // Loop 6 is marked used beforehand; a refused ToTheme must still leave the whole theme
        // reset, and Load must refuse the same bytes.
        theme[5].Pairs[0].IsUsed = true;
        EXPECT_FALSE(TableOf<TRtu4ActionTable>(c.hex).ToTheme(theme)) << c.name;
        EXPECT_EQ(theme, EmptyTheme()) << c.name;
        TRtu4ActionTable loaded;
        EXPECT_FALSE(loaded.Load(HexToBytes(c.hex))) << c.name;
    }
    // Six pairs are the most a loop has.
    const auto six = TableOf<TRtu4ActionTable>(
        "A0 13 00 01 20 14 00 01 A0 15 00 01 20 16 00 01 A0 17 00 01 20 18 00 01 A0 19 00 01 "
        "20 20 00 01 A0 21 00 01 20 22 00 01 A0 23 00 01 20 23 30 01");
    TTheme theme;
    EXPECT_TRUE(six.ToTheme(theme));
    // All six pairs of loop 1 are filled.
    EXPECT_TRUE(theme[0].Pairs[5].IsUsed);
}

TEST_F(ActionTableTest, ATimeLongBeforeSunriseSortsBeforeMidnight) {
    // Sunrise is 06:09, so 7:00 before it is 23:09 of the evening, before the second switch-on at 23:30.
    const auto table = TableOf<TRtu4ActionTable>("A0 23 30 01 10 00 00 01 80 00 00 01 60 07 00 01");
    TTheme theme;
    ASSERT_TRUE(table.ToTheme(theme)) << "the offset must not run into the previous day";
    EXPECT_EQ(theme[0].Pairs[0].OnTimeMode, kModeSun);
    EXPECT_EQ(theme[0].Pairs[0].OffTimeMode, kModeBeforeSunrise);
    EXPECT_EQ(theme[0].Pairs[1].OnTime, T(23, 30));
    EXPECT_EQ(theme[0].Pairs[1].OffTimeMode, kModeSun);
}

// ---- round trip -------------------------------------------------------------------------------------------

// Themes of clock-time pairs on loops 1..8 whose times rise through the night within each loop and that
// need at most 15 distinct actions. Minutes count from noon, so 1..1440 covers one night in order.
TTheme RandomTheme(std::mt19937& random) {
    // actions collects a (switch-on, minute) entry for each distinct action of the loops kept so
    // far; a loop whose own actions would push the set past 15 is left off.
    TTheme theme = EmptyTheme();
    std::set<std::pair<bool, int>> actions;
    // Each loop gets from 0 to kPairsPerLoop pairs.
    std::uniform_int_distribution<int> pairs(0, kPairsPerLoop);
    std::uniform_int_distribution<int> minute(1, 1440);
    // A small pool of times makes loops share actions, so themes with many pairs still fit.
    std::vector<int> pool(10);
    for (int& m : pool)
        m = minute(random);
    for (int n = 0; n < 8; ++n) {
        const int count = pairs(random);
        std::set<int> times;
        // About half of the loops take most of their times from the pool.
        const bool fromPool = random() % 2 == 0;
        // Drawing into a set gives distinct times; in sorted order they pair up as on, off, on,
        // off, rising through the night.
        while (static_cast<int>(times.size()) < 2 * count)
            times.insert(fromPool && random() % 4 != 0 ? pool[random() % pool.size()] : minute(random));
        std::vector<int> ordered(times.begin(), times.end());
        std::set<std::pair<bool, int>> needed = actions;
        TOnOffInfo loop;
        for (int i = 0; i < count; ++i) {
            const int on = ordered[static_cast<std::size_t>(2 * i)];
            const int off = ordered[static_cast<std::size_t>(2 * i + 1)];
            needed.insert({true, on});
            needed.insert({false, off});
            // Minute m counts from noon: 1 is 12:01, 720 is 00:00 and 1440 is 12:00 the next day.
            auto clock = [](int m) { return T((12 + m / 60) % 24, m % 60); };
            loop.Pairs[static_cast<std::size_t>(i)] = Pair(kModeClock, clock(on), kModeClock, clock(off));
        }
        if (needed.size() > 15)
            continue; // this loop stays off
        actions = needed;
        theme[static_cast<std::size_t>(n)] = loop;
    }
    return theme;
}

TEST_F(ActionTableTest, ClockThemesSurviveTheRoundTripThroughTheWire) {
    // A fixed seed makes the 400 rounds the same from run to run.
    std::mt19937 random(20140731);
    int richest = 0;
    for (int round = 0; round < 400; ++round) {
        const TTheme theme = RandomTheme(random);
        TRtu4TimeTable made;
        // The same theme goes in as both normal and weekend theme, so both tables can be checked
        // against it.
        ASSERT_TRUE(MakeTimeTable(theme, theme, EmptyTheme(), made)) << Describe(theme);
        richest = std::max(richest, made.NormalTable().Count());

        TRtu4TimeTable received;
        // Decode must accept the whole encoded time table, and Load must accept the normal table's
        // actions on their own.
        ASSERT_TRUE(received.Decode(made.Encode())) << Describe(theme);
        TRtu4ActionTable loaded;
        ASSERT_TRUE(loaded.Load(made.NormalTable().Encode())) << Describe(theme);
        for (const TRtu4ActionTable* table : {&loaded, &received.WeekendTable()}) {
            TTheme back;
            ASSERT_TRUE(table->ToTheme(back)) << Describe(theme);
            ASSERT_EQ(back, theme) << "sent:\n" << Describe(theme) << "received:\n" << Describe(back);
        }
        EXPECT_EQ(received.HolidayTable().Count(), 0);
    }
    // At least one round must fill all 15 slots, so the capacity limit is reached.
    EXPECT_EQ(richest, 15) << "the generator should reach full tables";
}

} // namespace
} // namespace brellis
