// What a command that ended becomes in the history: the command row always; a status row for a loop-state
// read, answered or not; the clock drift for an answered clock read; the time set for a clock write.
#include <gtest/gtest.h>

#include "app/HistoryLink.h"
#include "protocol/Framing.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/Rtu4Class.h"
#include "support/At.h"

namespace brellis {
namespace {

using test::At;

const StationRef kEast{1, "东门配电柜", 11};

class HistoryLinkTest : public ::testing::Test {
protected:
    void SetUp() override { SetFraming(FramingKind::Native); }

    SettledCommand Read(int item, SettleOutcome outcome, const Bytes& payload) {
        const Framing& f = CurrentFraming();
        SettledCommand c;
        c.Time = At(2026, 12, 13, 10);
        c.Item = item;
        c.Frame = f.BuildReadFrame(11, item, {});
        if (outcome != SettleOutcome::NoReply)
            c.Reply = f.BuildReadFrame(11, item, payload);
        c.Outcome = outcome;
        return c;
    }
};

TEST_F(HistoryLinkTest, LoopStateReadGivesAStatusRowAnsweredOrNot) {
    const auto answered =
        HistoryRecordsOf(Read(kItemLoopInputs, SettleOutcome::Answered, "\x80\x03\x05\x81"), kEast);
    ASSERT_EQ(answered.size(), 2u);
    EXPECT_EQ(std::get<CommandRecord>(answered[0]).outcome, Outcome::Ok);
    EXPECT_EQ(std::get<StatusRecord>(answered[1]),
              (StatusRecord{At(2026, 12, 13, 10), kEast, Outcome::Ok, 0x8003, 0x05, true}));

    // The older controllers send the loop states alone.
    const auto older =
        HistoryRecordsOf(Read(kItemLoopInputs, SettleOutcome::Answered, Bytes("\x00\x01", 2)), kEast);
    EXPECT_EQ(std::get<StatusRecord>(older[1]),
              (StatusRecord{At(2026, 12, 13, 10), kEast, Outcome::Ok, 1, 0, false}));

    const auto lost = HistoryRecordsOf(Read(kItemLoopInputs, SettleOutcome::NoReply, {}), kEast);
    EXPECT_EQ(std::get<StatusRecord>(lost[1]),
              (StatusRecord{At(2026, 12, 13, 10), kEast, Outcome::Lost, 0, 0, false}));
    const auto wrong = HistoryRecordsOf(Read(kItemLoopInputs, SettleOutcome::WrongReply, "\x01"), kEast);
    EXPECT_EQ(std::get<StatusRecord>(wrong[1]).outcome, Outcome::Wrong);
}

TEST_F(HistoryLinkTest, ClockReadGivesTheDriftAndClockWriteShowsTheTimeSet) {
    const Bytes clock = TRtu4::ClockPayload(At(2026, 12, 13, 10, 2, 5));
    const auto read = HistoryRecordsOf(Read(kItemRtuClock, SettleOutcome::Answered, clock), kEast);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_NEAR(std::get<ClockRecord>(read[1]).driftSeconds, 125.0, 1e-3);
    EXPECT_EQ(HistoryRecordsOf(Read(kItemRtuClock, SettleOutcome::NoReply, {}), kEast).size(), 1u);

    SettledCommand write = Read(kItemRtuClock, SettleOutcome::Answered, {});
    write.IsWrite = true;
    write.Frame = CurrentFraming().BuildWriteFrame(11, kItemRtuClock, clock);
    const auto written = HistoryRecordsOf(write, kEast);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(std::get<CommandRecord>(written[0]).value, "clock 2026-12-13 10:02:05");
    EXPECT_EQ(std::get<CommandRecord>(HistoryRecordsOf(write, kEast, "主题 晚间A")[0]).value, "主题 晚间A");
}

} // namespace
} // namespace brellis
