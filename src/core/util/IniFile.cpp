// INI documents (parse, query, edit, serialise) and INI files on disk (fresh reads, atomic writes).
#include "util/IniFile.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>

#include "util/Error.h"
#include "util/Gbk.h"
#include "util/Log.h"
#include "util/Strings.h"

namespace brellis {

// The scopes of lock-wait limits in force on this thread, innermost first.
thread_local const LockWaitLimitScope* tLockWaitScopes = nullptr;

class LockWaitLimits {
public:
    // The earliest deadline of the limits in force on this thread (the far future without one).
    static std::chrono::steady_clock::time_point Earliest() {
        auto earliest = std::chrono::steady_clock::time_point::max();
        for (const LockWaitLimitScope* scope = tLockWaitScopes; scope != nullptr; scope = scope->previous_)
            earliest = std::min(earliest, scope->limit_.Deadline());
        return earliest;
    }
};

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Blanks as Trim sees them: every byte up to the space.
bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

// Eight bytes at a time: writing a large file asks this of every line.
bool IsAscii(std::string_view text) {
    const char* p = text.data();
    std::size_t n = text.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, 8);
        if ((word & 0x8080808080808080ULL) != 0)
            return false;
    }
    for (; n > 0; ++p, --n)
        if (static_cast<unsigned char>(*p) >= 0x80)
            return false;
    return true;
}

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string Fold(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = UpperAscii(c);
    return out;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i]))
            return false;
    return true;
}

// [pos, pos + len) of text without blanks at either end.
void TrimRange(std::string_view text, std::size_t& pos, std::size_t& len) {
    while (len > 0 && IsBlank(text[pos])) {
        ++pos;
        --len;
    }
    while (len > 0 && IsBlank(text[pos + len - 1]))
        --len;
}

bool IsQuote(char c) {
    return c == '"' || c == '\'';
}

bool IsBlankText(std::string_view text) {
    return std::all_of(text.begin(), text.end(), IsBlank);
}

bool IsCommentOrBlank(std::string_view text) {
    for (const char c : text)
        if (!IsBlank(c))
            return c == ';';
    return true;
}

// A value that the reading rules would change goes into quotes, which the reading rules then remove.
std::string QuotedIfNeeded(const std::string& value) {
    if (value.empty())
        return value;
    const bool blankEnds = IsBlank(value.front()) || IsBlank(value.back());
    const bool quoted = value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front();
    return blankEnds || quoted ? '"' + value + '"' : value;
}

} // namespace

// ---- IniDocument -------------------------------------------------------------------------------------

IniDocument::Line IniDocument::Line::Classify(std::string_view t) {
    Line line;
    line.text = t;
    std::size_t b = 0;
    while (b < t.size() && IsBlank(t[b]))
        ++b;
    if (b == t.size() || t[b] == ';')
        return line;
    const auto set = [](std::uint32_t& pos, std::uint32_t& len, std::size_t p, std::size_t n) {
        pos = static_cast<std::uint32_t>(p);
        len = static_cast<std::uint32_t>(n);
    };
    std::size_t pos = 0, len = 0;
    if (t[b] == '[') {
        // Like the platform, a header without "]" runs to the end of the line.
        std::size_t close = t.find(']', b + 1);
        if (close == std::string_view::npos)
            close = t.size();
        pos = b + 1;
        len = close - b - 1;
        TrimRange(t, pos, len);
        set(line.namePos, line.nameLen, pos, len);
        line.kind = Kind::Header;
        return line;
    }
    const std::size_t eq = t.find('=', b);
    if (eq == std::string_view::npos || eq == b)
        return line; // no "=", or a blank key
    pos = b;
    len = eq - b;
    TrimRange(t, pos, len);
    set(line.namePos, line.nameLen, pos, len);
    pos = eq + 1;
    len = t.size() - eq - 1;
    TrimRange(t, pos, len);
    // The platform hands out a value in matching quotes without them (so a value can keep blanks).
    if (len >= 2 && IsQuote(t[pos]) && t[pos + len - 1] == t[pos]) {
        ++pos;
        len -= 2;
    }
    set(line.valuePos, line.valueLen, pos, len);
    line.kind = Kind::Key;
    return line;
}

IniDocument::Line IniDocument::MakeLine(const std::string& text) {
    // Texts in memory are UTF-8; anything else would turn a UTF-8 file into one that reads as GBK.
    buffers_.push_back(std::make_shared<const std::string>(SanitizeUtf8(text)));
    return Line::Classify(*buffers_.back());
}

