// rtu-sim on a pty of its own, in both framings: reads answered with data replies the tool decodes, writes
// acknowledged and kept, other addresses and broadcasts left unanswered, frames found in noisy input.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <random>

#include "protocol/Framing.h"
#include "protocol/Holidays.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/Rtu4Action.h"
#include "protocol/Rtu4Class.h"
#include "protocol/Scramble.h"
#include "protocol/TimeTable.h"
#include "support/RtuSim.h"
#include "util/Clock.h"
#include "util/DateTime.h"

namespace brellis {
namespace {

using test::SimProcess;

// The simulator below is started with "--scramble-key 51", which is this value in decimal; the two
// must match or no frame the test sends will check on the simulator's side.
constexpr std::uint8_t kKey = 0x33;
constexpr std::uint8_t kRtu42Kind = 11;
// Time the simulator gets to answer, generous for sanitizer builds.
constexpr int kAnswerMs = 3000;
// How long a test waits to be sure that nothing comes.
constexpr int kNoAnswerMs = 700;

const Framing& Native() {
    return FramingOf(FramingKind::Native);
}
const Framing& Modbus() {
    return FramingOf(FramingKind::Modbus);
}

// Frames on the native wire are scrambled with the key; scrambling is its own inverse.
Bytes Scrambled(const Bytes& frame) {
    ScopedFraming framing(FramingKind::Native);
    ScopedScrambleKey key(kKey);
    // The kind value is passed through unchanged; the framing and key scopes make the scramble use
    // the native framing and kKey.
    return ScrambleFrame(frame, kRtu42Kind);
}

// Random bytes rich in what frames start with (start byte, read and write kinds and functions).
Bytes Noise(std::size_t size) {
    // A fixed seed gives the same noise on every run, so a failure caused by noise can be
    // reproduced.
    std::mt19937 random(20140731);
    std::uniform_int_distribution<int> byte(0, 255);
    static constexpr unsigned char kStarts[] = {0xFA, 0x47, 0x50, 0x01, 0x03, 0x10};
    Bytes noise;
    for (std::size_t i = 0; i < size; ++i) {
        const int b = byte(random);
        // Draws below 64, a quarter of all, become frame-like start bytes, with b % 6 picking
        // among the six: b = 10 gives kStarts[4], 0x03, while b = 200 is sent as 0xC8 itself.
        noise += static_cast<char>(b < 64 ? kStarts[b % sizeof kStarts] : b);
    }
    return noise;
}

double SecondsApart(TDateTime a, TDateTime b) {
    // The absolute difference, so the order of the arguments does not matter: 2500 ms apart in
    // either direction gives 2.5.
    return std::abs(static_cast<double>(MillisecondsBetween(a, b))) / 1000.0;
}

// Two clock-time actions for loops 1 and 3: on at 18:30, off at 06:15.
Bytes TwoActions() {
    return Bytes("\xA0\x18\x30\x00\x05\x20\x06\x15\x00\x05", 10);
}

// One simulator serves every test of the suite, so state written by one test is seen by the next;
// tests that move the address or the clock put them back before they end.
class NativeSim : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sim_ = new SimProcess({"--edition", "serial", "--pty", "--quiet", "--scramble-key", "51"});
    }
    static void TearDownTestSuite() {
        EXPECT_EQ(sim_->Stop(), 0);
        delete sim_;
        sim_ = nullptr;
    }
    // Fails each test at once when the process did not start or its pty end could not be opened,
    // instead of letting every Ask wait for its time limit.
    void SetUp() override { ASSERT_TRUE(sim_->Ready()); }

    // Sends the frame scrambled and returns the answer unscrambled (empty when none came).
    static Bytes Ask(const Bytes& frame, int limitMs = kAnswerMs) {
        sim_->Send(Scrambled(frame));
        const Bytes wire = sim_->ReadFrame(FramingKind::Native, limitMs);
        // An empty read is passed through as it is, so callers can test the result with empty()
        // for "no answer".
        return wire.empty() ? wire : Scrambled(wire);
    }

    static SimProcess* sim_;
};

SimProcess* NativeSim::sim_ = nullptr;

