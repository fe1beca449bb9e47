// The GPRS channel over real UDP sockets on 127.0.0.1: a test socket plays the terminal. Registrations and
// connection tests are answered, the terminal's address is learnt, frames go to slot 1's received list in
// the received-entry form, bad content ends a datagram; and the sender's round trip through the channel.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "SenderFixture.h"
#include "support/UdpPeer.h"

namespace brellis::test {
namespace {

using namespace std::chrono_literals;

const std::string kDeviceId = "13800000001";

TEST(GprsEntryTest, FieldsSplitAtTheFirstThreeSeparatorsAndABadPortIsZero) {
    const Bytes entry = "10.0.0.7:9001:13800000001:\xFA:\x01:";
    EXPECT_EQ(EntryIp(entry), "10.0.0.7");
    EXPECT_EQ(EntryPort(entry), 9001);
    EXPECT_EQ(EntryDevice(entry), "13800000001");
    EXPECT_EQ(EntryFrame(entry), "\xFA:\x01:");
    for (const char* bad : {"1.2.3.4:x:1:f", "1.2.3.4::1:f", "1.2.3.4:-5:1:f", "1.2.3.4:99999999999:1:f"})
        EXPECT_EQ(EntryPort(bad), 0) << bad;
    EXPECT_EQ(EntryFrame("no separators"), "");
}

class GprsTest : public SenderTest {
protected:
    void SetUp() override {
        SenderTest::SetUp();
        SetCommEdition(true, false);
        ApplyControlMode(kRemoteControl);
        number = store.AddStation("一号柜", 2, 0xFFFF, kDeviceId, 1);
        ASSERT_EQ(number, 1);
        OnUi([&] {
            store.ListStations(ui.stations);
            ui.selected = 0;
        });
        UdpContext context;
        context.Bridge = &ui;
        context.Ui = ui.Callbacks();
        context.Store = &store;
        OnUi([&] {
            ASSERT_TRUE(StartUdpServer(0, context, "127.0.0.1"));
            serverPort = UdpServerPort();
        });
        ASSERT_GT(serverPort, 0);
    }

    void Send(const Bytes& datagram) { peer.SendTo(serverPort, datagram); }
    std::string Peer() const { return "127.0.0.1:" + std::to_string(peer.Port()); }
    TStationRecord Station(std::int32_t n) {
        TStationRecord record;
        OnUi([&] { store.GetStation(n, record); });
        return record;
    }
    std::string EntryText(int position) {
        std::string text;
        OnUi([&] { text = ui.stations.at(static_cast<std::size_t>(position)).Name; });
        return text;
    }
    // TestStation as selecting the registered GPRS station leaves it.
    void SelectGprsStation(int port) {
        OnUi([&] {
            station.SetStationNumber(number);
            station.SetCommType(2);
            station.SetPhoneNumber(kDeviceId);
            station.SetIpAddress("127.0.0.1");
            station.SetIpPort(port);
        });
    }

    // The terminal at `from` registers and answers the clock read that proves its address.
    void RegisterAndProve(const UdpPeer& from, const std::string& id = kDeviceId, int address = 1) {
        from.SendTo(serverPort, Registration(id));
        ASSERT_EQ(from.Receive(), RegistrationAnswer(id));
        AnswerProbe(from, id, address);
        ASSERT_TRUE(WaitFor([&] {
            TStationRecord record;
            OnUi([&] { store.FindStationByPhone(id, record); });
            return record.IpPort == from.Port();
        }));
    }
    // Takes the clock read the tool sends to prove an address and answers it as the controller would.
    void AnswerProbe(const UdpPeer& from, const std::string& id = kDeviceId, int address = 1) {
        ASSERT_EQ(from.Receive(), ProbeTo(id, address));
        from.SendTo(serverPort, DataRecord(id, ClockReply(address)));
    }
    static Bytes ProbeTo(const std::string& id, int address) {
        return Bytes("{\x89\x00\x10", 4) + id + "{" +
               ScrambleFrame(CurrentFraming().BuildReadFrame(address, kItemRtuClock, ""), kDeviceTypeRtu42);
    }
    static Bytes ClockReply(int address) {
        return CurrentFraming().BuildReadFrame(address, kItemRtuClock,
                                               Bytes("\x26\x12\x13\x22\x10\x00\x07", 7));
    }

