// The two check-value algorithms of controller frames. Which one a frame carries depends on the framing
// (protocol/Framing.h); these are the bare algorithms.
#pragma once

#include <cstdint>

#include "util/Bytes.h"

namespace brellis {

// CRC-16/XMODEM (polynomial 0x1021, initial 0), four bits at a time; "123456789" gives 0x31C3.
std::uint16_t CrcXmodem(const Bytes& bytes);
// CRC-16/MODBUS (reflected 0xA001, initial 0xFFFF) with its two bytes exchanged, so that writing the
// result high byte first puts it on the wire low byte first; "123456789" gives 0x374B. Empty input gives 0.
std::uint16_t CrcModbusSwapped(const Bytes& bytes);

} // namespace brellis