namespace {

// The lines of a text one at a time, without a list of them all: CR LF, LF and a lone CR each end a line;
// a final line break adds no empty line.
class LineCursor {
public:
    explicit LineCursor(std::string_view text) : pos_(text.data()), end_(text.data() + text.size()) {}
    bool Next(std::string_view& line) {
        if (pos_ >= end_)
            return false;
        const char* stop = pos_;
        while (stop < end_ && *stop != '\r' && *stop != '\n')
            ++stop;
        line = std::string_view(pos_, static_cast<std::size_t>(stop - pos_));
        pos_ = stop < end_ && *stop == '\r' && stop + 1 < end_ && stop[1] == '\n' ? stop + 2 : stop + 1;
        return true;
    }

private:
    const char* pos_;
    const char* end_;
};

std::size_t CountLines(std::string_view text) {
    LineCursor cursor(text);
    std::size_t n = 0;
    std::string_view line;
    while (cursor.Next(line))
        ++n;
    return n;
}

// Other lines that may share one entry: blank lines, comment lines, and the rest, each among their kind.
int OtherKind(std::string_view text) {
    return IsBlankText(text) ? 0 : IsCommentOrBlank(text) ? 1 : 2;
}

// Hands out the lines of an entry: one line, or a run of lines with the breaks between them (the last
// line, also an empty one, ends where the entry ends).
template <typename Emit> void EmitLines(std::string_view text, Emit emit) {
    const char* pos = text.data();
    const char* const end = pos + text.size();
    while (true) {
        const char* stop = pos;
        while (stop < end && *stop != '\r' && *stop != '\n')
            ++stop;
        emit(std::string_view(pos, static_cast<std::size_t>(stop - pos)));
        if (stop == end)
            return;
        pos = *stop == '\r' && stop + 1 < end && stop[1] == '\n' ? stop + 2 : stop + 1;
    }
}

} // namespace

IniDocument IniDocument::Parse(const std::string& raw) {
    IniDocument doc;
    const std::string_view bytes = raw;
    // A byte-order mark is the one sign of UTF-8. Everything else is GBK, also when its bytes happen to
    // form UTF-8 as well: hundreds of common characters do ("学校" is "ѧУ" read as UTF-8).
    const bool bom = bytes.substr(0, kBom.size()) == kBom;
    doc.encoding_ = bom ? Encoding::Utf8 : Encoding::Gbk;
    doc.bom_ = bom;
    auto original = std::make_shared<const std::string>(bom ? bytes.substr(kBom.size()) : bytes);
    std::string decoded = bom ? SanitizeUtf8(*original) : GbkToUtf8(*original);
    std::shared_ptr<const std::string> text = original;
    if (decoded != *original)
        text = std::make_shared<const std::string>(std::move(decoded));
    else
        original.reset();
    doc.buffers_.push_back(text);
    if (original)
        doc.buffers_.push_back(original);
    // Neither GBK nor the repair of ill-formed UTF-8 touches CR or LF, so decoded and raw lines pair up.
    const bool keepRaw = original && CountLines(*original) == CountLines(*text);
    LineCursor lines(*text);
    LineCursor rawLines(original ? std::string_view(*original) : std::string_view());
    std::vector<Line>* target = &doc.preamble_;
    std::string_view current, currentRaw;
    int runKind = -1; // OtherKind of the run the last entry holds; -1 when it is a header or a key
    while (lines.Next(current)) {
        Line line = Line::Classify(current);
        if (keepRaw && rawLines.Next(currentRaw) && currentRaw != current) {
            line.rawData = currentRaw.data();
            line.rawLen = static_cast<std::uint32_t>(currentRaw.size());
        }
        if (line.kind == Line::Kind::Header) {
            doc.sections_.push_back(Section{Fold(line.Name()), {}});
            target = &doc.sections_.back().lines;
        }
        const int kind = line.kind == Line::Kind::Other ? OtherKind(line.text) : -1;
        if (kind >= 0 && kind == runKind && !target->empty()) {
            Line& last = target->back();
            // The next line of a run of alike other lines joins it, breaks and all; so does its raw form,
            // when both have one.
            if ((last.rawLen == 0) == (line.rawLen == 0)) {
                last.text = std::string_view(
                    last.text.data(),
                    static_cast<std::size_t>(line.text.data() + line.text.size() - last.text.data()));
                if (line.rawLen != 0)
                    last.rawLen = static_cast<std::uint32_t>(line.rawData + line.rawLen - last.rawData);
                continue;
            }
        }
        target->push_back(line);
        runKind = kind;
    }
    doc.RebuildIndex();
    return doc;
}

