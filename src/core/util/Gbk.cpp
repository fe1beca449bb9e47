// GBK and UTF-8 conversion on glibc iconv, with GB18030 as the GBK side: it reads and writes every GBK
// character as GBK does and can still write any character GBK lacks.
#include "util/Gbk.h"

#include <cerrno>
#include <iconv.h>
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
        if (!Ok())
            Fail("GB18030 conversion is not available on this system (iconv)");
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string out;
        out.reserve(input.size() + input.size() / 2 + 8);
        char* in = const_cast<char*>(input.data()); // iconv's signature; it does not write the input
        std::size_t inLeft = input.size();
        char buffer[16384];
        while (true) {
            char* outPos = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t result = iconv(cd_, &in, &inLeft, &outPos, &outLeft);
            out.append(buffer, static_cast<std::size_t>(outPos - buffer));
            if (result != static_cast<std::size_t>(-1))
                break;
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL (a sequence cut short by the end of the input)
            out += replacement;
            const std::size_t n = skip(input, static_cast<std::size_t>(in - input.data()));
            in += n;
            inLeft -= n;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        return out;
    }

private:
    iconv_t cd_;
};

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
    return converter.Run(gbk, kReplacementUtf8,
                         [](const std::string&, std::size_t) { return std::size_t{1}; });
}

std::string Utf8ToGbk(const std::string& utf8) {
    if (IsAscii(utf8))
        return utf8;
    thread_local Converter converter("GB18030", "UTF-8");
    return converter.Run(utf8, kReplacementGb18030, [](const std::string& text, std::size_t pos) {
        const std::size_t n = Utf8SequenceLength(text, pos);
        return n == 0 ? std::size_t{1} : n;
    });
}

bool TryUtf8ToGbk(const std::string& utf8, std::string& gbk) {
    gbk.clear();
    if (!IsValidUtf8(utf8))
        return false;
    std::string out = Utf8ToGbk(utf8);
    // GB18030 writes what GBK has in one or two bytes and everything else in four, whose second byte is a
    // digit; a GBK trail byte never is (0x40..0xFE).
    for (std::size_t i = 0; i < out.size();) {
        const auto lead = static_cast<unsigned char>(out[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (i + 1 >= out.size())
            return false;
        const auto trail = static_cast<unsigned char>(out[i + 1]);
        if (trail >= 0x30 && trail <= 0x39)
            return false;
        i += 2;
    }
    gbk = std::move(out);
    return true;
}

bool FitsGbk(const std::string& utf8) {
    std::string unused;
    return TryUtf8ToGbk(utf8, unused);
}

} // namespace brellis
