// Text fields, padding and small text helpers. Texts are byte strings; positions count from 1.
#pragma once

#include <string>

namespace brellis {

// The text between the n-th and (n+1)-th delimiter of the text wrapped in one delimiter on each side.
std::string GetField(const std::string& text, int n, char delimiter);
// Everything after the n-th delimiter of the wrapped text, without the added final delimiter.
std::string RestFrom(const std::string& text, int n, char delimiter);
std::string PadRight(const std::string& text, int width, char fill);
std::string PadLeft(const std::string& text, int width, char fill);
std::string Replicate(const std::string& text, int n);
std::string ReplaceAll(const std::string& text, const std::string& pattern, const std::string& replacement);
std::string SqlQuote(const std::string& text);
bool IsDigits(const std::string& text);

template <typename T> T Choose(bool flag, T a, T b) {
    return flag ? a : b;
}

// Blanks and control characters (bytes up to 0x20) removed from both ends, as the platform trims.
std::string Trim(const std::string& text);
std::string UpperAscii(std::string text);
std::string LowerAscii(std::string text);
bool SameTextAscii(const std::string& a, const std::string& b);
bool StartsWith(const std::string& text, const std::string& prefix);

// Whole numbers and decimals as the platform reads them: optional blanks around, optional sign;
// "$" or "0x" introduce hexadecimal for integers. False when the text is not entirely a number.
bool TryParseInt(const std::string& text, long long& value);
bool TryParseDouble(const std::string& text, double& value);

// Numbers as text without regard to the process locale: fixed decimals, and the shortest form that
// reads back exactly.
std::string FormatFixed(double value, int decimals);
std::string FormatShortest(double value);

} // namespace brellis
