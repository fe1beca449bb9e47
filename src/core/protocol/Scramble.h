// The check value of frames by the current framing, and the scrambling that native-frame controllers
// expect on the line: every byte from the item on is XORed with a key made of the length byte and a key
// byte shared with the firmware. Modbus-style frames travel as they are.
#pragma once

#include <cstdint>

#include "util/Bytes.h"

namespace brellis {

// The key byte the firmware was built with is not known here; the settings can replace this default.
inline constexpr std::uint8_t kDefaultScrambleKey = 0x5A;

void SetScrambleKey(std::uint8_t key);
std::uint8_t ScrambleKey();

// Sets the process-wide key for a scope and restores the previous one on leaving it.
class ScopedScrambleKey {
public:
    explicit ScopedScrambleKey(std::uint8_t key);
    ~ScopedScrambleKey();
    ScopedScrambleKey(const ScopedScrambleKey&) = delete;
    ScopedScrambleKey& operator=(const ScopedScrambleKey&) = delete;

private:
    std::uint8_t previous_;
};

// The check value of the current framing (CRC-16/XMODEM or the byte-swapped CRC-16/MODBUS).
std::uint16_t Crc16(const Bytes& bytes);

// The bytes before the 1-based position firstPosition unchanged, every byte from it on XORed with key.
Bytes XorFrom(const Bytes& bytes, std::uint8_t key, int firstPosition);

// Scrambles a frame for a controller of the given kind code (3 or 11) before it is sent. Bytes 0..3 stay
// as they are, so scrambling twice gives the frame back. Frames of 4 bytes or fewer, other kind codes and
// the Modbus framing leave the frame unchanged.
Bytes ScrambleFrame(const Bytes& frame, std::uint8_t kind);

// Undoes the scrambling of received bytes when that yields a valid native frame; otherwise (and in the
// Modbus framing) returns the bytes unchanged.
Bytes UnscrambleFrame(const Bytes& bytes);

} // namespace brellis
