/*
 * Validates the run-parameter text fields and packs them into the values the controller items
 * take; each check raises the general error through Fail with its own message. CheckWriteAll runs
 * the corrections, then the thresholds, then the light control, so the first failing field's
 * message is the one raised. QueueWriteAll then queues every write on the TRtu42, giving the clock
 * the caller's `now`.
 */
#include "app/RunParameterRules.h"

#include "protocol/ItemCatalogue.h"
#include "protocol/Rtu4Class.h"
#include "util/AccessCode.h"
#include "util/Error.h"
#include "util/Strings.h"

namespace brellis {

namespace {

bool ReadWhole(const std::string& text, long long& value) {
    return TryParseInt(text, value);
}

} // namespace

// Day d sets bit d + 1, and bit 0 stays clear. Example: days[0] and days[6] give 0x02 | 0x80 =
// 0x82.
std::uint8_t WeekendByte(const std::array<bool, 7>& days) {
    std::uint8_t w = 0;
    for (int d = 0; d < 7; ++d)
        if (days[static_cast<std::size_t>(d)])
            w = static_cast<std::uint8_t>(w | (1u << (d + 1)));
    return w;
}

std::int32_t CheckCorrection(const std::string& text) {
    long long v = 0;
    // The accepted range is -127 to 127, both ends included.
    if (!ReadWhole(text, v) || v < -127 || v > 127)
        Fail(kCorrectionError);
    return static_cast<std::int32_t>(v);
}

std::string OnThresholdError() {
    return "开灯光控值应在" + std::to_string(kThresholdMin) + "至" + std::to_string(kThresholdMax) + "之间.";
}

std::string OffThresholdError() {
    return "关灯光控值应在" + std::to_string(kThresholdMin) + "至" + std::to_string(kThresholdMax) +
           "之间且大于开灯值30以上.";
}

std::uint32_t CheckThresholds(const std::string& onText, const std::string& offText) {
    long long on = 0;
    long long off = 0;
    // Each value is read and range-checked on its own, the on value first.
    if (!ReadWhole(onText, on) || on < kThresholdMin || on > kThresholdMax)
        Fail(OnThresholdError());
    if (!ReadWhole(offText, off) || off < kThresholdMin || off > kThresholdMax)
        Fail(OffThresholdError());
    // The on value goes in the high 16 bits and the off value in the low 16. Example: on 100, off
    // 200 gives 100*65536+200 = 6553800.
    return static_cast<std::uint32_t>(on) * 65536u + static_cast<std::uint32_t>(off);
}

std::uint8_t LightControlByte(bool useLight, bool fullControl, const std::string& minutesText) {
    // With light control unused, the minutes text is not read.
    if (!useLight)
        return 0;
    long long m = 0;
    if (!ReadWhole(minutesText, m) || m < 10 || m > 59)
        Fail(kLightMinutesError);
    // Bit 7 is always set, bit 6 marks full control, and 10 to 59 minutes fill the low bits.
    // Example: 30 minutes with full control gives 0x80+30+0x40 = 0xDE.
    return static_cast<std::uint8_t>(0x80 + m + (fullControl ? 0x40 : 0));
}

std::string HolidayLine(const std::string& entry, int year) {
    TDateTime date = 0;
    // Prefixing the year lets a month-day entry parse, and the year decides whether "02-29" is
    // valid.
    const std::string text = std::to_string(year) + "-" + Trim(entry);
    if (!TryParseDate(text, date))
        Fail(kHolidayDateError);
    const std::string full = FormatDate(date);
    // FormatDate gives "yyyy-mm-dd", so dropping five characters leaves a normalised "mm-dd".
    // Example: "3-8" in 2024 becomes "03-08".
    return full.substr(5);
}

std::string AccessCodePrompt(const std::string& storedHash) {
    // A stored value that is not an access-code hash adds a second line with
    // kInvalidStoredAccessCode.
    if (IsAccessCodeHash(storedHash))
        return kAccessCodePrompt;
    return std::string(kAccessCodePrompt) + "\n" + kInvalidStoredAccessCode;
}

THolidaysList HolidaysToWrite(const std::vector<std::string>& lines) {
    THolidaysList list;
    list.Clear();
    // A date given twice takes one slot, so what counts against the capacity is the distinct dates.
    for (const std::string& line : lines) {
        TDateTime date = 0;
        // Year 2000 is a leap year, so "02-29" is accepted here. A negative result from Add fails
        // with kTooManyHolidays.
        if (!TryParseDate("2000-" + Trim(line), date))
            Fail(kHolidayDateError);
        if (list.Add(date) < 0)
            Fail(kTooManyHolidays);
    }
    return list;
}

const std::vector<int>& ReadAllItems() {
    // The list is built once, on the first call, and shared by all callers.
    static const std::vector<int> items = {kItemRunMode,       kItemWeekendDays, kItemOnCorrection,
                                           kItemOffCorrection, kItemRtuClock,    kItemLightControl,
                                           kItemLongitude,     kItemLatitude,    kItemLightThresholds};
    return items;
}

WriteAllValues CheckWriteAll(const WriteAllInputs& in) {
    WriteAllValues v;
    v.PerformMode = in.PerformMode;
    v.WeekendDays = in.WeekendDays;
    v.OnCorrection = CheckCorrection(in.OnCorrection);
    v.OffCorrection = CheckCorrection(in.OffCorrection);
    v.Thresholds = CheckThresholds(in.OnLux, in.OffLux);
    v.LightControl = LightControlByte(in.UseLight, in.FullLight, in.LightMinutes);
    return v;
}

void QueueWriteAll(TRtu42& rtu, const WriteAllValues& v, TDateTime now, double longitude, double latitude) {
    rtu.WritePerformMode(v.PerformMode);
    rtu.WriteWeekendDays(v.WeekendDays);
    rtu.WriteOnCorrection(v.OnCorrection);
    rtu.WriteOffCorrection(v.OffCorrection);
    rtu.WriteClock(now);
    rtu.WriteLightControl(v.LightControl);
    rtu.WriteLongitude(longitude);
    rtu.WriteLatitude(latitude);
    rtu.WriteLightThresholds(v.Thresholds);
}

} // namespace brellis