std::string IniDocument::Serialize() const {
    std::size_t total = kBom.size();
    const auto count = [&total](const std::vector<Line>& lines) {
        for (const Line& line : lines)
            total += std::max<std::size_t>(line.text.size(), line.rawLen) + 2;
    };
    count(preamble_);
    for (const Section& section : sections_)
        count(section.lines);
    std::string out;
    out.reserve(total + total / 4);

    if (encoding_ == Encoding::Utf8 && bom_)
        out += kBom;
    const auto emit = [&](const std::vector<Line>& lines) {
        for (const Line& line : lines) {
            const bool asRead = line.rawLen != 0;
            const bool plain = asRead || encoding_ == Encoding::Utf8 || IsAscii(line.text);
            EmitLines(asRead ? line.Raw() : line.text, [&](std::string_view piece) {
                if (plain)
                    out += piece;
                else
                    out += Utf8ToGbk(std::string(piece)); // WriteString let in only what GBK holds
                out += "\r\n";
            });
        }
    };
    emit(preamble_);
    for (const Section& section : sections_)
        emit(section.lines);
    return out;
}

void IniDocument::RebuildIndex() {
    index_.clear();
    for (std::size_t i = 0; i < sections_.size(); ++i)
        index_[sections_[i].folded].push_back(i);
}

const std::vector<std::size_t>& IniDocument::SectionsNamed(const std::string& section) const {
    static const std::vector<std::size_t> none;
    const auto it = index_.find(Fold(Trim(section)));
    return it == index_.end() ? none : it->second;
}

const IniDocument::Line* IniDocument::FindLine(const std::string& section, const std::string& key) const {
    const std::string k = Trim(key);
    for (const std::size_t s : SectionsNamed(section)) {
        const std::vector<Line>& lines = sections_[s].lines;
        for (std::size_t i = 1; i < lines.size(); ++i)
            if (lines[i].kind == Line::Kind::Key && SameName(lines[i].Name(), k))
                return &lines[i];
    }
    return nullptr;
}

bool IniDocument::SectionExists(const std::string& section) const {
    return index_.count(Fold(Trim(section))) != 0;
}

bool IniDocument::ValueExists(const std::string& section, const std::string& key) const {
    return FindLine(section, key) != nullptr;
}

bool IniDocument::Find(const std::string& section, const std::string& key, std::string& value) const {
    const Line* line = FindLine(section, key);
    if (line == nullptr)
        return false;
    value = std::string(line->Value());
    return true;
}

std::string IniDocument::ReadString(const std::string& section, const std::string& key,
                                    const std::string& def) const {
    std::string value;
    return Find(section, key, value) ? value : def;
}

std::vector<std::string> IniDocument::Sections() const {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < sections_.size(); ++i)
        if (index_.at(sections_[i].folded).front() == i)
            names.emplace_back(sections_[i].lines.front().Name());
    return names;
}

std::vector<std::string> IniDocument::Keys(const std::string& section) const {
    std::vector<std::string> keys;
    for (const auto& entry : Values(section))
        keys.push_back(entry.first);
    return keys;
}

std::vector<std::pair<std::string, std::string>> IniDocument::Values(const std::string& section) const {
    std::vector<std::pair<std::string, std::string>> values;
    // Sections hold a handful of keys: a look back is cheaper than a hash set until they grow long.
    constexpr std::size_t kLookBack = 32;
    std::unordered_set<std::string> seen;
    const auto isNew = [&](std::string_view name) {
        if (values.size() < kLookBack)
            return std::none_of(values.begin(), values.end(),
                                [&](const auto& v) { return SameName(v.first, name); });
        if (seen.empty())
            for (const auto& v : values)
                seen.insert(Fold(v.first));
        return seen.insert(Fold(name)).second;
    };
    for (const std::size_t s : SectionsNamed(section)) {
        const std::vector<Line>& lines = sections_[s].lines;
        for (std::size_t i = 1; i < lines.size(); ++i)
            if (lines[i].kind == Line::Kind::Key && isNew(lines[i].Name()))
                values.emplace_back(lines[i].Name(), lines[i].Value());
    }
    return values;
}

std::string IniDocument::EntryProblem(const std::string& section, const std::string& key,
                                      const std::string& value) {
    const auto hasBreak = [](const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; };
    const std::string k = Trim(key);
    if (hasBreak(section))
        return "节名含有换行符: \"" + section + "\"";
    if (section.find(']') != std::string::npos)
        return "节名含有 \"]\": \"" + section + "\"";
    if (k.empty())
        return "键名为空 (节 \"" + section + "\")";
    if (hasBreak(key))
        return "键名含有换行符: \"" + key + "\"";
    if (key.find('=') != std::string::npos)
        return "键名含有 \"=\": \"" + key + "\"";
    if (k.front() == '[' || k.front() == ';')
        return "键名以 \"" + k.substr(0, 1) + "\" 开头: \"" + key + "\"";
    if (hasBreak(value))
        return "值含有换行符: [" + section + "] " + key;
    return {};
}

