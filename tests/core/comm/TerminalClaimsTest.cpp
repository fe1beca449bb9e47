// The rules of who may speak for a station, without sockets: claims, their proof, their time-outs and the
// conflicts that hold a station.
#include <gtest/gtest.h>

#include "comm/TerminalClaims.h"
#include "protocol/Framing.h"
#include "protocol/ItemCatalogue.h"

namespace brellis::test {
namespace {

// Times here are days as doubles, so one second is 1/86400 of a day; `now += 60 * kSecond` moves
// the clock one minute.
constexpr double kSecond = 1.0 / 86400;
// The claim time-out passed to Tick: 15000 ms, so ticks at 15.001 s and 30.002 s land just past
// one and two time-outs.
constexpr long long kTimeoutMs = 15000;

using Kind = ClaimEvent::Kind;

// Holds one station whose proven address sits on a different host from every At() address, so each
// At() registration is a new claim; events collect across calls until a test clears them.
class TerminalClaimsTest : public ::testing::Test {
protected:
    void SetUp() override {
        station.Number = 3;
        station.Name = "东门配电柜";
        station.DeviceId = "13900000003";
        station.RtuAddress = 7;
        station.Proven = {"10.0.0.1", 5000};
    }
    static TerminalAddress At(int port) { return {"10.0.0.2", port}; }
    // A clock-read reply from the given controller address with a fixed 7-byte payload; only
    // address 7 matches the station's RtuAddress.
    static Bytes Clock(int address) {
        return CurrentFraming().BuildReadFrame(address, kItemRtuClock,
                                               Bytes("\x26\x12\x13\x22\x10\x00\x07", 7));
    }
    // Reduces the collected events to their kinds so that a whole step can be compared at once.
    std::vector<Kind> Kinds() const {
        std::vector<Kind> kinds;
        for (const ClaimEvent& e : events)
            kinds.push_back(e.What);
        return kinds;
    }

