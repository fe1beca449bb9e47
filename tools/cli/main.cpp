// brellis-cli entry: global options (--edition, --scramble-key, --data-dir, --no-history) anywhere on the
// line, then a command and its words.
#include <cstdio>
#include <iostream>
#include <sstream>

#include "Cli.h"
#include "CliHistory.h"
#include "app/Settings.h"
#include "protocol/Scramble.h"
#include "util/Error.h"
#include "util/Hex.h"
#include "util/Strings.h"

namespace brellis::cli {

// Built on first call as a function-local static, so using it does not depend on the order in
// which static objects in different files are initialised. Run looks up the first non-option word
// here.
std::map<std::string, Command>& Commands() {
    static std::map<std::string, Command> commands;
    return commands;
}

// Built on first use in the same way; PrintHelp prints its values in key order, so the listing is
// sorted by key, not by the order in which entries were added.
std::map<std::string, std::string>& CommandHelp() {
    static std::map<std::string, std::string> help;
    return help;
}

// Both failures are usage errors that name what was being parsed: ParseInteger("300", 0, 255,
// "scramble key") throws "scramble key out of range 0..255: 300".
long long ParseInteger(const std::string& text, long long min, long long max, const std::string& what) {
    long long v = 0;
    if (!TryParseInt(text, v))
        throw UsageError(what + " is not a number: " + text);
    if (v < min || v > max)
        throw UsageError(what + " out of range " + std::to_string(min) + ".." + std::to_string(max) + ": " +
                         text);
    return v;
}

double ParseDecimal(const std::string& text, const std::string& what) {
    double v = 0;
    if (!TryParseDouble(text, v))
        throw UsageError(what + " is not a number: " + text);
    return v;
}

// With allowEmpty, text that is blank after trimming gives an empty string. Otherwise an empty
// conversion result counts as failure, so empty input is refused just like malformed hex.
std::string ParseHex(const std::string& text, const std::string& what, bool allowEmpty) {
    if (allowEmpty && Trim(text).empty())
        return {};
    const std::string bytes = HexToBytes(text, false);
    if (bytes.empty())
        throw UsageError(what + " is not hexadecimal: " + text);
    return bytes;
}

// ctx.words does not include the command name, so a command that takes two arguments passes a
// count of 2.
void ExpectWords(const Context& ctx, std::size_t count, const std::string& usage) {
    if (ctx.words.size() != count)
        throw UsageError("usage: brellis-cli " + usage);
}

std::string Hex(const std::string& bytes) {
    return BytesToHex(bytes, true, 0, false);
}

namespace {

void PrintHelp(std::ostream& out) {
    out << "usage: brellis-cli [--edition gprs|serial|modbus|modbus-internal] [--scramble-key N] "
           "[--data-dir DIR] [--no-history | --require-history] COMMAND ...\n"
           "commands:\n";
    for (const auto& [name, help] : CommandHelp())
        out << "  " << help << "\n";
}

// Every argument that is not a global option, including options meant for the command, is
// collected in order into words; the first becomes the command name and the rest become ctx.words.
// The defaults are the serial edition and kDefaultScrambleKey.
int Run(int argc, char** argv, std::ostream& out) {
    Options options;
    options.edition = FindEdition("serial");
    int scrambleKey = kDefaultScrambleKey;
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the following argument by advancing the loop index, so that argument is not also
        // collected as a word; at the end of the line it throws.
        auto value = [&](const std::string& name) {
            if (i + 1 >= argc)
                throw UsageError(name + " needs a value");
            return std::string(argv[++i]);
        };
        if (arg == "--help" || arg == "-h") {
            PrintHelp(out);
            return 0;
        } else if (arg == "--edition") {
            const std::string name = value(arg);
            options.edition = FindEdition(name);
            if (options.edition == nullptr)
                throw UsageError("unknown edition: " + name);
        } else if (arg == "--scramble-key") {
            scrambleKey = static_cast<int>(ParseInteger(value(arg), 0, 255, "scramble key"));
        } else if (arg == "--data-dir") {
            options.dataDir = value(arg);
        } else if (arg == "--no-history") {
            options.history = false;
        } else if (arg == "--require-history") {
            options.requireHistory = true;
        } else {
            words.push_back(arg);
        }
    }
    if (words.empty())
        throw UsageError("no command; see brellis-cli --help");
    // The command is looked up before ApplyEdition and SetScrambleKey, so an unknown command
    // throws before those settings are applied.
    const auto command = Commands().find(words.front());
    if (command == Commands().end())
        throw UsageError("unknown command: " + words.front());
    ApplyEdition(*options.edition);
    SetScrambleKey(static_cast<std::uint8_t>(scrambleKey));
    // The two history switches are checked only after the whole line has been read, so their order
    // on the line does not matter.
    if (!options.history && options.requireHistory)
        throw UsageError("--no-history and --require-history exclude each other");
    if (options.requireHistory && options.dataDir.empty())
        throw UsageError("--require-history needs --data-dir (without it nothing is kept)");
    Context ctx{options, std::vector<std::string>(words.begin() + 1, words.end()), out};
    const int status = command->second(ctx);
    // A lost history turns only a successful status into kStatusHistoryLost; a failure status from
    // the command itself is passed through unchanged.
    return status == 0 && options.requireHistory && HistoryWasLost() ? kStatusHistoryLost : status;
}

} // namespace
} // namespace brellis::cli

int main(int argc, char** argv) {
    // --version is answered before any parsing, wherever it stands on the line: after the command,
    // or even where an option's value would be.
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--version") {
            std::cout << "brellis-cli " BRELLIS_VERSION "\n";
            return 0;
        }
    }
    // Output is collected first, so that a command that fails half-way prints nothing on standard output.
    std::ostringstream out;
    int status = 0;
    try {
        status = brellis::cli::Run(argc, argv, out);
    } catch (const brellis::cli::UsageError& e) {
        std::cerr << "brellis-cli: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "brellis-cli: " << e.what() << "\n";
        return 2;
    }
    std::cout << out.str() << std::flush;
    return status;
}