std::string IniDocument::TextProblem(const std::string& text) const {
    if (!IsValidUtf8(text))
        return "\"" + SanitizeUtf8(text) + "\" 不是有效的 UTF-8 文字, 未保存.";
    if (encoding_ == Encoding::Gbk && !FitsGbk(text))
        return "\"" + text + "\" 含有 GBK 编码无法表示的字符, 未保存.";
    return {};
}

void IniDocument::RequireWritable(const std::string& text) const {
    const std::string problem = TextProblem(text);
    if (!problem.empty())
        Fail(problem);
}

std::string IniDocument::WriteProblem(const std::string& section, const std::string& key,
                                      const std::string& value) const {
    std::string problem = EntryProblem(section, key, value);
    for (const std::string* text : {&section, &key, &value})
        if (problem.empty())
            problem = TextProblem(*text);
    return problem;
}

void IniDocument::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    const std::string problem = EntryProblem(section, key, value);
    if (!problem.empty())
        Fail(problem);
    const std::string s = Trim(section);
    const std::string k = Trim(key);
    const std::string written = QuotedIfNeeded(value);

    const std::vector<std::size_t>& named = SectionsNamed(s);
    for (const std::size_t idx : named) {
        std::vector<Line>& lines = sections_[idx].lines;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            Line& line = lines[i];
            if (line.kind != Line::Kind::Key || !SameName(line.Name(), k))
                continue;
            // Keep the line up to where its value starts: the key's spelling and the operator's spacing.
            std::size_t start = line.text.find('=', std::size_t{line.namePos} + line.nameLen) + 1;
            while (start < line.text.size() && IsBlank(line.text[start]))
                ++start;
            // The same value again changes nothing (and keeps the line's bytes as they were read).
            if (line.text.substr(start) == written)
                return;
            std::string changed = std::string(line.text.substr(0, start)) + written;
            RequireWritable(value);
            RequireWritable(changed);
            line = MakeLine(changed);
            return;
        }
    }
    RequireWritable(s);
    RequireWritable(k);
    RequireWritable(value);
    const Line entry = MakeLine(k + "=" + written);
    if (!named.empty()) {
        // At the end of the section's content, before the blank lines that part it from the next one.
        std::vector<Line>& lines = sections_[named.front()].lines;
        std::size_t at = lines.size();
        while (at > 1 && IsBlankText(lines[at - 1].text))
            --at;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), entry);
        return;
    }
    Section fresh;
    const Line header = MakeLine("[" + s + "]");
    fresh.folded = Fold(header.Name());
    fresh.lines.push_back(header);
    fresh.lines.push_back(entry);
    sections_.push_back(std::move(fresh));
    index_[sections_.back().folded].push_back(sections_.size() - 1);
}

void IniDocument::DeleteKey(const std::string& section, const std::string& key) {
    const std::string k = Trim(key);
    for (const std::size_t idx : SectionsNamed(section)) {
        std::vector<Line>& lines = sections_[idx].lines;
        lines.erase(std::remove_if(lines.begin() + 1, lines.end(),
                                   [&](const Line& line) {
                                       return line.kind == Line::Kind::Key && SameName(line.Name(), k);
                                   }),
                    lines.end());
    }
}

void IniDocument::EraseSection(const std::string& section) {
    const std::string folded = Fold(Trim(section));
    if (index_.count(folded) == 0)
        return;
    std::vector<Section> kept;
    kept.reserve(sections_.size());
    for (Section& current : sections_) {
        if (current.folded != folded) {
            kept.push_back(std::move(current));
            continue;
        }
        std::vector<Line>& before = kept.empty() ? preamble_ : kept.back().lines;
        for (std::size_t i = 1; i < current.lines.size(); ++i)
            if (IsCommentOrBlank(current.lines[i].text))
                before.push_back(current.lines[i]);
    }
    sections_ = std::move(kept);
    RebuildIndex();
}

// ---- IniFile on disk ---------------------------------------------------------------------------------