    TerminalClaims claims;
    ClaimedStation station;
    std::vector<ClaimEvent> events;
    double now = 46000;
};

TEST_F(TerminalClaimsTest, AClaimIsReadAtOnceAndProvedOnlyByTheRightClockReply) {
    // The proven address registering again needs no check and emits nothing.
    EXPECT_EQ(claims.OnRegistration(station, station.Proven, now, events),
              TerminalClaims::Registered::Proven);
    EXPECT_TRUE(events.empty());
    // A new address is probed, and so is the proven one, in that order.
    EXPECT_EQ(claims.OnRegistration(station, At(1), now, events), TerminalClaims::Registered::Claimed);
    ASSERT_EQ(Kinds(), (std::vector<Kind>{Kind::Probe, Kind::Probe}));
    EXPECT_EQ(events[0].To, At(1));
    EXPECT_EQ(events[1].To, station.Proven);
    EXPECT_EQ(events[0].Probe, TerminalClaims::ProbeFor(7));
    events.clear();
    // While the claim is open, registering again sends no further probes.
    EXPECT_EQ(claims.OnRegistration(station, At(1), now, events), TerminalClaims::Registered::Pending);
    EXPECT_TRUE(events.empty());

    // Another controller's clock, or another station's report, proves nothing; a report of the station's
    // own controller is left alone; the right clock reply proves the address.
    EXPECT_TRUE(claims.OnFrame(station, At(1), Clock(8), now, events));
    // A clock from controller 8 is refused; the claim is registered again before the report and
    // the right clock are tried.
    EXPECT_EQ(Kinds(), std::vector<Kind>{Kind::Refused});
    events.clear();
    claims.OnRegistration(station, At(1), now, events);
    events.clear();
    const Bytes report = CurrentFraming().BuildReadFrame(7, kItemLoopInputs, "\x00\x01");
    // OnFrame returns false for a frame it leaves to the normal path and true for one it consumed.
    EXPECT_FALSE(claims.OnFrame(station, At(1), report, now, events));
    EXPECT_TRUE(events.empty());
    EXPECT_TRUE(claims.OnFrame(station, At(1), Clock(7), now, events));
    ASSERT_EQ(Kinds(), std::vector<Kind>{Kind::Moved});
    EXPECT_EQ(events[0].From, station.Proven);
    EXPECT_EQ(events[0].To, At(1));
    EXPECT_EQ(claims.OpenClaims(), 0u);
}

TEST_F(TerminalClaimsTest, MoreClaimsThanAllowedWithinAnHourAreAConflict) {
    // Each claim is closed by a write acknowledgement, not a clock reply, and the claims come a
    // minute apart, so all of them fall within one hour.
    for (int i = 1; i <= TerminalClaims::kMaxClaimsPerHour; ++i) {
        EXPECT_EQ(claims.OnRegistration(station, At(i), now, events), TerminalClaims::Registered::Claimed);
        claims.OnFrame(station, At(i), CurrentFraming().BuildWriteFrame(7, kItemRtuClock, ""), now, events);
        now += 60 * kSecond;
    }
    events.clear();
    EXPECT_EQ(claims.OnRegistration(station, At(99), now, events), TerminalClaims::Registered::Conflict);
    ASSERT_EQ(Kinds(), std::vector<Kind>{Kind::Conflict});
    EXPECT_EQ(events[0].From, station.Proven);
    station.Held = true; // as the register now says
    events.clear();
    // Once the register marks the station held, registrations are answered Held and raise no
    // events.
    EXPECT_EQ(claims.OnRegistration(station, At(100), now, events), TerminalClaims::Registered::Held);
    EXPECT_TRUE(events.empty());

    // Confirmed by the operator, and an hour later: claims count afresh.
    station.Held = false;
    // After Confirm and 3601 seconds, the earlier claims no longer count.
    claims.Confirm(station.Number);
    now += 3601 * kSecond;
    EXPECT_EQ(claims.OnRegistration(station, At(101), now, events), TerminalClaims::Registered::Claimed);
}

TEST_F(TerminalClaimsTest, OpenClaimsAreBoundedAndSeveralSilentOnesAreAConflict) {
    for (int i = 1; i <= static_cast<int>(TerminalClaims::kMaxOpenClaims); ++i)
        EXPECT_EQ(claims.OnRegistration(station, At(i), now, events), TerminalClaims::Registered::Claimed);
    // Past kMaxOpenClaims a registration is Dropped rather than queued.
    EXPECT_EQ(claims.OnRegistration(station, At(50), now, events), TerminalClaims::Registered::Dropped);
    events.clear();
    // The first time-out re-probes each open claim and the proven address once, giving
    // kMaxOpenClaims + 1 events.
    claims.Tick(now + 15.001 * kSecond, kTimeoutMs, events); // one more read each, the proven one once
    EXPECT_EQ(events.size(), TerminalClaims::kMaxOpenClaims + 1);
    events.clear();
    // The second time-out, with all claims still silent, yields a single Conflict and clears them.
    claims.Tick(now + 30.002 * kSecond, kTimeoutMs, events);
    EXPECT_EQ(Kinds(), std::vector<Kind>{Kind::Conflict});
    EXPECT_EQ(claims.OpenClaims(), 0u);
}

TEST_F(TerminalClaimsTest, WithoutAProvenAddressASilentClaimIsTakenAfterTheRetry) {
    station.Proven = {};
    EXPECT_EQ(claims.OnRegistration(station, At(1), now, events), TerminalClaims::Registered::Claimed);
    EXPECT_EQ(Kinds(), std::vector<Kind>{Kind::Probe});
    events.clear();
    // Ten seconds is inside the 15 s time-out, so nothing happens yet.
    claims.Tick(now + 10 * kSecond, kTimeoutMs, events);
    EXPECT_TRUE(events.empty());
    claims.Tick(now + 15.001 * kSecond, kTimeoutMs, events);
    EXPECT_EQ(Kinds(), std::vector<Kind>{Kind::Probe});
    events.clear();
    // With no proven address to defend, the silent claim wins after its retry: Moved with an empty
    // From.
    claims.Tick(now + 30.002 * kSecond, kTimeoutMs, events);
    ASSERT_EQ(Kinds(), std::vector<Kind>{Kind::Moved});
    EXPECT_TRUE(events[0].From.Empty());
}

TEST(TerminalClaimsTextTest, TheLinesNameTheStationAndBothAddresses) {
    EXPECT_EQ(AddressMovedText("东门配电柜", {"10.0.0.1", 5000}, {"10.0.0.2", 6001}),
              "控制点东门配电柜的地址由10.0.0.1:5000变为10.0.0.2:6001.");
    EXPECT_EQ(AddressConflictText("东门配电柜", {"10.0.0.1", 5000}),
              "控制点东门配电柜设备ID冲突或被仿冒, 地址保持为10.0.0.1:5000, 等待操作员确认.");
}

} // namespace
} // namespace brellis::test
