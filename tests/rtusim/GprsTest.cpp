// rtu-sim as GPRS terminals against a UDP socket standing in for the tool's server on 127.0.0.1: each
// terminal registers from its own socket and carries frames to and from its controller in data datagrams.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>

#include "UdpServer.h"
#include "protocol/Framing.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/Scramble.h"
#include "support/RtuSim.h"

namespace brellis {
namespace {

using test::Datagram;
using test::Header;
using test::IdOf;
using test::SimProcess;
using test::UdpServer;

constexpr std::uint8_t kKey = 7;
constexpr std::uint8_t kRtu42Kind = 11;
const std::string kFirstId = "13800000001";
// Given with ten digits; the terminal pads it to eleven.
const std::string kSecondId = "0987654321";
const std::string kSecondIdPadded = "00987654321";

Bytes Scrambled(const Bytes& frame, std::uint8_t scrambleKey = kKey) {
    ScopedFraming framing(FramingKind::Native);
    ScopedScrambleKey key(scrambleKey);
    return ScrambleFrame(frame, kRtu42Kind);
}

const Framing& Native() {
    return FramingOf(FramingKind::Native);
}

// The registrations of both terminals, by device ID, with the address each came from.
std::map<std::string, sockaddr_in> Registrations(UdpServer& server, int limitMs) {
    std::map<std::string, sockaddr_in> found;
    const auto start = test::SteadyClock::now();
    while (found.size() < 2 && test::MsSince(start) < limitMs) {
        auto d = server.Receive(limitMs - test::MsSince(start));
        if (!d)
            break;
        EXPECT_EQ(d->bytes.size(), 22u);
        EXPECT_EQ(d->bytes.substr(0, 4), Bytes("{\x01\x00\x16", 4));
        found[IdOf(d->bytes)] = d->from;
    }
    return found;
}

TEST(RtuSimGprs, TerminalsRegisterAndCarryFramesInDataDatagrams) {
    UdpServer server;
    ASSERT_GT(server.Port(), 0);
    SimProcess sim({"--edition", "gprs", "--gprs", "127.0.0.1:" + std::to_string(server.Port()), "--quiet",
                    "--scramble-key", std::to_string(kKey), "--device-id", kFirstId, "--address", "3",
                    "--device-id", kSecondId, "--address", "4"},
                   false);
    ASSERT_TRUE(sim.Running());

    auto terminals = Registrations(server, 10000);
    ASSERT_EQ(terminals.size(), 2u);
    ASSERT_TRUE(terminals.count(kFirstId) && terminals.count(kSecondIdPadded));
    const sockaddr_in first = terminals[kFirstId];
    const sockaddr_in second = terminals[kSecondIdPadded];
    EXPECT_NE(first.sin_port, second.sin_port); // a socket each

    // A registration answer and a read of the clock in one datagram: the answer is taken, the read answered.
    const Bytes request = Native().BuildReadFrame(3, kItemRtuClock, {});
    server.Send(Header(0x81, kFirstId) + Header(0x89, kFirstId) + Scrambled(request), first);
    auto reply = server.Receive(3000);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->from.sin_port, first.sin_port);
    EXPECT_EQ(reply->bytes.substr(0, 16), Header(0x09, kFirstId));
    const Bytes frame = Scrambled(reply->bytes.substr(16));
    EXPECT_TRUE(Native().IsReplyTo(request, frame));
    EXPECT_EQ(Native().PayloadOfFrame(frame).size(), 8u);

    // The second terminal's controller has its own address.
    const Bytes addressRead = Native().BuildReadFrame(4, kItemRtuAddress, {});
    server.Send(Header(0x89, kSecondIdPadded) + Scrambled(addressRead), second);
    reply = server.Receive(3000);
    ASSERT_TRUE(reply);
    EXPECT_EQ(IdOf(reply->bytes), kSecondIdPadded);
    EXPECT_EQ(Native().PayloadOfFrame(Scrambled(reply->bytes.substr(16))), Bytes(1, '\x04'));

    // A record for another device ID is not this terminal's business.
    server.Send(Header(0x89, kSecondIdPadded) + Scrambled(Native().BuildReadFrame(3, kItemRtuClock, {})),
                first);
    EXPECT_FALSE(server.Receive(700));

    // On demand (SIGUSR1) both register again.
    sim.Signal(SIGUSR1);
    EXPECT_EQ(Registrations(server, 3000).size(), 2u);
    EXPECT_EQ(sim.Stop(), 0);
}

TEST(RtuSimGprs, RegistrationRepeatsUntilDataArrives) {
    UdpServer server;
    ASSERT_GT(server.Port(), 0);
    SimProcess sim({"--edition", "gprs", "--gprs", std::to_string(server.Port()), "--quiet", "--device-id",
                    kFirstId, "--register-every", "1"},
                   false);
    auto first = server.Receive(5000);
    ASSERT_TRUE(first);
    const auto start = test::SteadyClock::now();
    auto again = server.Receive(3000);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->bytes, first->bytes);
    EXPECT_GE(test::MsSince(start), 700);

    // Once a data datagram has come, the terminal stops registering by itself.
    server.Send(Header(0x89, kFirstId) +
                    Scrambled(Native().BuildReadFrame(1, kItemVersion, {}), kDefaultScrambleKey),
                again->from);
    auto reply = server.Receive(3000);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->bytes[1], '\x09');
    EXPECT_FALSE(server.Receive(2500));
    EXPECT_EQ(sim.Stop(), 0);
}

} // namespace
} // namespace brellis
