// The two ways a controller frame is laid out on the wire: the native frame (start byte 0xFA, CRC-16/XMODEM)
// and the Modbus-style frame (function 3 or 16, register address, CRC-16/MODBUS). The edition picks one at
// start-up; everything above the framing is the same in all editions.
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/Bytes.h"

namespace brellis {

enum class FramingKind { Native, Modbus };

// Frame building, checking, matching and payload extraction of one framing. Stateless: safe to call from
// any thread. Addresses and items are taken as their low 8 bits. Bytes that are not a valid frame give
// kNoItem, kind 0, address 0, an empty payload or false; nothing is raised for them.
class Framing {
public:
    virtual ~Framing() = default;

    virtual FramingKind Kind() const = 0;

    // Raise the general error when the payload cannot be described by the frame's one-byte length fields.
    virtual Bytes BuildReadFrame(int address, int item, const Bytes& data) const = 0;
    virtual Bytes BuildWriteFrame(int address, int item, const Bytes& data) const = 0;

    // The check value of the bytes, arranged so that writing it high byte first gives the wire order.
    virtual std::uint16_t CalcCheck(const Bytes& bytes) const = 0;
    // Appends the high byte of CalcCheck, then its low byte.
    void AppendCheck(Bytes& bytes) const;
    // Whether the last two bytes are the check of the bytes before them.
    bool IsCheckValid(const Bytes& bytes) const;

    virtual int ItemOfFrame(const Bytes& frame) const = 0;
    virtual std::uint8_t KindOfFrame(const Bytes& frame) const = 0;
    virtual std::uint8_t AddressOfFrame(const Bytes& frame) const = 0;
    virtual Bytes PayloadOfFrame(const Bytes& frame) const = 0;
    virtual bool IsReplyTo(const Bytes& request, const Bytes& reply) const = 0;
    // The size of the reply frame at the front of the bytes as its header tells it (native: the length byte;
    // Modbus: the function and, for a read, the byte count), so that a reply is known complete without
    // waiting for the line to fall quiet; 0 while the header is incomplete or tells no size (noise in
    // front, a function no reply carries). The header of a scrambled native frame is never scrambled.
    virtual std::size_t ReplySizeOf(const Bytes& head) const = 0;

    // The kind byte (native) or function code (Modbus) of reads and writes.
    virtual std::uint8_t ReadKind() const = 0;
    virtual std::uint8_t WriteKind() const = 0;
    // A data reply, as opposed to the acknowledgement of a write.
    bool IsDataReply(const Bytes& frame) const { return KindOfFrame(frame) == ReadKind(); }
};

class NativeFraming final : public Framing {
public:
    static constexpr std::uint8_t kStart = 0xFA;
    static constexpr std::uint8_t kRead = 'G';
    static constexpr std::uint8_t kWrite = 'P';

    FramingKind Kind() const override { return FramingKind::Native; }
    Bytes BuildReadFrame(int address, int item, const Bytes& data) const override;
    Bytes BuildWriteFrame(int address, int item, const Bytes& data) const override;
    std::uint16_t CalcCheck(const Bytes& bytes) const override;
    int ItemOfFrame(const Bytes& frame) const override;
    std::uint8_t KindOfFrame(const Bytes& frame) const override;
    std::uint8_t AddressOfFrame(const Bytes& frame) const override;
    Bytes PayloadOfFrame(const Bytes& frame) const override;
    bool IsReplyTo(const Bytes& request, const Bytes& reply) const override;
    std::size_t ReplySizeOf(const Bytes& head) const override;
    std::uint8_t ReadKind() const override { return kRead; }
    std::uint8_t WriteKind() const override { return kWrite; }

private:
    Bytes BuildFrame(int address, std::uint8_t kind, int item, const Bytes& data) const;
};

class ModbusFraming final : public Framing {
public:
    static constexpr std::uint8_t kRead = 0x03;
    static constexpr std::uint8_t kWrite = 0x10;

    FramingKind Kind() const override { return FramingKind::Modbus; }
    Bytes BuildReadFrame(int address, int item, const Bytes& data) const override;
    Bytes BuildWriteFrame(int address, int item, const Bytes& data) const override;
    std::uint16_t CalcCheck(const Bytes& bytes) const override;
    int ItemOfFrame(const Bytes& frame) const override;
    std::uint8_t KindOfFrame(const Bytes& frame) const override;
    std::uint8_t AddressOfFrame(const Bytes& frame) const override;
    Bytes PayloadOfFrame(const Bytes& frame) const override;
    bool IsReplyTo(const Bytes& request, const Bytes& reply) const override;
    std::size_t ReplySizeOf(const Bytes& head) const override;
    std::uint8_t ReadKind() const override { return kRead; }
    std::uint8_t WriteKind() const override { return kWrite; }
};

// The framing of the given kind, whatever the current one is.
const Framing& FramingOf(FramingKind kind);

// The process-wide framing: native until the edition sets it at start-up.
void SetFraming(FramingKind kind);
FramingKind CurrentFramingKind();
const Framing& CurrentFraming();

// Switches the process-wide framing for a scope and restores the previous one on leaving it.
class ScopedFraming {
public:
    explicit ScopedFraming(FramingKind kind);
    ~ScopedFraming();
    ScopedFraming(const ScopedFraming&) = delete;
    ScopedFraming& operator=(const ScopedFraming&) = delete;

private:
    FramingKind previous_;
};

} // namespace brellis
