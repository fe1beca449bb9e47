/*
 * Keeps the latest communication result for each station number in StatusCache and turns a station
 * list plus that cache into table rows, counts and a summary line. Each Record call overwrites the
 * station's entry with its communication text, the output and input bits and a time-stamped note;
 * StatusRows looks each station up, and a station never recorded gets the empty entry, which
 * KindOfRow counts as unread. The remaining functions check the sweep interval, match rows to a
 * filter and decide which station a sweep reads next.
 */
#include "app/StatusTableRules.h"

#include "app/MainWindowRules.h"
#include "util/Strings.h"

namespace brellis {

namespace {

// "mm-dd hh:nn:ss " as the table shows the time of a read.
std::string StampText(TDateTime now) {
    // The trailing space in the stamp separates it from the note appended after it.
    const DateTimeParts t = DecodeDateTime(now);
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%02d %02d:%02d:%02d ", t.month, t.day, t.hour, t.minute, t.second);
    return text;
}

} // namespace

std::optional<int> SweepInterval(const std::string& text, bool remote) {
    const std::string t = Trim(text);
    // At most 9 digits, so the sum below fits in an int; a sign or any other character is refused.
    if (t.empty() || t.size() > 9)
        return std::nullopt;
    int value = 0;
    for (char c : t) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    // Remote sweeps take 300..1200 seconds and local ones 10..600: "250" is refused remotely but
    // accepted locally.
    const int low = remote ? 300 : 10;
    const int high = remote ? 1200 : 600;
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

std::string SweepIntervalMessage(bool remote) {
    return remote ? "时间间隔必须在300至1200秒之间." : "时间间隔必须在10至600秒之间.";
}

void StatusCache::RecordTimeout(std::int32_t number, TDateTime now) {
    entries_[number] = {std::to_string(number), kStatusLostText, "", "", StampText(now) + "未收到回应"};
}

void StatusCache::RecordWrongReply(std::int32_t number, TDateTime now) {
    entries_[number] = {std::to_string(number), kStatusWrongReplyText, "", "",
                        StampText(now) + "收到错误的回应"};
}

void StatusCache::RecordReply(std::int32_t number, std::uint16_t outputs, std::uint8_t inputs,
                              TDateTime now) {
    // A number below 1 is recorded as a timeout instead of a reply.
    if (number < 1) {
        RecordTimeout(number, now);
        return;
    }
    entries_[number] = {std::to_string(number), kStatusNormalText, LoopBitsText(outputs),
                        InputBitsText(inputs), StampText(now) + "收到回应"};
}

const StatusEntry& StatusCache::Entry(std::int32_t number) const {
    // A number never recorded gets this shared empty entry, with blank communication text.
    static const StatusEntry kEmpty;
    const auto entry = entries_.find(number);
    return entry != entries_.end() ? entry->second : kEmpty;
}

std::vector<StatusRow> StatusRows(const std::vector<StationListEntry>& stations, const StatusCache& cache,
                                  bool withInfo) {
    std::vector<StatusRow> rows;
    rows.reserve(stations.size());
    for (std::size_t i = 0; i < stations.size(); ++i) {
        const StatusEntry& e = cache.Entry(stations[i].Number);
        // The first column is the 1-based position in the list, not the station number; the note
        // is blank when withInfo is false.
        rows.push_back({std::to_string(i + 1), stations[i].Text, e.Comm, e.Outputs, e.Inputs,
                        withInfo ? e.Info : std::string()});
    }
    return rows;
}

// Column 2 holds the communication text; any non-empty text other than the normal and wrong-reply
// texts counts as lost.
StatusKind KindOfRow(const StatusRow& row) {
    if (row[2] == kStatusNormalText)
        return StatusKind::Normal;
    if (row[2].empty())
        return StatusKind::Unread;
    if (row[2] == kStatusWrongReplyText)
        return StatusKind::WrongReply;
    return StatusKind::Lost;
}

StatusCounts CountStatus(const std::vector<StatusRow>& rows) {
    StatusCounts counts;
    counts.Total = static_cast<int>(rows.size());
    for (const StatusRow& row : rows) {
        switch (KindOfRow(row)) {
        case StatusKind::Normal:
            ++counts.Normal;
            break;
        case StatusKind::Lost:
            ++counts.Lost;
            break;
        case StatusKind::Unread:
            ++counts.Unread;
            break;
        case StatusKind::WrongReply:
            ++counts.WrongReply;
            break;
        }
    }
    return counts;
}

std::string StatusSummaryText(const StatusCounts& counts) {
    return "共 " + std::to_string(counts.Total) + " 个控制点: 正常 " + std::to_string(counts.Normal) +
           ", 失联 " + std::to_string(counts.Lost) + ", 未读 " + std::to_string(counts.Unread) +
           (counts.WrongReply > 0 ? ", 回应错误 " + std::to_string(counts.WrongReply) : std::string());
}

namespace {

std::string AsciiLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace

bool RowMatchesFilter(const StatusRow& row, const std::string& filter) {
    // A filter of only spaces and tabs matches every row; otherwise it is trimmed and matched
    // lowercased against columns 0 to 2, so " Ab " matches "xabc".
    const std::size_t first = filter.find_first_not_of(" \t");
    if (first == std::string::npos)
        return true;
    const std::size_t last = filter.find_last_not_of(" \t");
    const std::string wanted = AsciiLower(filter.substr(first, last - first + 1));
    for (std::size_t column : {0u, 1u, 2u})
        if (AsciiLower(row[column]).find(wanted) != std::string::npos)
            return true;
    return false;
}

// Outside an all-station sweep the selection stays and the step is not final; in a sweep, the last
// index ends it, otherwise it moves on: selected 2 of 3 ends.
StatusStep NextStatusStep(bool allStations, int selected, int count) {
    if (!allStations)
        return {false, selected};
    if (selected >= count - 1)
        return {true, selected};
    return {false, selected + 1};
}

bool SweepClearsSelection(bool allStations, int selected, int count) {
    // True only when an all-station sweep has reached the last row.
    return allStations && selected >= 0 && selected >= count - 1;
}

std::string StatusExportFileName(TDateTime now) {
    return "遥控状态表-" + FormatFileStamp(now) + ".csv";
}

} // namespace brellis
