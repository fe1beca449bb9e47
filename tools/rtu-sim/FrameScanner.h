// Finds request frames in the bytes a controller receives, the way the controller's firmware does: in the
// native framing it resynchronises on the start byte 0xFA and unscrambles what follows; in the Modbus
// framing a frame starts wherever a read or write with a valid check starts. Whatever does not check is
// dropped a byte at a time, and a partial frame that the line leaves unfinished is given up on silence.
#pragma once

#include <optional>

#include "protocol/Framing.h"
#include "util/Bytes.h"

namespace brellis::rtusim {

class FrameScanner {
public:
    explicit FrameScanner(FramingKind framing) : framing_(framing) {}

    void Add(const Bytes& bytes) { buffer_ += bytes; }
    // The next complete frame with a valid check (native frames unscrambled), or nullopt when the bytes
    // so far do not finish one.
    std::optional<Bytes> Next();
    // The line has been quiet: the partial frame at the front will not be finished. Drops it and returns
    // the next frame found behind it, if any; call again until it gives nullopt.
    std::optional<Bytes> NextAfterSilence();
    bool HasPending() const { return !buffer_.empty(); }

private:
    std::optional<Bytes> NextNative();
    std::optional<Bytes> NextModbus();
    // Drops the bytes before the first position at or after `from` where a whole frame starts, and returns
    // that frame; nullopt (nothing dropped) when there is none.
    std::optional<Bytes> SkipToLaterFrame(std::size_t from);
    bool HasCompleteFrameAtFront() const;

    FramingKind framing_;
    Bytes buffer_;
};

} // namespace brellis::rtusim
