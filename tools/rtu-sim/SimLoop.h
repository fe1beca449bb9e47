// The event loop of rtu-sim: the controller on a serial device or its own pty, or the GPRS terminals with
// their UDP sockets (thousands of them for a city), answered in one thread with epoll; answers due later
// (late, split) wait in a queue by time instead of holding up the other links, so that every terminal
// answers on its own timer. SIGINT and SIGTERM end the loop; SIGUSR1 makes every terminal register again,
// SIGUSR2 moves every terminal to a new local port.
#pragma once

#include "Options.h"

namespace brellis::rtusim {

// Runs until a stop signal; 0 then, 1 when a device or socket cannot be set up (the reason on standard
// error).
int RunSim(const Options& options);

} // namespace brellis::rtusim