namespace {

struct FileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};

    static FileStamp Of(const struct stat& st) {
        return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    }
    bool operator==(const FileStamp& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
               ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

long long Nanoseconds(const timespec& t) {
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// A change made to a file within the same tick of the file system's clock as the state we read can leave
// every stamp as it was. A file whose stamps lie further back than one tick before the moment we started
// reading cannot hide a later change, so only such files are remembered. Whole-second stamps mean a coarse
// file system (FAT keeps two seconds); fine ones move at least every few milliseconds.
bool Settled(const struct stat& st, const timespec& readStart) {
    const bool coarse = st.st_mtim.tv_nsec == 0 || st.st_ctim.tv_nsec == 0;
    const long long margin = coarse ? 2500000000LL : 20000000LL;
    const long long latest = std::max(Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim));
    return latest + margin < Nanoseconds(readStart);
}

enum class ReadStatus { Ok, Missing, Failed };

struct FileRead {
    ReadStatus status = ReadStatus::Failed;
    int error = 0;
    bool notRegular = false; // a folder, FIFO, device or socket in the file's place
    bool tooLarge = false;   // more than kMaxIniFileBytes
    std::string bytes;
    struct stat st {};
    bool settled = false;
};

FileRead ReadWhole(const std::string& path) {
    FileRead r;
    timespec start{};
    clock_gettime(CLOCK_REALTIME, &start);
    // Non-blocking so that a FIFO in the file's place cannot stall the program; only regular files are read.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        r.error = errno;
        r.status = errno == ENOENT ? ReadStatus::Missing : ReadStatus::Failed;
        return r;
    }
    struct stat after {};
    bool ok = fstat(fd, &r.st) == 0;
    if (ok && !S_ISREG(r.st.st_mode)) {
        ok = false;
        r.notRegular = true;
        errno = S_ISDIR(r.st.st_mode) ? EISDIR : EINVAL;
    }
    if (ok && static_cast<unsigned long long>(r.st.st_size) > kMaxIniFileBytes) {
        ok = false;
        r.tooLarge = true;
        errno = EFBIG;
    }
    if (ok && r.st.st_size > 0)
        r.bytes.reserve(static_cast<std::size_t>(r.st.st_size));
    char buffer[65536];
    while (ok) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0 && r.bytes.size() + static_cast<std::size_t>(n) > kMaxIniFileBytes) {
            // It grew while we read.
            ok = false;
            r.tooLarge = true;
            errno = EFBIG;
        } else if (n > 0)
            r.bytes.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0)
            break;
        else if (errno != EINTR)
            ok = false;
    }
    if (ok)
        ok = fstat(fd, &after) == 0;
    r.error = ok ? 0 : errno;
    close(fd);
    if (!ok) {
        r.bytes.clear();
        return r;
    }
    r.status = ReadStatus::Ok;
    r.settled = FileStamp::Of(r.st) == FileStamp::Of(after) && Settled(after, start);
    return r;
}

// Parsed files with the bytes they were parsed from (or written as), so that an unchanged file is not
// parsed again. An entry is used on its stamps alone only once the file has settled (see Settled); before
// that, and whenever the stamps differ, the file is read and the entry is used only when the bytes are
// exactly the same. Either way a read never sees an older state than the file's.
struct CacheEntry {
    std::string path;
    FileStamp stamp;
    bool settled = false;
    std::shared_ptr<IniDocument> doc; // readers get it as const; an edit may take it over (TakeIfSame)
    std::shared_ptr<const std::string> bytes;
    unsigned long long lastUse = 0;
};

constexpr std::size_t kCacheEntries = 16;
// Every line written in memory keeps a buffer of its own, also after it is replaced; an edit starts from a
// fresh parse instead of a remembered document that has gathered more than this many.
constexpr std::size_t kMaxWrittenBuffers = 4096;
std::mutex g_cacheMutex;
std::vector<CacheEntry> g_cache;
unsigned long long g_cacheClock = 0;

// Writers of one process take turns, so that two threads editing one file cannot lose each other's change.
std::mutex g_writeMutex;

// The entry of a path, or null; call with g_cacheMutex held.
CacheEntry* FindEntry(const std::string& path) {
    for (CacheEntry& entry : g_cache)
        if (entry.path == path)
            return &entry;
    return nullptr;
}

CacheEntry Cached(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    const CacheEntry* entry = FindEntry(path);
    return entry != nullptr ? *entry : CacheEntry{};
}

void Remember(CacheEntry fresh) {
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    CacheEntry* slot = FindEntry(fresh.path);
    if (slot == nullptr && g_cache.size() < kCacheEntries)
        slot = &g_cache.emplace_back();
    else if (slot == nullptr)
        slot =
            &*std::min_element(g_cache.begin(), g_cache.end(), [](const CacheEntry& a, const CacheEntry& b) {
                return a.lastUse < b.lastUse;
            });
    fresh.lastUse = ++g_cacheClock;
    *slot = std::move(fresh);
}

