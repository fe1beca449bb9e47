// What a controller object takes from its station: the name it shows, whether its commands wait for a
// reply, and the remote prefix in front of its frames.
#include <gtest/gtest.h>

#include "core/protocol/RtuFakes.h"
#include "protocol/Framing.h"
#include "protocol/Rtu4Class.h"
#include "util/Hex.h"

namespace brellis {
namespace {

using test::FakeStation;

TEST(RtuStationValues, DisplayNameNumbersTheControllersOfATwoControllerStation) {
    FakeStation station;
    station.name = "A";
    station.address1 = 3;
    station.address2 = 4;
    station.rtuCount = 2;
    const TRtu42 first(3, &station, "");
    const TRtu42 second(4, &station, "");
    const TRtu42 stranger(5, &station, "");
    EXPECT_EQ(first.DisplayName(), "A RTU 1 ");
    EXPECT_EQ(second.DisplayName(), "A RTU 2 ");
    EXPECT_EQ(stranger.DisplayName(), "");

    station.rtuCount = 1; // the second address no longer names a controller
    EXPECT_EQ(first.DisplayName(), "A");
    EXPECT_EQ(second.DisplayName(), "");
}

TEST(RtuStationValues, OnlyDirectCableCommandsWaitForTheirReply) {
    FakeStation station;
    const TRtu4 rtu(1, &station, "");
    EXPECT_TRUE(rtu.WaitsForReply());
    station.commType = 2;
    EXPECT_FALSE(rtu.WaitsForReply());
}

TEST(RtuStationValues, GprsStationsGetTheRemotePrefixOnlyWithAddressPortAndDevice) {
    const Bytes frame = HexToBytes("FA 01 47 03 52 B8 95");
    FakeStation station;
    station.commType = 2;
    station.ipAddress = "10.0.0.7";
    station.ipPort = 0;
    const TRtu42 rtu(1, &station, "");
    EXPECT_EQ(rtu.BuildRoutedRead(82, {}), frame); // no device identifier

    station.phoneNumber = "77";
    EXPECT_EQ(rtu.RemotePrefix(), "10.0.0.7:0:77:");
    EXPECT_EQ(rtu.BuildRoutedRead(82, {}), "10.0.0.7:0:77:" + frame);
    EXPECT_EQ(rtu.BuildRoutedWrite(160, HexToBytes("05")),
              "10.0.0.7:0:77:" + HexToBytes("FA 01 50 04 A0 05 59 CF"));

    station.ipPort = -1;
    EXPECT_EQ(rtu.RemotePrefix(), "");
    station.ipPort = 9000;
    station.ipAddress.clear();
    EXPECT_EQ(rtu.RemotePrefix(), "");
    station.ipAddress = "10.0.0.7";
    station.commType = 0; // the same numbers on the cable add nothing
    EXPECT_EQ(rtu.BuildRoutedRead(82, {}), frame);
}

TEST(RtuStationValues, RoutedFramesCarryTheLowByteOfTheAddressInEitherFraming) {
    FakeStation station;
    const TRtu42 rtu(300, &station, "");
    EXPECT_EQ(BytesToHex(rtu.BuildRoutedRead(82, {})).substr(0, 5), "FA 2C");
    ScopedFraming modbus(FramingKind::Modbus);
    EXPECT_EQ(rtu.BuildRoutedWrite(160, HexToBytes("05")),
              TRtu4::BuildWriteFrame(0x2C, 160, HexToBytes("05")));
}

} // namespace
} // namespace brellis
