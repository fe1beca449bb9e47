// What a station does with its controller: the loop times it reads from the controller's tables, the
// temporary switching orders it sends with the read-back of the work table, and the order in which it polls
// its controller.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/protocol/RtuFakes.h"
#include "protocol/ItemCatalogue.h"
#include "schedule/SunTable.h"
#include "stations/Station4Class.h"
#include "util/Clock.h"
#include "util/Error.h"
#include "util/Hex.h"

namespace brellis {
namespace {

// Kind defaults to 0. The tests pass 3 to check the kind that skips the work-table read.
TStationInfo Record(std::uint8_t kind = 0) {
    TStationInfo info;
    info.Kind = kind;
    info.StationNumber = 1;
    info.Name = "A";
    info.RtuAddress1 = 1;
    return info;
}

// Actions written as hexadecimal, each one TRtu4 action: flags, hour, minute, mask of loops 1..8.
TRtu4ActionTable Table(const std::vector<std::string>& actions) {
    // Actions are numbered from 1 in the order given.
    TRtu4ActionTable table;
    int i = 1;
    for (const std::string& hex : actions)
        table.PutAction(i++, TRtu4Action(HexToBytes(hex)));
    return table;
}

// Today's sun times for the night order: sunset 18:00, sunrise 06:00.
class SunTimes : public ::testing::Test {
protected:
    // Sun times are global, so they are saved and set here and restored in TearDown, keeping other
    // tests' values intact.
    void SetUp() override {
        savedSunset_ = SunsetTime();
        savedSunrise_ = SunriseTime();
        SetSunsetTime(EncodeTime(18, 0));
        SetSunriseTime(EncodeTime(6, 0));
    }
    void TearDown() override {
        SetSunsetTime(savedSunset_);
        SetSunriseTime(savedSunrise_);
    }

private:
    TDateTime savedSunset_ = 0;
    TDateTime savedSunrise_ = 0;
};

using ThemeTimesTextTest = SunTimes;

TEST_F(ThemeTimesTextTest, GivesTheLoopsFirstSwitchOnAndOffInNightOrder) {
    struct Case {
        const char* what;
        std::vector<std::string> actions;
        int loop;
        std::string on;
        std::string off;
    } cases[] = {
        {"sunset to a clock time", {"80000001", "20060001"}, 1, "18:00", "06:00"},
        {"table order is not night order", {"20060001", "A0183001"}, 1, "18:30", "06:00"},
        {"a second switch-off is marked",
         {"80000001", "20230001", "A0043001", "10000001"},
         1,
         "18:00",
         "23:00*"},
        // Action 3 switches on 30 minutes after action 2 (22:00); it comes before the sunrise switch-off.
        {"relative to an earlier action",
         {"A0180001", "20220001", "B2003001", "10000001"},
         1,
         "18:00",
         "22:00*"},
        {"before sunset and after sunrise", {"C0003001", "70010001"}, 1, "17:30", "07:00"},
        {"before sunrise reaching back past midnight", {"80000001", "60070001"}, 1, "18:00", "23:00"},
        {"only the loop's own actions", {"80000003", "20060001", "20050002"}, 2, "18:00", "05:00"},
        {"a loop without actions", {"80000001", "20060001"}, 3, "", ""},
        {"a loop outside the mask range", {"800000FF", "200600FF"}, 300, "", ""},
        {"no actions", {}, 1, "", ""},
    };
    // The outputs start as "x" to show they are always overwritten. An empty result means no time
    // for the loop. Following the format above, "60070001" is 7 hours before the 06:00 sunrise
    // (23:00), "C0003001" is 30 minutes before the 18:00 sunset (17:30), and "70010001" is 1 hour
    // after sunrise (07:00).
    for (const Case& c : cases) {
        std::string on = "x";
        std::string off = "x";
        TStation4::ThemeTimesText(Table(c.actions), c.loop, on, off);
        EXPECT_EQ(on, c.on) << c.what;
        EXPECT_EQ(off, c.off) << c.what;
    }
}

TEST_F(ThemeTimesTextTest, ARelativeActionNotReferringBackIsATimeModeError) {
    const std::vector<std::vector<std::string>> tables = {
        {"80000001", "30003000"},             // reference 0
        {"80000001", "32003000"},             // refers to itself
        {"B2003001", "20060001", "80000001"}, // refers to a later action
    };
    // Each table's bad action has loop mask 00, so the error shows that every action is resolved,
    // not only loop 1's. Any table that raises nothing is reported through ADD_FAILURE.
    for (const auto& actions : tables) {
        std::string on, off;
        // Every action is resolved, also those of other loops.
        try {
            TStation4::ThemeTimesText(Table(actions), 1, on, off);
            ADD_FAILURE() << actions[1] << " raised nothing";
        } catch (const GeneralError& e) {
            EXPECT_STREQ(e.what(), "Error timemode.");
        }
    }
}

using LoopTimesTextTest = SunTimes;

// The table is chosen by the running theme id: normal, weekend or holiday. A temporary or unknown
// theme clears all three texts. The first text is empty in every case.
TEST_F(LoopTimesTextTest, PicksTheActionTableOfTheRunningTheme) {
    TRtu4TimeTable times;
    times.NormalTable() = Table({"A0180001", "20060001"});
    times.WeekendTable() = Table({"A0190001", "20050001"});
    times.HolidayTable() = Table({"A0200001", "20040001"});
    const TStation42Test station(Record());
    const struct {
        std::uint8_t running;
        TLoopTimesTexts texts;
    } cases[] = {
        {kRunningNormal, {"", "18:00", "06:00"}},  {kRunningWeekend, {"", "19:00", "05:00"}},
        {kRunningHoliday, {"", "20:00", "04:00"}}, {kRunningTemporary, {"", "", ""}},
        {kRunningUnknown, {"", "", ""}},
    };
    for (const auto& c : cases) {
        times.SetCurrentThemeId(c.running);
        TLoopTimesTexts texts{"x", "x", "x"};
        station.LoopTimesText(1, &times, texts);
        EXPECT_EQ(texts, c.texts) << int(c.running);
    }
}

TEST_F(LoopTimesTextTest, ClearsTheTextsForALoopNotInUseOrAnotherTable) {
    TRtu4TimeTable times;
    times.NormalTable() = Table({"A0180001", "20060001"});
    const TLoopTimesTexts empty{};

    // A TStation4 has 8 loops, so loop 9 clears the texts, and so does a loop whose InUse flag is
    // off.
    TStation4 station8(Record());
    TLoopTimesTexts texts{"x", "x", "x"};
    station8.LoopTimesText(9, &times, texts);
    EXPECT_EQ(texts, empty);

    station8.GetLoop(1)->InUse = false;
    texts = {"x", "x", "x"};
    station8.LoopTimesText(1, &times, texts);
    EXPECT_EQ(texts, empty);

    const TStation42Test station(Record());
    TRtu42TimeTable times42;
    times42.NormalTable().PutAction(1, TRtu42Action(HexToBytes("A018000001")));
    // For this station, a TRtu42 time table and a null pointer both give empty texts rather than
    // failing.
    for (const TRtuTimeTable* other :
         {static_cast<const TRtuTimeTable*>(&times42), static_cast<const TRtuTimeTable*>(nullptr)}) {
        texts = {"x", "x", "x"};
        station.LoopTimesText(1, other, texts);
        EXPECT_EQ(texts, empty);
    }
}

TEST_F(LoopTimesTextTest, WorkTableTimesGoThroughItsTimeTable) {
    TRtu4TimeStatusTable work;
    // Decode must succeed before the texts mean anything. Loop 2 of this TRtu4 work table reads
    // 18:30 and 06:00.
    ASSERT_TRUE(work.Decode(HexToBytes("020118300302060000")));
    const TStation42Test station(Record());

    TLoopTimesTexts texts{"x", "x", "x"};
    station.WorkTableTimesText(2, &work, texts);
    EXPECT_EQ(texts, (TLoopTimesTexts{"", "18:30", "06:00"}));

    TRtu42TimeStatusTable work42;
    // A TRtu42 work table gives empty texts for this station.
    ASSERT_TRUE(work42.Decode(HexToBytes("0201183000030206000000")));
    texts = {"x", "x", "x"};
    station.WorkTableTimesText(2, &work42, texts);
    EXPECT_EQ(texts, TLoopTimesTexts{});
}

// A 16-loop station whose controller object remembers the temporary orders it is given.
class RecordingRtu : public TRtu42 {
public:
    using TRtu42::TRtu42;
    // Each temporary order is recorded, then passed on to TRtu42, so the normal command frames
    // still reach the store.
    void WriteTempTheme(const TTempTheme& theme) override {
        themes.push_back(theme);
        TRtu42::WriteTempTheme(theme);
    }
    std::vector<TTempTheme> themes;
};

class RecordingStation : public TStation42 {
public:
    // The station is built without a controller, and a RecordingRtu is installed as rtu1_. The
    // station owns it, and rtu is only a borrowed pointer for assertions.
    explicit RecordingStation(const TStationInfo& info) : TStation42(info, WithoutRtu{}) {
        auto owned = std::make_unique<RecordingRtu>(RtuAddress1(), this, SimNumber());
        rtu = owned.get();
        rtu1_ = std::move(owned);
    }
    RecordingRtu* rtu;
};

class TempSwitchTest : public ::testing::Test {
protected:
    // Every test runs at the fixed time now, and TearDown puts the normal clock back.
    void SetUp() override { SetClock(&clock); }
    void TearDown() override { SetClock(nullptr); }