// The remembered document when it was made from exactly these bytes.
std::shared_ptr<const IniDocument> SameBytes(const CacheEntry& entry, const std::string& bytes) {
    return entry.doc && entry.bytes && *entry.bytes == bytes ? entry.doc : nullptr;
}

// Takes the remembered document of a path out of the cache when it was made from exactly these bytes, so
// that an edit can start from it instead of a fresh parse.
std::shared_ptr<IniDocument> TakeIfSame(const std::string& path, const std::string& bytes) {
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    const auto entry =
        std::find_if(g_cache.begin(), g_cache.end(), [&](const CacheEntry& e) { return e.path == path; });
    if (entry == g_cache.end() || !entry->doc || !entry->bytes || *entry->bytes != bytes)
        return nullptr;
    std::shared_ptr<IniDocument> doc = std::move(entry->doc);
    g_cache.erase(entry);
    return doc;
}

std::shared_ptr<const IniDocument> Snapshot(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        const FileStamp stamp = FileStamp::Of(st);
        std::lock_guard<std::mutex> lock(g_cacheMutex);
        CacheEntry* entry = FindEntry(path);
        if (entry != nullptr && entry->settled && entry->stamp == stamp) {
            entry->lastUse = ++g_cacheClock;
            return entry->doc;
        }
    }
    FileRead r = ReadWhole(path);
    if (r.status != ReadStatus::Ok)
        return std::make_shared<const IniDocument>();
    CacheEntry entry = Cached(path);
    std::shared_ptr<const IniDocument> doc = SameBytes(entry, r.bytes);
    if (doc) {
        entry.stamp = FileStamp::Of(r.st);
        entry.settled = r.settled;
        Remember(std::move(entry));
        return doc;
    }
    auto parsed = std::make_shared<IniDocument>(IniDocument::Parse(r.bytes));
    Remember(CacheEntry{path, FileStamp::Of(r.st), r.settled, parsed,
                        std::make_shared<const std::string>(std::move(r.bytes)), 0});
    return parsed;
}

std::string ErrorText(int error) {
    return std::strerror(error);
}

std::string ReadFailure(const std::string& path, const FileRead& r) {
    const std::string reason = r.tooLarge ? "文件超过 " + std::to_string(kMaxIniFileBytes >> 20) + " MiB"
                               : r.notRegular ? "不是普通文件"
                                              : ErrorText(r.error);
    return "无法读取文件 \"" + path + "\": " + reason;
}

[[noreturn]] void FailWrite(const std::string& path, const std::string& reason) {
    Fail("无法写入文件 \"" + path + "\": " + reason);
}

// The permission bits a newly created file gets: 0666 less the process's umask, read without changing it
// (umask() itself would change it for every thread for a moment).
mode_t NewFileMode() {
    mode_t mask = 022;
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, f) != nullptr) {
            unsigned value = 0;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value);
                break;
            }
        }
        std::fclose(f);
    }
    return static_cast<mode_t>(0666 & ~mask);
}

// Through a symbolic link the file it points at is replaced, not the link.
std::string WriteTarget(const std::string& path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* resolved = realpath(path.c_str(), nullptr)) {
            std::string target(resolved);
            std::free(resolved);
            return target;
        }
    }
    return path;
}

// The folder and the file name of a path.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The name of a writer's temporary copy of NAME before mkostemp's six characters: ".NAME.tmp-".
std::string TemporaryPrefix(const std::string& base) {
    return "." + base + ".tmp-";
}

// How long a writer waits for another process's read-change-write of the same file before it gives up.
constexpr auto kLockPatience = std::chrono::seconds(15);
constexpr auto kLockRetry = std::chrono::milliseconds(5);
// A temporary file untouched for this long belongs to a writer that was killed before its rename.
constexpr auto kStaleTemporaryAge = std::chrono::minutes(1);

