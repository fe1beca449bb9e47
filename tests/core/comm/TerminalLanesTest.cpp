// The lanes of many GPRS terminals without sockets: the bounds over all lanes, each lane's pacing, its reply
// matching by the terminal a frame came from, a terminal that moves mid-command, one that never registered,
// retries, and the operator's commands first.
#include <gtest/gtest.h>

#include <map>

#include "comm/TerminalLanes.h"
#include "protocol/Framing.h"
#include "protocol/ItemCatalogue.h"

namespace brellis::test {
namespace {

constexpr double kMs = 1.0 / 86400000;
constexpr int kItem = 52;

class TerminalLanesTest : public ::testing::Test {
protected:
    static TerminalAddress At(int station) { return {"10.0.0." + std::to_string(station), 5000 + station}; }
    static std::string Device(int station) { return "139000000" + std::to_string(10 + station); }
    static Bytes Write(int address, int item = kItem) {
        return CurrentFraming().BuildWriteFrame(address, item, Bytes("\x01\x02\x03", 3));
    }
    static Bytes Ack(int address, int item = kItem) {
        return CurrentFraming().BuildWriteFrame(address, item, "");
    }
    static LaneCommand Command(int station, int item = kItem, bool op = false) {
        LaneCommand c;
        c.Station.Number = station;
        c.Station.Name = "柜" + std::to_string(station);
        c.Station.Address = station;
        c.Item = item;
        c.Caption = "写入" + std::to_string(item);
        c.Frame = Write(station, item);
        c.IsWrite = true;
        c.Operator = op;
        return c;
    }
    void Register(TerminalLanes& lanes, int station) {
        lanes.SetTerminal(station, Device(station), At(station));
    }
    void Advance(TerminalLanes& lanes, long long ms) {
        now += static_cast<double>(ms) * kMs;
        lanes.Tick(now, out);
    }
    LaneFrame Reply(TerminalLanes& lanes, const TerminalAddress& from, int station, const Bytes& frame) {
        return lanes.OnFrame(from, Device(station), frame, now, out);
    }
    std::map<std::int32_t, SettleOutcome> Outcomes() const {
        std::map<std::int32_t, SettleOutcome> outcomes;
        for (const SettledCommand& s : out.Settled)
            outcomes[s.Station.Number] = s.Outcome;
        return outcomes;
    }