TEST_F(NativeSim, ClockReadIsAnsweredWithScrambledDataReply) {
    const Bytes request = Native().BuildReadFrame(1, kItemRtuClock, {});
    sim_->Send(Scrambled(request));
    const Bytes wire = sim_->ReadFrame(FramingKind::Native, kAnswerMs);
    ASSERT_FALSE(wire.empty());
    // On the wire the reply does not check until it is unscrambled with the same key.
    EXPECT_EQ(Native().ItemOfFrame(wire), kNoItem);
    const Bytes reply = Scrambled(wire);
    EXPECT_TRUE(Native().IsReplyTo(request, reply));
    EXPECT_TRUE(Native().IsDataReply(reply));
    const Bytes payload = Native().PayloadOfFrame(reply);
    ASSERT_EQ(payload.size(), 8u);
    // The reply is a 7-byte BCD date and time followed by one byte for the ISO day of the week,
    // which must agree with the decoded date.
    const TDateTime clock = TRtu4::DecodeBcdDateTime(payload.substr(0, 7));
    EXPECT_LT(SecondsApart(clock, Now()), 5.0);
    EXPECT_EQ(ByteAt(payload, 7), DayOfWeekIso(clock));
}

TEST_F(NativeSim, ClockWriteMovesTheClockItReports) {
    // A leap day, so a simulator that rejects or rolls over 29 February fails here.
    const TDateTime wanted = EncodeDateTime({2020, 2, 29, 3, 4, 5, 0});
    const Bytes write = Native().BuildWriteFrame(1, kItemRtuClock, TRtu4::ClockPayload(wanted));
    const Bytes ack = Ask(write);
    EXPECT_TRUE(Native().IsReplyTo(write, ack));
    EXPECT_FALSE(Native().IsDataReply(ack));
    const Bytes reply = Ask(Native().BuildReadFrame(1, kItemRtuClock, {}));
    const TDateTime clock = TRtu4::DecodeBcdDateTime(Native().PayloadOfFrame(reply).substr(0, 7));
    EXPECT_LT(SecondsApart(clock, wanted), 5.0);
    // Back to the computer's time for the other tests.
    Ask(Native().BuildWriteFrame(1, kItemRtuClock, TRtu4::ClockPayload(Now())));
}

TEST_F(NativeSim, AddressWriteIsAcknowledgedUnderOldAddressAndUsedAfterwards) {
    const Bytes write = Native().BuildWriteFrame(1, kItemRtuAddress, Bytes(1, '\x07'));
    const Bytes ack = Ask(write);
    ASSERT_TRUE(Native().IsReplyTo(write, ack));
    // The acknowledgement still carries the old address 1; the new address takes effect only after
    // the answer.
    EXPECT_EQ(Native().AddressOfFrame(ack), 1);

    // Address 1 is no longer answered, so this wait runs out after kNoAnswerMs.
    EXPECT_TRUE(Ask(Native().BuildReadFrame(1, kItemRtuAddress, {}), kNoAnswerMs).empty());
    const Bytes reply = Ask(Native().BuildReadFrame(7, kItemRtuAddress, {}));
    EXPECT_EQ(Native().AddressOfFrame(reply), 7);
    EXPECT_EQ(Native().PayloadOfFrame(reply), Bytes(1, '\x07'));

    // Puts the address back to 1, which every later test of the suite addresses; if this fails,
    // those tests find no answer.
    ASSERT_FALSE(Ask(Native().BuildWriteFrame(7, kItemRtuAddress, Bytes(1, '\x01'))).empty());
}

TEST_F(NativeSim, AddressOutsideOneTo254IsNotAcknowledged) {
    for (const char address : {'\x00', '\xFF'})
        EXPECT_TRUE(
            Ask(Native().BuildWriteFrame(1, kItemRtuAddress, Bytes(1, address)), kNoAnswerMs).empty());
    // A read at address 1 is still answered, showing that neither refused write changed the
    // address.
    EXPECT_FALSE(Ask(Native().BuildReadFrame(1, kItemRtuAddress, {})).empty());
}

TEST_F(NativeSim, FrameForAnotherAddressIsIgnored) {
    EXPECT_TRUE(Ask(Native().BuildReadFrame(2, kItemRtuClock, {}), kNoAnswerMs).empty());
}

