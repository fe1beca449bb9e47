/*
 * Turns operator input and controller reply bytes into decisions and display texts before any
 * control is touched. EffectsOfControlMode maps a mode and edition to flags the window applies.
 * CheckStationFields and TakeDirectAddress read their numbers through the decimal-only
 * TryParseDecimal and raise the general error through Fail. The remaining functions format the
 * status line, the clock, the theme, the work table and the bit states. No state is shared, so
 * each result depends only on the arguments.
 */
#include "app/MainWindowRules.h"

#include <cmath>

#include "util/Error.h"
#include "util/Strings.h"

namespace brellis {

// Mode 0 only resets the station number. Any other mode shows the station page and remote tabs
// with a 3000 ms send gap. A GPRS edition then picks device 2, a 15000 ms timeout and shown
// station fields; otherwise the timeout is 8000 ms, the fields are hidden and the phone label is
// cleared.
ControlModeEffects EffectsOfControlMode(int mode, const Edition& edition) {
    ControlModeEffects e;
    if (mode == 0) {
        e.ResetStationNumber = true;
        return e;
    }
    e.StationPage = true;
    e.RemoteTabsShown = true;
    e.MinSendGap = 3000;
    e.RefreshStations = true;
    if (edition.GprsChannel) {
        e.CommDevice = 2;
        e.ReplyTimeout = 15000;
        e.StationFieldsShown = true;
    } else {
        e.ReplyTimeout = 8000;
        e.StationFieldsShown = false;
        e.ClearPhoneLabel = true;
    }
    return e;
}

namespace {

// A decimal whole number with an optional sign and nothing else (the fields say "(10进制)", so the
// hexadecimal forms the platform's reader would take are not whole numbers here).
bool TryParseDecimal(const std::string& text, long long& value) {
    // One leading sign is skipped. A lone sign is refused because no digits follow it, and more
    // than 18 digits is refused so the value fits a long long before TryParseInt sees it. Example:
    // "-12" gives digitsFrom 1, and "12" passes.
    std::size_t digitsFrom = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    if (text.size() == digitsFrom || text.size() - digitsFrom > 18 || !IsDigits(text.substr(digitsFrom)))
        return false;
    return TryParseInt(text, value);
}

} // namespace

// The name, address and phone are checked in that order, so the first bad field's message is
// raised. The fields are written back only after every check passes, so a failure leaves them as
// typed. Example: address " 007" is stored back as "7".
std::int32_t CheckStationFields(StationFields& fields) {
    const std::string name = Trim(fields.Name);
    if (name.empty())
        Fail("请输入控制柜的名称.");
    long long address = 0;
    if (!TryParseDecimal(Trim(fields.Address), address))
        Fail("RTU地址码错误.");
    if (address < 0 || address > 65534)
        Fail("RTU的地址码应在0到65534之间.");
    const std::string phone = Trim(fields.Phone);
    // The phone may be empty; otherwise it must be exactly 11 digits.
    if (!phone.empty() && (phone.size() != 11 || !IsDigits(phone)))
        Fail("SIM卡号码错误.");
    fields.Name = name;
    fields.Address = std::to_string(address);
    fields.Phone = phone;
    return static_cast<std::int32_t>(address);
}

// Broadcast lowers the minimum from 1 to 0, so "0" is accepted only when writing by broadcast.
std::int32_t TakeDirectAddress(const std::string& text, bool broadcast) {
    long long address = 0;
    if (!TryParseDecimal(Trim(text), address) || address < (broadcast ? 0 : 1) || address > 65534)
        Fail("RTU地址不正确.");
    return static_cast<std::int32_t>(address);
}

std::string DirectRtuName(std::int32_t address) {
    return "Rtu(" + std::to_string(address) + ")";
}

std::string DefaultLoopName(int n) {
    return "第" + std::to_string(n) + "回路:";
}

bool MonitorMustClear(int heldLines) {
    return heldLines >= kMonitorMaxLines;
}

std::string WeekdayName(int isoDay) {
    static const char* const kNames[] = {"一", "二", "三", "四", "五", "六", "日"};
    // Days 1 to 7 index kNames at isoDay - 1, so 7 gives "日" and 0 gives "0".
    if (isoDay < 1 || isoDay > 7)
        return std::to_string(isoDay);
    return kNames[isoDay - 1];
}

std::string StatusLineText(TDateTime now, TDateTime sunset, TDateTime sunrise,
                           const std::optional<std::pair<TDateTime, TDateTime>>& userTimes) {
    std::string line = FormatDateTime(now) + " (星期" + WeekdayName(DayOfWeekIso(now)) +
                       ")  日落: " + FormatHourMinute(sunset) + " 日出: " + FormatHourMinute(sunrise);
    if (userTimes)
        line += "  (用户定义:" + FormatHourMinute(userTimes->first) + " - " +
                FormatHourMinute(userTimes->second) + ")";
    return line;
}

std::string RtuClockText(TDateTime clock, int isoWeekday) {
    return FormatDateTime(clock) + " (星期" + WeekdayName(isoWeekday) + ")";
}

std::string RunningThemeName(int theme) {
    static const char* const kNames[] = {"普通方案", "周末方案", "节日方案", "临时方案", "未知"};
    if (theme < 0 || theme > 4)
        return kNames[4];
    return kNames[theme];
}

// Drops only the CR of each CR LF pair; a lone CR stays. Example: "a\r\nb" becomes "a\nb".
std::string WorkTableText(const std::string& tableText) {
    std::string text;
    text.reserve(tableText.size());
    for (std::size_t i = 0; i < tableText.size(); ++i)
        if (!(tableText[i] == '\r' && i + 1 < tableText.size() && tableText[i + 1] == '\n'))
            text += tableText[i];
    // An empty text, or one of blanks and line breaks only, becomes kNoDataText.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        return kNoDataText;
    return text;
}

// Bit 7 turns light control on, bit 6 selects full control, and the low 6 bits are the minutes.
// Example: 0xCA gives use 1, full 1 and lead "10".
LightControlView LightControlOf(std::uint8_t controlByte) {
    LightControlView v;
    v.UseLightIndex = (controlByte & 0x80) ? 1 : 0;
    v.DetailsShown = (controlByte & 0x80) != 0;
    v.LuxAlwaysIndex = (controlByte & 0x40) ? 1 : 0;
    v.LeadMinutes = std::to_string(controlByte & 0x3F);
    return v;
}

LightLevelView LightLevelOf(std::uint8_t controlByte, std::uint8_t statusLightByte) {
    // With bit 7 of the control byte clear, the status byte is ignored.
    if ((controlByte & 0x80) == 0)
        return {kLightControlOff, false};
    if ((statusLightByte & 0x7F) != 0)
        return {kLightBelowOnLevel, true};
    return {kLightAboveLevel, false};
}

// Bit n is written at position n, with a blank before bit 8. Example: 0x0001 gives "10000000
// 00000000".
std::string LoopBitsText(std::uint16_t bits) {
    std::string text;
    for (int n = 0; n < 16; ++n) {
        if (n == 8)
            text += ' ';
        text += (bits >> n) & 1 ? '1' : '0';
    }
    return text;
}

std::string InputBitsText(std::uint8_t bits) {
    std::string text;
    for (int n = 0; n < 8; ++n)
        text += (bits >> n) & 1 ? '1' : '0';
    return text;
}

} // namespace brellis