// Other programs on the same folder (another edition, brellis-cli) change the same files: every
// read-change-write holds an exclusive advisory lock on ".NAME.lock" beside the file. The lock file stays:
// removing it would let a later writer lock a new file while an earlier one still holds the old. A lock that
// cannot be taken (the lock file is a folder, a symbolic link, another user's file we may not open, or the
// folder does not let us make it) refuses the write: writers that go ahead unlocked lose each other's
// changes. Only a file system without locks at all (ENOLCK, EOPNOTSUPP) is written unlocked, as before
// locks existed, with a line in the day log. A change that turns out to be none needs no lock.
class WriteLock {
public:
    explicit WriteLock(const std::string& target) {
        const auto [folder, base] = SplitPath(target);
        path_ = folder + "/." + base + ".lock";
        // Read-only is enough for flock, so a lock file another user made still serves.
        fd_ = open(path_.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd_ < 0) {
            Refuse(errno);
            return;
        }
        const auto patience = std::chrono::steady_clock::now() + kLockPatience;
        // Polled rather than blocking, so that a writer that hangs cannot freeze this program for ever.
        while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            const bool busy = error == EWOULDBLOCK || error == EINTR;
            if (!busy) {
                close(fd_);
                fd_ = -1;
                Refuse(error);
                return;
            }
            // Read anew on every try: another thread may shorten the wait while it goes on.
            const auto deadline = std::min(patience, LockWaitLimits::Earliest());
            if (std::chrono::steady_clock::now() >= deadline) {
                close(fd_);
                fd_ = -1;
                timedOut_ = true;
                return;
            }
            std::this_thread::sleep_for(kLockRetry);
        }
    }
    ~WriteLock() {
        if (fd_ >= 0)
            close(fd_); // releases the lock
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

    bool Held() const { return fd_ >= 0; }
    bool TimedOut() const { return timedOut_; }
    // Why a write must not go ahead without the lock; empty when it is held or locks are not supported.
    const std::string& Problem() const { return problem_; }

private:
    void Refuse(int error) {
        if (error == ENOLCK || error == EOPNOTSUPP) {
            LogError("无法锁定文件 " + path_ + ", 不加锁写入", ErrorText(error));
            return;
        }
        problem_ = "无法锁定 \"" + path_ + "\" (" + ErrorText(error) + ")";
    }

    std::string path_;
    std::string problem_;
    int fd_ = -1;
    bool timedOut_ = false;
};

// Removes ".NAME.tmp-XXXXXX" files that writers of NAME left behind when they were killed between making
// the temporary file and renaming it; each is a whole copy of the file. The "tmp-" is ours alone: an
// operator's ".NAME.backup" has the same shape otherwise and must never go. Called with the write lock held,
// so none of them belongs to a writer at work.
void RemoveStaleTemporaries(const std::string& target) {
    const auto [folder, base] = SplitPath(target);
    const std::string prefix = TemporaryPrefix(base);
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return;
    const auto now = std::chrono::system_clock::now();
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() != prefix.size() + 6 || !name.starts_with(prefix))
            continue;
        const std::string_view suffix = name.substr(prefix.size());
        if (!std::all_of(suffix.begin(), suffix.end(),
                         [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
            continue;
        struct stat st {};
        if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        const auto modified = std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec);
        if (now - modified > kStaleTemporaryAge)
            unlinkat(dirfd(dir), entry->d_name, 0);
    }
    closedir(dir);
}

void WriteAtomically(const std::string& target, const std::string& bytes, mode_t mode,
                     const std::string& shownPath) {
    const auto [folder, base] = SplitPath(target);
    std::string temp = folder + "/" + TemporaryPrefix(base) + "XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        FailWrite(shownPath, ErrorText(errno));
    const auto failAndClean = [&](int error, bool open) {
        if (open)
            close(fd);
        unlink(temp.c_str());
        FailWrite(shownPath, ErrorText(error));
    };
    if (fchmod(fd, mode) != 0)
        failAndClean(errno, true);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            failAndClean(n < 0 ? errno : EIO, true);
        done += static_cast<std::size_t>(n);
    }
    if (fsync(fd) != 0)
        failAndClean(errno, true);
    if (close(fd) != 0)
        failAndClean(errno, false);
    if (rename(temp.c_str(), target.c_str()) != 0)
        failAndClean(errno, false);
    // Make the rename itself durable; a folder that cannot be synced still holds a whole file.
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

} // namespace

IniFile::IniFile(std::string path) : path_(std::move(path)) {}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& def) const {
    return Snapshot(path_)->ReadString(section, key, def);
}

long long IniFile::ReadInteger(const std::string& section, const std::string& key, long long def) const {
    std::string text;
    long long value = 0;
    return Snapshot(path_)->Find(section, key, text) && TryParseInt(text, value) ? value : def;
}

bool IniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

double IniFile::ReadFloat(const std::string& section, const std::string& key, double def) const {
    std::string text;
    double value = 0;
    return Snapshot(path_)->Find(section, key, text) && TryParseDouble(text, value) ? value : def;
}

std::vector<std::string> IniFile::ReadSections() const {
    return Snapshot(path_)->Sections();
}

std::vector<std::string> IniFile::ReadSection(const std::string& section) const {
    return Snapshot(path_)->Keys(section);
}

