// auto-send against three GPRS terminals played by rtu-sim on 127.0.0.1 (one of them silent): every
// registered station gets its replaced theme, the acknowledged ones pass, the silent one is listed.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/AutoRunRules.h"
#include "stations/DataStoreIni.h"
#include "support/FreeUdpPort.h"
#include "support/RtuSim.h"
#include "support/RunCli.h"
#include "support/TempDir.h"
#include "util/Clock.h"

namespace brellis::test {
namespace {

TEST(AutoSendCommandTest, EveryAcknowledgedStationPassesAndTheSilentOneIsListed) {
    TempDir dir;
    {
        TIDataTest store(dir.path());
        ASSERT_EQ(store.AddStation("一号柜", 2, 0xFFFF, "13800000001", 1), 1);
        ASSERT_EQ(store.AddStation("二号柜", 2, 0xFFFF, "13800000002", 2), 2);
        ASSERT_EQ(store.AddStation("三号柜", 2, 0xFFFF, "13800000003", 3), 3);
        TTheme theme{};
        ResetTheme(theme);
        TOnceOnOffInfo& pair = theme[0].Pairs[0];
        pair.IsUsed = true;
        pair.LampsMode = kLampsAllOn;
        pair.OnTimeMode = kModeSun;
        pair.OffTimeMode = kModeSun;
        ASSERT_TRUE(store.SaveTheme("夜间", theme));
        const DateTimeParts today = DecodeDateTime(Today());
        char key[8];
        std::snprintf(key, sizeof key, "%02d-%02d", today.month, today.day);
        std::ofstream(store.UserTimesPath(), std::ios::binary) << "[Items]\r\n" << key << "=18:30-06:00\r\n";
    }
    const int port = FreeUdpPort();
    const std::string server = "127.0.0.1:" + std::to_string(port);
    SimProcess answering({"--edition", "gprs", "--gprs", server, "--device-id", "13800000001", "--address",
                          "1", "--device-id", "13800000002", "--address", "2", "--register-every", "1",
                          "--quiet"},
                         false);
    SimProcess silent({"--edition", "gprs", "--gprs", server, "--device-id", "13800000003", "--address", "3",
                       "--register-every", "1", "--silent", "--quiet"},
                      false);

    const CliResult r = RunCli({"--edition", "gprs", "--data-dir", dir.path(), "auto-send", "--themes",
                                "夜间,-,-", "--udp-port", std::to_string(port), "--wait", "100"},
                               110000);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("准备向\"一号柜\"发送已更新了开关灯时刻的普通方案."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("写入一号柜的"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("写入二号柜的"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("未完成的控制点: 三号柜\n"), std::string::npos) << r.out;

    const CliResult bad =
        RunCli({"--edition", "serial", "auto-send", "--themes", "-,-,-", "--udp-port", "5000"});
    EXPECT_EQ(bad.status, 2);
}

} // namespace
} // namespace brellis::test