    UdpPeer peer;
    int serverPort = 0;
    std::int32_t number = 0;
    const Bytes reply = CurrentFraming().BuildReadFrame(1, kItemOnCorrection, "\x05");
};

TEST_F(GprsTest, ARegistrationAndADataRecordInOneDatagramGiveTheAnswerAndOneEntry) {
    Send(Registration(kDeviceId) + DataRecord(kDeviceId, reply));
    EXPECT_EQ(peer.Receive(), RegistrationAnswer(kDeviceId));
    ASSERT_TRUE(WaitFor([] { return !ReceivedOf(1).empty(); }));
    EXPECT_EQ(ReceivedOf(1), (std::vector<Bytes>{Peer() + ":" + kDeviceId + ":" + reply}));
}

TEST_F(GprsTest, ANewAddressIsLearntMarkedAndReportedOnceItHasProvedItself) {
    Send(Registration(kDeviceId));
    ASSERT_EQ(peer.Receive(), RegistrationAnswer(kDeviceId));
    EXPECT_TRUE(WaitForLine("控制点一号柜从新地址" + Peer() + "注册, 正在核实."));
    EXPECT_EQ(Station(number).IpPort, 0); // not before it answered
    AnswerProbe(peer);
    ASSERT_TRUE(WaitForLine("控制点一号柜注册成功."));
    const TStationRecord learnt = Station(number);
    EXPECT_EQ(learnt.IpAddress, "127.0.0.1");
    EXPECT_EQ(learnt.IpPort, peer.Port());
    EXPECT_EQ(EntryText(0), "一号柜*");
    EXPECT_TRUE(ui.HasLine("控制点一号柜注册成功."));
    int selections = 0;
    OnUi([&] { selections = ui.selectionRuns; });
    EXPECT_EQ(selections, 1); // the selected station takes its new address

    // The same address again changes nothing (a second later: a terminal's answers come at most once a
    // second).
    clock.AdvanceMs(1000);
    Send(Registration(kDeviceId));
    ASSERT_EQ(peer.Receive(), RegistrationAnswer(kDeviceId));
    const std::vector<std::string> lines = ui.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "控制点一号柜注册成功."), 1);
}

// A datagram packed with registrations (perhaps with a forged sender) must not draw one answer each.
TEST_F(GprsTest, RegistrationsAreAnsweredAtMostOncePerTerminalAndSecond) {
    RegisterAndProve(peer);
    clock.AdvanceMs(1000);
    Bytes packed;
    for (int i = 0; i < 50; ++i)
        packed += Registration(kDeviceId);
    // A connection test sent after each datagram is answered once that datagram has been dealt with, so
    // its answer marks where the answers to the datagram end.
    const auto answersTo = [&](const Bytes& datagram) {
        Send(datagram);
        Send(kGprsTestText);
        std::vector<Bytes> answers;
        for (Bytes answer = peer.Receive(); !answer.empty() && answer != kGprsOkText; answer = peer.Receive())
            answers.push_back(answer);
        return answers;
    };
    const std::vector<Bytes> one{RegistrationAnswer(kDeviceId)};
    EXPECT_EQ(answersTo(packed), one);
    EXPECT_EQ(answersTo(Registration(kDeviceId)), std::vector<Bytes>{});
    clock.AdvanceMs(1000);
    EXPECT_EQ(answersTo(Registration(kDeviceId) + Registration(kDeviceId)), one);
}

TEST_F(GprsTest, ATenDigitDeviceIdIsPaddedWithALeadingZero) {
    ASSERT_EQ(store.AddStation("二号柜", 2, 0xFFFF, "03800000002", 2), 2);
    Send(Bytes("{\x01\x00\x16", 4) + "3800000002");
    EXPECT_EQ(peer.Receive(), RegistrationAnswer("03800000002"));
    AnswerProbe(peer, "03800000002", 2);
    EXPECT_TRUE(WaitFor([&] { return Station(2).IpPort == peer.Port(); }));
}

TEST_F(GprsTest, AConnectionTestIsAnsweredAndTheRecordAfterItStillCounts) {
    Send(kGprsTestText + DataRecord(kDeviceId, reply));
    EXPECT_EQ(peer.Receive(), kGprsOkText);
    ASSERT_TRUE(WaitFor([] { return ReceivedOf(1).size() == 1; }));
    EXPECT_TRUE(ui.HasLine("收到来自" + Peer() + "的通讯测试信息."));
}

TEST_F(GprsTest, BytesBeforeTheFrameStartAreSkipped) {
    Send(DataRecord(kDeviceId, reply, "\x01\x02"));
    ASSERT_TRUE(WaitFor([] { return ReceivedOf(1).size() == 1; }));
    EXPECT_EQ(ReceivedOf(1).front(), Peer() + ":" + kDeviceId + ":" + reply);
}

TEST_F(GprsTest, BytesBeforeAFrameGoWithItAndTheRecordsAfterItCount) {
    const Bytes second = CurrentFraming().BuildReadFrame(1, kItemOffCorrection, "\x07");
    Send(DataRecord(kDeviceId, reply, "\x01\x02\x03") + DataRecord(kDeviceId, second) +
         Registration(kDeviceId));
    EXPECT_EQ(peer.Receive(), RegistrationAnswer(kDeviceId));
    ASSERT_TRUE(WaitFor([] { return ReceivedOf(1).size() == 2; }));
    const std::string from = Peer() + ":" + kDeviceId + ":";
    EXPECT_EQ(ReceivedOf(1), (std::vector<Bytes>{from + reply, from + second}));
}

void ClearReceived() {
    std::lock_guard<std::timed_mutex> lock(PortSlots()[1].ReceivedMutex);
    PortSlots()[1].Received.clear();
}

