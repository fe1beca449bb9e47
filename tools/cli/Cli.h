// brellis-cli: headless commands on the same core as the windows. Every command gets the global options
// and its own words; bad input is a one-line message on standard error and exit status 2.
#pragma once

#include <functional>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/Editions.h"

namespace brellis::cli {

// Bad input: the message goes to standard error, nothing to standard output, exit status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Options {
    const Edition* edition = nullptr;
    std::string dataDir;
    bool history = true; // --no-history: brellis-cli's own commands are not recorded
    // --require-history: a command whose rows could not all be stored in the history exits with
    // kStatusHistoryLost (otherwise the loss is said on standard error and the status is the command's).
    bool requireHistory = false;
};

struct Context {
    Options options;
    std::vector<std::string> words; // the command's words after its name
    std::ostream& out;
};

inline constexpr int kStatusHistoryLost = 7;

using Command = std::function<int(Context&)>;

// Registered commands by name ("frame", "crc", ...).
std::map<std::string, Command>& Commands();
std::map<std::string, std::string>& CommandHelp();

struct Registration {
    Registration(const std::string& name, const std::string& help, Command command) {
        Commands()[name] = std::move(command);
        CommandHelp()[name] = help;
    }
};

// Checked readers for command words: they raise UsageError with a one-line reason.
long long ParseInteger(const std::string& text, long long min, long long max, const std::string& what);
double ParseDecimal(const std::string& text, const std::string& what);
std::string ParseHex(const std::string& text, const std::string& what, bool allowEmpty = false);
void ExpectWords(const Context& ctx, std::size_t count, const std::string& usage);
// themes check NAME --longitude X --latitude Y [--zone Z] [--year YYYY] [--csv FILE]: the words start with
// "check". Exit status 0 without findings, 1 with findings.
int ThemesCheckCommand(Context& ctx);

// One line of standard input, without echo (and after the prompt on standard error) on a terminal. An
// access code is printable text of at most kMaxAccessCodeBytes bytes; anything else raises UsageError.
std::string ReadSecretLine(const std::string& prompt);
// For write: takes "--yes" out of the words; item 153 (restart) needs it, item 178 (clear the data area)
// needs the access code on standard input. Raises UsageError, before anything is sent, when refused.
void GuardControllerWrite(Context& ctx);

// Bytes as two upper-case hexadecimal digits each, separated by one blank.
std::string Hex(const std::string& bytes);

} // namespace brellis::cli
