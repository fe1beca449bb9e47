// The day log: <data folder>/Log/Sr<yyyymmdd>.txt, GBK, one line per event. Worker threads and the UI
// thread write to it; whole lines never interleave. Failures are swallowed: logging never stops the tool.
#pragma once

#include <string>

namespace brellis {

void SetLogFolder(const std::string& folder);
std::string LogFileFor(const std::string& folder, double date);

// One line: the date-time "yyyy-mm-dd hh:nn:ss" and the four texts, separated by single blanks.
void WriteLog(const std::string& a, const std::string& b, const std::string& c, const std::string& d);
void LogError(const std::string& text, const std::string& detail);

} // namespace brellis
