/*
 * Turns byte strings into upper-case hexadecimal text and back, and writes 16-bit and wider values
 * as groups of binary digits. The line breaks, blanks and dashes that BytesToHex puts between
 * bytes are exactly the separators HexToBytes skips, so its output reads back.
 */
#include "util/Hex.h"

#include "util/Error.h"

namespace brellis {

std::string BytesToHex(const Bytes& bytes, bool blanks, int perLine, bool middleDash) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // p is the 1-based position of the byte: with perLine 16, byte 17 starts a new line (17 %
        // 16 == 1) and the dash comes before byte 9 (9 % 16 == 16 / 2 + 1), giving " - " with
        // blanks.
        const auto p = static_cast<long long>(i) + 1;
        if (p > 1) {
            if (perLine > 0 && p % perLine == 1) {
                out += "\r\n";
            } else {
                if (middleDash && perLine > 0 && p % perLine == perLine / 2 + 1) {
                    if (blanks)
                        out += ' ';
                    out += '-';
                }
                if (blanks)
                    out += ' ';
            }
        }
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

namespace {
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

Bytes HexToBytes(const std::string& text, bool strict) {
    Bytes out;
    int high = -1;
    bool valid = true;
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == ' ' || c == '-')
            continue;
        const int d = HexDigit(c);
        if (d < 0) {
            valid = false;
            break;
        }
        if (high < 0) {
            high = d;
        } else {
            out += static_cast<char>(high * 16 + d);
            high = -1;
        }
    }
    // Any other character, an unpaired last digit, or text with no digits ends here: "ABC" leaves
    // high set, and "" or "- -" leave out empty.
    if (!valid || high >= 0 || out.empty()) {
        if (strict)
            Fail("无效的十六进制数据.");
        return {};
    }
    return out;
}

std::string Bits16Text(std::uint16_t value) {
    std::string out;
    for (int bit = 15; bit >= 0; --bit) {
        out += ((value >> bit) & 1) ? '1' : '0';
        if (bit == 8)
            out += ' ';
    }
    return out;
}

std::string HexDigits(unsigned value, int digits) {
    std::string text(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4)
        text[static_cast<std::size_t>(i)] = "0123456789ABCDEF"[value & 0xF];
    return text;
}

std::string BitsText(std::uint64_t value) {
    int highest = 0;
    for (int bit = 63; bit >= 0; --bit)
        if ((value >> bit) & 1) {
            highest = bit;
            break;
        }
    // Pads to whole bytes above the highest set bit: 0x1FF has bit 8 highest, so 16 digits in two
    // groups of eight; zero gives one group.
    const int groups = highest / 8 + 1;
    std::string out;
    for (int bit = groups * 8 - 1; bit >= 0; --bit) {
        out += ((value >> bit) & 1) ? '1' : '0';
        if (bit % 8 == 0 && bit > 0)
            out += ' ';
    }
    return out;
}

// Mirrors the bit order, so bit i becomes bit 15 - i: 0x0001 gives 0x8000.
std::uint16_t Reverse16(std::uint16_t value) {
    std::uint16_t out = 0;
    for (int i = 0; i < 16; ++i)
        if ((value >> i) & 1)
            out = static_cast<std::uint16_t>(out | (1u << (15 - i)));
    return out;
}

} // namespace brellis
