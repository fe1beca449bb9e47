// Hexadecimal and binary-digit texts of byte strings and values.
#pragma once

#include <cstdint>
#include <string>

#include "util/Bytes.h"

namespace brellis {

// Two upper-case digits a byte; a CR LF starts every line of perLine bytes, an optional "-" splits a line.
std::string BytesToHex(const Bytes& bytes, bool blanks = true, int perLine = 0, bool middleDash = false);
// Reads hexadecimal digits, skipping CR, LF, blanks and '-'. Anything else, an odd number of digits or no
// digit at all is invalid: the result is empty, or the general error is raised when strict.
Bytes HexToBytes(const std::string& text, bool strict = false);
std::string Bits16Text(std::uint16_t value);
// The lowest `digits` hexadecimal digits of the value, upper-case, with leading zeros: HexDigits(0x5, 2) is
// "05".
std::string HexDigits(unsigned value, int digits);
std::string BitsText(std::uint64_t value);
std::uint16_t Reverse16(std::uint16_t value);

} // namespace brellis
