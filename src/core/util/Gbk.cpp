// GBK and UTF-8 conversion on glibc iconv. Texts for files that GBK programs read are written in exactly
// the GBK repertoire as iconv's CP936 has it: GB18030 also writes in two bytes some characters GBK lacks
// ("€" as A2 E3, CJK radicals, ideographic description characters, some Extension A characters), which GBK
// readers refuse. Reading takes GB18030, which reads every GBK character as GBK does (CP936's one-byte
// "€" at 0x80 apart, which is read here too) and anything a GB18030 writer added; the day log, which must
// never refuse a line, writes what GBK lacks in its GB18030 form.
#include "util/Gbk.h"

#include <cerrno>
#include <iconv.h>
#include <optional>
#include <utility>

#include "util/Error.h"

namespace brellis {

namespace {

constexpr const char* kReplacementUtf8 = "\xEF\xBF\xBD";        // U+FFFD
constexpr const char* kReplacementGb18030 = "\x84\x31\xA4\x37"; // U+FFFD

bool IsAscii(const std::string& bytes) {
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// One conversion descriptor per thread and direction: iconv descriptors keep state and must not be used by
// two threads at once, and opening one per call would cost more than most conversions.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (Ok())
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool Ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of the input; where the converter refuses the input (ill-formed, cut short or not
    // representable), appends the replacement and goes on after the bytes skip() says to leave out.
    template <typename Skip> std::string Run(const std::string& input, const char* replacement, Skip skip) {
        return Run(input, [&](std::string& out, std::size_t pos) {
            out += replacement;
            return skip(input, pos);
        });
    }

    // The same with the repair in the caller's hands: repair(out, pos) appends what stands for the refused
    // input at pos and says how many bytes to leave out.
    template <typename Repair> std::string Run(const std::string& input, Repair repair) {
        std::string out;
        out.reserve(input.size() + input.size() / 2 + 8);
        Convert(input, out, [&](std::string& o, std::size_t pos) -> std::optional<std::size_t> {
            return repair(o, pos);
        });
        return out;
    }

    // All of the input or nothing: false where the converter refuses any of it.
    bool Strict(const std::string& input, std::string& out) {
        out.clear();
        out.reserve(input.size() + 8);
        return Convert(input, out,
                       [](std::string&, std::size_t) -> std::optional<std::size_t> { return {}; });
    }

private:
    // Converts input onto out. Where the converter refuses the input (EILSEQ, or EINVAL for a sequence cut
    // short by the end), refused(out, pos) says how many bytes to leave out and go on after, or nothing to
    // stop; false when it stopped.
    template <typename Refused> bool Convert(const std::string& input, std::string& out, Refused refused) {
        if (!Ok())
            Fail("GBK conversion is not available on this system (iconv)");
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char* in = const_cast<char*>(input.data()); // iconv's signature; it does not write the input
        std::size_t inLeft = input.size();
        char buffer[16384];
        while (true) {
            char* outPos = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t result = iconv(cd_, &in, &inLeft, &outPos, &outLeft);
            out.append(buffer, static_cast<std::size_t>(outPos - buffer));
            if (result != static_cast<std::size_t>(-1))
                return true;
            if (errno == E2BIG)
                continue;
            const std::optional<std::size_t> n = refused(out, static_cast<std::size_t>(in - input.data()));
            if (!n)
                return false;
            in += *n;
            inLeft -= *n;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
    }

    iconv_t cd_;
};

constexpr char kCp936Euro = '\x80'; // CP936's one-byte "€", which GB18030 does not read
constexpr const char* kEuroUtf8 = "\xE2\x82\xAC";

} // namespace

std::size_t Utf8SequenceLength(std::string_view bytes, std::size_t pos) {
    if (pos >= bytes.size())
        return 0;
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = at(pos);
    if (lead < 0x80)
        return 1;
    std::size_t length;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0xC2) {
        return 0; // continuation byte or overlong two-byte form
    } else if (lead < 0xE0) {
        length = 2;
    } else if (lead < 0xF0) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong
        else if (lead == 0xED)
            high = 0x9F; // surrogates
    } else if (lead < 0xF5) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90; // overlong
        else if (lead == 0xF4)
            high = 0x8F; // beyond U+10FFFF
    } else {
        return 0;
    }
    if (bytes.size() - pos < length)
        return 0;
    if (at(pos + 1) < low || at(pos + 1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (at(pos + i) < 0x80 || at(pos + i) > 0xBF)
            return 0;
    return length;
}

bool IsValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t n = Utf8SequenceLength(bytes, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::string SanitizeUtf8(const std::string& bytes) {
    if (IsValidUtf8(bytes))
        return bytes;
    std::string out;
    out.reserve(bytes.size() + 8);
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t n = Utf8SequenceLength(bytes, i);
        if (n == 0) {
            out += kReplacementUtf8;
            ++i;
        } else {
            out.append(bytes, i, n);
            i += n;
        }
    }
    return out;
}

std::string GbkToUtf8(const std::string& gbk) {
    if (IsAscii(gbk))
        return gbk;
    thread_local Converter converter("UTF-8", "GB18030");
    // One byte at a time past a bad spot: GBK never hides CR or LF inside a character, so the lines of the
    // text stay where they were.
    return converter.Run(gbk, [&gbk](std::string& out, std::size_t pos) {
        out += gbk[pos] == kCp936Euro ? kEuroUtf8 : kReplacementUtf8;
        return std::size_t{1};
    });
}

std::string Utf8ToGbk(const std::string& utf8) {
    std::string gbk;
    if (TryUtf8ToGbk(utf8, gbk))
        return gbk;
    thread_local Converter converter("GB18030", "UTF-8");
    return converter.Run(utf8, kReplacementGb18030, [](const std::string& text, std::size_t pos) {
        const std::size_t n = Utf8SequenceLength(text, pos);
        return n == 0 ? std::size_t{1} : n;
    });
}

bool TryUtf8ToGbk(const std::string& utf8, std::string& gbk) {
    gbk.clear();
    if (IsAscii(utf8)) {
        gbk = utf8;
        return true;
    }
    if (!IsValidUtf8(utf8))
        return false;
    thread_local Converter converter("CP936", "UTF-8");
    std::string out;
    if (!converter.Strict(utf8, out))
        return false;
    gbk = std::move(out);
    return true;
}

bool FitsGbk(const std::string& utf8) {
    std::string unused;
    return TryUtf8ToGbk(utf8, unused);
}

} // namespace brellis