// The data records of a frame that a terminal passed on in pieces.
std::vector<Bytes> Pieces(const Bytes& frame, std::initializer_list<std::size_t> cuts) {
    const Bytes wire = ScrambleFrame(frame, kDeviceTypeRtu42);
    std::vector<Bytes> records;
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        records.push_back(Bytes("{\x09\x00\x10", 4) + kDeviceId + "{" + wire.substr(from, cut - from));
        from = cut;
    }
    records.push_back(Bytes("{\x09\x00\x10", 4) + kDeviceId + "{" + wire.substr(from));
    return records;
}

TEST_F(GprsTest, AFrameSplitOverDatagramsIsPutTogether) {
    ASSERT_GE(reply.size(), 8u);
    const std::string entry = Peer() + ":" + kDeviceId + ":" + reply;
    const struct {
        const char* what;
        std::initializer_list<std::size_t> cuts;
    } cases[] = {
        {"three pieces, the first shorter than a frame head", {3, 6}},
        {"two pieces, the length byte in the first", {5}},
        {"a single start byte first", {1}},
    };
    for (const auto& c : cases) {
        ClearReceived();
        for (const Bytes& record : Pieces(reply, c.cuts)) {
            Send(record);
            clock.AdvanceMs(120);
        }
        ASSERT_TRUE(WaitFor([] { return !ReceivedOf(1).empty(); })) << c.what;
        EXPECT_EQ(ReceivedOf(1), std::vector<Bytes>{entry}) << c.what;
    }
}

TEST_F(GprsTest, APieceTooOldOrFromAnotherTerminalIsNotJoined) {
    const std::vector<Bytes> pieces = Pieces(reply, {4});
    const std::string entry = Peer() + ":" + kDeviceId + ":" + reply;
    // Too old: the rest alone is no frame and is dropped; a whole frame afterwards still counts.
    Send(pieces[0]);
    Send(kGprsTestText);
    ASSERT_EQ(peer.Receive(), kGprsOkText);
    clock.AdvanceMs(1001);
    Send(pieces[1]);
    Send(DataRecord(kDeviceId, reply));
    ASSERT_TRUE(WaitFor([] { return !ReceivedOf(1).empty(); }));
    Send(kGprsTestText);
    ASSERT_EQ(peer.Receive(), kGprsOkText);
    EXPECT_EQ(ReceivedOf(1), std::vector<Bytes>{entry});

    // A piece left over does not spoil the whole frame that comes next.
    ClearReceived();
    Send(pieces[0]);
    Send(DataRecord(kDeviceId, reply));
    ASSERT_TRUE(WaitFor([] { return !ReceivedOf(1).empty(); }));
    EXPECT_EQ(ReceivedOf(1), std::vector<Bytes>{entry});

    // Another terminal's rest is not joined to this terminal's piece.
    ClearReceived();
    UdpPeer other;
    Send(pieces[0]);
    other.SendTo(serverPort, pieces[1]);
    Send(kGprsTestText);
    ASSERT_EQ(peer.Receive(), kGprsOkText);
    other.SendTo(serverPort, kGprsTestText);
    ASSERT_EQ(other.Receive(), kGprsOkText);
    EXPECT_TRUE(ReceivedOf(1).empty());
}

TEST_F(GprsTest, ABadFrameOrAnUnknownDeviceDropsTheRestOfTheDatagram) {
    Bytes broken = reply;
    broken.back() = static_cast<char>(broken.back() ^ 0x01);
    Send(DataRecord(kDeviceId, broken) + Registration(kDeviceId));
    Send(Registration("19999999999") + Registration(kDeviceId));
    // A connection test afterwards shows that both datagrams were handled.
    Send(kGprsTestText);
    EXPECT_EQ(peer.Receive(), kGprsOkText);
    EXPECT_TRUE(ReceivedOf(1).empty());
    EXPECT_TRUE(peer.Receive(100ms).empty());
}

TEST_F(GprsTest, DatagramsAreIgnoredOnTheDirectCable) {
    ApplyControlMode(kDirectCable);
    Send(kGprsTestText + Registration(kDeviceId));
    EXPECT_TRUE(peer.Receive(300ms).empty());
    EXPECT_EQ(Station(number).IpPort, 0);
}

