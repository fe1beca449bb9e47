// INI files: the profile API's reading rules, edits that keep every other byte, GBK and UTF-8 files, atomic
// writes that fail cleanly, and reads that always see the file as it is now.
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>

#include "util/Error.h"
#include "util/IniFile.h"

using namespace brellis;

namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

// Checks IniFile, which is bound to a path and reads or writes through the file on each call, and
// IniDocument, the parsed form it edits. Most checks compare exact file bytes before and after.
// Each fixture test gets its own temporary folder. Put and Get move raw bytes with no line-end
// translation, and Names lists what a write left behind, leaving out lock files. Checks that need
// file permissions or resource limits to bind run in a forked child through InChild or
// WithoutRoot, which report only the child's true or false. kFffd holds the UTF-8 bytes of U+FFFD,
// which is what a byte that is not GBK reads as.
const std::string kFffd = "\xEF\xBF\xBD";

// A file with every kind of line the reading rules distinguish, line ends mixed, no final line break.
const std::string kOddFile = "; comment before any header\r\n"
                             "orphan=no section\n"
                             "[Items]  // flag line, data below\r\n"
                             "  Name = Alpha  \r\n"
                             "NAME=shadowed\n"
                             "no equals sign\r"
                             " = blank key\r\n"
                             "Expr = a=b\r\n"
                             "Quoted = \"  padded  \"\r\n"
                             "Single='x'\r\n"
                             "Unmatched=\"x'\r\n"
                             ";Hidden=1\r\n"
                             "\r\n"
                             "[ Other ]\n"
                             "K=1\n"
                             "[ITEMS]\n"
                             "Name=third\n"
                             "Extra=from the duplicate\n"
                             "[Open\n"
                             "Bad=\xFF\x81\n" +
                             std::string("Nul=a\0b\n", 8) + "Last=no final break";

