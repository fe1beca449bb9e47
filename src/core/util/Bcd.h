// Packed BCD (two decimal digits a byte) and the XOR checksum.
#pragma once

#include <cstdint>

#include "util/Bytes.h"

namespace brellis {

std::uint8_t IntToBcd(int value); // 0..99: tens in the high nibble, units in the low nibble
int BcdToInt(std::uint8_t value); // 0 for a byte above 0x99 or with a low nibble above 9
bool IsBcd(const Bytes& bytes);   // every nibble 0..9
std::uint8_t XorChecksum(const Bytes& bytes);

} // namespace brellis
