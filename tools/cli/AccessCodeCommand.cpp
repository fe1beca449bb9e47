// "access-code set": replaces the code that guards clearing a controller's data area in the settings file
// of the edition's program in the data folder. The new code is read from standard input (without echo on a
// terminal) and only its salted hash is written.
#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "Cli.h"
#include "app/Settings.h"
#include "util/AccessCode.h"
#include "util/IniFile.h"
#include "util/Paths.h"
#include "util/Strings.h"

namespace brellis::cli {

namespace {

// One line from standard input; the terminal's echo is off while it is typed.
std::string ReadSecretLine() {
    termios saved{};
    const bool terminal = isatty(STDIN_FILENO) == 1 && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        std::cerr << "new access code: " << std::flush;
        termios quiet = saved;
        quiet.c_lflag &= static_cast<tcflag_t>(~ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::cerr << "\n";
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

int AccessCodeCommand(Context& ctx) {
    ExpectWords(ctx, 1, "[--edition E] --data-dir DIR access-code set");
    if (ctx.words[0] != "set")
        throw UsageError("usage: brellis-cli [--edition E] --data-dir DIR access-code set");
    if (ctx.options.dataDir.empty())
        throw UsageError("access-code set needs --data-dir with the program's settings file");
    std::string code = ReadSecretLine();
    if (Trim(code).empty())
        throw UsageError("the access code must not be empty");
    const std::string hash = HashAccessCode(code);
    code.assign(code.size(), '\0');
    const std::string file = ctx.options.dataDir + "/" + SettingsFileName(ctx.options.edition->program);
    IniFile(file).WriteString(kSystemSection, "AccessCode", hash);
    ctx.out << "access code set in " << file << "\n";
    return 0;
}

const Registration registration("access-code",
                                "access-code set   (new code on standard input; needs --data-dir)",
                                AccessCodeCommand);

} // namespace
} // namespace brellis::cli
