/*
 * MonitorHistory keeps entries in a deque together with a running byte cost. Add appends an entry
 * and drops entries from the front, advancing firstSerial_ so serials stay stable, and Find maps a
 * serial back to an index. Saved files and traffic logs share one line form, since both
 * SaveMonitorHistory and TrafficLog::Append go through MonitorSaveLine. TrafficLog keeps one open
 * file for the current day. Append opens it on the first line or a new day, prunes old files, and
 * writes and flushes each line; on an error Fail closes the file and reports only the first
 * failure of a run.
 */
#include "app/MonitorHistory.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <unistd.h>

#include <utility>

#include "util/DateTime.h"
#include "util/Hex.h"
#include "util/IniFile.h"
#include "util/Log.h"
#include "util/System.h"

namespace brellis {

namespace {

constexpr const char* kTrafficPrefix = "Traffic";
constexpr const char* kTrafficSuffix = ".txt";

} // namespace

// ---- MonitorHistory --------------------------------------------------------------------------------------

MonitorHistory::MonitorHistory(std::size_t maxLines, std::size_t maxBytes)
    : maxLines_(maxLines == 0 ? 1 : maxLines), maxBytes_(maxBytes) {}

// The returned serial is firstSerial_ + size - 1. Example: with maxLines 2, the third Add drops
// the front, firstSerial_ becomes 2 and the call returns 3.
std::uint64_t MonitorHistory::Add(MonitorEntry entry) {
    bytes_ += CostOf(entry);
    entries_.push_back(std::move(entry));
    // The newest line always stays, however large.
    while (entries_.size() > 1 && (entries_.size() > maxLines_ || bytes_ > maxBytes_)) {
        bytes_ -= CostOf(entries_.front());
        entries_.pop_front();
        ++firstSerial_;
    }
    return firstSerial_ + entries_.size() - 1;
}

const MonitorEntry* MonitorHistory::Find(std::uint64_t serial) const {
    // serial >= firstSerial_ is checked first, so the unsigned subtraction cannot wrap. Serial 0
    // always misses because serials start at 1.
    if (serial < firstSerial_ || serial - firstSerial_ >= entries_.size())
        return nullptr;
    return &entries_[static_cast<std::size_t>(serial - firstSerial_)];
}

// ---- Texts and saving ------------------------------------------------------------------------------------

std::vector<std::string> MonitorLinesOf(const std::string& text) {
    // Starting with one empty line means an empty text gives one empty line and a trailing break
    // gives a trailing empty line. Examples: "a\r\nb" gives {"a","b"}, and "a\n" gives {"a",""}.
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            lines.back() += c;
            continue;
        }
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        lines.emplace_back();
    }
    return lines;
}

std::string MonitorTimePrefix(TDateTime time) {
    return FormatTimeMs(time) + " ";
}

std::string MonitorDateTimeText(TDateTime time) {
    return FormatDate(time) + " " + FormatTimeMs(time);
}

std::string MonitorSaveLine(const MonitorEntry& entry) {
    std::string line = MonitorDateTimeText(entry.Time) + " " + entry.Text;
    if (!entry.Frame.empty())
        line += "  [" + BytesToHex(entry.Frame, true) + "]";
    return line;
}

std::string MonitorSaveFileName(TDateTime now) {
    return "数据监视-" + FormatFileStamp(now) + ".txt";
}

void SaveMonitorHistory(const MonitorHistory& history, const std::string& path) {
    std::string text;
    // Bytes() counts 64 per entry plus the raw frame size, so the reserve is an estimate of the
    // written length, not its exact size.
    text.reserve(history.Bytes());
    for (std::size_t i = 0; i < history.Size(); ++i) {
        text += MonitorSaveLine(history.At(i));
        text += '\n';
    }
    WriteWholeFile(path, text);
}

// ---- TrafficLog ------------------------------------------------------------------------------------------

TrafficLog::TrafficLog(std::string folder) : folder_(std::move(folder)) {}

TrafficLog::~TrafficLog() {
    if (file_ != nullptr)
        std::fclose(file_);
}

std::string TrafficLog::FileFor(const std::string& folder, TDateTime date) {
    return folder + "/" + kTrafficPrefix + FormatDateCompact(date) + kTrafficSuffix;
}

void TrafficLog::RemoveOld(const std::string& folder, TDateTime today) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    // Files dated strictly before today minus kKeptDays are removed, so with 30 a file exactly 30
    // days old stays. unlinkat works relative to the open directory, so the name needs no folder
    // joined to it.
    const std::string oldest = FormatDateCompact(IncDay(DateOf(today), -kKeptDays));
    const std::string prefix = kTrafficPrefix;
    const std::string suffix = kTrafficSuffix;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // Only names this log makes: Traffic + eight digits + .txt.
        if (name.size() != prefix.size() + 8 + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(prefix.size() + 8, suffix.size(), suffix) != 0)
            continue;
        const std::string date = name.substr(prefix.size(), 8);
        if (date.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // yyyymmdd texts compare as their dates do.
        if (date < oldest)
            unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
}

std::string TrafficLog::Fail(const std::string& file) {
    // errno is read before fclose or logging can change it.
    const std::string reason = std::strerror(errno);
    if (file_ != nullptr)
        std::fclose(file_);
    file_ = nullptr;
    // Only the first failure since the last good write returns a message; later ones are only
    // logged. A successful write clears failed_, so a later failure reports again.
    const bool first = !failed_;
    failed_ = true;
    LogError("Traffic log", "cannot write " + file + ": " + reason);
    return first ? std::string(kTrafficLogFailed) + " \"" + file + "\": " + reason : std::string();
}

std::string TrafficLog::Append(const MonitorEntry& entry) {
    if (folder_.empty())
        return {};
    const TDateTime day = DateOf(entry.Time);
    // A retry happens when the day changed, when the clock went back (entry.Time < failedAt_), or
    // when kRetryMs passed. Setting day_ to -1 forces the reopen below.
    if (failed_) {
        // Retried at most once a minute, and at once on a new day.
        const bool retry =
            day != day_ || entry.Time < failedAt_ || MillisecondsBetween(entry.Time, failedAt_) >= kRetryMs;
        if (!retry)
            return {};
        failedAt_ = entry.Time;
        day_ = -1; // opens the file anew
    }
    // MakeFolder and RemoveOld run every time a file is opened, including retries. "ab" appends to
    // a file already begun that day.
    if (file_ == nullptr || day != day_) {
        if (file_ != nullptr)
            std::fclose(file_);
        file_ = nullptr;
        day_ = day;
        MakeFolder(folder_);
        RemoveOld(folder_, day);
        file_ = std::fopen(FileFor(folder_, day).c_str(), "ab");
        if (file_ == nullptr) {
            failedAt_ = entry.Time;
            return Fail(FileFor(folder_, day));
        }
    }
    const std::string line = MonitorSaveLine(entry) + "\n";
    // Flushing each line puts it in the file before the next one. A short write or a failed flush
    // both go to Fail.
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0) {
        failedAt_ = entry.Time;
        return Fail(FileFor(folder_, day));
    }
    failed_ = false;
    return {};
}

} // namespace brellis
