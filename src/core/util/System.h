// What the tool asks of the operating system: the serial devices present, starting another program,
// making a folder and setting the computer's clock.
#pragma once

#include <string>
#include <vector>

namespace brellis {

// Clears the list and fills it with the serial devices present: /dev/ttyS* with a UART behind them,
// /dev/ttyUSB*, /dev/ttyACM*, /dev/ttyAMA* and the stable names under /dev/serial/by-id. Returns the count.
int ListComPorts(std::vector<std::string>& list);
// As above with the folder to look in and a test whether a ttyS device has hardware (for tests).
int ListComPortsIn(const std::string& devFolder, std::vector<std::string>& list,
                   bool (*hasUart)(const std::string&));

// Starts a program without a shell and without waiting. The command line is split at blanks; double
// quotes group words. False when the program cannot be started.
bool RunProgram(const std::string& commandLine);
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// Makes sure a folder of that name exists: a file in its place is deleted first; errors are ignored.
void MakeFolder(const std::string& path);

// Sets the computer's local clock; false when the system refuses (the tool is not allowed to).
bool SetSystemClock(int year, int month, int day, int hour, int minute, int second, int msec);

} // namespace brellis
