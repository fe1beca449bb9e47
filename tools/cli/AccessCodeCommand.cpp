// "access-code set": replaces the code that guards clearing a controller's data area in the settings file
// of the edition's program in the data folder. The new code is read from standard input (without echo on a
// terminal) and only its salted hash is written.
#include <string>

#include "Cli.h"
#include "app/Settings.h"
#include "util/AccessCode.h"
#include "util/IniFile.h"
#include "util/Paths.h"
#include "util/Strings.h"

namespace brellis::cli {

namespace {

int AccessCodeCommand(Context& ctx) {
    ExpectWords(ctx, 1, "[--edition E] --data-dir DIR access-code set");
    if (ctx.words[0] != "set")
        throw UsageError("usage: brellis-cli [--edition E] --data-dir DIR access-code set");
    if (ctx.options.dataDir.empty())
        throw UsageError("access-code set needs --data-dir with the program's settings file");
    std::string code = ReadSecretLine("new access code");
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
