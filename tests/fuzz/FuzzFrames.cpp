// Received bytes are outside input: every frame operation of both framings must take any bytes without
// crashing, and their results must stay within what the bytes can hold.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "protocol/Framing.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/Rtu4Class.h"
#include "protocol/Scramble.h"
#include "support/DirectCableStation.h"

using namespace brellis;

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

void Exercise(const Bytes& bytes) {
    const Framing& framing = CurrentFraming();
    const int item = TRtu42::ItemOfFrame(bytes);
    const std::uint8_t kind = TRtu42::KindOfFrame(bytes);
    const std::uint8_t address = TRtu42::AddressOfFrame(bytes);
    const Bytes payload = TRtu42::PayloadOfFrame(bytes);
    Check(payload.size() <= bytes.size());
    // An item is reported only for a frame whose check passes, so corrupting any byte of a valid
    // frame must give kNoItem or another valid frame.
    Check(item == kNoItem || TRtu42::IsCheckValid(bytes));
    if (framing.Kind() == FramingKind::Native) {
        Check(item == kNoItem || FindItem(item) != nullptr);
        // In the native framing, bytes that yield no item also yield kind 0, address 0 and an
        // empty payload, not partial fields.
        Check(item != kNoItem || (kind == 0 && address == 0 && payload.empty()));
        // A valid frame is what the builder makes of its fields.
        if (kind == NativeFraming::kRead)
            Check(TRtu42::BuildReadFrame(address, item, payload) == bytes);
        // As with a read frame, a write frame must rebuild byte for byte from its parsed address,
        // item and payload.
        if (kind == NativeFraming::kWrite)
            Check(TRtu42::BuildWriteFrame(address, item, payload) == bytes);
    } else {
        // In Modbus, item 0 is allowed; any other item must map to a nonzero register.
        Check(item == kNoItem || item == 0 || RegisterOfItem(item) != 0);
    }

    if (!bytes.empty()) {
        // The first byte picks where to split request from reply, within [0, size): ten bytes
        // starting with 0x17 (23) split at 3, and a 3-byte request can never count as answered.
        const std::size_t cut = ByteAt(bytes, 0) % bytes.size();
        const bool answers = TRtu42::IsReplyTo(bytes.substr(0, cut), bytes.substr(cut));
        Check(!answers || (cut >= 7 && bytes.size() - cut >= 6));
    }

    const Bytes unscrambled = UnscrambleFrame(bytes);
    Check(unscrambled.size() == bytes.size());
    // Scrambling twice with the same device type must give back the input.
    Check(ScrambleFrame(ScrambleFrame(bytes, kDeviceTypeRtu42), kDeviceTypeRtu42) == bytes);

    static const test::DirectCableStation station;
    const TRtu42 rtu(1, &station, "");
    std::array<std::uint8_t, 256> buffer{};
    // The outputs start at impossible values, so on kBufferDone the checks show the parser set
    // them.
    int length = -1;
    bool isRead = false;
    int parsedItem = -1;
    int parsedAddress = -1;
    const int code = rtu.ParseBuffer(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                     static_cast<int>(bytes.size()), length, static_cast<int>(buffer.size()),
                                     buffer.data(), isRead, parsedItem, parsedAddress);
    Check(code == kBufferDone || code == kBufferUnknownItem || code == kBufferTooSmall ||
          code == kBufferMalformed);
    // A finished parse fits strictly inside the 256-byte buffer and within the input, and names a
    // known item and a nonzero address.
    if (code == kBufferDone)
        Check(length >= 0 && static_cast<std::size_t>(length) < buffer.size() &&
              static_cast<std::size_t>(length) <= bytes.size() && FindItem(parsedItem) != nullptr &&
              parsedAddress != 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes bytes(reinterpret_cast<const char*>(data), size);
    // Each input runs once under each framing, chosen by ScopedFraming for that pass.
    for (FramingKind kind : {FramingKind::Native, FramingKind::Modbus}) {
        ScopedFraming framing(kind);
        Exercise(bytes);
    }
    return 0;
}
