#include "util/Crc.h"

#include <array>

namespace brellis {

namespace {

constexpr std::array<std::uint16_t, 16> MakeNibbleTable() {
    std::array<std::uint16_t, 16> t{};
    for (unsigned i = 0; i < 16; ++i) {
        unsigned crc = i << 12;
        for (int k = 0; k < 4; ++k)
            crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) : (crc << 1);
        t[i] = static_cast<std::uint16_t>(crc & 0xFFFF);
    }
    return t;
}

constexpr auto kNibbleTable = MakeNibbleTable();
static_assert(kNibbleTable[1] == 0x1021 && kNibbleTable[2] == 0x2042 && kNibbleTable[15] == 0xF1EF);

// The customary pair of Modbus tables: for each index, the high and the low byte to XOR in.
struct ModbusTables {
    std::array<std::uint8_t, 256> hi{};
    std::array<std::uint8_t, 256> lo{};
};

constexpr ModbusTables MakeModbusTables() {
    ModbusTables t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? ((crc >> 1) ^ 0xA001) : (crc >> 1);
        // crc is the table word for index i; the byte-wise algorithm keeps its two bytes apart.
        t.hi[i] = static_cast<std::uint8_t>(crc & 0xFF);
        t.lo[i] = static_cast<std::uint8_t>(crc >> 8);
    }
    return t;
}

constexpr auto kModbusTables = MakeModbusTables();

} // namespace

std::uint16_t CrcXmodem(const Bytes& bytes) {
    std::uint16_t crc = 0;
    for (char c : bytes) {
        const auto b = static_cast<std::uint8_t>(c);
        const auto t = static_cast<std::uint16_t>(kNibbleTable[(crc >> 12) ^ (b >> 4)] ^ (crc << 4));
        crc = static_cast<std::uint16_t>(kNibbleTable[(t >> 12) ^ (b & 15)] ^ (t << 4));
    }
    return crc;
}

std::uint16_t CrcModbusSwapped(const Bytes& bytes) {
    if (bytes.empty())
        return 0;
    // first: the byte sent first on the wire (the standard value's low byte); second: the one after it.
    std::uint8_t first = 0xFF;
    std::uint8_t second = 0xFF;
    for (char c : bytes) {
        const std::uint8_t index = first ^ static_cast<std::uint8_t>(c);
        first = second ^ kModbusTables.hi[index];
        second = kModbusTables.lo[index];
    }
    return static_cast<std::uint16_t>((first << 8) | second);
}

} // namespace brellis