TEST_F(GprsTest, ACommandGoesOutAsADataDatagramAndItsReplyIsDecoded) {
    RegisterAndProve(peer);
    SelectGprsStation(peer.Port());
    ASSERT_TRUE(StartSenderOnUi());
    Read(kItemOnCorrection);
    // Remote mode keeps 3000 ms of quiet on the slot before a command.
    EXPECT_TRUE(peer.Receive(200ms).empty());
    clock.AdvanceMs(3001);
    const Bytes request = CurrentFraming().BuildReadFrame(1, kItemOnCorrection, "");
    EXPECT_EQ(peer.Receive(), Bytes("{\x89\x00\x10", 4) + kDeviceId + "{" + ScrambleFrame(request, 11));
    ASSERT_TRUE(WaitFor([&] { return ui.HasPost({WM_STATION_ANSWERED, number, 0}); }));

    Send(DataRecord(kDeviceId, reply));
    ASSERT_TRUE(WaitForLine("从一号柜收到了正确的" + TRtu4::ItemName(kItemOnCorrection) + "数据."));
    EXPECT_TRUE(ui.HasPost({WM_RTU_DATA, kItemOnCorrection, 0}));
    ASSERT_TRUE(WaitFor([&] { return ui.HasPost({WM_STATION_ANSWERED, number, 1}); }));
    EXPECT_TRUE(WaitFor([&] { return Station(number).Answered; }));
    // The monitor keeps the bare frames, without the terminal's address in front of them.
    const auto frames = ui.FrameLines();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].frame, request);
    EXPECT_TRUE(frames[0].sent);
    EXPECT_EQ(frames[1].frame, reply);
    EXPECT_FALSE(frames[1].sent);
}

