// What the history window shows of a station.
#include "app/HistoryView.h"

#include <algorithm>

#include "protocol/ItemCatalogue.h"
#include "util/Hex.h"
#include "util/Strings.h"

namespace brellis {

// Not-sent is the remainder, so any outcome other than Ok, Lost or Wrong counts there. The
// percentage is taken over all reads: 39 answered of 40 gives "97.5%". The 未发送 part appears only
// when it is nonzero.
std::string AvailabilityText(const std::vector<StatusRecord>& reads) {
    // Returning here avoids dividing by zero reads.
    if (reads.empty())
        return "可用率: 没有读状态记录";
    std::size_t answered = 0, lost = 0, wrong = 0;
    for (const StatusRecord& r : reads) {
        answered += r.outcome == Outcome::Ok ? 1 : 0;
        lost += r.outcome == Outcome::Lost ? 1 : 0;
        wrong += r.outcome == Outcome::Wrong ? 1 : 0;
    }
    const std::size_t notSent = reads.size() - answered - lost - wrong;
    const double percent = 100.0 * static_cast<double>(answered) / static_cast<double>(reads.size());
    // What it counts: answered reads of all status reads, the others by how they ended.
    return "可用率: " + FormatFixed(percent, 1) + "% (应答 " + std::to_string(answered) + " / 读状态 " +
           std::to_string(reads.size()) + "; 无应答 " + std::to_string(lost) + ", 回应错误 " +
           std::to_string(wrong) + (notSent > 0 ? ", 未发送 " + std::to_string(notSent) : std::string()) +
           ")";
}

std::vector<std::string> StatusColumns() {
    return {"时间", "结果", "回路", "输入", "光照"};
}

TextRows StatusRowsOf(const std::vector<StatusRecord>& reads) {
    TextRows rows;
    // Loops print as four hex digits and inputs as two; the light column is filled only when light
    // is set.
    for (const StatusRecord& r : reads)
        rows.push_back({FormatDateTime(r.time), OutcomeText(r.outcome),
                        HexDigits(static_cast<unsigned>(r.loops), 4),
                        HexDigits(static_cast<unsigned>(r.inputs), 2), r.light ? "低于开灯照度" : ""});
    return rows;
}

std::vector<std::string> CommandColumns() {
    return {"时间", "项目", "读写", "结果", "写入值", "命令", "回应"};
}

TextRows CommandRowsOf(const std::vector<CommandRecord>& commands) {
    TextRows rows;
    // Frame and reply print as hex; the written value passes through ShownWrittenValue.
    for (const CommandRecord& c : commands)
        rows.push_back({FormatDateTime(c.time), ItemName(c.item), c.write ? "写" : "读",
                        OutcomeText(c.outcome), ShownWrittenValue(c.value),
                        BytesToHex(c.frame, true, 0, false), BytesToHex(c.reply, true, 0, false)});
    return rows;
}

std::vector<std::string> ClockColumns() {
    return {"时间", "时钟偏差(秒)"};
}

TextRows ClockRowsOf(const std::vector<ClockRecord>& clocks) {
    TextRows rows;
    // Drift is rounded to whole seconds.
    for (const ClockRecord& c : clocks)
        rows.push_back({FormatDateTime(c.time), FormatFixed(c.driftSeconds, 0)});
    return rows;
}

std::vector<std::string> AlarmColumns() {
    return {"告警号", "站点名称", "告警", "回路", "开始", "持续", "状态", "确认", "说明"};
}

std::string LoopsText(std::uint16_t loops) {
    std::string text;
    // Unlike the history link's loop list, a mask with no loops gives an empty string.
    for (int n = 1; n <= 16; ++n)
        if (loops & (1u << (n - 1)))
            text += (text.empty() ? "回路" : ",") + std::to_string(n);
    return text;
}

std::string BurningText(const std::vector<LoopBurning>& burning) {
    std::string text;
    for (const LoopBurning& b : burning)
        text += (text.empty() ? "" : ", ") + std::string("回路") + std::to_string(b.loop) + " " +
                FormatFixed(b.minutes / 60.0, 1);
    return "亮灯小时: " + (text.empty() ? std::string("没有记录") : text);
}

std::string DurationText(TDateTime from, TDateTime to) {
    // The day difference is scaled to minutes and truncated, and a negative span clamps to 0. For
    // 1625 minutes, days is 1 and hours 3, giving "1 天 3 小时"; the minutes are dropped once there
    // are days.
    const long long minutes = std::max(0LL, static_cast<long long>((to - from) * 24 * 60));
    const long long days = minutes / (24 * 60);
    const long long hours = minutes / 60 % 24;
    if (days > 0)
        return std::to_string(days) + " 天 " + std::to_string(hours) + " 小时";
    if (hours > 0)
        return std::to_string(hours) + " 小时 " + std::to_string(minutes % 60) + " 分";
    return std::to_string(minutes) + " 分";
}

TextRows AlarmRowsOf(const std::vector<AlarmEntry>& alarms, TDateTime now) {
    TextRows rows;
    for (const AlarmEntry& a : alarms)
        rows.push_back({std::to_string(a.id), a.station.name, AlarmKindText(a.kind), LoopsText(a.loops),
                        FormatDateTime(a.raised), DurationText(a.raised, a.ended.value_or(now)),
                        a.ended ? "已结束 (" + a.endedWhy + ")" : "活动",
                        a.acknowledged ? a.acknowledgedBy + " " + FormatDateTime(*a.acknowledged) +
                                             (a.note.empty() ? "" : ": " + a.note)
                                       : "",
                        a.detail});
    return rows;
}

} // namespace brellis
