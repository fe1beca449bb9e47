#include "util/Log.h"

#include <cstdio>
#include <mutex>

#include "util/Clock.h"
#include "util/DateTime.h"
#include "util/Gbk.h"
#include "util/System.h"

namespace brellis {

namespace {
std::mutex gLogMutex; // one lock for the whole process: lines from all threads stay whole
std::string gLogFolder;
} // namespace

void SetLogFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(gLogMutex);
    gLogFolder = folder;
}

std::string LogFileFor(const std::string& folder, double date) {
    return folder + "/Sr" + FormatDateCompact(date) + ".txt";
}

void WriteLog(const std::string& a, const std::string& b, const std::string& c, const std::string& d) {
    try {
        const TDateTime now = Now();
        const std::string line =
            Utf8ToGbk(FormatDateTime(now) + " " + a + " " + b + " " + c + " " + d) + "\r\n";
        std::lock_guard<std::mutex> lock(gLogMutex);
        if (gLogFolder.empty())
            return;
        MakeFolder(gLogFolder);
        std::FILE* f = std::fopen(LogFileFor(gLogFolder, now).c_str(), "ab");
        if (f == nullptr)
            return;
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    } catch (...) {
        // The log is the last resort for reporting; it must never raise.
    }
}

void LogError(const std::string& text, const std::string& detail) {
    WriteLog("System", "Show Error", text, detail);
}

} // namespace brellis