// Another process holding the register's lock for a long while must neither hold the command nor lose its
// reply: the station's mark waits in memory, and the failure to write it is told once.
TEST_F(GprsTest, AReplyIsShownWhileAnotherProcessHoldsTheRegisterLock) {
    RegisterAndProve(peer);
    OnUi([&] { store.FlushStationIps(); });
    const int lock = ::open((store.Folder() + "/.StationsInfo.Ini.lock").c_str(), O_RDONLY | O_CREAT, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    SelectGprsStation(peer.Port());
    ASSERT_TRUE(StartSenderOnUi());
    clock.AdvanceMs(3001);
    Read(kItemOnCorrection);
    EXPECT_FALSE(peer.Receive().empty());
    Send(DataRecord(kDeviceId, reply));
    EXPECT_TRUE(WaitForLine("从一号柜收到了正确的" + TRtu4::ItemName(kItemOnCorrection) + "数据."));
    EXPECT_TRUE(WaitFor([&] { return ui.HasPost({WM_STATION_ANSWERED, number, 1}); }));
    ::close(lock);
    EXPECT_TRUE(WaitFor([&] { return Station(number).Answered; }));
}

TEST_F(GprsTest, ASilentTerminalTimesOutWithItem255AndLosesItsMark) {
    SelectGprsStation(peer.Port());
    OnUi([&] { ui.stations[0].Name = "一号柜*"; });
    ASSERT_TRUE(StartSenderOnUi());
    clock.AdvanceMs(3001);
    Read(kItemOnCorrection);
    ASSERT_FALSE(peer.Receive().empty());
    ASSERT_TRUE(WaitFor([] { return PortSlots()[1].Written.load(); }));
    clock.AdvanceMs(15001);
    ASSERT_TRUE(WaitForLine("未收到回应."));
    EXPECT_TRUE(ui.HasPost({WM_RTU_DATA, kTimeoutItemGprs, kTimeoutParam}));
    EXPECT_EQ(EntryText(0), "一号柜");
}

// A reply that answers no command in flight is shown by the station its controller address names, but
// only the station's own terminal at its proven address counts as that station answering.
TEST_F(GprsTest, AReplyFromAnotherRegisteredStationIsReportedByItsNameAndCreditedOnlyFromItsTerminal) {
    ASSERT_EQ(store.AddStation("二号柜", 2, 0xFFFF, "13800000002", 2), 2);
    SelectGprsStation(peer.Port());
    ASSERT_TRUE(StartSenderOnUi());
    const std::string line = "从控制点二号柜收到了" + TRtu4::ItemName(kItemOnCorrection) + "数据.";
    const Bytes other = CurrentFraming().BuildReadFrame(2, kItemOnCorrection, "\x05");
    // From a terminal that has not proved itself the station's (here: another station's device ID).
    Send(DataRecord(kDeviceId, other));
    ASSERT_TRUE(WaitForLine(line));
    EXPECT_FALSE(ui.HasPost({WM_STATION_ANSWERED, 2, 1}));

    UdpPeer second;
    RegisterAndProve(second, "13800000002", 2);
    second.SendTo(serverPort, DataRecord("13800000002", other));
    ASSERT_TRUE(WaitFor([&] { return ui.HasPost({WM_STATION_ANSWERED, 2, 1}); }));
    EXPECT_NE(data.Rtu42Params.OnCorrection(), 5);
}

TEST_F(GprsTest, ALoopInputReportSelectsAndMarksTheStationAtItsAddress) {
    ASSERT_EQ(store.AddStation("二号柜", 2, 0xFFFF, "13800000002", 2), 2);
    OnUi([&] { store.ListStations(ui.stations); });
    SelectGprsStation(peer.Port());
    ASSERT_TRUE(StartSenderOnUi());
    const Bytes report = CurrentFraming().BuildReadFrame(2, kItemLoopInputs, "\x00\x01");
    const auto selectedAndRuns = [&] {
        std::pair<int, int> result;
        OnUi([&] { result = {ui.selected, ui.selectionRuns}; });
        return result;
    };
    // Not from the station's proven terminal: selected, but not marked as answering.
    Send(DataRecord("13800000002", report));
    ASSERT_TRUE(WaitFor([&] { return selectedAndRuns().second >= 1; }));
    EXPECT_EQ(selectedAndRuns().first, 1);
    EXPECT_EQ(EntryText(1), "二号柜");
    EXPECT_FALSE(ui.HasPost({WM_STATION_ANSWERED, 2, 1}));

    UdpPeer second;
    RegisterAndProve(second, "13800000002", 2);
    OnUi([&] { ui.stations[1].Name = "二号柜"; });
    second.SendTo(serverPort, DataRecord("13800000002", report));
    ASSERT_TRUE(WaitFor([&] { return ui.HasPost({WM_STATION_ANSWERED, 2, 1}); }));
    EXPECT_EQ(selectedAndRuns().first, 1);
    EXPECT_EQ(EntryText(1), "二号柜*");
}

// A loop over stations selects each in turn and queues: every command keeps its own station, so each
// reply is matched, marked and reported for the station it answers, whichever is selected meanwhile.
TEST_F(GprsTest, EachCommandIsAnsweredAndTimedOutForItsOwnStation) {
    const std::string secondId = "13800000002";
    ASSERT_EQ(store.AddStation("二号柜", 2, 0xFFFF, secondId, 2), 2);
    UdpPeer second;
    RegisterAndProve(peer);
    RegisterAndProve(second, secondId, 2);
    OnUi([&] { store.ListStations(ui.stations); });
    ASSERT_TRUE(StartSenderOnUi());
    const auto select = [&](std::int32_t n, const std::string& name, const std::string& id, int port) {
        OnUi([&] {
            station.SetStationNumber(n);
            station.SetName(name);
            station.SetCommType(2);
            station.SetRtuAddress(1, n);
            station.SetPhoneNumber(id);
            station.SetIpAddress("127.0.0.1");
            station.SetIpPort(port);
        });
    };
    select(1, "一号柜", kDeviceId, peer.Port());
    Read(kItemLoopInputs);
    select(2, "二号柜", secondId, second.Port());
    Read(kItemLoopInputs);
    select(1, "一号柜", kDeviceId, peer.Port()); // the loop reselects the first station

    clock.AdvanceMs(3001);
    ASSERT_FALSE(peer.Receive().empty());
    Send(DataRecord(kDeviceId,
                    CurrentFraming().BuildReadFrame(1, kItemLoopInputs, Bytes("\x00\x01\x81\x00", 4))));
    ASSERT_TRUE(WaitForLine("从一号柜收到了正确的" + TRtu4::ItemName(kItemLoopInputs) + "数据."));

    // The second station's command goes to its own terminal; that one stays silent.
    clock.AdvanceMs(4001);
    ASSERT_FALSE(second.Receive().empty());
    ASSERT_TRUE(WaitFor([] { return PortSlots()[1].Written.load(); }));
    clock.AdvanceMs(15001);
    ASSERT_TRUE(WaitForLine("未收到回应."));
    EXPECT_EQ(CurrentStationNumber(), 2);
    std::vector<std::pair<std::int32_t, bool>> reports;
    OnUi([&] { reports = ui.statusReports; });
    EXPECT_EQ(reports, (std::vector<std::pair<std::int32_t, bool>>{{1, false}, {2, true}}));
    EXPECT_EQ(EntryText(0), "一号柜*");
    EXPECT_EQ(EntryText(1), "二号柜");
    EXPECT_TRUE(WaitFor([&] { return Station(1).Answered && !Station(2).Answered; }));
}

TEST_F(GprsTest, EveryRecordOfARegisteredTerminalIsToldWithItsStationAndOthersAreNot) {
    std::vector<std::int32_t> heard;
    UdpContext context;
    context.Bridge = &ui;
    context.Ui = ui.Callbacks();
    context.Store = &store;
    context.TerminalHeard = [&](std::int32_t n) { heard.push_back(n); };
    OnUi([&] {
        StopUdpServer({});
        ASSERT_TRUE(StartUdpServer(0, context, "127.0.0.1"));
        serverPort = UdpServerPort();
    });
    Send(Registration("19999999999"));
    // Not before the terminal has proved its address; then once for the proof and once for each record.
    Send(Registration(kDeviceId) + DataRecord(kDeviceId, reply));
    ASSERT_EQ(peer.Receive(), RegistrationAnswer(kDeviceId));
    ASSERT_TRUE(WaitFor([] { return !ReceivedOf(1).empty(); }));
    std::vector<std::int32_t> seen;
    OnUi([&] { seen = heard; });
    EXPECT_EQ(seen, std::vector<std::int32_t>{});
    AnswerProbe(peer);
    clock.AdvanceMs(1000);
    Send(Registration(kDeviceId) + DataRecord(kDeviceId, reply));
    ASSERT_EQ(peer.Receive(), RegistrationAnswer(kDeviceId));
    ASSERT_TRUE(WaitFor([] { return ReceivedOf(1).size() == 2; }));
    OnUi([&] { seen = heard; });
    EXPECT_EQ(seen, (std::vector<std::int32_t>{number, number, number}));
}

TEST_F(GprsTest, ABurstOfRegistrationsIsHandledInArrivalOrderWithoutLoss) {
    // Stations 2..40 besides the fixture's; one terminal socket registers them all back to back.
    std::vector<std::string> ids;
    for (int n = 2; n <= 40; ++n) {
        ids.push_back("138000001" + std::to_string(n + 10));
        ASSERT_EQ(store.AddStation("S" + std::to_string(n), 2, 0xFFFF, ids.back(), n), n);
    }
    int bufferBytes = 0;
    OnUi([&] { bufferBytes = UdpReceiveBufferBytes(); });
    EXPECT_GT(bufferBytes, 0);
    for (const std::string& id : ids)
        Send(Registration(id));
    // Each answer is followed by the clock read that is to prove the address.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        ASSERT_EQ(peer.Receive(), RegistrationAnswer(ids[i]));
        ASSERT_EQ(peer.Receive(), ProbeTo(ids[i], static_cast<int>(i) + 2));
    }
    for (std::size_t i = 0; i < ids.size(); ++i)
        Send(DataRecord(ids[i], ClockReply(static_cast<int>(i) + 2)));
    for (int n = 2; n <= 40; ++n)
        EXPECT_TRUE(WaitFor([&] { return Station(n).IpPort == peer.Port(); })) << n;
}

