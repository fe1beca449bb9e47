/*
 * Splits the bytes a simulated controller receives into request frames, keeping whatever is not
 * yet used in buffer_. Next chooses the native or the Modbus scan by the framing given at
 * construction. Each scan drops the front byte when the candidate there cannot be a frame or fails
 * its check, and returns nullopt while a candidate is still shorter than its length. In that case
 * SkipToLaterFrame tests each later position with a throw-away scanner and jumps to the first
 * whole frame it finds. NextAfterSilence lets the caller give up the front byte once the line has
 * gone quiet.
 */
#include "FrameScanner.h"

#include "protocol/ItemCatalogue.h"
#include "protocol/Scramble.h"

namespace brellis::rtusim {

namespace {

// The kind code of 16-loop controllers, which decides their scrambling.
constexpr std::uint8_t kRtu42Kind = 11;
// Shortest native frame: start, address, kind, length, item and the check.
constexpr std::size_t kNativeMinLength = 7;
constexpr std::size_t kModbusReadLength = 8;
// Address, function, register, quantity and byte count come before a write's payload.
constexpr std::size_t kModbusWriteHeader = 7;
constexpr std::size_t kCheckSize = 2;

} // namespace

std::optional<Bytes> FrameScanner::Next() {
    return framing_ == FramingKind::Native ? NextNative() : NextModbus();
}

// Dropping one byte at a time and rescanning means a frame that begins anywhere inside the
// abandoned partial one is still found; if there is none, the loop ends with an empty buffer.
std::optional<Bytes> FrameScanner::NextAfterSilence() {
    while (!buffer_.empty()) {
        buffer_.erase(0, 1);
        if (auto frame = Next())
            return frame;
    }
    return std::nullopt;
}

std::optional<Bytes> FrameScanner::SkipToLaterFrame(std::size_t from) {
    // A start that claims more bytes than have come may be noise; a whole frame behind it is not left
    // waiting for the silence that would give the start up.
    for (std::size_t at = from; at < buffer_.size(); ++at) {
        FrameScanner rest(framing_);
        rest.buffer_ = buffer_.substr(at);
        // When a whole frame is found, the bytes before it are dropped, and Next, scanning from
        // the new front, returns that frame.
        if (rest.HasCompleteFrameAtFront()) {
            buffer_.erase(0, at);
            return Next();
        }
    }
    return std::nullopt;
}

bool FrameScanner::HasCompleteFrameAtFront() const {
    std::size_t total = 0;
    if (framing_ == FramingKind::Native) {
        if (buffer_.size() < 4 || ByteAt(buffer_, 0) != NativeFraming::kStart)
            return false;
        // Byte 3 counts the bytes after the first four: a length byte of 5 gives a 9-byte frame,
        // and any value under 3 falls short of the 7-byte minimum.
        total = std::size_t{ByteAt(buffer_, 3)} + 4;
        return total >= kNativeMinLength && buffer_.size() >= total &&
               FramingOf(FramingKind::Native)
                       .ItemOfFrame(ScrambleFrame(buffer_.substr(0, total), kRtu42Kind)) != kNoItem;
    }
    if (buffer_.size() < 2)
        return false;
    const std::uint8_t function = ByteAt(buffer_, 1);
    if (function == ModbusFraming::kRead)
        total = kModbusReadLength;
    else if (function == ModbusFraming::kWrite && buffer_.size() >= kModbusWriteHeader)
        total = kModbusWriteHeader + ByteAt(buffer_, 6) + kCheckSize;
    else
        return false;
    return buffer_.size() >= total && FramingOf(FramingKind::Modbus).IsCheckValid(buffer_.substr(0, total));
}

std::optional<Bytes> FrameScanner::NextNative() {
    const Framing& native = FramingOf(FramingKind::Native);
    for (;;) {
        const std::size_t start = buffer_.find(static_cast<char>(NativeFraming::kStart));
        // There is no start byte anywhere, so nothing buffered can begin a frame and all of it is
        // discarded.
        if (start == Bytes::npos) {
            buffer_.clear();
            return std::nullopt;
        }
        buffer_.erase(0, start);
        // With fewer than four bytes the length byte has not arrived yet, so the scan waits.
        if (buffer_.size() < 4)
            return std::nullopt;
        const std::size_t total = std::size_t{ByteAt(buffer_, 3)} + 4;
        if (total < kNativeMinLength) {
            buffer_.erase(0, 1);
            continue;
        }
        // A candidate that is too short stays buffered, unless a whole frame already follows it.
        if (buffer_.size() < total)
            return SkipToLaterFrame(1);
        // Scrambling is its own inverse.
        Bytes frame = ScrambleFrame(buffer_.substr(0, total), kRtu42Kind);
        // A frame is accepted only when its item is recognised after unscrambling; otherwise the
        // start byte was a coincidence and the scan resumes one byte later.
        if (native.ItemOfFrame(frame) != kNoItem) {
            buffer_.erase(0, total);
            return frame;
        }
        buffer_.erase(0, 1);
    }
}

std::optional<Bytes> FrameScanner::NextModbus() {
    const Framing& modbus = FramingOf(FramingKind::Modbus);
    for (;;) {
        if (buffer_.size() < 2)
            return std::nullopt;
        const std::uint8_t function = ByteAt(buffer_, 1);
        std::size_t total = 0;
        if (function == ModbusFraming::kRead) {
            total = kModbusReadLength;
        } else if (function == ModbusFraming::kWrite) {
            if (buffer_.size() < kModbusWriteHeader)
                return std::nullopt;
            // A write's length is its header, the byte count at offset 6 and the check: a count of
            // 4 gives 13 bytes.
            total = kModbusWriteHeader + ByteAt(buffer_, 6) + kCheckSize;
        } else {
            // The function byte is neither a read nor a write, so the byte taken as the address is
            // dropped and the next one is tried as the address.
            buffer_.erase(0, 1);
            continue;
        }
        if (buffer_.size() < total)
            return SkipToLaterFrame(1);
        if (modbus.IsCheckValid(buffer_.substr(0, total))) {
            Bytes frame = buffer_.substr(0, total);
            buffer_.erase(0, total);
            return frame;
        }
        buffer_.erase(0, 1);
    }
}

} // namespace brellis::rtusim
