/*
 * Works out where the running program lives and where its writable data goes, and keeps that
 * answer in one process-wide PathSet. ResolvePaths makes the choice from a program path and an
 * optional data folder without touching any globals. InitPaths applies it to the real program
 * path, creates the data folder, stores the set under a mutex and then points the day log at its
 * Log subfolder. The accessors read the stored set, so their folders are empty strings until
 * InitPaths has run.
 */
#include "util/Paths.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <unistd.h>

#include "util/Log.h"

namespace brellis {

namespace {
std::mutex gPathsMutex;
PathSet gPaths;

// Returns the folder part of a path: "/opt/x/tool" gives "/opt/x", a bare "tool" gives ".", and
// "/tool" gives "/" so that the root does not become an empty string.
std::string Parent(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// A lone "/" is kept: "/data//" becomes "/data", but "/" stays "/".
std::string StripTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The folders a system installs programs into: never a place for settings, logs or a history, even for an
// administrator who may write there.
bool IsSystemProgramFolder(const std::string& folder) {
    for (const char* system : {"/usr/bin", "/bin", "/usr/sbin", "/sbin", "/usr/local/bin", "/usr/local/sbin",
                               "/usr/games", "/usr/local/games"})
        if (folder == system)
            return true;
    return false;
}
} // namespace

std::string ProgramPath() {
    char buf[PATH_MAX];
    // The count n, not a terminator, marks the end of the name, since readlink writes none.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    // On failure the bare name is returned; ResolvePaths then takes "." as the program folder.
    if (n <= 0)
        return "brellis";
    return std::string(buf, static_cast<std::size_t>(n));
}

std::string SettingsFileName(const std::string& programName) {
    const std::size_t dot = programName.find_last_of('.');
    // Only the last dot counts, and a leading dot is no extension: "a.b.c" gives "a.b.Ini",
    // ".tool" gives ".tool.Ini".
    const std::string stem = dot == std::string::npos || dot == 0 ? programName : programName.substr(0, dot);
    return stem + ".Ini";
}

PathSet ResolvePaths(const std::string& programPath, const std::string& dataDir) {
    PathSet p;
    p.programFolder = StripTrailingSlash(Parent(programPath));
    const std::size_t slash = programPath.find_last_of('/');
    p.programName = slash == std::string::npos ? programPath : programPath.substr(slash + 1);
    if (!dataDir.empty()) {
        p.dataFolder = StripTrailingSlash(dataDir);
    } else if (!IsSystemProgramFolder(p.programFolder) && ::access(p.programFolder.c_str(), W_OK) == 0) {
        p.dataFolder = p.programFolder;
    } else {
        const char* xdg = std::getenv("XDG_DATA_HOME");
        const char* home = std::getenv("HOME");
        std::string base;
        // XDG_DATA_HOME counts only as an absolute path; otherwise $HOME/.local/share is used, or
        // /tmp/.local/share when HOME is unset.
        if (xdg != nullptr && xdg[0] == '/')
            base = xdg;
        else
            base = std::string(home != nullptr ? home : "/tmp") + "/.local/share";
        p.dataFolder = StripTrailingSlash(base) + "/brellis";
    }
    return p;
}

void InitPaths(const std::string& dataDir) {
    PathSet p = ResolvePaths(ProgramPath(), dataDir);
    std::error_code ec;
    std::filesystem::create_directories(p.dataFolder, ec); // a folder we cannot make shows up on first use
    {
        std::lock_guard<std::mutex> lock(gPathsMutex);
        gPaths = p;
    }
    // Until this call, WriteLog finds an empty log folder and drops every line.
    SetLogFolder(p.dataFolder + "/Log");
}

const std::string& ProgramFolder() {
    return gPaths.programFolder;
}
const std::string& ProgramName() {
    return gPaths.programName;
}
const std::string& DataFolder() {
    return gPaths.dataFolder;
}
std::string SettingsFile() {
    return gPaths.dataFolder + "/" + SettingsFileName(gPaths.programName);
}
std::string LogFolder() {
    return gPaths.dataFolder + "/Log";
}
std::string DataFile(const std::string& name) {
    return gPaths.dataFolder + "/" + name;
}

} // namespace brellis
