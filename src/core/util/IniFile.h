// INI files with the semantics of the platform's profile API, shared with the Windows tool: section and
// key names compare without regard to ASCII case, blanks around names and values are trimmed, a header is
// the text between "[" and the first "]", ";" starts a comment line, the first occurrence of a key wins,
// a written key replaces the old one in place or is appended to its section, a new section goes to the end.
// Files are read as UTF-8 when they are valid UTF-8 and as GBK otherwise; a write keeps the encoding the
// file had (GBK for a new file). Every call reads the file anew, so edits made by hand are seen at once,
// and every write replaces the file atomically (temporary file in the same folder, flushed, renamed).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace brellis {

// The parsed text of one INI file, in memory (UTF-8). Lines that are neither headers nor key lines are
// kept as they are, so a rewrite keeps the operator's comments and odd lines.
class IniDocument {
public:
    enum class Encoding { Gbk, Utf8 };

    // Parses raw file bytes (GBK or UTF-8, CR LF or LF, any final line).
    static IniDocument Parse(const std::string& raw);
    // The file bytes in the document's encoding, lines ended by CR LF.
    std::string Serialize() const;

    Encoding encoding() const { return encoding_; }
    void setEncoding(Encoding e) { encoding_ = e; }

    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;
    // The value of the first occurrence of the key in the first section of that name that holds it.
    bool Find(const std::string& section, const std::string& key, std::string& value) const;
    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    std::vector<std::string> Sections() const;                    // file order, each name once
    std::vector<std::string> Keys(const std::string& section) const; // file order, each key once
    std::vector<std::pair<std::string, std::string>> Values(const std::string& section) const;

    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void DeleteKey(const std::string& section, const std::string& key);
    void EraseSection(const std::string& section);

private:
    struct Line {
        std::string text;    // the line as read (for lines kept verbatim) or as written
        std::string section; // header: the section name
        std::string key;     // key line: trimmed key
        std::string value;   // key line: trimmed value
        enum class Kind { Other, Header, Key } kind = Kind::Other;
    };
    std::vector<Line> lines_;
    Encoding encoding_ = Encoding::Gbk;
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

    // Several changes in one read and one atomic write.
    void Edit(const std::function<void(IniDocument&)>& change);
    // The whole file as it is now (an empty document when it does not exist or cannot be read).
    IniDocument Load() const;

private:
    std::string path_;
};

} // namespace brellis
