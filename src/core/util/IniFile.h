// INI files with the semantics of the platform's profile API, shared with the Windows tool: section and
// key names compare without regard to ASCII case, blanks around names and values are trimmed, a header is
// the text between "[" and the first "]", ";" starts a comment line, the first occurrence of a key wins,
// a written key replaces the old one in place or is appended to its section, a new section goes to the end.
// Files are GBK, as every GBK program reads them, unless they start with a UTF-8 byte-order mark; a write
// keeps the encoding (GBK for a new file), and a text the file's encoding cannot hold is refused rather than
// stored as something else. Every call reads the file anew, so edits made by hand are seen at once,
// and every write replaces the file atomically (temporary file in the same folder, flushed, renamed).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace brellis {

// The parsed text of one INI file, in memory (UTF-8). Lines that are neither headers nor key lines are
// kept as they are, so a rewrite keeps the operator's comments and odd lines.
class IniDocument {
public:
    enum class Encoding { Gbk, Utf8 };

    // Parses raw file bytes (GBK, or UTF-8 after a byte-order mark; CR LF, LF or lone CR, any final line).
    // Never fails.
    static IniDocument Parse(const std::string& raw);
    // The file bytes in the document's encoding, lines ended by CR LF. Lines read from the file come out
    // byte for byte as they were read (apart from the line ends).
    std::string Serialize() const;

    Encoding encoding() const { return encoding_; }

    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;
    // The value of the first occurrence of the key in the first section of that name that holds it.
    // As the platform reads it: blanks around it trimmed, then one pair of matching quotes around it removed.
    bool Find(const std::string& section, const std::string& key, std::string& value) const;
    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    std::vector<std::string> Sections() const;                       // file order, each name once
    std::vector<std::string> Keys(const std::string& section) const; // file order, each key once
    std::vector<std::pair<std::string, std::string>> Values(const std::string& section) const;

    // Why the entry cannot be written without changing the file's structure (a line break anywhere, "]"
    // in the section, an empty key, "=" in the key or a key starting with "[" or ";"); empty when it can.
    static std::string EntryProblem(const std::string& section, const std::string& key,
                                    const std::string& value);

    // Why this document cannot take the entry: EntryProblem, or a text that is not well-formed UTF-8 or (in
    // a GBK file) holds a character GBK lacks. Empty when it can.
    std::string WriteProblem(const std::string& section, const std::string& key,
                             const std::string& value) const;

    // Raises the general error (and changes nothing) when EntryProblem names a problem, or when a text
    // that would change the file is not well-formed UTF-8 or not in GBK in a GBK file. A value that the
    // reading rules would change (blanks at either end, matching quotes around it) is written in quotes so
    // that it reads back as written.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    // Removes every line of the key in every section of that name.
    void DeleteKey(const std::string& section, const std::string& key);
    // Removes every section of that name: its header, key lines and other lines; comment and blank lines
    // stay, as the platform keeps them.
    void EraseSection(const std::string& section);

private:
    // IniFile weighs what a remembered document has gathered in memory against parsing the file afresh.
    friend class IniFile;

    // A line views its text in one of buffers_, which never change once made and which copies of the
    // document share, so parsing and copying cost no allocation per line. Consecutive lines that are neither
    // headers nor keys and alike (blank, comment or other) are one entry whose text spans them with their
    // line breaks: a file of many such lines then costs little more than its bytes. Files are at most
    // kMaxIniFileBytes, so positions fit 32 bits.
    struct Line {
        enum class Kind : unsigned char { Other, Header, Key };
        std::string_view text;         // the line (or run of other lines) in UTF-8
        const char* rawData = nullptr; // the bytes as read from the file, when they differ from text
        std::uint32_t rawLen = 0;
        std::uint32_t namePos = 0, nameLen = 0;   // header: the section name; key line: the trimmed key
        std::uint32_t valuePos = 0, valueLen = 0; // key line: the value as read (trimmed, quotes removed)
        Kind kind = Kind::Other;

        std::string_view Name() const { return text.substr(namePos, nameLen); }
        std::string_view Value() const { return text.substr(valuePos, valueLen); }
        std::string_view Raw() const { return {rawData, rawLen}; }
        static Line Classify(std::string_view text);
    };
    struct Section {
        std::string folded;      // the name in upper case, for lookups
        std::vector<Line> lines; // lines[0] is the header
    };