// Fixture giving each test a fresh folder of its own, created before the test and removed after
// it, so files, locks and temporaries never leak between tests.
class IniFileTest : public testing::Test {
protected:
    // mkdtemp replaces the XXXXXX in place and creates the folder, so pattern then holds the real
    // path. A null result stops the test before dir_ is set.
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "brellis-ini-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        // Tests set the folder to 0555 or 0777. Without putting write and search rights back,
        // remove_all could not delete its entries. The error_code overload keeps cleanup from
        // throwing.
        chmod(dir_.c_str(), 0700);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // The name may hold a subfolder, as in "sub/x.ini", which some tests leave missing on purpose.
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // Binary mode writes the bytes untouched: a lone "\r", embedded NULs and bytes that are not
    // text reach the file as given.
    static void Put(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    static std::string Get(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Sorted, so tests can compare against a fixed vector whatever order the directory yields.
    // Hidden temporaries such as ".x.ini.tmp-…" are listed.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        // The lock file beside a written file stays there for the next writer.
        for (const auto& entry : std::filesystem::directory_iterator(dir_))
            if (!entry.path().filename().string().ends_with(".lock"))
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Runs check where file permissions bind: as root, in a child process that has given root up.
    static bool WithoutRoot(const std::function<bool()>& check) {
        // Without root, permissions already bind, so the check runs in this process.
        if (geteuid() != 0)
            return check();
        // Forking first keeps the test process root for later steps. The group is dropped before
        // the user, because after setuid the process can no longer change its group.
        return InChild([&] { return setgid(65534) == 0 && setuid(65534) == 0 && check(); });
    }
    static bool InChild(const std::function<bool()>& check) {
        // The child leaves through _exit, so test-framework state and exit handlers do not run
        // twice. Failed expectations inside the child do not reach the parent; only the returned
        // bool counts.
        const pid_t pid = fork();
        if (pid == 0)
            _exit(check() ? 0 : 1);
        int status = 0;
        waitpid(pid, &status, 0);
        // A child killed by a signal, or one that exits non-zero, counts as false.
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    // True when the write raises the general error and its message names the file.
    static bool RaisesNamingFile(const std::function<void()>& write, const std::string& path) {
        // A write that returns normally yields false. Exceptions of other types propagate and fail
        // the test.
        try {
            write();
        } catch (const GeneralError& e) {
            return std::string(e.what()).find(path) != std::string::npos;
        }
        return false;
    }

    std::string dir_;
};

TEST_F(IniFileTest, OddFileReadsByTheProfileRules) {
    Put(Path("odd.ini"), kOddFile);
    const IniFile ini(Path("odd.ini"));

    // A name is listed once, in its first spelling: "[ITEMS]" folds into "Items", "[ Other ]" is
    // trimmed, and "[Open" without a closing bracket still opens a section.
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Items", "Other", "Open"}));
    // "Name" is listed once, although NAME and a second Name follow. Lines without "=", with a
    // blank key, or starting with ";" give no key. Extra comes from the later [ITEMS] section.
    EXPECT_EQ(ini.ReadSection("items"),
              (std::vector<std::string>{"Name", "Expr", "Quoted", "Single", "Unmatched", "Extra"}));
    // The value is split at the first "=" only ("a=b"). Outer spaces are trimmed unless a matching
    // pair of double or single quotes wraps the value; then the quotes go and the inner spaces
    // stay. An unmatched pair is kept whole.
    EXPECT_EQ(ini.ReadSectionValues("Items"), (Values{{"Name", "Alpha"},
                                                      {"Expr", "a=b"},
                                                      {"Quoted", "  padded  "},
                                                      {"Single", "x"},
                                                      {"Unmatched", "\"x'"},
                                                      {"Extra", "from the duplicate"}}));
    // When found is false, ReadString must give back the "-" default, so value is unused there.
    struct Case {
        std::string section, key;
        bool found;
        std::string value;
    };
    const Case cases[] = {
        {"ITEMS", "name", true, "Alpha"},               // first occurrence, any case
        {"items", "Extra", true, "from the duplicate"}, // the first section of the name holding the key
        {"Items", "Hidden", false, ""},                 // comment
        {"Items", ";Hidden", false, ""},                //
        {"Items", "no equals sign", false, ""},         // kept, but no key
        {"Items", "orphan", false, ""},                 // before any header
        {" other ", " k ", true, "1"},                  // names trimmed
        {"Open", "Bad", true, kFffd + kFffd},           // header without "]"; bytes that are not GBK
        {"Open", "Nul", true, std::string("a\0b", 3)},  //
        {"Open", "Last", true, "no final break"},       //
        {"Nowhere", "Name", false, ""},                 //
    };
    // Streaming section/key names the failing case, since each case is checked twice.
    for (const Case& c : cases) {
        EXPECT_EQ(ini.ValueExists(c.section, c.key), c.found) << c.section << "/" << c.key;
        EXPECT_EQ(ini.ReadString(c.section, c.key, "-"), c.found ? c.value : "-")
            << c.section << "/" << c.key;
    }
    EXPECT_TRUE(ini.SectionExists("OPEN"));
    EXPECT_FALSE(ini.SectionExists("Nowhere"));
    // There is no byte-order mark, so the file counts as GBK, even though some of its bytes are
    // not valid GBK.
    EXPECT_EQ(ini.Load().encoding(), IniDocument::Encoding::Gbk);
}

// Every line comes back ending in "\r\n": the bare "\n", the lone "\r" and the unterminated last
// line all do. The written key keeps its file spelling "Expr" and its " = " spacing. Added lands
// after K=1 in "[ Other ]", and Fresh goes to the end.
TEST_F(IniFileTest, WritesKeepEveryOtherLineByteForByte) {
    Put(Path("odd.ini"), kOddFile);
    IniFile ini(Path("odd.ini"));
    ini.WriteString("items", "EXPR", "new");
    ini.WriteString("other", "Added", "v");
    ini.WriteString("Fresh", "A", "1");

    const std::string expected = "; comment before any header\r\n"
                                 "orphan=no section\r\n"
                                 "[Items]  // flag line, data below\r\n"
                                 "  Name = Alpha  \r\n"
                                 "NAME=shadowed\r\n"
                                 "no equals sign\r\n"
                                 " = blank key\r\n"
                                 "Expr = new\r\n"
                                 "Quoted = \"  padded  \"\r\n"
                                 "Single='x'\r\n"
                                 "Unmatched=\"x'\r\n"
                                 ";Hidden=1\r\n"
                                 "\r\n"
                                 "[ Other ]\r\n"
                                 "K=1\r\n"
                                 "Added=v\r\n"
                                 "[ITEMS]\r\n"
                                 "Name=third\r\n"
                                 "Extra=from the duplicate\r\n"
                                 "[Open\r\n"
                                 "Bad=\xFF\x81\r\n" +
                                 std::string("Nul=a\0b\r\n", 9) +
                                 "Last=no final break\r\n"
                                 "[Fresh]\r\n"
                                 "A=1\r\n";
    EXPECT_EQ(Get(Path("odd.ini")), expected);
    // The same object reads its own write back straight away.
    EXPECT_EQ(ini.ReadString("Items", "Expr", ""), "new");
}

TEST(IniDocument, WritesLandWhereTheProfileApiPutsThem) {
    // The base has a comment and a blank line closing [A], and a second section [a] of the same
    // name.
    const std::string base = "[A]\r\nk1=1\r\n; note\r\n\r\n[B]\r\nx=1\r\n[a]\r\nk3=3\r\n";
    struct Case {
        std::string section, key, value, file;
    };
    // In the first case k2 goes after "; note", the last line of [A] that is not blank, so the
    // blank line stays between sections.
    const Case cases[] = {
        // appended after the section's last line, not at the end of the file
        {"A", "k2", "2", "[A]\r\nk1=1\r\n; note\r\nk2=2\r\n\r\n[B]\r\nx=1\r\n[a]\r\nk3=3\r\n"},
        // replaced in place, keeping the key's spelling
        {"a", "K1", "9", "[A]\r\nk1=9\r\n; note\r\n\r\n[B]\r\nx=1\r\n[a]\r\nk3=3\r\n"},
        // the key lives only in the second section of the name
        {"A", "k3", "7", "[A]\r\nk1=1\r\n; note\r\n\r\n[B]\r\nx=1\r\n[a]\r\nk3=7\r\n"},
        // a new section goes to the end
        {"C", "y", "3", base + "[C]\r\ny=3\r\n"},
        // values the reading rules would change are quoted, so they read back as written
        {" B ", " pad ", " v ", "[A]\r\nk1=1\r\n; note\r\n\r\n[B]\r\nx=1\r\npad=\" v \"\r\n[a]\r\nk3=3\r\n"},
        {"B", "q", "'x'", "[A]\r\nk1=1\r\n; note\r\n\r\n[B]\r\nx=1\r\nq=\"'x'\"\r\n[a]\r\nk3=3\r\n"},
        {"B", "e", "", "[A]\r\nk1=1\r\n; note\r\n\r\n[B]\r\nx=1\r\ne=\r\n[a]\r\nk3=3\r\n"},
    };
    // Each case parses the base anew so the changes do not compound. A reparse of the output must
    // read the value as written.
    for (const Case& c : cases) {
        IniDocument doc = IniDocument::Parse(base);
        doc.WriteString(c.section, c.key, c.value);
        const std::string file = doc.Serialize();
        EXPECT_EQ(file, c.file) << c.section << "/" << c.key;
        EXPECT_EQ(IniDocument::Parse(file).ReadString(c.section, c.key, "-"), c.value) << c.key;
    }

    // Only the value part changes: the leading spaces, the key's spelling and the spaces around
    // "=" stay, while the old value's trailing spaces go with it.
    IniDocument spaced = IniDocument::Parse("[S]\r\n  Key  =  old value  \r\n");
    spaced.WriteString("s", "key", "new");
    EXPECT_EQ(spaced.Serialize(), "[S]\r\n  Key  =  new\r\n");
}

TEST(IniDocument, DeleteKeyAndEraseSectionCoverEveryOccurrence) {
    const std::string base = "[A]\r\nk=1\r\nj=2\r\n[B]\r\n; about B\r\nx=1\r\nodd line\r\n\r\n[a]\r\nk=3\r\n";
    struct Case {
        std::function<void(IniDocument&)> change;
        std::string file;
    };
    // DeleteKey("a", "K") removes k=1 from [A] and k=3 from [a] but keeps both headers. A missing
    // key leaves the text untouched.
    const Case cases[] = {
        {[](IniDocument& d) { d.DeleteKey("a", "K"); },
         "[A]\r\nj=2\r\n[B]\r\n; about B\r\nx=1\r\nodd line\r\n\r\n[a]\r\n"},
        {[](IniDocument& d) { d.DeleteKey("B", "missing"); }, base},
        // comments and blank lines stay (with the section before), as the platform keeps them
        {[](IniDocument& d) { d.EraseSection("b"); }, "[A]\r\nk=1\r\nj=2\r\n; about B\r\n\r\n[a]\r\nk=3\r\n"},
        {[](IniDocument& d) { d.EraseSection("A"); }, "[B]\r\n; about B\r\nx=1\r\nodd line\r\n\r\n"},
    };
    for (const Case& c : cases) {
        IniDocument doc = IniDocument::Parse(base);
        c.change(doc);
        EXPECT_EQ(doc.Serialize(), c.file);
    }
    // DeleteKey removes every copy, so the key in [a] cannot take over once the one in [A] is
    // gone.
    IniDocument doc = IniDocument::Parse(base);
    doc.DeleteKey("A", "k");
    EXPECT_FALSE(doc.ValueExists("A", "k")); // the duplicate does not resurface
    doc.EraseSection("a");
    EXPECT_EQ(doc.Sections(), std::vector<std::string>{"B"});
}

TEST_F(IniFileTest, GbkFileWithChineseNamesReadsAndStaysGbk) {
    const std::string gbk = "[\xD5\xBE\xB5\xE3]\r\nName=\xC2\xB7\xB5\xC6\r\n"; // [站点] Name=路灯
    Put(Path("gbk.ini"), gbk);
    IniFile ini(Path("gbk.ini"));
    EXPECT_EQ(ini.ReadSections(), std::vector<std::string>{"站点"});
    EXPECT_EQ(ini.ReadString("站点", "Name", ""), "路灯");

    // The UTF-8 names and value are stored as GBK bytes, appended after Name in the section.
    ini.WriteString("站点", "备注", "东门");
    EXPECT_EQ(Get(Path("gbk.ini")), gbk + "\xB1\xB8\xD7\xA2=\xB6\xAB\xC3\xC5\r\n");

    // A new file gets the same GBK bytes as the existing one, with no byte-order mark.
    IniFile fresh(Path("new.ini"));
    fresh.WriteString("站点", "Name", "路灯");
    EXPECT_EQ(Get(Path("new.ini")), gbk);
}

TEST_F(IniFileTest, GbkBytesThatAlsoFormUtf8ReadAsGbk) {
    // 学校 and 医院 in GBK are D1 A7 D0 A3 and D2 BD D4 BA: also well-formed UTF-8 ("ѧУ", "ҽԺ").
    const std::string school = "\xD1\xA7\xD0\xA3";
    const std::string hospital = "\xD2\xBD\xD4\xBA";
    Put(Path("gbk.ini"), "[" + school + "]\r\nName=" + hospital + "\r\n");
    IniFile ini(Path("gbk.ini"));
    EXPECT_EQ(ini.ReadSections(), std::vector<std::string>{"学校"});
    EXPECT_EQ(ini.ReadString("学校", "Name", ""), "医院");
    ini.WriteString("学校", "Other", "医院");
    EXPECT_EQ(Get(Path("gbk.ini")),
              "[" + school + "]\r\nName=" + hospital + "\r\nOther=" + hospital + "\r\n");

    // A new file is GBK with nothing in front, whatever its bytes would also read as.
    IniFile fresh(Path("new.ini"));
    // The GBK bytes of 模 are also well-formed UTF-8, yet the file is written and read back as GBK.
    fresh.WriteString("S", "Name", "模");
    EXPECT_EQ(Get(Path("new.ini")), "[S]\r\nName=\xC4\xA3\r\n");
    EXPECT_EQ(fresh.ReadString("S", "Name", ""), "模");
}

TEST_F(IniFileTest, Utf8FileStaysUtf8WithItsByteOrderMark) {
    const std::string bom = "\xEF\xBB\xBF";
    Put(Path("utf8.ini"), bom + "[站点]\nName=路灯\n");
    IniFile ini(Path("utf8.ini"));
    EXPECT_EQ(ini.ReadString("站点", "Name", ""), "路灯");
    // The byte-order mark survives the write. Line ends become "\r\n", and a character beyond the
    // BMP is stored as its UTF-8 bytes.
    ini.WriteString("站点", "备注", "东门😀");
    EXPECT_EQ(Get(Path("utf8.ini")), bom + "[站点]\r\nName=路灯\r\n备注=东门😀\r\n");
    EXPECT_EQ(ini.Load().encoding(), IniDocument::Encoding::Utf8);

    // Without the mark the same bytes are GBK, read and kept as they are.
    Put(Path("plain.ini"), "[S]\r\nName=路灯\r\n");
    IniFile plain(Path("plain.ini"));
    EXPECT_EQ(plain.Load().encoding(), IniDocument::Encoding::Gbk);
    // The UTF-8 bytes are decoded as GBK, so the read text differs. The write below still leaves
    // the Name line's bytes exactly as they were.
    EXPECT_NE(plain.ReadString("S", "Name", ""), "路灯");
    plain.WriteString("S", "K", "1");
    EXPECT_EQ(Get(Path("plain.ini")), "[S]\r\nName=路灯\r\nK=1\r\n");
}

TEST_F(IniFileTest, TextsTheFileCannotHoldAreRefusedAndNothingIsWritten) {
    const std::string gbk = "[S]\r\nK=\xC2\xB7\r\n"; // K=路
    const std::string utf8 = "\xEF\xBB\xBF[S]\r\nK=路\r\n";
    Put(Path("gbk.ini"), gbk);
    Put(Path("utf8.ini"), utf8);
    IniFile gbkFile(Path("gbk.ini"));
    IniFile utf8File(Path("utf8.ini"));
    const std::string notGbk = "路灯😀";                // beyond the BMP
    const std::string alsoNotGbk = "\xF0\xA0\x80\x80"; // U+20000, a CJK character GBK lacks
    const std::string illFormed = "\xC2\xB7\xB5\xC6";  // 路灯 in GBK bytes: not UTF-8
    // The cases refuse a value, a key and a section name that GBK cannot hold, plus a value that
    // is not UTF-8 at all.
    for (const auto& [section, key, value] :
         std::vector<std::tuple<std::string, std::string, std::string>>{{"S", "K", notGbk},
                                                                        {"S", "New", alsoNotGbk},
                                                                        {"S", notGbk, "1"},
                                                                        {notGbk, "K", "1"},
                                                                        {"S", "K", illFormed}}) {
        EXPECT_THROW(gbkFile.WriteString(section, key, value), GeneralError) << section << key << value;
        // WriteProblem reports the same refusal without writing, so a caller can check first.
        EXPECT_NE(gbkFile.Load().WriteProblem(section, key, value), "");
    }
    // All five refusals left the file byte for byte as it was.
    EXPECT_EQ(Get(Path("gbk.ini")), gbk);
    try {
        gbkFile.WriteString("S", "K", notGbk);
    } catch (const GeneralError& e) {
        // The exact message, quoting the refused text. The EXPECT_THROW above already proves that
        // this call throws.
        EXPECT_EQ(std::string(e.what()), "\"路灯😀\" 含有 GBK 编码无法表示的字符, 未保存.");
    }
    // A UTF-8 file still refuses input that is not well-formed UTF-8.
    EXPECT_THROW(utf8File.WriteString("S", "K", illFormed), GeneralError);
    EXPECT_EQ(Get(Path("utf8.ini")), utf8);
    utf8File.WriteString("S", "K", alsoNotGbk); // UTF-8 holds it
    EXPECT_EQ(utf8File.ReadString("S", "K", ""), alsoNotGbk);
}

TEST_F(IniFileTest, MissingFileReadsEmptyAndCreatesNothing) {
    // Reads through a path whose folder is missing give defaults and create neither the folder nor
    // the file.
    const IniFile ini(Path("sub/x.ini"));
    EXPECT_TRUE(ini.ReadSections().empty());
    EXPECT_EQ(ini.ReadString("S", "K", "def"), "def");
    EXPECT_EQ(ini.ReadInteger("S", "K", 7), 7);
    EXPECT_TRUE(Names().empty());

    IniFile missingFolder(Path("sub/x.ini"));
    // The write does not create the missing folder; it raises with the path in the message.
    EXPECT_TRUE(RaisesNamingFile([&] { missingFolder.WriteString("S", "K", "v"); }, Path("sub/x.ini")));
    IniFile here(Path("x.ini"));
    // Deleting from a file that does not exist changes nothing, so no file is made.
    here.DeleteKey("S", "K");
    here.EraseSection("S");
    EXPECT_TRUE(Names().empty()); // nothing to change, no empty file
}

TEST_F(IniFileTest, PathThatCannotBeReadIsNeverReplaced) {
    // A folder sits where the file should be.
    std::filesystem::create_directory(Path("dir.ini"));
    IniFile ini(Path("dir.ini"));
    EXPECT_TRUE(ini.ReadSections().empty());
    // The write is refused rather than renaming a new file over the folder.
    EXPECT_TRUE(RaisesNamingFile([&] { ini.WriteString("S", "K", "v"); }, Path("dir.ini")));
    EXPECT_TRUE(std::filesystem::is_directory(Path("dir.ini")));
}

TEST_F(IniFileTest, CheckReadableNamesWhatCannotBeReadAndNeverBlocks) {
    Put(Path("plain"), "x");
    std::filesystem::create_directory(Path("dir.ini"));
    ASSERT_EQ(mkfifo(Path("fifo.ini").c_str(), 0644), 0);
    std::filesystem::create_symlink("/dev/zero", Path("zero.ini"));
    // The cases are a path under a regular file, a folder, a FIFO and a link to /dev/zero. Opening
    // and reading the FIFO could wait for a writer, and /dev/zero has no end; CheckReadable must
    // raise for each instead. Plain reads treat each as empty.
    for (const std::string name : {"plain/x.ini", "dir.ini", "fifo.ini", "zero.ini"}) {
        const std::string path = Path(name);
        EXPECT_TRUE(RaisesNamingFile([&] { IniFile(path).CheckReadable(); }, path)) << name;
        EXPECT_TRUE(IniFile(path).ReadSections().empty()) << name;
    }
    IniFile(Path("missing.ini")).CheckReadable(); // a missing file is an empty one

    // Mode 0 on the folder only stops a process without root, hence WithoutRoot.
    std::filesystem::create_directory(Path("locked"));
    Put(Path("locked/x.ini"), "[S]\r\n");
    chmod(Path("locked").c_str(), 0);
    const std::string locked = Path("locked/x.ini");
    EXPECT_TRUE(
        WithoutRoot([&] { return RaisesNamingFile([&] { IniFile(locked).CheckReadable(); }, locked); }));
    // TearDown restores only dir_, so this folder must be opened again here or remove_all could
    // not enter it.
    chmod(Path("locked").c_str(), 0700);
}

TEST_F(IniFileTest, WriteIntoReadOnlyFolderRaisesAndKeepsTheOldFile) {
    const std::string old = "[S]\r\nK=old\r\n";
    Put(Path("x.ini"), old);
    chmod(Path("x.ini").c_str(), 0644);
    // A read-only folder stops the temporary file beside x.ini from being created, while x.ini
    // itself stays writable.
    chmod(dir_.c_str(), 0555);
    const std::string path = Path("x.ini");
    EXPECT_TRUE(WithoutRoot([&] {
        IniFile ini(path);
        // After the failed write, reads still see the old value.
        return RaisesNamingFile([&] { ini.WriteString("S", "K", "new"); }, path) &&
               ini.ReadString("S", "K", "") == "old";
    }));
    EXPECT_EQ(Get(path), old);
    // No temporary is left behind.
    EXPECT_EQ(Names(), std::vector<std::string>{"x.ini"});
}

TEST_F(IniFileTest, WriteThatFailsMidwayLeavesTheOldFileAndNoTemporary) {
    const std::string old = "[S]\r\nK=old\r\n";
    Put(Path("x.ini"), old);
    const std::string path = Path("x.ini");
    // The limit and the ignored signal apply only in the child. With SIGXFSZ ignored, the
    // oversized write fails with an error instead of killing the process. A 200-byte value passes
    // the 64-byte limit.
    EXPECT_TRUE(InChild([&] {
        // The file size limit cuts the temporary file short after 64 bytes.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64, 64};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return false;
        IniFile ini(path);
        return RaisesNamingFile([&] { ini.WriteString("S", "K", std::string(200, 'v')); }, path);
    }));
    EXPECT_EQ(Get(path), old);
    EXPECT_EQ(Names(), std::vector<std::string>{"x.ini"});
}

// The file mixes forms that must parse with ones that must fall back to the default.
TEST_F(IniFileTest, NumbersBooleansAndDecimalsReadLikeThePlatform) {
    Put(Path("n.ini"), "[N]\r\n"
                       "dec=12\r\nneg= -7 \r\ndollar=$1F\r\nhex=0x1f\r\nabc=abc\r\nmixed=12abc\r\nempty=\r\n"
                       "huge=99999999999999999999\r\nfloat=1.5\r\nexp=-2e3\r\ncomma=1,5\r\nyes=yes\r\n");
    IniFile ini(Path("n.ini"));
    // "$1F" and "0x1f" both read as hexadecimal 31, and spaces around -7 are trimmed. Text,
    // trailing junk, an empty value, a missing key, a decimal, and 99999999999999999999 (beyond 64
    // bits) all give the default 99.
    const std::pair<const char*, long long> integers[] = {
        {"dec", 12},   {"neg", -7},   {"dollar", 31}, {"hex", 31},     {"abc", 99},
        {"mixed", 99}, {"empty", 99}, {"huge", 99},   {"missing", 99}, {"float", 99},
    };
    for (const auto& [key, expected] : integers)
        EXPECT_EQ(ini.ReadInteger("N", key, 99), expected) << key;

    // A non-zero integer reads as true. "yes" is not a number, so it gives the default; abc with
    // default true below shows the same fallback.
    const std::pair<const char*, bool> booleans[] = {
        {"dec", true}, {"neg", true}, {"yes", false}, {"missing", false}};
    for (const auto& [key, expected] : booleans)
        EXPECT_EQ(ini.ReadBool("N", key, false), expected) << key;
    EXPECT_TRUE(ini.ReadBool("N", "abc", true));
    // The value false is stored as 0 and read back as false despite the default of true.
    ini.WriteBool("N", "flag", false);
    EXPECT_FALSE(ini.ReadBool("N", "flag", true));

    // "1,5" is not a decimal here, so it gives the default -1, as text and "12abc" do.
    const std::pair<const char*, double> decimals[] = {{"float", 1.5}, {"exp", -2000}, {"dec", 12},
                                                       {"comma", -1},  {"abc", -1},    {"mixed", -1}};
    for (const auto& [key, expected] : decimals)
        EXPECT_EQ(ini.ReadFloat("N", key, -1), expected) << key;

    ini.WriteFloat("N", "tenth", 0.1);
    ini.WriteFloat("N", "third", 1.0 / 3);
    ini.WriteInteger("N", "count", -5);
    ini.WriteBool("N", "on", true);
    // The written text must parse back to the identical double, 1.0 / 3 included. The file holds
    // the short form "0.1".
    EXPECT_EQ(ini.ReadFloat("N", "tenth", 0), 0.1);
    EXPECT_EQ(ini.ReadFloat("N", "third", 0), 1.0 / 3);
    const std::string file = Get(Path("n.ini"));
    for (const char* line : {"\r\ntenth=0.1\r\n", "\r\ncount=-5\r\n", "\r\non=1\r\n", "\r\nflag=0\r\n"})
        EXPECT_NE(file.find(line), std::string::npos) << line;
}

TEST_F(IniFileTest, EntriesThatWouldBreakTheFileAreRefused) {
    const std::string old = "[S]\r\nK=old\r\n";
    Put(Path("x.ini"), old);
    IniFile ini(Path("x.ini"));
    struct Case {
        std::string section, key, value;
    };
    // The cases cover line breaks in a value, "]" or a newline in a section name, "=" in a key,
    // keys that would start with "[" or ";" after trimming, empty or blank keys, and a "\r" in a
    // key.
    const Case cases[] = {
        {"S", "K", "two\r\nlines"}, {"S", "K", "two\nlines"}, {"S", "K", "cr\r"},
        {"S]", "K", "v"},           {"A\nB", "K", "v"},       {"S", "k=1", "v"},
        {"S", "[K", "v"},           {"S", " ;K", "v"},        {"S", "", "v"},
        {"S", "  ", "v"},           {"S", "K\r", "v"},
    };
    // Each case is checked three ways: EntryProblem alone, IniFile raising with the path, and
    // IniDocument raising and leaving its text unchanged.
    for (const Case& c : cases) {
        EXPECT_FALSE(IniDocument::EntryProblem(c.section, c.key, c.value).empty()) << c.key;
        EXPECT_TRUE(RaisesNamingFile([&] { ini.WriteString(c.section, c.key, c.value); }, Path("x.ini")))
            << c.section << "/" << c.key;
        IniDocument doc = IniDocument::Parse(old);
        EXPECT_THROW(doc.WriteString(c.section, c.key, c.value), GeneralError);
        EXPECT_EQ(doc.Serialize(), old);
    }
    EXPECT_EQ(Get(Path("x.ini")), old);
}

TEST_F(IniFileTest, EditsMadeByHandAreSeenAtOnce) {
    const std::string path = Path("x.ini");
    Put(path, "[S]\r\nV=old1\r\n");
    const IniFile ini(path);
    EXPECT_EQ(ini.ReadString("S", "V", ""), "old1");
    // The size changes here, from "old1" to "longer".
    Put(path, "[S]\r\nV=longer\r\n");
    EXPECT_EQ(ini.ReadString("S", "V", ""), "longer");

    // A file old enough to be remembered, changed in place with the same size and its time stamp put back.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(ini.ReadString("S", "V", ""), "longer");
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    Put(path, "[S]\r\nV=sooner\r\n");
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_EQ(ini.ReadString("S", "V", ""), "sooner");
}

// Reads and edits start from the document last read or written only while the file holds exactly the
// bytes it was made from.
TEST_F(IniFileTest, RememberedDocumentServesOnlyTheSameBytes) {
    const std::string path = Path("x.ini");
    IniFile ini(path);
    // The write creates the file as "[S]\r\nA=1\r\n". The hand edit below keeps that size.
    ini.WriteString("S", "A", "1");
    // Changed by hand right after the write, with the same size: the next edit starts from the hand edit.
    Put(path, "[S]\r\nA=2\r\n");
    // B lands next to the hand-edited A=2, not next to the remembered A=1.
    ini.WriteString("S", "B", "x");
    EXPECT_EQ(Get(path), "[S]\r\nA=2\r\nB=x\r\n");
    EXPECT_EQ(ini.ReadString("S", "A", ""), "2");

    // Many edits in a row read back as a fresh parse of the file does.
    for (int i = 0; i < 20; ++i) {
        ini.Edit([i](IniDocument& doc) {
            doc.WriteString("S", "A", std::to_string(i));
            doc.WriteString("T" + std::to_string(i % 3), "K", "中" + std::to_string(i));
            if (i % 5 == 4)
                doc.EraseSection("T1");
        });
        const std::string bytes = Get(path);
        const IniDocument fresh = IniDocument::Parse(bytes);
        const IniDocument remembered = ini.Load();
        ASSERT_EQ(remembered.Sections(), fresh.Sections()) << i;
        for (const std::string& section : fresh.Sections())
            ASSERT_EQ(remembered.Values(section), fresh.Values(section)) << i;
        ASSERT_EQ(remembered.Serialize(), bytes) << i;
    }

    // Bytes without a byte-order mark are GBK whatever else they would read as.
    Put(Path("u.ini"), "[S]\r\nA=\xC3\xA9\r\n");
    IniFile utf8(Path("u.ini"));
    utf8.WriteString("S", "A", "plain");
    utf8.WriteString("S", "B", "中");
    EXPECT_EQ(Get(Path("u.ini")), "[S]\r\nA=plain\r\nB=\xD6\xD0\r\n");
}

TEST_F(IniFileTest, WritingTheValueAKeyHasLeavesItsBytesAlone) {
    // Bytes that are not GBK read as U+FFFD; writing back what was read must not replace them.
    const std::string path = Path("x.ini");
    const std::string bytes = "[S]\r\nK=\xFF\xFF\r\nL=1\r\n";
    Put(path, bytes);
    IniFile ini(path);
    // The two bytes that are not GBK each read as U+FFFD.
    const std::string read = ini.ReadString("S", "K", "");
    EXPECT_EQ(read, kFffd + kFffd);
    ini.Edit([&](IniDocument& doc) {
        doc.WriteString("S", "K", read);
        doc.WriteString("S", "L", "1");
    });
    // Both writes match what the keys read as, so the file keeps its original bytes, the two bad
    // ones included.
    EXPECT_EQ(Get(path), bytes);
}

TEST_F(IniFileTest, WriteKeepsPermissionsAndWritesThroughSymbolicLinks) {
    Put(Path("x.ini"), "[S]\r\nK=1\r\n");
    chmod(Path("x.ini").c_str(), 0640);
    std::filesystem::create_symlink("x.ini", Path("link.ini"));
    // The write goes through the link to its target, and the link stays a link.
    IniFile(Path("link.ini")).WriteString("S", "K", "2");
    EXPECT_TRUE(std::filesystem::is_symlink(Path("link.ini")));
    EXPECT_EQ(Get(Path("x.ini")), "[S]\r\nK=2\r\n");
    struct stat st {};
    ASSERT_EQ(stat(Path("x.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // umask can only be read by setting it, so the old mask is put straight back. With mask 022 a
    // new file gets 0644.
    const mode_t mask = umask(022);
    umask(mask);
    IniFile(Path("new.ini")).WriteString("S", "K", "1");
    ASSERT_EQ(stat(Path("new.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u & ~mask);
}

TEST_F(IniFileTest, EditWritesAllChangesOnceOrNothing) {
    const std::string path = Path("x.ini");
    Put(path, "[S]\r\nA=1\r\n");
    IniFile ini(path);
    // The changes apply in order within one write, so A is set and then deleted.
    ini.Edit([](IniDocument& doc) {
        doc.WriteString("S", "A", "2");
        doc.WriteString("S", "B", "3");
        doc.DeleteKey("S", "A");
    });
    EXPECT_EQ(Get(path), "[S]\r\nB=3\r\n");
    // Fail throws GeneralError inside the edit, so C is never written.
    EXPECT_THROW(ini.Edit([](IniDocument& doc) {
        doc.WriteString("S", "C", "4");
        Fail("stop");
    }),
                 GeneralError);
    EXPECT_EQ(Get(path), "[S]\r\nB=3\r\n");
}

TEST_F(IniFileTest, ConcurrentWritersLoseNoChange) {
    const std::string path = Path("x.ini");
    const int perThread = 20;
    std::vector<std::thread> threads;
    // Each thread uses its own IniFile on the same path with keys of its own. A total of 40 keys
    // shows that no write overwrote another.
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&, t] {
            IniFile ini(path);
            for (int i = 0; i < perThread; ++i) {
                std::string key = "T";
                key += std::to_string(t);
                key += '_';
                key += std::to_string(i);
                ini.WriteInteger("S", key, i);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(IniFile(path).ReadSection("S").size(), 2u * perThread);
}

TEST_F(IniFileTest, WritersInTwoProcessesLoseNoChange) {
    // Each process has its own in-process lock; only the lock beside the file keeps them apart.
    const std::string path = Path("x.ini");
    const int perProcess = 30;
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        const pid_t pid = fork();
        // The child turns any exception into a non-zero exit, which the parent checks below.
        if (pid == 0) {
            IniFile ini(path);
            bool ok = true;
            for (int i = 0; i < perProcess; ++i) {
                try {
                    ini.WriteInteger("S", "P" + std::to_string(p) + "_" + std::to_string(i), i);
                } catch (...) {
                    ok = false;
                }
            }
            _exit(ok ? 0 : 1);
        }
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // 60 keys means neither process overwrote the other's changes.
    EXPECT_EQ(IniFile(path).ReadSection("S").size(), 2u * perProcess);
}

// The bytes the allocator holds for a parsed file, or 0 where it cannot tell (a sanitizer's allocator).
std::size_t HeldByParse(const std::string& bytes) {
    // Small blocks and the large ones the allocator maps on their own.
    const auto held = [] {
        // This is glibc's mallinfo2: uordblks counts bytes in use in ordinary chunks, and hblkhd
        // counts bytes in separately mapped blocks.
        const struct mallinfo2 info = mallinfo2();
        return info.uordblks + info.hblkhd;
    };
    const std::size_t before = held();
    // doc stays alive until after the second measurement, so the difference is what the parsed
    // document holds.
    const IniDocument doc = IniDocument::Parse(bytes);
    const std::size_t after = held();
    // before == 0 is taken as an allocator that does not report. No growth also returns 0.
    return before == 0 || after <= before ? 0 : after - before;
}

TEST(IniDocument, MemoryStaysWithinASmallMultipleOfTheFile) {
    // 5u << 20 is 5,242,880 empty lines, one byte each. The comments are 500,000 lines of 4 bytes
    // (2,000,000), and the keys 500,000 lines of 6 bytes plus "[S]\r\n" (3,000,005).
    const std::string lineEnds(5u << 20, '\n');
    std::string comments, keys = "[S]\r\n";
    for (int i = 0; i < 500000; ++i) {
        comments += ";c\r\n";
        keys += "k" + std::to_string(i % 10) + "=1\r\n";
    }
    const std::size_t heldByLineEnds = HeldByParse(lineEnds);
    if (heldByLineEnds == 0)
        GTEST_SKIP() << "the allocator does not report what it holds";
    // An empty line may cost under three bytes of heap.
    EXPECT_LT(heldByLineEnds, 3 * lineEnds.size());
    EXPECT_LT(HeldByParse(comments), 3 * comments.size());
    // A key line keeps an entry of its own; still far from the 140 bytes a line it once took.
    EXPECT_LT(HeldByParse(keys), 16 * keys.size());
    // The lines come out as they went in.
    EXPECT_EQ(IniDocument::Parse(comments).Serialize(), comments);
    // A lone "\r" and bare "\n" both become "\r\n", blank lines stay, and a final break is added.
    EXPECT_EQ(IniDocument::Parse("a\n\n\r\n;x\r;y\n[S]\n\n\nk=v\n\n").Serialize(),
              "a\r\n\r\n\r\n;x\r\n;y\r\n[S]\r\n\r\n\r\nk=v\r\n\r\n");
}

TEST_F(IniFileTest, FileAbove64MiBIsRefusedNotRead) {
    const std::string path = Path("big.ini");
    Put(path, "[S]\r\nK=1\r\n");
    // The file grows to one byte past the limit without data being written, so the test costs no
    // disk space.
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(kMaxIniFileBytes) + 1), 0); // sparse: nothing written
    IniFile ini(path);
    try {
        ini.CheckReadable();
        ADD_FAILURE() << "read";
    } catch (const GeneralError& e) {
        EXPECT_NE(std::string(e.what()).find("文件超过 64 MiB"), std::string::npos) << e.what();
    }
    // Reads of a file above the limit give the default, and writes are refused.
    EXPECT_EQ(ini.ReadString("S", "K", "none"), "none");
    EXPECT_TRUE(RaisesNamingFile([&] { ini.WriteString("S", "K", "2"); }, path));
    // A file of exactly kMaxIniFileBytes is read. The NUL bytes past "K=1\r\n" do not change K.
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(kMaxIniFileBytes)), 0);
    EXPECT_EQ(ini.ReadString("S", "K", "none"), "1");
}

TEST_F(IniFileTest, OnlyOurOwnTemporariesLeftByAKilledWriterGoAfterAMinute) {
    Put(Path("x.ini"), "[S]\r\nK=1\r\n");
    // Creates a copy with both time stamps set the given number of seconds in the past.
    const auto age = [&](const std::string& name, int seconds) {
        Put(Path(name), "[S]\r\nK=copy\r\n");
        const timespec times[2] = {{time(nullptr) - seconds, 0}, {time(nullptr) - seconds, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, Path(name).c_str(), times, 0), 0);
    };
    // Only a ".x.ini.tmp-" name with six letters or digits, older than a minute, is removed.
    // Ab3xZ9 at 120 s qualifies; the rest fail on age, base name, length, the "-" in the suffix or
    // the prefix.
    age(".x.ini.tmp-Ab3xZ9", 120); // a killed writer's copy: goes
    age(".x.ini.tmp-Qq0000", 5);   // perhaps a writer at work without the lock: stays
    age(".y.ini.tmp-Ab3xZ9", 120); // another file's: stays
    age(".x.ini.tmp-Ab3xZ", 120);  // not the pattern: stays
    age(".x.ini.tmp-Ab3x-9", 120); // not the pattern: stays
    age(".x.ini.backup", 120);     // the operator's own copy: stays
    age(".x.ini.Ab3xZ9", 120);     // not a name we make: stays
    IniFile(Path("x.ini")).WriteString("S", "K", "2");
    // Names leaves out the lock, so the list shows only which leftovers survived the write.
    EXPECT_EQ(Names(), (std::vector<std::string>{".x.ini.Ab3xZ9", ".x.ini.backup", ".x.ini.tmp-Ab3x-9",
                                                 ".x.ini.tmp-Ab3xZ", ".x.ini.tmp-Qq0000", ".y.ini.tmp-Ab3xZ9",
                                                 "x.ini"}));
    EXPECT_EQ(Get(Path("x.ini")), "[S]\r\nK=2\r\n");
}

// A lock file that cannot be opened must not let writers go ahead unlocked, where they lose each other's
// changes: the write is refused, naming the file, and the file stays as it was.
TEST_F(IniFileTest, WriteIsRefusedWhenTheLockCannotBeTaken) {
    const std::string old = "[S]\r\nK=old\r\n";
    const std::string path = Path("x.ini");
    const std::string lock = Path(".x.ini.lock");
    // Each attempt builds a new IniFile, so nothing remembered from an earlier attempt takes part.
    const auto refused = [&] {
        return RaisesNamingFile([&] { IniFile(path).WriteString("S", "K", "new"); }, path) &&
               Get(path) == old;
    };
    Put(path, old);
    // The file itself is writable by anyone, so only the lock can cause the refusal.
    chmod(path.c_str(), 0666);

    std::filesystem::create_directory(lock);
    EXPECT_TRUE(refused()) << "lock file is a folder";
    std::filesystem::remove(lock);

    Put(Path("elsewhere"), "");
    std::filesystem::create_symlink(Path("elsewhere"), lock);
    EXPECT_TRUE(refused()) << "lock file is a symbolic link";
    std::filesystem::remove(lock);

    // Another user's lock file that this one may not open.
    Put(lock, "");
    chmod(lock.c_str(), 0600);
    // An open folder lets the unprivileged child create temporaries. When run as root, the lock
    // belongs to root with mode 0600, so the child cannot open it.
    chmod(dir_.c_str(), 0777);
    EXPECT_TRUE(WithoutRoot(refused)) << "another user's lock file";

    // Nothing to change needs no lock.
    std::filesystem::remove(lock);
    // The value "old" is already there, so nothing changes and the lock, still a folder, is never
    // needed.
    std::filesystem::create_directory(lock);
    IniFile(path).WriteString("S", "K", "old");
    EXPECT_EQ(Get(path), old);
}

} // namespace
