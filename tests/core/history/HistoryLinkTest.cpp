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
        if (outcome != SettleOutcome::NoReply && outcome != SettleOutcome::NotSent)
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
    // Never sent (a terminal not registered): an outcome of its own, not "失联".
    const auto unsent = HistoryRecordsOf(Read(kItemLoopInputs, SettleOutcome::NotSent, {}), kEast);
    EXPECT_EQ(std::get<StatusRecord>(unsent[1]).outcome, Outcome::NotSent);
    EXPECT_STREQ(OutcomeText(Outcome::NotSent), "未发送");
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
    EXPECT_EQ(std::get<CommandRecord>(written[0]).value, "时钟 2026-12-13 10:02:05");
    EXPECT_EQ(std::get<CommandRecord>(HistoryRecordsOf(write, kEast, "主题 晚间A")[0]).value, "主题 晚间A");
}

// A write's value as the history keeps it: read from the payload where it says the value plainly, the
// value handed over with the command (the schedule pages' theme descriptions) before that, the caption
// where the payload says nothing readable.
TEST_F(HistoryLinkTest, WriteValuesComeFromTheHandedOverTextOrThePayload) {
    const struct {
        int item;
        Bytes payload;
        std::string value;
    } cases[] = {
        {kItemOnCorrection, "\xFB", "标准开灯时间校正值 -5 分钟"},
        {kItemRunMode, "\x04", "执行模式 节日->周末->普通"},
        {kItemRunMode, "\x09", "设置"},
        {kItemLongitude, "\x2D\x77", "经度 116.39"},
        {kItemLongitude, "\xB9\xAA", "经度 -180.06"},
        {kItemAlwaysOffLoops, "\x05", "常断回路标志 回路1,3"},
        {kItemTempOnLoops, Bytes("\x80\x00", 2), "临时开灯回路标志 回路16"},
        {kItemTempOnLoops, Bytes("\x00\x00", 2), "临时开灯回路标志 无"},
        {kItemLightThresholds, Bytes("\x00\x32\x00\x64", 4), "开关灯光控阀值 开灯 50 关灯 100"},
        {kItemOffAngle, "\xF6", "关灯时角 -0.10"},
        {kItemRestart, "RESET", "重启标志 RESET"},
        {kItemHolidays, Bytes("\x01\x01\x10\x01\x00", 5), "节日定义 01-01,10-01"},
        {kItemHolidays, Bytes("\x01", 1), "设置"},
        {kItemNormalTheme, Bytes("\x00", 1), "设置"},
    };
    for (const auto& c : cases) {
        SettledCommand write = Read(c.item, SettleOutcome::Answered, {});
        write.IsWrite = true;
        write.Caption = "设置";
        write.Frame = CurrentFraming().BuildWriteFrame(11, c.item, c.payload);
        EXPECT_EQ(std::get<CommandRecord>(HistoryRecordsOf(write, kEast)[0]).value, c.value) << c.item;
    }

    SettledCommand theme = Read(kItemNormalTheme, SettleOutcome::Answered, {});
    theme.IsWrite = true;
    theme.Value = "普通方案 回路1-16: 不开灯.";
    EXPECT_EQ(std::get<CommandRecord>(HistoryRecordsOf(theme, kEast)[0]).value, "普通方案 回路1-16: 不开灯.");
    // A read keeps no value.
    EXPECT_EQ(
        std::get<CommandRecord>(HistoryRecordsOf(Read(kItemLongitude, SettleOutcome::NoReply, {}), kEast)[0])
            .value,
        "");
}

} // namespace
} // namespace brellis
