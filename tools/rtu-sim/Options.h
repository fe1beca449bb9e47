// The command line of rtu-sim: the edition, where the controllers are reached (a serial device, a pty of
// their own, or GPRS terminals talking to the tool's UDP server) and the fault switches.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "Responder.h"
#include "app/Editions.h"

namespace brellis::rtusim {

// Bad arguments: a one-line message and exit status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Registration datagrams carry the terminal's device ID as this many digits.
inline constexpr std::size_t kDeviceIdLength = 11;

struct TerminalOptions {
    std::string deviceId; // 11 digits
    int address = 1;
};

struct Options {
    bool help = false;
    const Edition* edition = nullptr;
    int scrambleKey = 0x5A;
    std::string port; // serial device
    bool pty = false;
    int baud = 9600;
    std::string gprsHost; // GPRS: the tool's UDP server
    int gprsPort = 0;
    int registerEverySeconds = 5; // until the first data datagram arrives
    int address = 1; // the controller on a serial line; the default of terminals without their own
    std::vector<TerminalOptions> terminals;
    // --terminals: how many terminals were asked for, counted up from the one --device-id (0: not given).
    int terminalCount = 0;
    // Every this many in a hundred terminals is silent, spread evenly over them.
    int silentShare = 0;
    // --late MIN-MAX: the terminals' answer delays spread evenly from faults.lateMs to this (-1: one delay).
    int lateMaxMs = -1;
    Faults faults;
    bool quiet = false;
};

Options ParseOptions(const std::vector<std::string>& args);

// The faults of the terminal at `index` of `count`: the common switches, its own delay within a --late
// range and whether it is one of the silent share.
Faults TerminalFaults(const Options& options, std::size_t index, std::size_t count);
const char* UsageText();

} // namespace brellis::rtusim