// Another address registering with a registered device ID only claims the station. A forger answers the
// clock read that is to prove the claim with an acknowledgement (it acknowledges everything), so the
// station keeps its proven address; the forged answer never reaches the sender.
TEST_F(GprsTest, AForgedRegistrationLeavesTheStationAtItsProvenAddress) {
    RegisterAndProve(peer);
    clock.AdvanceMs(1000);
    UdpPeer forger;
    forger.SendTo(serverPort, Registration(kDeviceId));
    ASSERT_EQ(forger.Receive(), RegistrationAnswer(kDeviceId));
    ASSERT_EQ(forger.Receive(), ProbeTo(kDeviceId, 1));
    ASSERT_EQ(peer.Receive(), ProbeTo(kDeviceId, 1)); // the proven terminal is asked as well
    forger.SendTo(serverPort, DataRecord(kDeviceId, CurrentFraming().BuildWriteFrame(1, kItemRtuClock, "")));
    const TerminalAddress forged{"127.0.0.1", forger.Port()};
    ASSERT_TRUE(WaitForLine(AddressRefusedText("一号柜", forged)));
    EXPECT_EQ(Station(number).IpPort, peer.Port());
    EXPECT_TRUE(ReceivedOf(1).empty());
    // A second try from the same address is a new claim, refused the same way; nothing moved meanwhile.
    clock.AdvanceMs(1000);
    forger.SendTo(serverPort, Registration(kDeviceId));
    ASSERT_EQ(forger.Receive(), RegistrationAnswer(kDeviceId));
    ASSERT_EQ(forger.Receive(), ProbeTo(kDeviceId, 1));
    EXPECT_EQ(Station(number).IpPort, peer.Port());
    EXPECT_FALSE(ui.HasLine("控制点一号柜的地址由"));
}

TEST_F(GprsTest, ADataRecordFromANewAddressMovesNothing) {
    RegisterAndProve(peer);
    UdpPeer other;
    other.SendTo(serverPort, DataRecord(kDeviceId, reply));
    ASSERT_TRUE(WaitFor([] { return ReceivedOf(1).size() == 1; }));
    EXPECT_EQ(Station(number).IpPort, peer.Port());
    EXPECT_TRUE(other.Receive(200ms).empty()); // not even asked: only a registration claims
}

// A terminal whose network gave it a new address registers from there and answers the read: the station
// moves at once, and says so. Coming back to the address it left within the hour is two terminals taking
// turns with one device ID: the station is held where it is until the operator confirms.
TEST_F(GprsTest, AMovedTerminalIsTakenOnceItAnswersAndMovingBackIsAConflict) {
    RegisterAndProve(peer);
    const TerminalAddress first{"127.0.0.1", peer.Port()};
    clock.AdvanceMs(1000);
    UdpPeer moved;
    RegisterAndProve(moved);
    const TerminalAddress second{"127.0.0.1", moved.Port()};
    EXPECT_TRUE(ui.HasLine(AddressMovedText("一号柜", first, second)));
    EXPECT_EQ(EntryText(0), "一号柜*");
    ASSERT_EQ(peer.Receive(), ProbeTo(kDeviceId, 1)); // asked while the claim was open

    clock.AdvanceMs(1000);
    Send(Registration(kDeviceId));
    ASSERT_EQ(peer.Receive(), RegistrationAnswer(kDeviceId));
    AnswerProbe(peer);
    ASSERT_TRUE(WaitForLine(AddressConflictText("一号柜", second)));
    EXPECT_TRUE(
        ui.HasLine("控制点一号柜设备ID冲突或被仿冒, 地址保持为" + second.Text() + ", 等待操作员确认."));
    EXPECT_TRUE(WaitFor([&] { return Station(number).AddressHeld; }));
    EXPECT_EQ(Station(number).IpPort, moved.Port());

    // Held: a further address is not even asked.
    clock.AdvanceMs(1000);
    UdpPeer third;
    third.SendTo(serverPort, Registration(kDeviceId));
    ASSERT_EQ(third.Receive(), RegistrationAnswer(kDeviceId));
    EXPECT_TRUE(third.Receive(200ms).empty());
    EXPECT_EQ(Station(number).IpPort, moved.Port());
}

