// What the run-parameter and controller-status pages decide before they queue a command: the weekend byte,
// the checks of the corrections, light thresholds and light-control minutes, the holiday entries and the
// list written to the controller, the access code of the data-area clearing, and the order of the
// read-all and write-all sequences.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/Holidays.h"
#include "util/DateTime.h"

namespace brellis {

class TRtu42;

inline constexpr const char* kEmptyWeekendQuestion = "\"周末设置\"为空值, 确认吗?";
inline constexpr const char* kEmptyHolidaysQuestion = "将写入空的\"节日定义\", 确认吗?";
inline constexpr const char* kCorrectionError = "校正数值错误.";
inline constexpr const char* kLightMinutesError = "光控日落提前开灯或日出延时关灯时长应在10-59分钟之间";
inline constexpr const char* kHolidayDateError = "日期格式错误.";
inline constexpr const char* kTooManyHolidays = "节日定义最多只能有32个日期, 请删除多余的日期后再写入.";
inline constexpr const char* kResetQuestion = "写入复位标志将使RTU重启, 确认吗?";
inline constexpr const char* kClearQuestion = "此操作将初始化RTU参数(包括地址码), 确认吗?";
inline constexpr const char* kWrongAccessCode = "密码错误.";
inline constexpr const char* kAccessCodePrompt = "需要输入口令";
// Said with the prompt when the settings file holds no valid stored code, so that no entry could match.
inline constexpr const char* kInvalidStoredAccessCode =
    "设置文件中保存的口令无效, 输入的口令都不会被接受. 请用 \"brellis-cli --data-dir 数据文件夹 access-code "
    "set\" "
    "设置新口令.";

// The prompt of the access code entry: it says when the stored code is not valid.
std::string AccessCodePrompt(const std::string& storedHash);

inline constexpr int kThresholdMin = 10;
inline constexpr int kThresholdMax = 250;

// Bit d (1 Monday .. 7 Sunday) for each ticked box, Monday first; bit 0 stays clear.
std::uint8_t WeekendByte(const std::array<bool, 7>& days);

// An on- or off-correction in minutes, -127..127; raises "校正数值错误." otherwise.
std::int32_t CheckCorrection(const std::string& text);

// The two light thresholds as one word, on * 65536 + off, each 10..250; raises the message naming the
// limits of the first that fails.
std::uint32_t CheckThresholds(const std::string& onText, const std::string& offText);
std::string OnThresholdError();
std::string OffThresholdError();

// The light-control byte the single write button sends: 0 without light control, else 0x80 + the lead or
// lag minutes (10..59, raising the minutes message otherwise; a text that is not a number too), plus 0x40
// for full light control.
std::uint8_t LightControlByte(bool useLight, bool fullControl, const std::string& minutesText);

// The "mm-dd" line that "添加" appends for the entry, read as a date of the year; raises "日期格式错误.".
std::string HolidayLine(const std::string& entry, int year);

// The holiday list written from the page's lines in list order. Each line is read in a leap year so that a
// February 29 the controller sent can be written back in any year; more than 32 dates are refused with a
// message rather than dropped, and a line that is no date raises "日期格式错误.".
THolidaysList HolidaysToWrite(const std::vector<std::string>& lines);

// The items "读取全部" reads, in order.
const std::vector<int>& ReadAllItems();

// What "写入全部" writes, checked before anything is queued.
struct WriteAllInputs {
    int PerformMode = 0;
    std::uint8_t WeekendDays = 0;
    std::string OnCorrection, OffCorrection;
    bool UseLight = false;
    bool FullLight = false;
    std::string LightMinutes;
    std::string OnLux, OffLux;
};
struct WriteAllValues {
    int PerformMode = 0;
    std::uint8_t WeekendDays = 0;
    std::int32_t OnCorrection = 0, OffCorrection = 0;
    std::uint8_t LightControl = 0;
    std::uint32_t Thresholds = 0;
};
// Checks in the order corrections, thresholds, light control; raises the first failure's message.
WriteAllValues CheckWriteAll(const WriteAllInputs& inputs);
// Queues the writes of 65, 66, 56, 57, 82, 97, 168, 169, 173 in this order.
void QueueWriteAll(TRtu42& rtu, const WriteAllValues& values, TDateTime now, double longitude,
                   double latitude);

} // namespace brellis
