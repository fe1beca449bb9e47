// What the main window decides before it touches a control: the effects of the control mode, the checks of
// the station fields and of the direct-cable address, the data monitor's line limit, the status line, the
// texts that controller replies become on the pages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/Editions.h"
#include "util/DateTime.h"

namespace brellis {

// ---- Control mode

struct ControlModeEffects {
    bool StationPage = false;     // pgStationSelection instead of pgRtuSelection
    bool RemoteTabsShown = false; // tsAutoRun, tsStatusTab and btnSendCurrentThemeToAll
    std::uint8_t CommDevice = 0;  // DefaultCommDevice and TestStation's communication type
    int ReplyTimeout = 5000;      // ms
    int MinSendGap = 0;           // ms
    // The phone, IP address and IP port fields with their labels: unchanged (nullopt), shown or hidden.
    std::optional<bool> StationFieldsShown;
    bool ClearPhoneLabel = false;    // lblStationPhoneNumber's text emptied
    bool ResetStationNumber = false; // TestStation's station number back to 1
    bool RefreshStations = false;
};

ControlModeEffects EffectsOfControlMode(int mode, const Edition& edition);

// ---- Stations panel

struct StationFields {
    std::string Name;
    std::string Address;
    std::string Phone;
};

// Validates the three fields and normalises them (trimmed texts, the address as plain decimal); raises the
// general error with the operator's message. Returns the address.
std::int32_t CheckStationFields(StationFields& fields);

// The direct-cable address: a decimal whole number from 1 (from 0 when writing by broadcast) to 65534;
// raises the general error "RTU地址不正确." otherwise.
std::int32_t TakeDirectAddress(const std::string& text, bool broadcast);

// The name TestStation carries while it stands for the controller on the cable.
std::string DirectRtuName(std::int32_t address);

// The 16 loop names a new station starts with: "第" + n + "回路:".
std::string DefaultLoopName(int n);

// ---- Data monitor

inline constexpr int kMonitorMaxLines = 500;

// Whether the monitor is emptied before the next text goes in: it never holds more than 500 lines, so the
// 501st line finds it cleared.
bool MonitorMustClear(int heldLines);

inline constexpr const char* kOtherTerminalsOff = "其它终端信息显示已关闭.";
inline constexpr const char* kOtherTerminalsOn = "其它终端信息显示已打开.";

// ---- Status line and reply texts

// "一" .. "日" for days 1 (Monday) to 7; another number is shown as itself.
std::string WeekdayName(int isoDay);

// "yyyy-mm-dd hh:nn:ss (星期x)  日落: hh:nn 日出: hh:nn", with "  (用户定义:hh:nn - hh:nn)" when the
// operator's table holds a pair for today.
std::string StatusLineText(TDateTime now, TDateTime sunset, TDateTime sunrise,
                           const std::optional<std::pair<TDateTime, TDateTime>>& userTimes);

// The controller clock as "yyyy-mm-dd hh:nn:ss (星期x)".
std::string RtuClockText(TDateTime clock, int isoWeekday);

// 0 "普通方案" .. 4 "未知"; a number the controller should not send reads "未知" too.
std::string RunningThemeName(int theme);

// The work table as "工作表" shows it: the controller's lines, or "(无数据)" when it sent none, so that an empty
// reply is told apart from no reply.
inline constexpr const char* kNoDataText = "(无数据)";
std::string WorkTableText(const std::string& tableText);

// The light-control byte as the run-parameter page shows it.
struct LightControlView {
    int UseLightIndex = 0; // cmbLightMeterControlByte: 1 "使用光控", 0 "不使用光控"
    bool DetailsShown = false;
    int LuxAlwaysIndex = 0;  // cmbLuxAlways: 1 "完全光控", 0 "辅助光控"
    std::string LeadMinutes; // edtLuxOnOffDt: the low 6 bits in decimal
};
LightControlView LightControlOf(std::uint8_t controlByte);

inline constexpr const char* kLightControlOff = "光控功能已被禁止";
inline constexpr const char* kLightBelowOnLevel = "当前照度已低于建议开灯照度";
inline constexpr const char* kLightAboveLevel = "当前照度高于开关灯临界值";

// The light-meter status line after a loop-input reply: disabled light control, or the light level the
// controller reports (its flag in the low 7 bits of the status object's light byte), red when it is dark.
struct LightLevelView {
    std::string Text;
    bool Warning = false;
};
LightLevelView LightLevelOf(std::uint8_t controlByte, std::uint8_t statusLightByte);

// Sixteen loop states as '0'/'1', loop 1 (bit 0) first, with a blank after the eighth.
std::string LoopBitsText(std::uint16_t bits);
// Eight input states, input 1 (bit 0) first.
std::string InputBitsText(std::uint8_t bits);

} // namespace brellis