    const std::vector<std::size_t>& SectionsNamed(const std::string& section) const;
    const Line* FindLine(const std::string& section, const std::string& key) const;
    Line MakeLine(const std::string& text); // a line written in memory
    std::string TextProblem(const std::string& text) const;
    void RequireWritable(const std::string& text) const;
    void RebuildIndex();

    std::vector<std::shared_ptr<const std::string>> buffers_;
    std::vector<Line> preamble_; // lines before the first header
    std::vector<Section> sections_;
    std::unordered_map<std::string, std::vector<std::size_t>> index_; // folded name -> sections, file order
    Encoding encoding_ = Encoding::Gbk;
    bool bom_ = false; // a UTF-8 file that started with a byte-order mark keeps it
};

// The largest store or settings file read: a file of many short lines costs several times its size in
// memory, so a larger one is refused ("无法读取文件 ...: 文件超过 64 MiB") rather than read.
inline constexpr std::size_t kMaxIniFileBytes = 64u * 1024u * 1024u;

// Replaces a whole file in one step (a temporary file beside it, renamed over it), keeping the permissions
// of the file it replaces; raises the general error "无法写入文件 ..." naming the file when it cannot.
// For files other than INI files that must never be seen half written (exports, saved traffic).
void WriteWholeFile(const std::string& path, const std::string& bytes);

// A bound on one thread's waits for the lock of a file it writes (another process's read-change-write),
// which any thread may tighten: a program that ends must not sit out a register locked elsewhere. The thread
// that waits installs it for a span with LockWaitLimitScope (scopes nest, the earliest deadline of all of
// them holds); without one the usual patience holds.
class LockWaitLimit {
public:
    // The waits end no later than `deadline` (the earliest deadline set wins until Clear).
    void LimitTo(std::chrono::steady_clock::time_point deadline);
    void Clear();
    std::chrono::steady_clock::time_point Deadline() const;

private:
    std::atomic<std::chrono::steady_clock::rep> deadline_{
        std::chrono::steady_clock::time_point::max().time_since_epoch().count()};
};

class LockWaitLimitScope {
public:
    explicit LockWaitLimitScope(const LockWaitLimit& limit);
    ~LockWaitLimitScope();
    LockWaitLimitScope(const LockWaitLimitScope&) = delete;
    LockWaitLimitScope& operator=(const LockWaitLimitScope&) = delete;

private:
    friend class LockWaitLimits;
    const LockWaitLimit& limit_;
    const LockWaitLimitScope* previous_; // scopes nest; every limit in force holds
};

class IniFile {
public:
    explicit IniFile(std::string path);

    const std::string& FileName() const { return path_; }

    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    // The platform's readers: a value that does not read as a number (or boolean) gives the default.
    long long ReadInteger(const std::string& section, const std::string& key, long long def) const;
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;
    double ReadFloat(const std::string& section, const std::string& key, double def) const;

    std::vector<std::string> ReadSections() const;
    std::vector<std::string> ReadSection(const std::string& section) const; // key names
    std::vector<std::pair<std::string, std::string>> ReadSectionValues(const std::string& section) const;
    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;

    // Writers raise the general error when the file cannot be written; nothing is half written.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, long long value);
    void WriteBool(const std::string& section, const std::string& key, bool value);
    void WriteFloat(const std::string& section, const std::string& key, double value);
    void DeleteKey(const std::string& section, const std::string& key);
    void EraseSection(const std::string& section);

    // Several changes in one read and one atomic write. A file that exists but cannot be read raises
    // rather than being replaced.
    void Edit(const std::function<void(IniDocument&)>& change);
    // Raises the general error, naming the file and the reason, when the file is there but cannot be read
    // (no permission, its folder is a file, a folder or FIFO or device in its place); a missing file is
    // fine. The readers take such a file as empty; a caller that must not mistake it for one asks first.
    void CheckReadable() const;
    // The whole file as it is now (an empty document when it does not exist or cannot be read). Listing
    // many values from one snapshot is cheaper than one call per value and sees one state of the file.
    IniDocument Load() const;
    // The same, shared instead of copied: the document never changes once handed out.
    std::shared_ptr<const IniDocument> Shared() const;

private:
    std::string path_;
};

} // namespace brellis
