// What the data monitor keeps beyond its visible lines: every line with its time and, for a line that
// reports a command sent or a reply received, the frame behind it; saving that history as a text file; and
// the optional daily traffic log beside the day log.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "util/Bytes.h"
#include "util/DateTime.h"

namespace brellis {

enum class FrameDirection : std::uint8_t { None, Sent, Received };

struct MonitorEntry {
    TDateTime Time = 0;
    std::string Text; // one line, without its line break
    Bytes Frame;      // the frame the line reports, empty for other lines
    FrameDirection Direction = FrameDirection::None;
    int Item = -1; // the frame's item (a Modbus reply does not name its own: the request's item)
};

// The newest lines, oldest first, bounded both in count and in bytes so that a line that never rests
// cannot fill the memory. Every line gets a serial number, counting from 1, by which a view finds it again
// while it is still kept.
class MonitorHistory {
public:
    static constexpr std::size_t kMaxLines = 100000;
    static constexpr std::size_t kMaxBytes = 32u * 1024 * 1024;

    explicit MonitorHistory(std::size_t maxLines = kMaxLines, std::size_t maxBytes = kMaxBytes);

    // Keeps the entry, dropping the oldest ones beyond the bounds; returns its serial number.
    std::uint64_t Add(MonitorEntry entry);
    // The entry of that serial number, nullptr when it was never added or has been dropped.
    const MonitorEntry* Find(std::uint64_t serial) const;

    std::size_t Size() const { return entries_.size(); }
    const MonitorEntry& At(std::size_t index) const { return entries_[index]; }
    std::uint64_t FirstSerial() const { return firstSerial_; }
    std::size_t Bytes() const { return bytes_; }

private:
    static std::size_t CostOf(const MonitorEntry& e) { return e.Text.size() + e.Frame.size() + 64; }

    std::size_t maxLines_;
    std::size_t maxBytes_;
    std::deque<MonitorEntry> entries_;
    std::uint64_t firstSerial_ = 1;
    std::size_t bytes_ = 0;
};

// The lines a text becomes in the monitor: every line break (CR LF, LF or CR) starts a new line.
std::vector<std::string> MonitorLinesOf(const std::string& text);
// "hh:nn:ss.zzz ": the prefix of a visible line while time stamps are shown.
std::string MonitorTimePrefix(TDateTime time);
// "yyyy-mm-dd hh:nn:ss.zzz": the time of a line as saved.
std::string MonitorDateTimeText(TDateTime time);
// A line as saved and logged: "yyyy-mm-dd hh:nn:ss.zzz TEXT", and "  [FRAME HEX]" when a frame is behind it.
std::string MonitorSaveLine(const MonitorEntry& entry);
// The default file name for saving: "数据监视-yyyymmdd-hhnnss.txt".
std::string MonitorSaveFileName(TDateTime now);
// Writes every kept line to the file in UTF-8, one line each, replacing it in one step; raises the general
// error naming the file when it cannot be written.
void SaveMonitorHistory(const MonitorHistory& history, const std::string& path);

// The daily traffic log: "<folder>/Traffic<yyyymmdd>.txt", UTF-8, one saved line each, flushed line by line.
// Files older than the kept days are removed when a log is started and when the day changes, so the
// logs never fill a disk. A file that cannot be opened or written pauses the log, which tries again with
// the first line a minute later or on a new day (a full disk or a folder made writable again mends
// itself); logging never stops the tool.
class TrafficLog {
public:
    static constexpr int kKeptDays = 30;
    static constexpr long long kRetryMs = 60000;

    explicit TrafficLog(std::string folder);
    ~TrafficLog();
    TrafficLog(const TrafficLog&) = delete;
    TrafficLog& operator=(const TrafficLog&) = delete;

    // Empty, or once when the log stops being written, the line for the data monitor that says so and why.
    std::string Append(const MonitorEntry& entry);
    static std::string FileFor(const std::string& folder, TDateTime date);
    // Removes the folder's traffic logs dated more than kKeptDays days before `today`; other files stay.
    static void RemoveOld(const std::string& folder, TDateTime today);

private:
    std::string folder_;
    std::FILE* file_ = nullptr;
    TDateTime day_ = -1;
    bool failed_ = false;
    TDateTime failedAt_ = 0; // the line that found the log unwritable
    std::string Fail(const std::string& file);
};

// What the data monitor says when its traffic log cannot be written.
inline constexpr const char* kTrafficLogFailed = "数据监视日志无法写入";

} // namespace brellis
