// "access-code set": the code from standard input becomes a salted hash in the edition's settings file,
// the other settings stay, and an empty code is refused.
#include <gtest/gtest.h>

#include <fstream>

#include "app/Settings.h"
#include "support/RunCli.h"
#include "support/TempDir.h"
#include "util/AccessCode.h"
#include "util/IniFile.h"

using namespace brellis;
using namespace brellis::test;

namespace {

// Runs the CLI through /bin/sh so that printf feeds the input to standard input. The input sits
// inside single quotes, so callers write escapes such as "\\n" that printf turns into a newline or
// an octal byte, and the input must not itself contain a single quote.
RunResult SetCode(const TempDir& dir, const std::string& input, const std::string& edition) {
    return RunProgram("/bin/sh", {"-c", "printf '" + input + "' | '" BRELLIS_CLI_PATH "' --edition " +
                                            edition + " --data-dir '" + dir.path() + "' access-code set"});
}

} // namespace

TEST(AccessCodeCommand, WritesOnlyTheHashIntoTheEditionsSettings) {
    TempDir dir;
    dir.Write("brellis-modbus.Ini", "[System]\r\nBaudRate=1200\r\n");
    // The code is typed in mixed case. The stored hash still matches "neu-7" below, so this
    // comparison does not depend on case.
    const RunResult r = SetCode(dir, "Neu-7\\n", "modbus");
    ASSERT_EQ(r.status, 0) << r.err;
    const IniFile ini(dir.File("brellis-modbus.Ini"));
    const std::string stored = ini.ReadString("System", "AccessCode", "");
    EXPECT_TRUE(AccessCodeMatches("neu-7", stored)) << stored;
    EXPECT_FALSE(AccessCodeMatches("PQTZ", stored));
    // The stored value must not contain the code as readable upper-case text, only its hash.
    EXPECT_EQ(stored.find("NEU-7"), std::string::npos);
    EXPECT_EQ(ini.ReadString("System", "BaudRate", ""), "1200");
    // The settings loader must see exactly the value the raw INI reader finds.
    EXPECT_EQ(LoadSystemSettings(dir.File("brellis-modbus.Ini")).AccessCode, stored);
    // The code typed must not be echoed on standard output.
    EXPECT_EQ(r.out.find("Neu-7"), std::string::npos);
}

TEST(AccessCodeCommand, RefusesAnEmptyCodeAndAMissingDataFolder) {
    TempDir dir;
    // "\\n" sends an empty line and "" sends no input at all. Both are refused with status 2, and
    // the next check shows that no settings file was created.
    EXPECT_EQ(SetCode(dir, "\\n", "serial").status, 2);
    EXPECT_EQ(SetCode(dir, "", "serial").status, 2);
    EXPECT_FALSE(std::ifstream(dir.File("brellis-serial.Ini")).good());
    // Without --data-dir the command has no folder to write to and ends with status 2.
    const RunResult r = RunCli({"access-code", "set"});
    EXPECT_EQ(r.status, 2);
}

TEST(AccessCodeCommand, TakesAtMost256BytesOfPrintableText) {
    TempDir dir;
    // Exactly 256 bytes is the largest accepted code.
    const std::string longest(256, 'a');
    EXPECT_EQ(SetCode(dir, longest + "\\n", "serial").status, 0);
    const std::string stored = IniFile(dir.File("brellis-serial.Ini")).ReadString("System", "AccessCode", "");
    EXPECT_TRUE(AccessCodeMatches(longest, stored));
    // The refused inputs are 257 bytes, an embedded NUL byte, a control byte (octal 001) and two
    // high non-printable bytes. Every one of them gets the same message naming the 256-byte limit.
    for (const std::string& bad : {std::string(257, 'a') + "\\n", std::string("ab\\000cd\\n"),
                                   std::string("ab\\001cd\\n"), std::string("\\377\\376\\n")}) {
        const RunResult r = SetCode(dir, bad, "serial");
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_NE(r.err.find("at most 256 bytes"), std::string::npos) << r.err;
    }
    // The code set first is still the one.
    EXPECT_EQ(IniFile(dir.File("brellis-serial.Ini")).ReadString("System", "AccessCode", ""), stored);
}
