// Runs brellis-cli (BRELLIS_CLI_PATH) as a real program to its end and collects its standard output,
// standard error and exit status.
#pragma once

#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace brellis::test {

using CliResult = RunResult;

// Stops the program with SIGTERM when it runs past limitMs.
inline CliResult RunCli(const std::vector<std::string>& args, int limitMs = 20000) {
    return RunProgram(BRELLIS_CLI_PATH, args, limitMs);
}

} // namespace brellis::test