TEST_F(NativeSim, BroadcastWriteIsStoredWithoutAnswer) {
    const Bytes weekend(1, '\x41'); // Monday and Sunday
    // Address 0 is the broadcast: the value is stored, but no answer comes.
    EXPECT_TRUE(Ask(Native().BuildWriteFrame(0, kItemWeekendDays, weekend), kNoAnswerMs).empty());
    EXPECT_EQ(Native().PayloadOfFrame(Ask(Native().BuildReadFrame(1, kItemWeekendDays, {}))), weekend);
    // A broadcast read is not answered either.
    EXPECT_TRUE(Ask(Native().BuildReadFrame(0, kItemWeekendDays, {}), kNoAnswerMs).empty());
}

TEST_F(NativeSim, ThemeWrittenIsReadBackAlsoInTheThreeTables) {
    const Bytes theme = '\x02' + TwoActions();
    // Guards the test's own data: if the first 5-byte action were invalid, the theme write would
    // be refused for that reason instead.
    ASSERT_TRUE(TRtu42Action(TwoActions().substr(0, 5)).IsValid());
    const Bytes write = Native().BuildWriteFrame(1, kItemWeekendTheme, theme);
    ASSERT_TRUE(Native().IsReplyTo(write, Ask(write)));
    EXPECT_EQ(Native().PayloadOfFrame(Ask(Native().BuildReadFrame(1, kItemWeekendTheme, {}))), theme);
    // The combined item starts with three action counts followed by the actions; only the weekend
    // theme has actions, so only the middle count is 2.
    EXPECT_EQ(Native().PayloadOfFrame(Ask(Native().BuildReadFrame(1, kItemOnOffTimes, {}))),
              Bytes("\x00\x02\x00", 3) + TwoActions());

    // Item 50 replaces all three.
    const Bytes all = Bytes("\x02\x00\x01", 3) + TwoActions() + TwoActions().substr(0, 5);
    ASSERT_FALSE(Ask(Native().BuildWriteFrame(1, kItemOnOffTimes, all)).empty());
    EXPECT_EQ(Native().PayloadOfFrame(Ask(Native().BuildReadFrame(1, kItemOnOffTimes, {}))), all);
    EXPECT_EQ(Native().PayloadOfFrame(Ask(Native().BuildReadFrame(1, kItemWeekendTheme, {}))),
              Bytes(1, '\0'));
}

TEST_F(NativeSim, WorkTableListsTonightsClockTimeSwitchingOfTheRunningTheme) {
    ASSERT_FALSE(Ask(Native().BuildWriteFrame(1, kItemRunMode, Bytes(1, '\x01'))).empty());
    ASSERT_FALSE(Ask(Native().BuildWriteFrame(1, kItemNormalTheme, '\x02' + TwoActions())).empty());
    TRtu42TimeStatusTable table;
    // Run mode 1 makes the normal theme the one in use, so the work table is built from the two
    // actions just written.
    ASSERT_TRUE(table.Decode(Native().PayloadOfFrame(Ask(Native().BuildReadFrame(1, kItemWorkTable, {})))));
    ASSERT_EQ(table.Count(), 2);
    EXPECT_EQ(table.GetEntry(1)->Hour(), 18);
    EXPECT_EQ(table.GetEntry(1)->Minute(), 30);
    // Entries are numbered from 1. The on action at 18:30 reports state 0x0005, bits 0 and 2,
    // while the off action at 06:15 reports 0 although it carries the same loop bytes.
    EXPECT_EQ(table.GetEntry(1)->State(), 0x0005);
    EXPECT_EQ(table.GetEntry(2)->Hour(), 6);
    EXPECT_EQ(table.GetEntry(2)->Minute(), 15);
    EXPECT_EQ(table.GetEntry(2)->State(), 0x0000);
}

TEST_F(NativeSim, ThemeWithInvalidActionIsRefusedAndKeepsTheOldOne) {
    const Bytes before = Native().PayloadOfFrame(Ask(Native().BuildReadFrame(1, kItemHolidayTheme, {})));
    // Hour 0x25 is no hour.
    const Bytes bad = Bytes("\x01\xA0\x25\x00\x00\x01", 6);
    // A refused write gets no acknowledgement at all, so the test waits only kNoAnswerMs.
    EXPECT_TRUE(Ask(Native().BuildWriteFrame(1, kItemHolidayTheme, bad), kNoAnswerMs).empty());
    EXPECT_EQ(Native().PayloadOfFrame(Ask(Native().BuildReadFrame(1, kItemHolidayTheme, {}))), before);
}

