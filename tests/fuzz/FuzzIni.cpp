// INI parsing of arbitrary bytes: what a document says must survive serialising and parsing again, and
// edits must change only what they name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "util/Gbk.h"
#include "util/IniFile.h"

using namespace brellis;
using brellis::fuzz::Require;

namespace {

using Contents = std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;

Contents ContentsOf(const IniDocument& doc) {
    Contents contents;
    for (const std::string& section : doc.Sections())
        contents.emplace_back(section, doc.Values(section));
    return contents;
}

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
        if (upper(a[i]) != upper(b[i]))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string raw(reinterpret_cast<const char*>(data), size);
    IniDocument doc = IniDocument::Parse(raw);
    const Contents contents = ContentsOf(doc);
    for (const auto& [section, values] : contents) {
        Require(doc.SectionExists(section));
        for (const auto& [key, value] : values)
            Require(doc.ReadString(section, key, "") == value && doc.ValueExists(section, key));
    }

    // Serialising normalises line ends only: the same sections, keys and values, and the same encoding.
    const std::string file = doc.Serialize();
    const IniDocument again = IniDocument::Parse(file);
    Require(ContentsOf(again) == contents);
    Require(again.Serialize() == file);
    Require(again.encoding() == doc.encoding());

    // A write taken from the input reads back exactly and leaves every other section alone.
    const std::string section = contents.empty() ? std::string("S") : contents.front().first;
    const std::size_t cut = size / 2;
    // Names in memory are UTF-8; the value is taken as it comes, so that ill-formed text is tried (and
    // refused).
    const std::string key = SanitizeUtf8("K" + raw.substr(0, std::min<std::size_t>(cut, 8)));
    const std::string value = raw.substr(cut, 40);
    if (doc.WriteProblem(section, key, value).empty()) {
        IniDocument edited = doc;
        edited.WriteString(section, key, value);
        const std::string& expected = value;
        Require(edited.ReadString(section, key, "-") == expected);
        const IniDocument reread = IniDocument::Parse(edited.Serialize());
        Require(reread.ReadString(section, key, "-") == expected);
        const Contents after = ContentsOf(reread);
        for (const auto& [name, values] : contents)
            if (!SameName(name, section))
                for (const auto& entry : after)
                    if (entry.first == name)
                        Require(entry.second == values);
    }

    // Erasing the first section takes every section of that name and nothing else.
    if (!contents.empty()) {
        IniDocument erased = doc;
        erased.EraseSection(contents.front().first);
        const IniDocument reread = IniDocument::Parse(erased.Serialize());
        Require(!reread.SectionExists(contents.front().first));
        Require(ContentsOf(reread) == Contents(contents.begin() + 1, contents.end()));
    }
    return 0;
}
