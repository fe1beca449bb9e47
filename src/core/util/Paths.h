// Where the program's files are: the program folder, the data folder (settings, store files, Log/), the
// settings file named after the program file, and the log folder.
#pragma once

#include <string>

namespace brellis {

struct PathSet {
    std::string programFolder; // folder of the running program, no trailing "/"
    std::string programName;   // file name of the running program, e.g. "brellis-serial"
    std::string dataFolder;    // where the settings, store files and Log/ live
};

// Fixes the paths for the process: dataDir when given (the --data-dir option), else the program folder
// when it is writable (portable use, files beside the program), else $XDG_DATA_HOME/brellis
// (~/.local/share/brellis), created when missing. Also points the day log at <data folder>/Log.
void InitPaths(const std::string& dataDir = {});
// The same decision for a given program path, without touching the process state (for tests).
PathSet ResolvePaths(const std::string& programPath, const std::string& dataDir);

const std::string& ProgramFolder();
const std::string& ProgramName();
const std::string& DataFolder();
// <data folder>/<program file name with its extension replaced by ".Ini">
std::string SettingsFile();
std::string LogFolder();
std::string DataFile(const std::string& name);

// The path of the running program (/proc/self/exe).
std::string ProgramPath();
// "name.ext" -> "name.Ini"; "name" -> "name.Ini".
std::string SettingsFileName(const std::string& programName);

} // namespace brellis
