// Each fault switch of rtu-sim changes the answer as its name says, so that the tool's failure paths can
// be driven by a real peer.
#include <gtest/gtest.h>

#include <functional>

#include "protocol/Framing.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/Scramble.h"
#include "support/RtuSim.h"

namespace brellis {
namespace {

using test::SimProcess;

constexpr std::uint8_t kRtu42Kind = 11;

// The same call scrambles Native requests before they are sent and undoes the scrambling on the
// replies read back.
Bytes Unscrambled(const Bytes& frame) {
    ScopedFraming framing(FramingKind::Native);
    ScopedScrambleKey key(kDefaultScrambleKey);
    return ScrambleFrame(frame, kRtu42Kind);
}

struct FaultCase {
    // This becomes the test name suffix through the INSTANTIATE lambda, which is why the names use
    // underscores.
    const char* name;
    std::vector<std::string> args;
    // This picks the edition, serial for Native and modbus otherwise, and decides whether frames
    // are scrambled.
    FramingKind framing;
    // Checks what came back for the request; `arrivals` are the ms after sending at which bytes came.
    std::function<void(const Bytes& request, const Bytes& wire, const std::vector<int>& arrivals)> check;
};

void ExpectValidAnswer(FramingKind framing, const Bytes& request, const Bytes& wire) {
    // Native replies are unscrambled before matching; Modbus replies are compared as they came off
    // the wire.
    if (framing == FramingKind::Native)
        EXPECT_TRUE(FramingOf(framing).IsReplyTo(request, Unscrambled(wire)));
    else
        EXPECT_TRUE(FramingOf(framing).IsReplyTo(request, wire));
}

const std::vector<FaultCase>& Cases() {
    static const std::vector<FaultCase> cases{
        {"silent",
         {"--silent"},
         FramingKind::Native,
         [](const Bytes&, const Bytes& wire, const std::vector<int>&) { EXPECT_TRUE(wire.empty()); }},
        {"late",
         {"--late", "700"},
         FramingKind::Native,
         [](const Bytes& request, const Bytes& wire, const std::vector<int>& arrivals) {
             ASSERT_FALSE(arrivals.empty());
             // The reply is asked for with 700 ms of delay; the 650 ms floor leaves room for timer
             // and read slack.
             EXPECT_GE(arrivals.front(), 650);
             ExpectValidAnswer(FramingKind::Native, request, wire);
         }},
        {"bad_check",
         {"--bad-check"},
         FramingKind::Native,
         [](const Bytes&, const Bytes& wire, const std::vector<int>&) {
             const Bytes reply = Unscrambled(wire);
             // The reply keeps its normal length and fixed leading bytes, so only the check fails.
             ASSERT_EQ(reply.size(), 15u);
             EXPECT_EQ(reply.substr(0, 5), Bytes("\xFA\x01\x47\x0B\x52", 5));
             EXPECT_FALSE(FramingOf(FramingKind::Native).IsCheckValid(reply));
         }},
        {"bad_check_modbus",
         {"--bad-check"},
         FramingKind::Modbus,
         [](const Bytes&, const Bytes& wire, const std::vector<int>&) {
             ASSERT_EQ(wire.size(), 13u);
             EXPECT_EQ(wire.substr(0, 3), Bytes("\x01\x03\x08", 3));
             EXPECT_FALSE(FramingOf(FramingKind::Modbus).IsCheckValid(wire));
         }},
        {"split",
         {"--split"},
         FramingKind::Native,
         [](const Bytes& request, const Bytes& wire, const std::vector<int>& arrivals) {
             ASSERT_GE(arrivals.size(), 2u);
             // The pieces must be spread at least 100 ms apart from first to last, yet no gap may
             // reach 300 ms. The answer has to be split, but it must not stall.
             EXPECT_GE(arrivals.back() - arrivals.front(), 100);
             for (std::size_t i = 1; i < arrivals.size(); ++i)
                 EXPECT_LT(arrivals[i] - arrivals[i - 1], 300);
             ExpectValidAnswer(FramingKind::Native, request, wire);
         }},
        {"garbage",
         {"--garbage"},
         FramingKind::Native,
         [](const Bytes& request, const Bytes& wire, const std::vector<int>&) {
             // At least one byte must come before the first 0xFA, and what follows from there must
             // still be a valid answer.
             const std::size_t start = wire.find('\xFA');
             ASSERT_NE(start, Bytes::npos);
             EXPECT_GT(start, 0u);
             ExpectValidAnswer(FramingKind::Native, request, wire.substr(start));
         }},
        {"wrong_item",
         {"--wrong-item"},
         FramingKind::Native,
         [](const Bytes& request, const Bytes& wire, const std::vector<int>&) {
             const Bytes reply = Unscrambled(wire);
             // The reply must name an item that is present and differs from the clock item asked
             // for. It must still be a data reply, just not the reply to this request.
             const int item = FramingOf(FramingKind::Native).ItemOfFrame(reply);
             EXPECT_NE(item, kNoItem);
             EXPECT_NE(item, kItemRtuClock);
             EXPECT_TRUE(FramingOf(FramingKind::Native).IsDataReply(reply));
             EXPECT_FALSE(FramingOf(FramingKind::Native).IsReplyTo(request, reply));
         }},
        {"forge",
         {"--forge"},
         FramingKind::Native,
         [](const Bytes& request, const Bytes& wire, const std::vector<int>&) {
             // A read acknowledged as if it were a write: the answer no controller gives.
             const Framing& native = FramingOf(FramingKind::Native);
             const Bytes reply = Unscrambled(wire);
             // The reply is the exact write frame for address 1 and the clock item with no data.
             EXPECT_EQ(reply, native.BuildWriteFrame(1, kItemRtuClock, {}));
             EXPECT_FALSE(native.IsReplyTo(request, reply));
         }},
    };
    return cases;
}

class FaultSwitch : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultSwitch, ChangesTheAnswerAsNamed) {
    const FaultCase& c = GetParam();
    std::vector<std::string> args{"--edition", c.framing == FramingKind::Native ? "serial" : "modbus",
                                  "--pty", "--quiet"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SimProcess sim(args);
    ASSERT_TRUE(sim.Ready());

    // Every case sends the same read of the clock item at address 1.
    const Bytes request = FramingOf(c.framing).BuildReadFrame(1, kItemRtuClock, {});
    sim.Send(c.framing == FramingKind::Native ? Unscrambled(request) : request);
    std::vector<int> arrivals;
    // The read stops as soon as a whole frame is held. The silent case waits only 1200 ms, because
    // nothing will come and the full timeout always runs.
    const Bytes wire = sim.ReadUntil([&](const Bytes& b) { return test::HoldsWholeFrame(c.framing, b); },
                                     c.name == std::string("silent") ? 1200 : 3000, &arrivals);
    // The check gets the raw bytes and their arrival times; each case decides whether to
    // unscramble.
    c.check(request, wire, arrivals);
    EXPECT_EQ(sim.Stop(), 0);
}

// Each instance is named after its case, for example
// RtuSim/FaultSwitch.ChangesTheAnswerAsNamed/bad_check_modbus.
INSTANTIATE_TEST_SUITE_P(RtuSim, FaultSwitch, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

} // namespace
} // namespace brellis
