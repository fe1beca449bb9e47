/*
 * Rewrites decoder lines of the form field=value in the operator's names and units through one
 * static table. Loop-mask fields become two rows of eight bits. OperatorReport puts the verdict
 * first and then passes each decoded line through OperatorLine in order. A line with no '=' or
 * with a field the table lacks passes through unchanged.
 */
#include "app/FieldNames.h"

#include <cstdlib>

namespace brellis {

namespace {

// Fields whose value is a 16-bit loop mask, loop 1 in bit 0.
bool IsLoopMask(const std::string& field) {
    return field == "AlwaysOffLoops" || field == "LoopOutputs" || field == "TempOnLoops";
}

std::string LoopMaskText(const std::string& value) {
    char* end = nullptr;
    // Only text that parses fully as a decimal number no greater than 0xFFFF is rewritten; an
    // empty, partly numeric or larger value is returned as it came.
    const unsigned long mask = std::strtoul(value.c_str(), &end, 10);
    if (value.empty() || end == nullptr || *end != '\0' || mask > 0xFFFF)
        return value;
    std::string text = "1-8: ";
    for (int loop = 1; loop <= 16; ++loop) {
        if (loop == 9)
            text += "  9-16: ";
        // Example: value 5 (bits 0 and 2) reads "1-8: 10100000  9-16: 00000000", loop 1 leftmost.
        text += (mask >> (loop - 1)) & 1 ? '1' : '0';
    }
    return text;
}

} // namespace

const std::vector<FieldName>& FieldNames() {
    // Built once on the first call; the order matches the order in which DecodedFieldsOf prints
    // its fields.
    static const std::vector<FieldName> names = {
        {"NormalTable", "普通方案", ""},      {"WeekendTable", "周末方案", ""},
        {"HolidayTable", "节日方案", ""},     {"Theme", "回路", ""},
        {"CurrentDateTime", "RTU时钟", ""},   {"RtuWeek", "星期", ""},
        {"CurrentThemeId", "当前方案", ""},   {"WorkTable", "工作表", ""},
        {"Status", "状态字节", ""},           {"PerformMode", "方案的选择顺序", ""},
        {"WeekendDays", "周末设置", ""},      {"OnCorrection", "开灯校正", " 分"},
        {"OffCorrection", "关灯校正", " 分"}, {"LightControl", "光控功能设置", ""},
        {"AlwaysOffLoops", "常闭回路", ""},   {"RtuLongitude", "经度", "°"},
        {"RtuLatitude", "纬度", "°"},         {"OffAngle", "关灯高度角", " 弧度"},
        {"OnAngle", "开灯高度角", " 弧度"},   {"LastStartTime", "最后启动时间", ""},
        {"VersionText", "版本信息", ""},      {"ReportedAddress", "RTU地址", ""},
        {"ClockCorrection", "时钟校正", ""},  {"LoopOutputs", "各回路输出状态", ""},
        {"TempOnLoops", "临时开灯回路", ""},  {"RtuTimeZone", "时区", ""},
        {"Holidays", "节日定义", ""},         {"LightThresholds", "开关灯光照值", ""},
    };
    return names;
}

std::string VerdictText(const ReplyReport& report) {
    // A decoder error outweighs the Accepted flag and adds its reason after the rejected text.
    if (!report.Error.empty())
        return std::string(kReplyRejected) + ": " + report.Error;
    return report.Accepted ? kReplyAccepted : kReplyRejected;
}

std::string OperatorLine(const std::string& line) {
    // Split at the first '=' only, so a value that itself contains '=' stays whole.
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos)
        return line;
    const std::string field = line.substr(0, eq);
    const std::string value = line.substr(eq + 1);
    for (const FieldName& f : FieldNames()) {
        if (field != f.Field)
            continue;
        // Masks are handled before the empty test, so an empty mask value comes back empty through
        // LoopMaskText and never gets the "(无数据)" text.
        if (IsLoopMask(field))
            return std::string(f.Name) + ": " + LoopMaskText(value);
        if (value.empty())
            return std::string(f.Name) + ": (无数据)";
        // Example: "RtuLatitude=39.9" becomes "纬度: 39.9°".
        return std::string(f.Name) + ": " + value + f.Unit;
    }
    return line;
}

std::vector<std::string> OperatorReport(const ReplyReport& report) {
    std::vector<std::string> lines{VerdictText(report)};
    for (const std::string& line : report.Lines)
        lines.push_back(OperatorLine(line));
    return lines;
}

} // namespace brellis