std::vector<std::pair<std::string, std::string>>
IniFile::ReadSectionValues(const std::string& section) const {
    return Snapshot(path_)->Values(section);
}

bool IniFile::SectionExists(const std::string& section) const {
    return Snapshot(path_)->SectionExists(section);
}

bool IniFile::ValueExists(const std::string& section, const std::string& key) const {
    return Snapshot(path_)->ValueExists(section, key);
}

void IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    const std::string problem = IniDocument::EntryProblem(section, key, value);
    if (!problem.empty())
        FailWrite(path_, problem);
    Edit([&](IniDocument& doc) { doc.WriteString(section, key, value); });
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, long long value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void IniFile::WriteFloat(const std::string& section, const std::string& key, double value) {
    WriteString(section, key, FormatShortest(value));
}

void IniFile::DeleteKey(const std::string& section, const std::string& key) {
    Edit([&](IniDocument& doc) { doc.DeleteKey(section, key); });
}

void IniFile::EraseSection(const std::string& section) {
    Edit([&](IniDocument& doc) { doc.EraseSection(section); });
}

void IniFile::Edit(const std::function<void(IniDocument&)>& change) {
    std::lock_guard<std::mutex> lock(g_writeMutex);
    const std::string target = WriteTarget(path_);
    const WriteLock fileLock(target);
    if (fileLock.TimedOut())
        FailWrite(path_, "另一个程序正在写入该文件");
    if (fileLock.Held())
        RemoveStaleTemporaries(target);
    FileRead current = ReadWhole(target);
    if (current.status == ReadStatus::Failed)
        Fail(ReadFailure(path_, current));
    const bool exists = current.status == ReadStatus::Ok;
    // Start from the remembered document when the file is still exactly what it was made from. It is
    // copied, never moved from: a reader on another thread may have let go of it just now, and a count of
    // holders read without ordering tells nothing about whether its reads are over.
    std::shared_ptr<IniDocument> known = exists ? TakeIfSame(path_, current.bytes) : nullptr;
    if (known && known->buffers_.size() > kMaxWrittenBuffers)
        known.reset();
    IniDocument doc;
    if (known)
        doc = *known;
    else if (exists)
        doc = IniDocument::Parse(current.bytes);
    known.reset();

    change(doc);
    std::string bytes = doc.Serialize();
    if (exists ? bytes == current.bytes : bytes.empty()) {
        // Nothing changed: leave the file (or its absence) alone, and keep what it parses to.
        if (exists)
            Remember(CacheEntry{path_, FileStamp::Of(current.st), current.settled,
                                std::make_shared<IniDocument>(std::move(doc)),
                                std::make_shared<const std::string>(std::move(current.bytes)), 0});
        return;
    }
    if (!fileLock.Problem().empty())
        FailWrite(path_, fileLock.Problem());
    const mode_t mode = exists ? (current.st.st_mode & 07777) : NewFileMode();
    WriteAtomically(target, bytes, mode, path_);
    struct stat st {};
    if (stat(target.c_str(), &st) != 0)
        return;
    Remember(CacheEntry{path_, FileStamp::Of(st), false, std::make_shared<IniDocument>(std::move(doc)),
                        std::make_shared<const std::string>(std::move(bytes)), 0});
}

void IniFile::CheckReadable() const {
    const FileRead r = ReadWhole(path_);
    if (r.status == ReadStatus::Failed)
        Fail(ReadFailure(path_, r));
}

IniDocument IniFile::Load() const {
    return *Snapshot(path_);
}

std::shared_ptr<const IniDocument> IniFile::Shared() const {
    return Snapshot(path_);
}

void LockWaitLimit::LimitTo(std::chrono::steady_clock::time_point deadline) {
    const auto wanted = deadline.time_since_epoch().count();
    auto current = deadline_.load();
    while (wanted < current && !deadline_.compare_exchange_weak(current, wanted)) {
    }
}

std::chrono::steady_clock::time_point LockWaitLimit::Deadline() const {
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(deadline_.load()));
}

void LockWaitLimit::Clear() {
    deadline_ = std::chrono::steady_clock::time_point::max().time_since_epoch().count();
}

LockWaitLimitScope::LockWaitLimitScope(const LockWaitLimit& limit)
    : limit_(limit), previous_(tLockWaitScopes) {
    tLockWaitScopes = this;
}

LockWaitLimitScope::~LockWaitLimitScope() {
    tLockWaitScopes = previous_;
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
    const std::string target = WriteTarget(path);
    struct stat st {};
    const mode_t mode = stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : NewFileMode();
    WriteAtomically(target, bytes, mode, path);
}

} // namespace brellis