TEST_F(NativeSim, StartsWithThirteenDefaultHolidaysAndAVersionText) {
    const Bytes holidays = Native().PayloadOfFrame(Ask(Native().BuildReadFrame(1, kItemHolidays, {})));
    EXPECT_EQ(holidays, THolidaysList().Encode());
    // Thirteen holidays of two bytes each plus one closing byte: 13 × 2 + 1 = 27.
    EXPECT_EQ(holidays.size(), 13u * 2 + 1);
    EXPECT_FALSE(Native().PayloadOfFrame(Ask(Native().BuildReadFrame(1, kItemVersion, {}))).empty());
}

TEST_F(NativeSim, FramesAreFoundBehindNoiseAndBadChecks) {
    const Bytes request = Native().BuildReadFrame(1, kItemLoopOutputs, {});
    Bytes broken = Scrambled(Native().BuildReadFrame(1, kItemRtuClock, {}));
    // Flipping the lowest bit of the last byte breaks the frame's check without changing its
    // length.
    broken.back() = static_cast<char>(broken.back() ^ 1);
    // Noise, a start byte claiming a long frame, a frame that does not check, then the real request: only
    // the real one is answered, and at once.
    const Bytes input = Bytes("\x11\x00\xFA\x40", 4) + broken + Scrambled(request);
    sim_->Send(input);
    const auto start = test::SteadyClock::now();
    const Bytes reply = Scrambled(sim_->ReadFrame(FramingKind::Native, kAnswerMs));
    // The reply must come within 450 ms, so the simulator may not wait for the 0x40 bytes the
    // stray start byte claims before it looks at the later frames.
    EXPECT_LT(test::MsSince(start), 450);
    EXPECT_TRUE(Native().IsReplyTo(request, reply));
    // Nothing more arrives, so the broken frame in front was dropped and not answered.
    EXPECT_TRUE(sim_->ReadFor(kNoAnswerMs).empty());
}

TEST_F(NativeSim, AnswersAgainAfterMuchNoise) {
    // 20000 bytes overflow the pty's buffer, so SendAll waits for room where Send would drop the
    // rest.
    sim_->SendAll(Noise(20000));
    sim_->ReadFor(kNoAnswerMs); // whatever the noise happened to ask
    EXPECT_FALSE(Ask(Native().BuildReadFrame(1, kItemRtuClock, {})).empty());
}

TEST_F(NativeSim, UnfinishedFrameIsGivenUpAfterSilence) {
    // The frame is left unfinished; unless the simulator drops it after a silence, the next
    // request would be taken as its continuation and not be answered.
    sim_->Send(Bytes("\xFA\x01\x47\x30\x52", 5));
    EXPECT_TRUE(sim_->ReadFor(kNoAnswerMs).empty());
    EXPECT_FALSE(Ask(Native().BuildReadFrame(1, kItemRtuClock, {})).empty());
}

class ModbusSim : public ::testing::Test {
protected:
    // The Modbus edition gets no scramble key, and its Ask sends and reads frames unscrambled.
    static void SetUpTestSuite() { sim_ = new SimProcess({"--edition", "modbus", "--pty", "--quiet"}); }
    static void TearDownTestSuite() {
        EXPECT_EQ(sim_->Stop(), 0);
        delete sim_;
        sim_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(sim_->Ready()); }

    static Bytes Ask(const Bytes& frame, int limitMs = kAnswerMs) {
        sim_->Send(frame);
        return sim_->ReadFrame(FramingKind::Modbus, limitMs);
    }

    static SimProcess* sim_;
};

SimProcess* ModbusSim::sim_ = nullptr;

TEST_F(ModbusSim, ClockReadIsAnsweredWithPlainDataReply) {
    const Bytes request = Modbus().BuildReadFrame(1, kItemRtuClock, {});
    const Bytes reply = Ask(request);
    // 13 bytes are the address, function and byte count, 8 data bytes and the 2-byte check.
    ASSERT_EQ(reply.size(), 13u);
    EXPECT_TRUE(Modbus().IsReplyTo(request, reply));
    EXPECT_TRUE(Modbus().IsDataReply(reply));
    EXPECT_EQ(ByteAt(reply, 2), 8); // byte count
    const Bytes payload = Modbus().PayloadOfFrame(reply);
    EXPECT_LT(SecondsApart(TRtu4::DecodeBcdDateTime(payload.substr(0, 7)), Now()), 5.0);
}