// A claim that does not answer is decided by the proven address: one that answers either read keeps the
// station; one silent through the reply time-out and one more read gives it up.
TEST_F(GprsTest, ASilentClaimIsTakenOnlyWhenTheProvenAddressStaysSilentThroughARetry) {
    RegisterAndProve(peer);
    for (const bool provenAnswers : {true, false}) {
        SCOPED_TRACE(provenAnswers ? "the proven terminal answers" : "the proven terminal is silent");
        const int proven = peer.Port(); // refused first, so the fixture's terminal is still the proven one
        clock.AdvanceMs(1000);
        UdpPeer claim;
        claim.SendTo(serverPort, Registration(kDeviceId));
        ASSERT_EQ(claim.Receive(), RegistrationAnswer(kDeviceId));
        ASSERT_EQ(claim.Receive(), ProbeTo(kDeviceId, 1));
        ASSERT_EQ(peer.Receive(), ProbeTo(kDeviceId, 1));
        clock.AdvanceMs(15001);
        ASSERT_EQ(claim.Receive(), ProbeTo(kDeviceId, 1)); // the retry
        ASSERT_EQ(peer.Receive(), ProbeTo(kDeviceId, 1));
        if (provenAnswers) {
            // Its answer is handled before the connection test sent after it is answered.
            Send(DataRecord(kDeviceId, ClockReply(1)));
            Send(kGprsTestText);
            ASSERT_EQ(peer.Receive(), kGprsOkText);
        }
        EXPECT_EQ(Station(number).IpPort, proven);
        clock.AdvanceMs(15001);
        const TerminalAddress claimed{"127.0.0.1", claim.Port()};
        if (provenAnswers) {
            ASSERT_TRUE(WaitForLine(AddressRefusedText("一号柜", claimed)));
            EXPECT_EQ(Station(number).IpPort, proven);
        } else {
            EXPECT_TRUE(WaitFor([&] { return Station(number).IpPort == claim.Port(); }));
            EXPECT_TRUE(ui.HasLine(AddressMovedText("一号柜", {"127.0.0.1", proven}, claimed)));
        }
    }
}

// The sum of the datagrams the monitor's drop lines report.
std::uint64_t ReportedDrops(const std::vector<std::string>& lines) {
    std::uint64_t total = 0;
    for (const std::string& line : lines) {
        unsigned long long n = 0;
        if (std::sscanf(line.c_str(), "丢弃了%llu个数据报", &n) == 1)
            total += n;
    }
    return total;
}

// What no station can use is dropped on the receive thread, counted, and reported in one line a minute
// at most; the work for the register's stations still gets through.
TEST_F(GprsTest, UnknownDevicesAndMalformedDatagramsAreDroppedCountedAndReportedAtMostOnceAMinute) {
    for (int i = 0; i < 20; ++i)
        Send(Registration("1990000" + std::to_string(1000 + i)));
    for (const Bytes& junk : {Bytes("hello"), Bytes("{\x05\x00\x10", 4) + kDeviceId, Bytes("{\x01"),
                              Bytes(300, '\xFA'), Bytes("GPRS Test..", 11)})
        Send(junk);
    Send(kGprsTestText + Registration(kDeviceId));
    ASSERT_EQ(peer.Receive(), kGprsOkText);
    ASSERT_EQ(peer.Receive(), RegistrationAnswer(kDeviceId)); // the known one is served
    UdpDrops drops;
    OnUi([&] { drops = UdpDroppedDatagrams(); });
    EXPECT_EQ(drops.UnknownDevice, 20u);
    EXPECT_EQ(drops.Malformed, 5u);
    EXPECT_EQ(drops.NotAllowed, 0u);
    // None of it was answered.
    EXPECT_EQ(peer.Receive(), ProbeTo(kDeviceId, 1));
    EXPECT_TRUE(peer.Receive(100ms).empty());

    ASSERT_TRUE(WaitFor([&] { return ReportedDrops(ui.Lines()) > 0; }));
    clock.AdvanceMs(30000);
    Send(Registration("19999999999"));
    std::this_thread::sleep_for(300ms);
    const std::uint64_t early = ReportedDrops(ui.Lines());
    EXPECT_LT(early, 26u); // the last drop waits for the minute to pass
    clock.AdvanceMs(30001);
    ASSERT_TRUE(WaitFor([&] { return ReportedDrops(ui.Lines()) == 26u; }));
}