    LaneOutput out;
    double now = 46000;
};

// At most InFlight commands at once, one per terminal; each terminal's next command waits for its own gap
// after its reply, however free the bounds are.
TEST_F(TerminalLanesTest, CommandsInFlightAreBoundedAndEachTerminalHasOneAtATimeWithItsOwnGap) {
    LaneLimits limits;
    limits.InFlight = 3;
    TerminalLanes lanes(limits);
    for (int s = 1; s <= 5; ++s) {
        Register(lanes, s);
        lanes.Submit(Command(s, 52));
        lanes.Submit(Command(s, 53));
    }
    Advance(lanes, 0);
    ASSERT_EQ(out.Sends.size(), 3u);
    for (int s = 1; s <= 3; ++s) {
        EXPECT_EQ(out.Sends[static_cast<std::size_t>(s - 1)].Station, s);
        EXPECT_EQ(out.Sends[static_cast<std::size_t>(s - 1)].To, At(s));
    }
    EXPECT_EQ(lanes.InFlight(), 3u);
    out.Clear();
    Advance(lanes, 100);
    EXPECT_TRUE(out.Sends.empty());
    for (int s = 1; s <= 3; ++s)
        EXPECT_EQ(Reply(lanes, At(s), s, Ack(s, 52)), LaneFrame::Taken);
    EXPECT_EQ(Outcomes(),
              (std::map<std::int32_t, SettleOutcome>{
                  {1, SettleOutcome::Answered}, {2, SettleOutcome::Answered}, {3, SettleOutcome::Answered}}));
    EXPECT_EQ(out.Settled[0].Station.IpAddress, At(1).Ip);
    out.Clear();
    // The free places go to the terminals that have not had a turn; the answered ones wait for their gap.
    Advance(lanes, 10);
    ASSERT_EQ(out.Sends.size(), 2u);
    EXPECT_EQ(out.Sends[0].Station, 4);
    EXPECT_EQ(out.Sends[1].Station, 5);
    out.Clear();
    Advance(lanes, 2900);
    EXPECT_TRUE(out.Sends.empty());
    Advance(lanes, 200);
    ASSERT_EQ(out.Sends.size(), 1u); // one place left of three
    EXPECT_EQ(out.Sends[0].Item, 53);
}

// The send rate holds over all lanes, whatever the bound in flight.
TEST_F(TerminalLanesTest, TheDatagramRateHoldsOverAllLanes) {
    LaneLimits limits;
    limits.InFlight = 1000;
    limits.DatagramsPerSecond = 40;
    TerminalLanes lanes(limits);
    for (int s = 1; s <= 200; ++s) {
        Register(lanes, s);
        lanes.Submit(Command(s));
    }
    for (int step = 0; step <= 40; ++step)
        Advance(lanes, 25);
    // One second at 40 a second, plus the burst of a twentieth of a second.
    EXPECT_GE(out.Sends.size(), 38u);
    EXPECT_LE(out.Sends.size(), 42u);
}

// A frame is taken only by the lane of the terminal it came from, and only as the reply to its command in
// flight: the same acknowledgement from another terminal, from an unknown address, or one that does not
// fit is not taken; the one that did not fit is what the command got when no reply comes.
TEST_F(TerminalLanesTest, AReplyIsTakenOnlyByTheLaneOfItsTerminalForItsCommandInFlight) {
    LaneLimits limits;
    limits.InFlight = 10;
    TerminalLanes lanes(limits);
    Register(lanes, 1);
    Register(lanes, 2);
    lanes.Submit(Command(1));
    Advance(lanes, 0);
    ASSERT_EQ(out.Sends.size(), 1u);
    // Station 2 has nothing in flight; its terminal's frame (even with station 1's address byte) is not 1's.
    EXPECT_EQ(Reply(lanes, At(2), 2, Ack(1)), LaneFrame::NotAwaited);
    EXPECT_EQ(lanes.OnFrame({"10.9.9.9", 7000}, Device(1), Ack(1), now, out), LaneFrame::Stranger);
    EXPECT_EQ(lanes.OnFrame(At(1), Device(2), Ack(1), now, out), LaneFrame::Stranger);
    EXPECT_EQ(Reply(lanes, At(1), 1, Ack(1, 53)), LaneFrame::NotAwaited);
    EXPECT_TRUE(out.Settled.empty());
    Advance(lanes, 15001);
    ASSERT_EQ(out.Settled.size(), 1u);
    EXPECT_EQ(out.Settled[0].Outcome, SettleOutcome::WrongReply);
    EXPECT_EQ(out.Settled[0].Reply, Ack(1, 53));
    // Too late now: the command has ended.
    EXPECT_EQ(Reply(lanes, At(1), 1, Ack(1)), LaneFrame::NotAwaited);
    EXPECT_EQ(out.Settled.size(), 1u);
}

// A reply the controller object cannot use ends the command as a wrong reply.
TEST_F(TerminalLanesTest, AFittingReplyTheDecoderRefusesEndsTheCommandAsWrong) {
    TerminalLanes lanes(LaneLimits{}, [](const SettledCommand&, const Bytes&) { return false; });
    Register(lanes, 1);
    lanes.Submit(Command(1));
    Advance(lanes, 0);
    EXPECT_EQ(Reply(lanes, At(1), 1, Ack(1)), LaneFrame::Taken);
    EXPECT_EQ(Outcomes(), (std::map<std::int32_t, SettleOutcome>{{1, SettleOutcome::WrongReply}}));
}

// A terminal that moves while its command is in flight gets the command again at its new address once its
// gap allows; the reply from the address it left is not taken, the one from the new address is.
TEST_F(TerminalLanesTest, ATerminalThatMovesMidCommandGetsItAgainAtItsNewAddress) {
    TerminalLanes lanes(LaneLimits{});
    Register(lanes, 1);
    lanes.Submit(Command(1));
    Advance(lanes, 0);
    ASSERT_EQ(out.Sends.size(), 1u);
    const TerminalAddress moved{"10.1.1.1", 6001};
    lanes.SetTerminal(1, Device(1), moved);
    EXPECT_EQ(lanes.StationAt(moved, Device(1)), 1);
    EXPECT_EQ(lanes.StationAt(At(1), Device(1)), 0);
    EXPECT_EQ(Reply(lanes, At(1), 1, Ack(1)), LaneFrame::Stranger);
    out.Clear();
    Advance(lanes, 3001);
    ASSERT_EQ(out.Sends.size(), 1u);
    EXPECT_EQ(out.Sends[0].To, moved);
    EXPECT_EQ(out.Sends[0].Attempt, 2);
    EXPECT_EQ(lanes.InFlight(), 1u);
    EXPECT_EQ(Reply(lanes, moved, 1, Ack(1)), LaneFrame::Taken);
    ASSERT_EQ(out.Settled.size(), 1u);
    EXPECT_EQ(out.Settled[0].Outcome, SettleOutcome::Answered);
    EXPECT_EQ(out.Settled[0].Station.IpPort, moved.Port);
    EXPECT_TRUE(lanes.Idle());
}

// The commands of a station whose terminal never registered end as not sent, the station named once; the
// lane holds no place in flight.
TEST_F(TerminalLanesTest, ALaneWhoseTerminalNeverRegisteredIsNamedOnceAndItsCommandsAreNotSent) {
    LaneLimits limits;
    limits.InFlight = 1;
    TerminalLanes lanes(limits);
    Register(lanes, 2);
    lanes.Submit(Command(1, 52));
    lanes.Submit(Command(1, 53));
    lanes.Submit(Command(2));
    Advance(lanes, 0);
    EXPECT_EQ(out.NotRegistered, std::vector<std::int32_t>{1});
    ASSERT_EQ(out.Settled.size(), 2u);
    for (const SettledCommand& s : out.Settled) {
        EXPECT_EQ(s.Outcome, SettleOutcome::NotSent);
        EXPECT_FALSE(s.Delivered);
    }
    ASSERT_EQ(out.Sends.size(), 1u);
    EXPECT_EQ(out.Sends[0].Station, 2);
    out.Clear();
    lanes.Submit(Command(1, 54));
    Reply(lanes, At(2), 2, Ack(2));
    Advance(lanes, 10);
    EXPECT_TRUE(out.NotRegistered.empty());
    EXPECT_EQ(out.Settled.size(), 2u); // station 2's answer and station 1's third command
    EXPECT_EQ(lanes.Queued(), 0u);
}

// A command without a reply goes again after the terminal's gap as often as the retries say, then ends.
TEST_F(TerminalLanesTest, ACommandWithoutReplyIsSentAgainAsTheRetriesSay) {
    LaneLimits limits;
    limits.Retries = 1;
    TerminalLanes lanes(limits);
    Register(lanes, 1);
    lanes.Submit(Command(1));
    Advance(lanes, 0);
    Advance(lanes, 15001);
    EXPECT_EQ(out.Sends.size(), 1u);
    Advance(lanes, 3001);
    ASSERT_EQ(out.Sends.size(), 2u);
    EXPECT_EQ(out.Sends[1].Attempt, 2);
    EXPECT_TRUE(out.Settled.empty());
    Advance(lanes, 15001);
    ASSERT_EQ(out.Settled.size(), 1u);
    EXPECT_EQ(out.Settled[0].Outcome, SettleOutcome::NoReply);
    EXPECT_EQ(out.Sends.size(), 2u);
}

// The operator's command goes ahead of its lane's queued work (not ahead of the command in flight), and
// a clock set back does not hold a lane for ever.
TEST_F(TerminalLanesTest, TheOperatorsCommandGoesFirstInItsLane) {
    TerminalLanes lanes(LaneLimits{});
    Register(lanes, 1);
    lanes.Submit(Command(1, 52));
    lanes.Submit(Command(1, 53));
    Advance(lanes, 0);
    lanes.Submit(Command(1, 82, true));
    EXPECT_EQ(Reply(lanes, At(1), 1, Ack(1, 52)), LaneFrame::Taken);
    Advance(lanes, -60000); // the system clock was set back a minute
    ASSERT_EQ(out.Sends.size(), 2u);
    EXPECT_EQ(out.Sends[1].Item, 82);
}

} // namespace
} // namespace brellis::test
