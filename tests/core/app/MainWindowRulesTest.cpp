// The main window's decisions: control-mode effects per edition, station and address checks with their
// messages, the monitor's line limit, the status line, reply texts and the daily sending moment.
#include <gtest/gtest.h>

#include <optional>

#include "app/Editions.h"
#include "app/MainWindowRules.h"
#include "support/MessageOf.h"
#include "util/Error.h"

using namespace brellis;
using brellis::test::MessageOf;

TEST(ControlModeEffects, DirectCableAndRemoteDifferByEdition) {
    const Edition& gprs = *FindEdition("brellis-gprs");
    const Edition& serial = *FindEdition("brellis-serial");

    // Mode 0 is direct and mode 1 is remote. In direct mode StationFieldsShown is left empty, with
    // no show or hide given, and the station number is reset.
    const ControlModeEffects direct = EffectsOfControlMode(0, gprs);
    EXPECT_FALSE(direct.StationPage);
    EXPECT_FALSE(direct.RemoteTabsShown);
    EXPECT_EQ(direct.CommDevice, 0);
    EXPECT_EQ(direct.ReplyTimeout, 5000);
    EXPECT_EQ(direct.MinSendGap, 0);
    EXPECT_FALSE(direct.StationFieldsShown.has_value());
    EXPECT_TRUE(direct.ResetStationNumber);
    EXPECT_FALSE(direct.RefreshStations);

    // Under the GPRS edition, remote mode uses device 2 and a 15000 reply timeout.
    const ControlModeEffects remoteGprs = EffectsOfControlMode(1, gprs);
    EXPECT_TRUE(remoteGprs.StationPage);
    EXPECT_TRUE(remoteGprs.RemoteTabsShown);
    EXPECT_EQ(remoteGprs.CommDevice, 2);
    EXPECT_EQ(remoteGprs.ReplyTimeout, 15000);
    EXPECT_EQ(remoteGprs.MinSendGap, 3000);
    EXPECT_EQ(remoteGprs.StationFieldsShown, std::optional<bool>(true));
    EXPECT_FALSE(remoteGprs.ClearPhoneLabel);
    EXPECT_TRUE(remoteGprs.RefreshStations);

    // Under the serial edition, remote mode keeps device 0 and an 8000 timeout, and hides the
    // station fields and clears the phone label.
    const ControlModeEffects remoteSerial = EffectsOfControlMode(1, serial);
    EXPECT_EQ(remoteSerial.CommDevice, 0);
    EXPECT_EQ(remoteSerial.ReplyTimeout, 8000);
    EXPECT_EQ(remoteSerial.MinSendGap, 3000);
    EXPECT_EQ(remoteSerial.StationFieldsShown, std::optional<bool>(false));
    EXPECT_TRUE(remoteSerial.ClearPhoneLabel);
    EXPECT_TRUE(remoteSerial.RefreshStations);
}

TEST(CheckStationFields, RefusesWithTheOperatorsMessage) {
    struct Case {
        StationFields in;
        const char* message;
    };
    // A name of only spaces counts as missing, and "0x10" is refused like other non-decimal text.
    // The range runs 0 to 65534. A given phone number must be exactly 11 digits.
    const Case cases[] = {
        {{"  ", "1", ""}, "请输入控制柜的名称."},
        {{"A", "", ""}, "RTU地址码错误."},
        {{"A", "12x", ""}, "RTU地址码错误."},
        {{"A", "0x10", ""}, "RTU地址码错误."},
        {{"A", "65535", ""}, "RTU的地址码应在0到65534之间."},
        {{"A", "-1", ""}, "RTU的地址码应在0到65534之间."},
        {{"A", "1", "1380013800"}, "SIM卡号码错误."},   // 10 digits
        {{"A", "1", "1380013800a"}, "SIM卡号码错误."},  // 11 characters with a letter
        {{"A", "1", "138001380001"}, "SIM卡号码错误."}, // 12 digits
    };
    for (const Case& c : cases) {
        // A copy is taken because CheckStationFields writes its trimmed fields back into the
        // struct it is given.
        StationFields f = c.in;
        EXPECT_EQ(MessageOf([&] { CheckStationFields(f); }), c.message) << c.in.Address << " " << c.in.Phone;
    }
}

TEST(CheckStationFields, AcceptedFieldsAreWrittenBackTrimmed) {
    StationFields f{"  东门  ", " 12 ", " 13800138000 "};
    // The result is the parsed address. The address text is rewritten in plain decimal, so "007"
    // becomes "7", and an empty phone number is accepted.
    EXPECT_EQ(CheckStationFields(f), 12);
    EXPECT_EQ(f.Name, "东门");
    EXPECT_EQ(f.Address, "12");
    EXPECT_EQ(f.Phone, "13800138000");

    StationFields edge{"B", "007", ""}; // leading zeros and an empty phone
    EXPECT_EQ(CheckStationFields(edge), 7);
    EXPECT_EQ(edge.Address, "7");
    EXPECT_EQ(edge.Phone, "");
    StationFields top{"C", "65534", ""};
    EXPECT_EQ(CheckStationFields(top), 65534);
}