TEST_F(ModbusSim, OneByteItemsComeAsOneRegister) {
    const Bytes reply = Ask(Modbus().BuildReadFrame(1, kItemRtuAddress, {}));
    // A one-byte item is sent in one 16-bit register, with its value first and a zero pad byte
    // after it.
    EXPECT_EQ(Modbus().PayloadOfFrame(reply), Bytes("\x01\x00", 2));
}

TEST_F(ModbusSim, AddressWriteIsAcknowledgedEchoingRegisterAndQuantity) {
    const Bytes write = Modbus().BuildWriteFrame(1, kItemRtuAddress, Bytes(1, '\x05'));
    const Bytes ack = Ask(write);
    // Address, function 16, register 0x0332, quantity 1.
    ASSERT_EQ(ack.size(), 8u);
    EXPECT_EQ(ack.substr(0, 6), Bytes("\x01\x10\x03\x32\x00\x01", 6));
    // The first six bytes are compared directly, so only the trailing check is left to
    // IsCheckValid; 6 + 2 = 8 bytes in all.
    EXPECT_TRUE(Modbus().IsCheckValid(ack));

    EXPECT_TRUE(Ask(Modbus().BuildReadFrame(1, kItemRtuAddress, {}), kNoAnswerMs).empty());
    EXPECT_EQ(Modbus().PayloadOfFrame(Ask(Modbus().BuildReadFrame(5, kItemRtuAddress, {}))),
              Bytes("\x05\x00", 2));
    // Puts the address back to 1 for the tests that follow.
    ASSERT_FALSE(Ask(Modbus().BuildWriteFrame(5, kItemRtuAddress, Bytes(1, '\x01'))).empty());
}

TEST_F(ModbusSim, OddPayloadIsTakenWithoutItsPadAndReadBackInWholeRegisters) {
    // Two holidays and the closing 00: five bytes, padded to six on the wire both ways.
    const Bytes holidays("\x01\x01\x10\x01\x00", 5);
    ASSERT_FALSE(Ask(Modbus().BuildWriteFrame(1, kItemHolidays, holidays)).empty());
    // The stored value keeps the pad byte, so the read returns six bytes: the five written and a
    // trailing zero.
    EXPECT_EQ(Modbus().PayloadOfFrame(Ask(Modbus().BuildReadFrame(1, kItemHolidays, {}))), holidays + '\0');
}

TEST_F(ModbusSim, ThemeWrittenIsReadBack) {
    const Bytes theme = '\x02' + TwoActions();
    ASSERT_FALSE(Ask(Modbus().BuildWriteFrame(1, kItemNormalTheme, theme)).empty());
    EXPECT_EQ(Modbus().PayloadOfFrame(Ask(Modbus().BuildReadFrame(1, kItemNormalTheme, {}))), theme);
}

TEST_F(ModbusSim, OtherAddressAndBroadcastGetNoAnswer) {
    EXPECT_TRUE(Ask(Modbus().BuildReadFrame(9, kItemRtuClock, {}), kNoAnswerMs).empty());
    EXPECT_TRUE(Ask(Modbus().BuildWriteFrame(0, kItemRunMode, Bytes(1, '\x02')), kNoAnswerMs).empty());
    // The broadcast write was stored without an answer, as the read at address 1 shows: run mode 2
    // in one register.
    EXPECT_EQ(Modbus().PayloadOfFrame(Ask(Modbus().BuildReadFrame(1, kItemRunMode, {}))),
              Bytes("\x02\x00", 2));
}

TEST_F(ModbusSim, UnknownRegisterAndRefusedValueGetExceptions) {
    // Item 50 has no register, so its request names register 0.
    Bytes reply = Ask(Modbus().BuildReadFrame(1, kItemOnOffTimes, {}));
    ASSERT_EQ(reply.size(), 5u);
    // A Modbus exception reply: the function code with its top bit set (0x03 becomes 0x83), then
    // exception code 02, the standard code for an unknown data address.
    EXPECT_EQ(reply.substr(0, 3), Bytes("\x01\x83\x02", 3));
    EXPECT_TRUE(Modbus().IsCheckValid(reply));

    reply = Ask(Modbus().BuildWriteFrame(1, kItemRunMode, Bytes(1, '\x05')));
    ASSERT_EQ(reply.size(), 5u);
    // The write function 0x10 comes back as 0x90 with code 03, the standard code for a refused
    // data value; run mode 5 is refused.
    EXPECT_EQ(reply.substr(0, 3), Bytes("\x01\x90\x03", 3));
    EXPECT_TRUE(Modbus().IsCheckValid(reply));
}

