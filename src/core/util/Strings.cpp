/*
 * Byte-string helpers for delimited fields, fixed-width padding, quoting, trimming, ASCII case,
 * and number reading and writing that does not depend on the process locale. The field functions
 * wrap the text in one delimiter on each side, so field 1 is the text before the first real
 * delimiter. Integers are parsed by hand so that hexadecimal and overflow can be handled; decimals
 * go through from_chars and to_chars.
 */
#include "util/Strings.h"

#include <charconv>
#include <cmath>

namespace brellis {

std::string GetField(const std::string& text, int n, char delimiter) {
    if (n < 1)
        return {};
    // Example: "a,b,c" with ',' and n=2 wraps to ",a,b,c,"; the 2nd delimiter at index 2 sets
    // start 3, and the 3rd at index 4 ends the field, giving "b". An empty text wraps to ",," and
    // yields one empty field.
    const std::string wrapped = delimiter + text + delimiter;
    std::size_t start = std::string::npos;
    int seen = 0;
    for (std::size_t i = 0; i < wrapped.size(); ++i) {
        if (wrapped[i] != delimiter)
            continue;
        ++seen;
        if (seen == n) {
            start = i + 1;
        } else if (seen == n + 1) {
            return wrapped.substr(start, i - start);
        }
    }
    // An n beyond the last field gives an empty text, the same as an empty field.
    return {};
}

std::string RestFrom(const std::string& text, int n, char delimiter) {
    // A text of blanks only gives nothing here, even though GetField would still find an empty
    // first field in it. Example: "a,b,c" with n=2 gives "b,c".
    if (Trim(text).empty() || n < 1)
        return {};
    const std::string wrapped = delimiter + text + delimiter;
    int seen = 0;
    for (std::size_t i = 0; i < wrapped.size(); ++i) {
        if (wrapped[i] != delimiter)
            continue;
        if (++seen == n) {
            std::string rest = wrapped.substr(i + 1);
            if (!rest.empty())
                rest.pop_back(); // the delimiter added at the end
            return rest;
        }
    }
    return {};
}

std::string PadRight(const std::string& text, int width, char fill) {
    if (width <= 0)
        return {};
    const auto w = static_cast<std::size_t>(width);
    // Too long a text is cut from the right, keeping its start: PadRight("abcde", 3, ' ') gives
    // "abc".
    if (text.size() >= w)
        return text.substr(0, w);
    return text + std::string(w - text.size(), fill);
}

std::string PadLeft(const std::string& text, int width, char fill) {
    if (width <= 0)
        return {};
    const auto w = static_cast<std::size_t>(width);
    // Too long a text keeps its end: PadLeft("12345", 3, '0') gives "345".
    if (text.size() >= w)
        return text.substr(text.size() - w);
    return std::string(w - text.size(), fill) + text;
}

std::string Replicate(const std::string& text, int n) {
    // A count of zero or less gives an empty text.
    std::string out;
    for (int i = 0; i < n; ++i)
        out += text;
    return out;
}

std::string ReplaceAll(const std::string& text, const std::string& pattern, const std::string& replacement) {
    // An empty pattern would match everywhere, so the text comes back unchanged.
    if (pattern.empty())
        return text;
    std::string out;
    std::size_t pos = 0;
    while (true) {
        // Matches are found left to right without overlap: "aaa" with "aa" replaced by "b" gives
        // "ba".
        const std::size_t hit = text.find(pattern, pos);
        if (hit == std::string::npos)
            break;
        out.append(text, pos, hit - pos);
        out += replacement;
        pos = hit + pattern.size();
    }
    out.append(text, pos, std::string::npos);
    return out;
}

// Built by appending: GCC 12 at -O2 reports a false -Wrestrict for "'" + std::string&&.
std::string SqlQuote(const std::string& text) {
    // Each quote is doubled inside the outer quotes: O'Neil becomes 'O''Neil'.
    std::string out = "'";
    out += ReplaceAll(text, "'", "''");
    out += '\'';
    return out;
}

bool IsDigits(const std::string& text) {
    // An empty text is not digits; signs, blanks and hexadecimal letters also fail.
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::string Trim(const std::string& text) {
    std::size_t b = 0;
    std::size_t e = text.size();
    // The cast to unsigned char keeps bytes 0x80 and up, which are parts of multi-byte characters,
    // from being trimmed as control characters.
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ')
        --e;
    return text.substr(b, e - b);
}

// Only a to z change, so bytes of GBK or UTF-8 characters pass through untouched.
std::string UpperAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string LowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool SameTextAscii(const std::string& a, const std::string& b) {
    return UpperAscii(a) == UpperAscii(b);
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool TryParseInt(const std::string& text, long long& value) {
    const std::string t = Trim(text);
    if (t.empty())
        return false;
    std::size_t i = 0;
    bool negative = false;
    if (t[i] == '+' || t[i] == '-') {
        negative = t[i] == '-';
        ++i;
    }
    int base = 10;
    // "$1F" and "0x1F" both read as 31, and "-$10" as -16. A bare "$" or "0x" leaves nothing to
    // read and fails at the next check, while a lone "0" stays decimal.
    if (i < t.size() && t[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= t.size())
        return false;
    // The magnitude is checked before it can wrap: a negative number reaches one further than a positive.
    const unsigned long long limit = negative ? 0x8000000000000000ULL : 0x7FFFFFFFFFFFFFFFULL;
    unsigned long long v = 0;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        // Equivalent to v*base+d > limit without overflowing. Example: "9223372036854775808"
        // reaches v=922337203685477580 before its last digit 8; (limit-8)/10 is 922337203685477579
        // for a positive number, so it fails, but 922337203685477580 for a negative one, so
        // "-9223372036854775808" succeeds.
        if (v > (limit - static_cast<unsigned>(d)) / static_cast<unsigned>(base))
            return false;
        v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    }
    // Negating in unsigned arithmetic keeps the most negative value defined.
    value = negative ? static_cast<long long>(0 - v) : static_cast<long long>(v);
    return true;
}

bool TryParseDouble(const std::string& text, double& value) {
    std::string t = Trim(text);
    // from_chars accepts no plus sign, so one is dropped here; a second one, as in "++1", is
    // rejected.
    if (!t.empty() && t[0] == '+')
        t.erase(0, 1);
    if (t.empty() || t[0] == '+')
        return false;
    // from_chars ignores the locale (the GUI sets the user's), and reads decimals only.
    double v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    // Overflow, trailing text, and the "inf" and "nan" that from_chars can read all fail here.
    if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

std::string FormatFixed(double value, int decimals) {
    char buf[64];
    // Values whose fixed form does not fit 64 bytes, such as 1e300, give an empty text.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (ec != std::errc())
        return {};
    std::string out(buf, end);
    // Example: -0.001 with 2 decimals formats as "-0.00"; every character is '-', '0' or '.', so
    // the sign is dropped and "0.00" is returned.
    if (out.size() > 1 && out[0] == '-' && out.find_first_not_of("-0.") == std::string::npos)
        out.erase(0, 1); // no "-0.00"
    return out;
}

std::string FormatShortest(double value) {
    char buf[64];
    // 0.1 gives "0.1", the shortest text that reads back as the same double.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc() ? std::string(buf, end) : std::string();
}

} // namespace brellis