TEST_F(GprsTest, DatagramsFromOutsideTheAllowedNetworksAreDroppedBeforeAnyWork) {
    UdpContext context;
    context.Bridge = &ui;
    context.Ui = ui.Callbacks();
    context.Store = &store;
    std::string bad;
    ASSERT_TRUE(ParseNetworks("10.64.0.0/10", context.AllowedNetworks, bad));
    OnUi([&] {
        StopUdpServer({});
        ASSERT_TRUE(StartUdpServer(0, context, "127.0.0.1"));
        serverPort = UdpServerPort();
    });
    Send(kGprsTestText);
    Send(Registration(kDeviceId));
    ASSERT_TRUE(WaitFor([&] {
        UdpDrops drops;
        OnUi([&] { drops = UdpDroppedDatagrams(); });
        return drops.NotAllowed == 2;
    }));
    EXPECT_TRUE(peer.Receive(200ms).empty());
    EXPECT_EQ(Station(number).IpPort, 0);
}

TEST(GprsNetworksTest, AllowListsReadAsCidrNetworksAndABadEntryIsNamed) {
    std::vector<Ipv4Network> networks;
    std::string bad;
    ASSERT_TRUE(ParseNetworks(" 10.64.0.0/10, 192.168.1.7;0.0.0.0/0 ", networks, bad));
    ASSERT_EQ(networks.size(), 3u);
    EXPECT_TRUE(networks[0].Contains(0x0A7F0001));  // 10.127.0.1
    EXPECT_FALSE(networks[0].Contains(0x0A800001)); // 10.128.0.1
    EXPECT_TRUE(networks[1].Contains(0xC0A80107));
    EXPECT_FALSE(networks[1].Contains(0xC0A80108));
    EXPECT_TRUE(networks[2].Contains(0x7F000001));
    EXPECT_TRUE(ParseNetworks("", networks, bad));
    EXPECT_TRUE(networks.empty());
    for (const char* text : {"10.0.0.0/33", "10.0.0/8", "example.com", "10.0.0.0/x", "10.0.0.1/"}) {
        EXPECT_FALSE(ParseNetworks(std::string("1.2.3.4, ") + text, networks, bad)) << text;
        EXPECT_EQ(bad, text);
    }
}

TEST_F(GprsTest, ASocketErrorOnSendingIsShownWithItsCode) {
    std::vector<std::string> shown;
    // A broadcast address without permission to broadcast is refused by the system (EACCES).
    OnUi([&] {
        SendGprsDatagram("255.255.255.255:9:" + kDeviceId + ":" + reply, kDeviceTypeRtu42,
                         [&](const std::string& line) { shown.push_back(line); });
    });
    EXPECT_EQ(shown, (std::vector<std::string>{"发送GPRS数据失败(" + std::to_string(EACCES) + ")."}));
}

TEST_F(GprsTest, AStationWithoutAPortCannotBeSentTo) {
    SelectGprsStation(0);
    ASSERT_TRUE(StartSenderOnUi());
    clock.AdvanceMs(3001);
    Read(kItemOnCorrection);
    ASSERT_TRUE(WaitForLine(kGprsNotRegisteredText));
    EXPECT_TRUE(peer.Receive(200ms).empty());
}

// A terminal that never registered: each read of it ends once for the history, as not sent, however long
// the sweep then waits on it.
TEST_F(GprsTest, AReadOfATerminalNeverRegisteredEndsOnceAsNotSent) {
    std::mutex mutex;
    std::vector<SettledCommand> settled;
    SenderContext context = Context();
    context.CommandSettled = [&](const SettledCommand& c) {
        std::lock_guard lock(mutex);
        settled.push_back(c);
    };
    SelectGprsStation(0);
    OnUi([&] { station.SetIpAddress(""); });
    bool started = false;
    OnUi([&] { started = StartSender(context); });
    ASSERT_TRUE(started);
    clock.AdvanceMs(3001);
    Read(kItemLoopInputs);
    ASSERT_TRUE(WaitForLine(kGprsNotRegisteredText));
    ASSERT_TRUE(WaitFor([] { return PortSlots()[1].AwaitingReply.load(); }));
    // Past the send time-out, then past a reply time-out and a sweep step.
    for (const int ms : {3001, 15001, 12001}) {
        clock.AdvanceMs(ms);
        std::this_thread::sleep_for(200ms);
    }
    ASSERT_TRUE(WaitFor([] { return !PortSlots()[1].AwaitingReply.load(); }));
    std::this_thread::sleep_for(200ms);
    std::lock_guard lock(mutex);
    ASSERT_EQ(settled.size(), 1u);
    EXPECT_EQ(settled[0].Item, kItemLoopInputs);
    EXPECT_EQ(settled[0].Outcome, SettleOutcome::NotSent);
    EXPECT_EQ(settled[0].Station.Number, number);
}

} // namespace
} // namespace brellis::test