TEST(TakeDirectAddress, ZeroOnlyByBroadcastAndTheSameMessageForEveryRefusal) {
    struct Case {
        const char* text;
        bool broadcast;
        std::int32_t address; // -1: refused
    };
    // Zero is accepted only with broadcast. "$14" and 65535 are refused, and every refusal has the
    // same message.
    const Case cases[] = {
        {"0", false, -1},    {"0", true, 0},    {" 20 ", false, 20}, {"65534", false, 65534},
        {"65535", true, -1}, {"abc", true, -1}, {"", true, -1},      {"$14", false, -1},
    };
    for (const Case& c : cases) {
        // Stays -1 when the address is refused, since the assignment is then never reached.
        std::int32_t got = -1;
        const std::string message = MessageOf([&] { got = TakeDirectAddress(c.text, c.broadcast); });
        if (c.address < 0) {
            EXPECT_EQ(message, "RTU地址不正确.") << c.text;
        } else {
            EXPECT_EQ(message, "") << c.text;
            EXPECT_EQ(got, c.address) << c.text;
        }
    }
    EXPECT_EQ(DirectRtuName(20), "Rtu(20)");
    EXPECT_EQ(DefaultLoopName(16), "第16回路:");
}

TEST(DataMonitor, NeverHoldsMoreThanFiveHundredLines) {
    EXPECT_FALSE(MonitorMustClear(0));
    EXPECT_FALSE(MonitorMustClear(499));
    // The check runs before a line is added, so a monitor holding 500 lines is cleared first.
    EXPECT_TRUE(MonitorMustClear(500)); // the 501st line finds the monitor cleared
}

TEST(StatusLine, ClockWeekdaySunTimesAndTheOperatorsPair) {
    const TDateTime wednesday = EncodeDate(2014, 7, 30) + EncodeTime(19, 5, 9);
    const TDateTime sunset = EncodeTime(19, 41);
    const TDateTime sunrise = EncodeTime(6, 21);
    EXPECT_EQ(StatusLineText(wednesday, sunset, sunrise, std::nullopt),
              "2014-07-30 19:05:09 (星期三)  日落: 19:41 日出: 06:21");
    // The operator's own pair is added only when one is given, after the day's sun times.
    EXPECT_EQ(StatusLineText(EncodeDate(2014, 8, 3), sunset, sunrise,
                             std::make_pair(EncodeTime(19, 30), EncodeTime(5, 45))),
              "2014-08-03 00:00:00 (星期日)  日落: 19:41 日出: 06:21  (用户定义:19:30 - 05:45)");
}

TEST(ReplyTexts, ClockRunningThemeLightByteAndLoopBits) {
    EXPECT_EQ(RtuClockText(EncodeDate(2014, 7, 31) + EncodeTime(8, 0, 1), 4), "2014-07-31 08:00:01 (星期四)");
    // Weekday 4 prints as Thursday, while an out-of-range 9 is printed as the bare digit.
    EXPECT_EQ(RtuClockText(EncodeDate(2014, 7, 31), 9), "2014-07-31 00:00:00 (星期9)");

    EXPECT_EQ(RunningThemeName(0), "普通方案");
    EXPECT_EQ(RunningThemeName(3), "临时方案");
    EXPECT_EQ(RunningThemeName(4), "未知");
    EXPECT_EQ(RunningThemeName(200), "未知");

    // The top bit turns light control on and shows the details. Bit 6 sets LuxAlwaysIndex. The low
    // six bits are the lead minutes: 0xC3 & 0x3F = 3 and 0xBF & 0x3F = 63.
    const LightControlView on = LightControlOf(0xC3);
    EXPECT_EQ(on.UseLightIndex, 1);
    EXPECT_TRUE(on.DetailsShown);
    EXPECT_EQ(on.LuxAlwaysIndex, 1);
    EXPECT_EQ(on.LeadMinutes, "3");
    const LightControlView off = LightControlOf(0x43);
    EXPECT_EQ(off.UseLightIndex, 0);
    EXPECT_FALSE(off.DetailsShown);
    EXPECT_EQ(LightControlOf(0xBF).LuxAlwaysIndex, 0);
    EXPECT_EQ(LightControlOf(0xBF).LeadMinutes, "63");
    // With the control byte's top bit clear, the level always reads as off. With 0xC3, level 0x81
    // warns that light is below the on-level, while 0x80 reads as above the level with no warning.
    EXPECT_EQ(LightLevelOf(0x43, 0x01).Text, kLightControlOff);
    EXPECT_EQ(LightLevelOf(0xC3, 0x81).Text, kLightBelowOnLevel);
    EXPECT_TRUE(LightLevelOf(0xC3, 0x81).Warning);
    EXPECT_EQ(LightLevelOf(0xC3, 0x80).Text, kLightAboveLevel);
    EXPECT_FALSE(LightLevelOf(0xC3, 0x80).Warning);

    // Loop bits print high byte first in groups of eight. Input bits print bit 0 first, so 0x82
    // (10000010) reads "01000001".
    EXPECT_EQ(LoopBitsText(0x8101), "10000000 10000001");
    EXPECT_EQ(InputBitsText(0x82), "01000001");
}
