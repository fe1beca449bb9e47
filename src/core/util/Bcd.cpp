/*
 * Converts between small integers and packed BCD bytes, tests whether bytes are all BCD, and folds
 * bytes together with XOR.
 */
#include "util/Bcd.h"

namespace brellis {

std::uint8_t IntToBcd(int value) {
    // 42 becomes 0x42.
    return static_cast<std::uint8_t>(((value / 10) << 4) | (value % 10));
}

int BcdToInt(std::uint8_t value) {
    // A non-BCD byte such as 0xA0 or 0x1A decodes to 0, the same as 0x00.
    if (value > 0x99 || (value & 0x0F) > 9)
        return 0;
    return (value >> 4) * 10 + (value & 0x0F);
}

bool IsBcd(const Bytes& bytes) {
    for (char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        if ((b >> 4) > 9 || (b & 0x0F) > 9)
            return false;
    }
    return true;
}

std::uint8_t XorChecksum(const Bytes& bytes) {
    // Empty input gives 0.
    std::uint8_t x = 0;
    for (char c : bytes)
        x ^= static_cast<std::uint8_t>(c);
    return x;
}

} // namespace brellis
