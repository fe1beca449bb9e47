/*
 * Turns rtu-sim's argument list into an Options value and works out each GPRS terminal's faults
 * from it. ParseOptions checks every value as it is read, lets a later repetition of most switches
 * replace an earlier one, and checks the combination of links and GPRS-only switches after the
 * last argument. --terminals is expanded by CountUp only at that point, so it may stand before or
 * after the --device-id it counts from. TerminalFaults takes the parsed options together with a
 * terminal's index and the number of terminals.
 */
#include "Options.h"

#include <algorithm>

#include "util/Strings.h"

namespace brellis::rtusim {

namespace {

// Non-numbers and out-of-range values get the same message, which states the allowed range. Every
// range the callers pass fits in an int, so the cast keeps the value.
int ParseNumber(const std::string& text, long long min, long long max, const std::string& what) {
    long long v = 0;
    if (!TryParseInt(text, v) || v < min || v > max)
        throw UsageError(what + " must be a number " + std::to_string(min) + ".." + std::to_string(max) +
                         ": " + text);
    return static_cast<int>(v);
}

// Only these standard rates pass. The 1..115200 range is checked first, so a value such as 14400
// is in range but still refused.
bool IsKnownBaud(int baud) {
    static constexpr int kBauds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    return std::find(std::begin(kBauds), std::end(kBauds), baud) != std::end(kBauds);
}

// 600000 ms is ten minutes, the longest delay either end of --late may give.
constexpr int kMaxLateMs = 600000;
constexpr int kMaxTerminals = 100000;

// --terminals N: the one terminal given becomes N, the device ID counting up by one and the controller
// address through 1..254 and round again.
void CountUp(Options& o) {
    if (o.terminals.size() != 1)
        throw UsageError("--terminals counts up from one --device-id; give exactly one");
    const TerminalOptions first = o.terminals.front();
    long long base = 0;
    // The ID has already been checked to be 1 to 11 digits, so its value fits in a long long; the
    // leading zeros are lost here and put back below.
    TryParseInt(first.deviceId, base);
    const long long last = base + o.terminalCount - 1;
    // The last ID must still fit in 11 digits: starting from 99999999990 with --terminals 20, the
    // last ID would be 100000000009, which has 12 digits and is refused.
    if (std::to_string(last).size() > kDeviceIdLength)
        throw UsageError("--terminals " + std::to_string(o.terminalCount) + " from " + first.deviceId +
                         " runs past 11 digits");
    o.terminals.clear();
    o.terminals.reserve(static_cast<std::size_t>(o.terminalCount));
    // Addresses wrap after 254: starting from address 253, the terminals get 253, 254, 1, 2 and so
    // on.
    for (int i = 0; i < o.terminalCount; ++i)
        o.terminals.push_back(
            TerminalOptions{PadLeft(std::to_string(base + i), static_cast<int>(kDeviceIdLength), '0'),
                            (first.address - 1 + i) % 254 + 1});
}

} // namespace

const char* UsageText() {
    return "usage: rtu-sim --edition gprs|serial|modbus|modbus-internal (--port DEVICE | --pty) [--address "
           "A]\n"
           "               [--scramble-key K] [--baud N] [FAULTS] [--quiet]\n"
           "       rtu-sim --edition gprs --gprs [HOST:]PORT --device-id ID [--address A]\n"
           "               [--device-id ID [--address A]]... [--register-every S] [FAULTS] [--quiet]\n"
           "       rtu-sim --edition gprs --gprs [HOST:]PORT --device-id ID [--address A] --terminals N\n"
           "               [--silent-share P] [--register-every S] [FAULTS] [--quiet]\n"
           "A 16-loop controller on a serial device, or on a pty pair of its own (--pty prints \"PTY "
           "<path>\"\n"
           "first: the end to open); or GPRS terminals, each with its controller, registering with the "
           "tool's\n"
           "UDP server (every S seconds, default 5, until the first data arrives, and on SIGUSR1; on "
           "SIGUSR2\n"
           "each terminal moves to a new local port and registers from there, as after a network change). "
           "Each\n"
           "--address after a --device-id is that terminal's controller address (default 1). The native\n"
           "editions (gprs, serial) scramble with the key K (default 90); the Modbus editions do not.\n"
           "A city: --terminals N makes N terminals from the one --device-id and --address, counting both "
           "up\n"
           "(the address through 1..254 and round again), each with its own socket; --silent-share P makes "
           "P %\n"
           "of them silent, spread evenly. The open-file limit is raised as far as allowed; \"TERMINALS "
           "<open>\n"
           "of <N> ...\" on standard output says how many could be opened.\n"
           "Faults:\n"
           "  --silent       never answer\n"
           "  --late MS      answer after MS milliseconds; MIN-MAX spreads the terminals' delays evenly\n"
           "  --bad-check    answer with a wrong check value\n"
           "  --split        answer in three pieces, 120 ms apart\n"
           "  --garbage      put noise bytes before each answer\n"
           "  --wrong-item   answer for another item\n"
           "  --forge        acknowledge every request as written (a forger with another's device ID)\n"
           "Runs until SIGINT or SIGTERM; exit status 0. Bad arguments: exit status 2.\n";
}

Options ParseOptions(const std::vector<std::string>& args) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Returns the next argument and advances i past it, so the value is never read as an
        // argument of its own.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size())
                throw UsageError(arg + " needs a value");
            return args[++i];
        };
        if (arg == "--help" || arg == "-h") {
            // --help returns at once, before the checks at the end, so it works without --edition.
            o.help = true;
            return o;
        } else if (arg == "--edition") {
            const std::string& name = value();
            o.edition = FindEdition(name);
            if (o.edition == nullptr)
                throw UsageError("unknown edition: " + name);
        } else if (arg == "--port") {
            o.port = value();
            if (o.port.empty())
                throw UsageError("--port needs a device");
        } else if (arg == "--pty") {
            o.pty = true;
        } else if (arg == "--baud") {
            o.baud = ParseNumber(value(), 1, 115200, "--baud");
            if (!IsKnownBaud(o.baud))
                throw UsageError("unsupported baud rate: " + std::to_string(o.baud));
        } else if (arg == "--address") {
            // Before any --device-id, this sets the default address that later --device-ids take;
            // after one, it applies only to the latest terminal. For example, --address 5
            // --device-id 1 --device-id 2 --address 7 gives terminal 1 address 5 and terminal 2
            // address 7.
            const int address = ParseNumber(value(), 1, 254, "--address");
            if (o.terminals.empty())
                o.address = address;
            else
                o.terminals.back().address = address;
        } else if (arg == "--scramble-key") {
            o.scrambleKey = ParseNumber(value(), 0, 255, "--scramble-key");
        } else if (arg == "--gprs") {
            const std::string& target = value();
            const std::size_t colon = target.rfind(':');
            o.gprsHost = colon == std::string::npos ? "127.0.0.1" : target.substr(0, colon);
            if (o.gprsHost.empty())
                throw UsageError("--gprs needs HOST:PORT: " + target);
            o.gprsPort = ParseNumber(colon == std::string::npos ? target : target.substr(colon + 1), 1, 65535,
                                     "--gprs port");
        } else if (arg == "--register-every") {
            o.registerEverySeconds = ParseNumber(value(), 1, 3600, "--register-every");
        } else if (arg == "--device-id") {
            std::string id = value();
            if (id.empty() || id.size() > kDeviceIdLength ||
                !std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; }))
                throw UsageError("--device-id must be 1 to 11 digits: " + id);
            // IDs are padded to 11 digits before the duplicate check, so 7 and 007 count as the
            // same ID.
            id = PadLeft(id, static_cast<int>(kDeviceIdLength), '0');
            for (const auto& t : o.terminals)
                if (t.deviceId == id)
                    throw UsageError("device ID given twice: " + id);
            // The new terminal takes the current default address; a later --address may replace
            // it.
            o.terminals.push_back(TerminalOptions{id, o.address});
        } else if (arg == "--silent") {
            o.faults.silent = true;
        } else if (arg == "--late") {
            const std::string& text = value();
            const std::size_t dash = text.find('-');
            // A single delay also clears any earlier range, so the last --late given wins;
            // "100-500" sets 100 as the minimum and 500 as the maximum.
            if (dash == std::string::npos) {
                o.faults.lateMs = ParseNumber(text, 0, kMaxLateMs, "--late");
                o.lateMaxMs = -1;
            } else {
                o.faults.lateMs = ParseNumber(text.substr(0, dash), 0, kMaxLateMs, "--late");
                o.lateMaxMs = ParseNumber(text.substr(dash + 1), 0, kMaxLateMs, "--late");
                if (o.lateMaxMs < o.faults.lateMs)
                    throw UsageError("--late MIN-MAX needs MIN <= MAX: " + text);
            }
        } else if (arg == "--terminals") {
            o.terminalCount = ParseNumber(value(), 1, kMaxTerminals, "--terminals");
        } else if (arg == "--silent-share") {
            o.silentShare = ParseNumber(value(), 0, 100, "--silent-share");
        } else if (arg == "--bad-check") {
            o.faults.badCheck = true;
        } else if (arg == "--split") {
            o.faults.split = true;
        } else if (arg == "--garbage") {
            o.faults.garbage = true;
        } else if (arg == "--wrong-item") {
            o.faults.wrongItem = true;
        } else if (arg == "--forge") {
            o.faults.forge = true;
        } else if (arg == "--quiet") {
            o.quiet = true;
        } else {
            throw UsageError("unknown argument: " + arg);
        }
    }
    if (o.edition == nullptr)
        throw UsageError("--edition is required");
    // The port range starts at 1, so a port of 0 can only mean that --gprs was not given.
    const bool gprs = o.gprsPort != 0;
    // Exactly one of the three links must be chosen; giving none, two or all three is refused.
    const int links = (o.port.empty() ? 0 : 1) + (o.pty ? 1 : 0) + (gprs ? 1 : 0);
    if (links != 1)
        throw UsageError("give exactly one of --port, --pty and --gprs");
    if (gprs && !o.edition->GprsChannel)
        throw UsageError("--gprs needs --edition gprs");
    if (gprs && o.terminals.empty())
        throw UsageError("--gprs needs at least one --device-id");
    if (!gprs && !o.terminals.empty())
        throw UsageError("--device-id needs --gprs");
    // Spreading delays and silences only applies across GPRS terminals, so these switches are
    // refused without --gprs instead of being ignored.
    if (!gprs && (o.terminalCount > 0 || o.silentShare > 0 || o.lateMaxMs >= 0))
        throw UsageError("--terminals, --silent-share and a --late range need --gprs");
    // The expansion runs after all the checks, so it sees the one terminal given, with its final
    // address.
    if (o.terminalCount > 0)
        CountUp(o);
    return o;
}

Faults TerminalFaults(const Options& options, std::size_t index, std::size_t count) {
    Faults faults = options.faults;
    // Each terminal gets the minimum plus its even share of the span, rounded down: 100-500 over
    // five terminals gives 100, 200, 300, 400 and 500. With a single terminal, the minimum is
    // used.
    if (options.lateMaxMs >= 0 && count > 1) {
        const auto span = static_cast<long long>(options.lateMaxMs - options.faults.lateMs);
        faults.lateMs = options.faults.lateMs + static_cast<int>(span * static_cast<long long>(index) /
                                                                 static_cast<long long>(count - 1));
    }
    // The terminals where the running count of silent ones steps up: floor(N * P / 100) of them, evenly
    // apart.
    const auto share = static_cast<std::size_t>(options.silentShare);
    // With a share of 25, indexes 0 to 7 give running counts 0,0,0,1,1,1,1,2, so indexes 3 and 7
    // become silent. A share of 100 silences every terminal and 0 none; a --silent already in the
    // common faults is never cleared here.
    if ((index + 1) * share / 100 > index * share / 100)
        faults.silent = true;
    return faults;
}

} // namespace brellis::rtusim
