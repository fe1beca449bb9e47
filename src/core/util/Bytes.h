// Byte strings: frames, received entries and command entries may hold any byte value.
#pragma once

#include <cstdint>
#include <string>

namespace brellis {

using Bytes = std::string;

inline std::uint8_t ByteAt(const Bytes& b, std::size_t i) {
    return static_cast<std::uint8_t>(b[i]);
}

} // namespace brellis
