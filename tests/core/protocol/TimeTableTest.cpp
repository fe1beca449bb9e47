// Time tables (the item-50 payload of three action tables) and work tables (the item-59 list of switching
// points), including the pad byte of the Modbus framing and the text the main window shows.
#include <gtest/gtest.h>

#include "core/schedule/ScheduleFixture.h"
#include "protocol/Framing.h"
#include "protocol/TimeTable.h"
#include "util/Bcd.h"
#include "util/Error.h"
#include "util/Hex.h"

namespace brellis {
namespace {

class TimeTableTest : public ScheduleFixture {};

// ---- time tables ------------------------------------------------------------------------------------------

TEST_F(TimeTableTest, DecodeLoadsTheThreeGroupsInTurn) {
    TRtu42TimeTable table;
    // The three count bytes come first (normal 1, weekend 0, holiday 2), then the actions in that
    // order at five bytes each: 3 + 3 × 5 = 18 bytes. Encode writes the same bytes back.
    ASSERT_TRUE(table.Decode(HexToBytes("01 00 02 80 00 00 00 01 A0 18 00 00 02 20 23 00 00 02")));
    EXPECT_EQ(table.NormalTable().Count(), 1);
    EXPECT_EQ(table.WeekendTable().Count(), 0);
    EXPECT_EQ(table.HolidayTable().Count(), 2);
    EXPECT_EQ(BytesToHex(table.Encode()), "01 00 02 80 00 00 00 01 A0 18 00 00 02 20 23 00 00 02");

    // A count larger than the bytes that follow loads what is there.
    TRtu4TimeTable old;
    // Old actions are four bytes. The counts 2, 1, 0 promise three actions, but only one follows;
    // it goes to the normal table and the weekend table gets none.
    ASSERT_TRUE(old.Decode(HexToBytes("02 01 00 80 00 00 01")));
    EXPECT_EQ(old.NormalTable().Count(), 1);
    EXPECT_EQ(old.WeekendTable().Count(), 0);
}

TEST_F(TimeTableTest, DecodeStopsAtTheFirstGroupThatDoesNotLoad) {
    TRtu4TimeTable table;
    ASSERT_TRUE(table.Decode(HexToBytes("01 01 01 80 00 00 01 80 00 00 02 80 00 00 04")));
    // The second action has hour 24, so the weekend group fails to load. The normal group already
    // holds its one action, and the weekend and holiday tables are left empty.
    ASSERT_FALSE(table.Decode(HexToBytes("01 01 01 80 00 00 01 80 24 00 02 80 00 00 04")));
    EXPECT_EQ(table.NormalTable().Count(), 1);
    EXPECT_EQ(table.WeekendTable().Count(), 0);
    EXPECT_EQ(table.HolidayTable().Count(), 0) << "the old holiday table is replaced, not kept";

    // Two bytes cannot hold the three count bytes, so the data is refused before any table is
    // touched.
    EXPECT_FALSE(table.Decode(HexToBytes("00 00")));
    EXPECT_EQ(table.NormalTable().Count(), 1) << "too short to be a time table: nothing changes";
}

TEST_F(TimeTableTest, ClearEqualsAndAssignCoverEveryField) {
    TRtu42TimeTable a;
    ASSERT_TRUE(a.Decode(HexToBytes("01 00 00 80 00 00 00 01")));
    a.SetUpdated(5);
    a.SetCurrentDateTime(6);
    a.SetRtuWeek(4);
    a.SetCurrentThemeId(kRunningHoliday);

    TRtu42TimeTable b;
    // Equals looks for each action of its argument in this table: an empty b is found in a, but
    // a's action is not found in b.
    EXPECT_FALSE(b.Equals(a));
    EXPECT_TRUE(a.Equals(b)) << "the other table's actions are the ones looked for";
    b.Assign(a);
    EXPECT_TRUE(a.Equals(b));
    EXPECT_EQ(b.Updated(), 5);
    EXPECT_EQ(b.CurrentDateTime(), 6);
    EXPECT_EQ(b.RtuWeek(), 4);
    EXPECT_EQ(b.CurrentThemeId(), kRunningHoliday);
    // Assign copies the actions deeply: changing b's first action leaves a's mask at 1.
    b.NormalTable().GetAction(1)->SetMask(4);
    EXPECT_EQ(a.NormalTable().GetAction(1)->Mask(), 1);

    TRtu4TimeTable old;
    // Tables of different generations never compare equal, and Assign between them raises
    // GeneralError.
    EXPECT_FALSE(old.Equals(b));
    EXPECT_THROW(old.Assign(b), GeneralError);

    b.Clear();
    EXPECT_EQ(b.Updated(), 0);
    EXPECT_EQ(b.CurrentDateTime(), 0);
    EXPECT_EQ(b.RtuWeek(), 0);
    EXPECT_EQ(b.CurrentThemeId(), 0);
    // After Clear the three groups are empty, so Encode gives only three zero counts.
    EXPECT_EQ(BytesToHex(b.Encode()), "00 00 00");
    EXPECT_EQ(b.TextOf(), "");
    EXPECT_EQ(b.BaseTime(), 0);
}

TEST_F(TimeTableTest, MinuteComparisonsLookAtTheFieldsTheyName) {
    const TRtu4TimeTable table;
    // a is 18:30:59 and b is 18:30:00 on another date. Both checks ignore seconds;
    // SameMonthDayMinute also compares month and day, but not the year.
    const TDateTime a = EncodeDate(2014, 7, 31) + EncodeTime(18, 30, 59);
    const TDateTime b = EncodeDate(2000, 1, 1) + EncodeTime(18, 30, 0);
    EXPECT_TRUE(table.SameHourMinute(a, b));
    EXPECT_FALSE(table.SameMonthDayMinute(a, b));
    EXPECT_TRUE(table.SameMonthDayMinute(a, EncodeDate(2001, 7, 31) + EncodeTime(18, 30, 1)));
    EXPECT_FALSE(table.SameHourMinute(a, b + EncodeTime(0, 1)));
}

// ---- work tables ------------------------------------------------------------------------------------------

TEST_F(TimeTableTest, WorkTableDecodesEntriesAndShowsThemAsLines) {
    TRtu42TimeStatusTable table;
    // A count byte, then five-byte entries (sequence, BCD hour, BCD minute, two state bytes): 1 +
    // 2 × 5 = 11 bytes.
    ASSERT_TRUE(table.Decode(HexToBytes("02 01 18 30 00 03 02 06 00 00 00")));
    ASSERT_EQ(table.Count(), 2);
    EXPECT_EQ(table.GetEntry(1)->Time(), EncodeTime(18, 30));
    EXPECT_EQ(table.GetEntry(1)->State(), 0x0003);
    // Each line shows the entry's number, its time, then the state bits as two groups of eight,
    // low byte first with bit 0 on the left: state 0x0003 shows as 11000000 00000000.
    EXPECT_EQ(table.ToText(), "01 18:30 11000000 00000000\r\n02 06:00 00000000 00000000\r\n");

    // Bit 7 of an hour byte means nothing; sequence numbers are not checked and are renumbered on encoding.
    ASSERT_TRUE(table.Decode(HexToBytes("02 07 98 30 80 01 09 06 00 00 00")));
    // The state bytes 80 01 show as 10000000 00000001, by the same bit order.
    EXPECT_EQ(table.ToText(), "01 18:30 10000000 00000001\r\n02 06:00 00000000 00000000\r\n");
    // Encode numbers the entries 1 and 2, replacing 07 and 09, and writes the hour 98 as 18.
    EXPECT_EQ(BytesToHex(table.Encode()), "02 01 18 30 80 01 02 06 00 00 00");

    // A single 00 byte is a valid empty table.
    ASSERT_TRUE(table.Decode(HexToBytes("00")));
    EXPECT_EQ(table.Count(), 0);
    EXPECT_EQ(table.ToText(), "");
}

TEST_F(TimeTableTest, WorkTableRefusesPayloadsThatDoNotAddUp) {
    // The count byte 18, then 18 entries of five bytes: 91 bytes.
    Bytes eighteen(1, 18);
    for (int i = 1; i <= 18; ++i)
        eighteen += HexToBytes("01 18 30 00 03");
    const Bytes cases[] = {
        HexToBytes(""),
        HexToBytes("02 01 18 30 00 03 02 06 00 00"),    // remainder not 1
        HexToBytes("03 01 18 30 00 03 02 06 00 00 00"), // count disagrees with the length
        eighteen,                                       // more than 17 entries
    };
    for (const Bytes& bytes : cases) {
        TRtu42TimeStatusTable table;
        // One entry is loaded first, to show that a refused payload also clears entries held
        // before.
        ASSERT_TRUE(table.Decode(HexToBytes("01 01 18 30 00 03")));
        EXPECT_FALSE(table.Decode(bytes)) << BytesToHex(bytes);
        EXPECT_EQ(table.Count(), 0) << BytesToHex(bytes);
        // An index past Count gives nullptr.
        EXPECT_EQ(table.GetEntry(1), nullptr);
    }
    // 17 entries, 1 + 17 × 5 = 86 bytes, is the most that is accepted.
    Bytes seventeen(1, 17);
    for (int i = 1; i <= 17; ++i)
        seventeen += HexToBytes("01 18 30 00 03");
    TRtu42TimeStatusTable table;
    EXPECT_TRUE(table.Decode(seventeen));
    EXPECT_EQ(table.Count(), 17);
}

TEST_F(TimeTableTest, WorkTableKeepsTheEntriesBeforeAnInvalidOne) {
    TRtu4TimeStatusTable table;
    // Old entries are four bytes (sequence, hour, minute, one state byte): 1 + 3 × 4 = 13. Entry 2
    // has hour 24, so Decode fails. Unlike a count that disagrees with the length, this keeps
    // entry 1.
    EXPECT_FALSE(table.Decode(HexToBytes("03 01 18 30 03 02 24 00 00 03 06 00 00")));
    EXPECT_EQ(table.Count(), 1);
    EXPECT_EQ(table.GetEntry(1)->State(), 0x03);
    EXPECT_EQ(table.GetEntry(2), nullptr);
}

TEST_F(TimeTableTest, OnlyTheNewWorkTableTakesAModbusPadByte) {
    // 1 + 5 + 1 = 7 bytes: one entry plus a trailing pad byte.
    const Bytes padded = HexToBytes("01 01 18 30 00 03 00");
    {
        // The Modbus framing holds only inside this block; the decode after the block runs with
        // the native framing.
        ScopedFraming framing(FramingKind::Modbus);
        TRtu42TimeStatusTable table;
        EXPECT_TRUE(table.Decode(padded));
        EXPECT_EQ(table.Count(), 1);
        EXPECT_TRUE(table.Decode(HexToBytes("01 01 18 30 00 03"))) << "the pad is optional";
        EXPECT_FALSE(table.Decode(HexToBytes("01 01 18 30 00 03 00 00"))) << "one pad byte at most";

        TRtu4TimeStatusTable old;
        // 1 + 4 + 1 = 6 bytes: the old table refuses the pad byte even under Modbus framing.
        EXPECT_FALSE(old.Decode(HexToBytes("01 01 18 30 03 00")));
    }
    TRtu42TimeStatusTable table;
    EXPECT_FALSE(table.Decode(padded)) << "the native framing has no pad";
}

TEST_F(TimeTableTest, WorkTableCopiesAreDeep) {
    TRtu42TimeStatusTable a;
    ASSERT_TRUE(a.Decode(HexToBytes("02 01 18 30 00 03 02 06 00 00 00")));
    a.SetUpdated(9);
    TRtu42TimeStatusTable b;
    b.Assign(a);
    // Clearing a afterwards leaves b's two entries in place, so the copy holds its own entries.
    a.Clear();
    EXPECT_EQ(b.Count(), 2);
    EXPECT_EQ(b.Updated(), 9);
    EXPECT_EQ(a.Updated(), 9) << "Clear drops the entries only";
    TRtu4TimeStatusTable old;
    EXPECT_THROW(old.Assign(b), GeneralError);

    TRtu42TimeStatus entry;
    // 23:59 is a valid time. ByteAt counts from 1, and an index past the four bytes gives 0.
    EXPECT_TRUE(entry.LoadBytes(HexToBytes("23 59 80 01")));
    EXPECT_EQ(entry.ByteAt(4), 0x01);
    EXPECT_EQ(entry.ByteAt(5), 0);
    // Minute 60 is refused, and the failed load leaves all four bytes at zero.
    EXPECT_FALSE(entry.LoadBytes(HexToBytes("23 60 80 01")));
    EXPECT_EQ(BytesToHex(entry.ToBytes()), "00 00 00 00");
}

TEST_F(TimeTableTest, OldWorkTableTurnsIntoAClockTimeTheme) {
    TRtu4TimeStatusTable work;
    // Three switching points: state 03 at 18:30, 01 at 22:00 and 00 at 06:00.
    ASSERT_TRUE(work.Decode(HexToBytes("03 01 18 30 03 02 22 00 01 03 06 00 00")));
    TRtu4TimeTable table;
    ASSERT_TRUE(work.ToTimeTable(table));
    EXPECT_EQ(BytesToHex(table.NormalTable().Encode()), "A0 18 30 03 20 22 00 02 20 06 00 01");
    TTheme theme;
    ASSERT_TRUE(table.NormalTable().ToTheme(theme));
    // At 22:00 bit 1 of the state drops, so loop 1 goes off then; at 06:00 bit 0 drops, so loop 0
    // goes off at 06:00.
    EXPECT_EQ(theme[1].Pairs[0].OffTime, EncodeTime(22, 0));
    EXPECT_EQ(theme[0].Pairs[0].OffTime, EncodeTime(6, 0));

    // Sixteen switching points that each switch something need more actions than a table holds.
    Bytes many(1, 16);
    // 16 points at 19:00 to 19:15 whose state alternates between 1 and 0, so every point switches
    // something.
    for (int i = 0; i < 16; ++i)
        many += Bytes{static_cast<char>(i + 1), '\x19', static_cast<char>(IntToBcd(i)),
                      static_cast<char>(i % 2 == 0 ? 1 : 0)};
    ASSERT_TRUE(work.Decode(many));
    EXPECT_FALSE(work.ToTimeTable(table));
    // A failed conversion leaves the normal table empty instead of partly filled.
    EXPECT_EQ(table.NormalTable().Count(), 0);
}

} // namespace
} // namespace brellis
