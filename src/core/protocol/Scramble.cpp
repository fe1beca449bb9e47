/*
 * Keeps the process-wide scramble key in an atomic and applies the native-frame line scrambling,
 * in which every byte from the item on is XORed with the frame's byte 3 XOR that key.
 * ScrambleFrame does this before sending. UnscrambleFrame tries the same XOR on received bytes and
 * keeps the result only if the native framing then finds an item in it, so bytes that arrive
 * unscrambled pass through as they are.
 */
#include "protocol/Scramble.h"

#include <atomic>

#include "protocol/Framing.h"
#include "protocol/ItemCatalogue.h"

namespace brellis {

namespace {

std::atomic<std::uint8_t> gScrambleKey{kDefaultScrambleKey};

// The length byte seeds the key, and the item is the first byte scrambled.
constexpr std::size_t kKeyIndex = 3;
constexpr int kFirstScrambled = 5;

bool IsScrambledKind(std::uint8_t kind) {
    return kind == 3 || kind == 11;
}

} // namespace

void SetScrambleKey(std::uint8_t key) {
    gScrambleKey.store(key);
}

std::uint8_t ScrambleKey() {
    return gScrambleKey.load();
}

ScopedScrambleKey::ScopedScrambleKey(std::uint8_t key) : previous_(ScrambleKey()) {
    SetScrambleKey(key);
}

ScopedScrambleKey::~ScopedScrambleKey() {
    SetScrambleKey(previous_);
}

std::uint16_t Crc16(const Bytes& bytes) {
    return CurrentFraming().CalcCheck(bytes);
}

Bytes XorFrom(const Bytes& bytes, std::uint8_t key, int firstPosition) {
    Bytes out = bytes;
    // A position of 1 or less, including 0 and negatives, starts at byte 0. For example,
    // firstPosition 5 leaves bytes 0..3 alone and XORs from index 4 on.
    const std::size_t first = firstPosition > 1 ? static_cast<std::size_t>(firstPosition - 1) : 0;
    for (std::size_t i = first; i < out.size(); ++i)
        out[i] = static_cast<char>(ByteAt(out, i) ^ key);
    return out;
}

Bytes ScrambleFrame(const Bytes& frame, std::uint8_t kind) {
    if (CurrentFramingKind() != FramingKind::Native || frame.size() <= 4 || !IsScrambledKind(kind))
        return frame;
    // Byte 3 lies before the XORed range, so unscrambling derives the same key from it.
    return XorFrom(frame, static_cast<std::uint8_t>(ByteAt(frame, kKeyIndex) ^ ScrambleKey()),
                   kFirstScrambled);
}

Bytes UnscrambleFrame(const Bytes& bytes) {
    if (CurrentFramingKind() != FramingKind::Native || bytes.size() <= 4)
        return bytes;
    Bytes candidate =
        XorFrom(bytes, static_cast<std::uint8_t>(ByteAt(bytes, kKeyIndex) ^ ScrambleKey()), kFirstScrambled);
    if (FramingOf(FramingKind::Native).ItemOfFrame(candidate) != kNoItem)
        return candidate;
    return bytes;
}

} // namespace brellis
