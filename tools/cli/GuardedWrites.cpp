// The two writes that can put a controller out of service are guarded as the window guards them: clearing
// its data area (item 178, its address included) takes the access code, read from standard input, and a
// restart (item 153) takes --yes in place of the window's question. The secret reader also serves
// "access-code set".
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <string>

#include "Cli.h"
#include "app/RunParameterRules.h"
#include "app/Settings.h"
#include "protocol/ItemCatalogue.h"
#include "util/AccessCode.h"
#include "util/Gbk.h"
#include "util/IniFile.h"
#include "util/Paths.h"
#include "util/Strings.h"

namespace brellis::cli {

std::string ReadSecretLine(const std::string& prompt) {
    termios saved{};
    const bool terminal = isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        std::cerr << prompt << ": " << std::flush;
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    // Read no further than one byte past the limit: a code is a line of text, not whatever is piped in.
    std::string line;
    char c = 0;
    bool tooLong = false;
    while (std::cin.get(c) && c != '\n') {
        if (line.size() > kMaxAccessCodeBytes) {
            tooLong = true;
            break;
        }
        line += c;
    }
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::cerr << "\n";
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    const bool printable = IsValidUtf8(line) && std::none_of(line.begin(), line.end(), [](char ch) {
                               const auto b = static_cast<unsigned char>(ch);
                               return b < 0x20 || b == 0x7F;
                           });
    if (tooLong || line.size() > kMaxAccessCodeBytes || !printable) {
        line.assign(line.size(), '\0');
        throw UsageError("the access code must be printable text of at most " +
                         std::to_string(kMaxAccessCodeBytes) + " bytes");
    }
    return line;
}

namespace {

// The item of a write's words: the first word that is neither an option nor an option's value (every
// option of read and write takes a value).
int ItemOfWriteWords(const std::vector<std::string>& words) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i].rfind("--", 0) == 0) {
            ++i;
            continue;
        }
        long long item = -1;
        return TryParseInt(words[i], item) && item >= 0 && item <= 255 ? static_cast<int>(item) : -1;
    }
    return -1;
}

} // namespace

void GuardControllerWrite(Context& ctx) {
    bool yes = false;
    std::vector<std::string> rest;
    for (const std::string& word : ctx.words) {
        if (word == "--yes")
            yes = true;
        else
            rest.push_back(word);
    }
    ctx.words = std::move(rest);
    const int item = ItemOfWriteWords(ctx.words);
    if (item == kItemRestart && !yes)
        throw UsageError("write 153 restarts the controller; add --yes to go ahead");
    if (item != kItemClearData)
        return;
    // The code of the edition's settings file in the data folder; without --data-dir no settings file is
    // used, so the code is the one a fresh installation has.
    std::string stored = kDefaultAccessCodeHash;
    if (!ctx.options.dataDir.empty()) {
        InitPaths(ctx.options.dataDir);
        const std::string file = DataFile(SettingsFileName(ctx.options.edition->program));
        IniFile(file).CheckReadable();
        stored = LoadSystemSettings(file).AccessCode;
    }
    if (!IsAccessCodeHash(stored))
        throw UsageError(kInvalidStoredAccessCode);
    std::string entry = ReadSecretLine("access code");
    const bool matches = !entry.empty() && AccessCodeMatches(entry, stored);
    entry.assign(entry.size(), '\0');
    if (!matches)
        throw UsageError(kWrongAccessCode);
}

} // namespace brellis::cli
