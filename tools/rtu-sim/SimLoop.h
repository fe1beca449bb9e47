// The event loop of rtu-sim: the controller on a serial device or its own pty, or the GPRS terminals with
// their UDP sockets, answered in one thread with poll(); answers due later (late, split) wait in a queue
// instead of holding up the other links. SIGINT and SIGTERM end the loop; SIGUSR1 makes every terminal
// register again.
#pragma once

#include "Options.h"

namespace brellis::rtusim {

// Runs until a stop signal; 0 then, 1 when a device or socket cannot be set up (the reason on standard
// error).
int RunSim(const Options& options);

} // namespace brellis::rtusim