TEST_F(ModbusSim, FrameIsFoundBehindNoise) {
    const Bytes request = Modbus().BuildReadFrame(1, kItemLatitude, {});
    // The four bytes in front do not begin a frame for address 1, so the simulator must skip them
    // to find the request.
    const Bytes reply = Ask(Bytes("\x07\x10\x03\x99", 4) + request);
    EXPECT_TRUE(Modbus().IsReplyTo(request, reply));
    // Latitude comes as one register, two bytes.
    EXPECT_EQ(Modbus().PayloadOfFrame(reply).size(), 2u);
}

TEST_F(ModbusSim, AnswersAgainAfterMuchNoise) {
    sim_->SendAll(Noise(20000));
    sim_->ReadFor(kNoAnswerMs);
    EXPECT_FALSE(Ask(Modbus().BuildReadFrame(1, kItemRtuClock, {})).empty());
}

TEST(RtuSimPort, ServesAGivenDeviceAndOutlivesItsOtherEnd) {
    int master = -1, slave = -1;
    char path[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, path, nullptr, nullptr), 0);
    // The master is set raw so the line discipline neither echoes nor rewrites the frame bytes.
    termios tio{};
    ::tcgetattr(master, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(master, TCSANOW, &tio);
    // Held open until the simulator has its own, so that the master does not see a hang-up meanwhile.
    SimProcess sim(
        {"--edition", "serial", "--port", path, "--address", "9", "--quiet", "--scramble-key", "51"}, false);
    // Spawned without the pty handshake: the simulator opens the given device itself, so no PTY
    // line is read.
    ASSERT_TRUE(sim.Running());

    // The device is opened a moment after start; ask until it answers.
    const Bytes request = Native().BuildReadFrame(9, kItemRtuAddress, {});
    Bytes reply;
    // Up to 20 tries, each waiting at most 500 ms for an answer, give the simulator about 10 s to
    // open the device.
    for (int attempt = 0; attempt < 20 && reply.empty(); ++attempt) {
        [[maybe_unused]] const ssize_t n = ::write(master, Scrambled(request).data(), request.size());
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 500) > 0) {
            char buffer[64];
            const ssize_t got = ::read(master, buffer, sizeof buffer);
            if (got > 0)
                reply = Scrambled(Bytes(buffer, static_cast<std::size_t>(got)));
        }
    }
    // The address 9 given on the command line answers the read and is also what it reports.
    EXPECT_TRUE(Native().IsReplyTo(request, reply));
    EXPECT_EQ(Native().PayloadOfFrame(reply), Bytes(1, '\x09'));

    // Its other end gone, the simulator keeps running until it is told to stop.
    ::close(slave);
    ::close(master);
    // The pause gives the simulator time to see both ends closed before it is stopped; an exit
    // status of 0 shows it neither crashed nor quit on the hang-up.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(sim.Stop(), 0);
}

TEST(RtuSimArguments, HelpPrintsUsageAndBadArgumentsExitWithStatus2) {
    const auto help = test::RunSim({"--help"});
    EXPECT_EQ(help.status, 0);
    // The usage text must name the --wrong-item option.
    EXPECT_NE(help.out.find("--wrong-item"), std::string::npos);

    // Each list is wrong in one way, for example no edition, an unknown edition, no port given,
    // address 255, or a device ID containing a letter.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--pty"},
             {"--edition", "other", "--pty"},
             {"--edition", "serial"},
             {"--edition", "serial", "--pty", "--address", "255"},
             {"--edition", "serial", "--pty", "--late", "soon"},
             {"--edition", "serial", "--pty", "--port", "/dev/null"},
             {"--edition", "serial", "--gprs", "127.0.0.1:9000", "--device-id", "1"},
             {"--edition", "gprs", "--gprs", "127.0.0.1:9000"},
             {"--edition", "gprs", "--gprs", "127.0.0.1:9000", "--device-id", "12a"},
             {"--edition", "serial", "--pty", "--bogus"},
         }) {
        const auto run = test::RunSim(args);
        // The last argument is printed on failure to tell the cases apart.
        EXPECT_EQ(run.status, 2) << args.back();
        EXPECT_TRUE(run.out.empty());
        // Exactly one error line on stderr and nothing on stdout for each bad argument list.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

} // namespace
} // namespace brellis