    // Item and payload of each queued command.
    std::vector<std::pair<int, std::string>> Queued() const {
        std::vector<std::pair<int, std::string>> queued;
        // Keeps each command's item and the hex of its frame's payload, so tests can compare them
        // without the framing bytes.
        for (const auto& c : store.commands)
            queued.emplace_back(c.item, BytesToHex(TRtu4::PayloadOfFrame(c.frame), false));
        return queued;
    }

    const TDateTime now = EncodeDate(2014, 7, 31) + EncodeTime(12, 0);
    ManualClock clock{now};
    test::RecordingStore store;
};

TEST_F(TempSwitchTest, FlagsSendTheOrderThenReadTheWorkTableWithinTwentyMinutes) {
    RecordingStation station(Record());
    // Any nonzero flag selects its loop: loops 1, 3 and 16 give the mask 0x8005, and the order
    // switches off (SwitchOn 0).
    TLoopFlags flags{};
    flags[0] = 1;
    flags[2] = 7;
    flags[15] = 1;
    EXPECT_TRUE(station.TempSwitchByFlags(flags));

    ASSERT_EQ(station.rtu->themes.size(), 1u);
    EXPECT_EQ(station.rtu->themes[0].SwitchOn, 0);
    EXPECT_EQ(station.rtu->themes[0].LoopMask, 0x8005u);
    EXPECT_EQ(MillisecondsBetween(station.rtu->themes[0].Start, now), 0);

    const std::vector<std::pair<int, std::string>> expected{
        {kItemAlwaysOffLoops, "8005"}, {kItemTempOnLoops, "0000"}, {kItemWorkTable, ""}};
    EXPECT_EQ(Queued(), expected);
    // The third command is a read of the work table. It is issued now and expires 20 minutes
    // later.
    const auto& read = store.commands[2];
    EXPECT_FALSE(read.isWrite);
    EXPECT_EQ(MillisecondsBetween(read.issued, now), 0);
    EXPECT_EQ(MillisecondsBetween(read.expires, now), 20 * 60 * 1000);
}

TEST_F(TempSwitchTest, EntriesDateTheOrderTwoMinutesBack) {
    RecordingStation station(Record());
    // Index 1 and index 8 are nonzero (1 and 0xFF), giving bits 1 and 8 (0x0102). The order's
    // start is two minutes before now.
    TTurnOnEntries entries{};
    entries[1].TurnOn = 1;
    entries[8].TurnOn = 0xFF;
    EXPECT_TRUE(station.TempSwitchByEntries(entries));

    ASSERT_EQ(station.rtu->themes.size(), 1u);
    EXPECT_EQ(station.rtu->themes[0].LoopMask, 0x0102u);
    EXPECT_EQ(MillisecondsBetween(now, station.rtu->themes[0].Start), 2 * 60 * 1000);
    const std::vector<std::pair<int, std::string>> expected{
        {kItemAlwaysOffLoops, "0102"}, {kItemTempOnLoops, "0000"}, {kItemWorkTable, ""}};
    EXPECT_EQ(Queued(), expected);
}

TEST_F(TempSwitchTest, StationsOfKindThreeDoNotReadTheWorkTableBack) {
    // A kind 3 station sends the same two writes but stops without the work-table read.
    TStation42Test station(Record(3));
    TLoopFlags flags{};
    flags[3] = 1;
    EXPECT_TRUE(station.TempSwitchByFlags(flags));
    const std::vector<std::pair<int, std::string>> expected{{kItemAlwaysOffLoops, "0008"},
                                                            {kItemTempOnLoops, "0000"}};
    EXPECT_EQ(Queued(), expected);
}

TEST(NextPollItem, CyclesClockWorkTableAndLoopStatesAsTheSetAllows) {
    // The station's RTU address is set to 7, and every chosen item comes back with that address.
    // Set element 1 enables the clock (82) and work table (59), and element 2 enables loop states
    // (113). A changed address restarts at the first enabled item. With stop set, a previous item
    // outside the cycle ends polling. When nothing is chosen, item is left at -1.
    TStation42Test station(Record());
    station.SetRtuAddress(1, 7);
    TPollSet both, first, second, none;
    both.set(1).set(2);
    first.set(1);
    second.set(2);
    const struct {
        const char* what;
        const TPollSet& set;
        bool stop;
        std::int32_t previousAddress;
        int previousItem;
        int item; // 0: none chosen
    } cases[] = {
        {"clock, then work table", both, false, 7, 82, 59},
        {"work table, then loop states", both, false, 7, 59, 113},
        {"loop states, then clock again", both, true, 7, 113, 82},
        {"a new address starts at the clock", both, true, 8, 59, 82},
        {"another previous item restarts", both, false, 7, 0, 82},
        {"another previous item with stop ends", both, true, 7, 0, 0},
        {"no loop states without element 2", first, false, 7, 59, 82},
        {"only loop states without element 1", second, false, 7, 113, 113},
        {"a new address without element 1", second, false, 8, 0, 113},
        {"an empty set chooses nothing", none, false, 8, 0, 0},
    };
    for (const auto& c : cases) {
        std::int32_t address = -1;
        int item = -1;
        std::string name = "x";
        const bool chosen =
            station.NextPollItem(c.set, c.stop, address, item, name, c.previousAddress, c.previousItem);
        EXPECT_EQ(chosen, c.item != 0) << c.what;
        if (c.item == 0) {
            EXPECT_EQ(item, -1) << c.what;
            continue;
        }
        EXPECT_EQ(address, 7) << c.what;
        EXPECT_EQ(item, c.item) << c.what;
        EXPECT_EQ(name, TRtu4::ItemName(c.item)) << c.what;
    }
    std::int32_t address = 0;
    int item = 0;
    std::string name;
    // With no previous address or item, polling starts at the clock item, whose name comes from
    // TRtu4::ItemName.
    ASSERT_TRUE(station.NextPollItem(both, false, address, item, name, 0, 0));
    EXPECT_EQ(name, "RTU时钟");
}

} // namespace
} // namespace brellis
