#include "protocol/Framing.h"

#include <atomic>

#include "protocol/ItemCatalogue.h"
#include "util/Crc.h"
#include "util/Error.h"

namespace brellis {

namespace {

constexpr std::size_t kCheckSize = 2;
// The native length byte counts item, payload and check.
constexpr std::size_t kMaxNativePayload = 0xFF - 1 - kCheckSize;
// The Modbus byte count is one byte and rounds an odd payload up.
constexpr std::size_t kMaxModbusWritePayload = 0xFE;

char Byte(unsigned value) {
    return static_cast<char>(value & 0xFF);
}

// Set in the function of a Modbus reply that refuses the request.
constexpr std::uint8_t kExceptionFlag = 0x80;

bool IsModbusFunction(std::uint8_t function) {
    return function == ModbusFraming::kRead || function == ModbusFraming::kWrite;
}

bool IsNativeKind(std::uint8_t kind) {
    return kind == NativeFraming::kRead || kind == NativeFraming::kWrite;
}

} // namespace

void Framing::AppendCheck(Bytes& bytes) const {
    const std::uint16_t check = CalcCheck(bytes);
    bytes += Byte(check >> 8);
    bytes += Byte(check);
}

bool Framing::IsCheckValid(const Bytes& bytes) const {
    if (bytes.size() < kCheckSize)
        return false;
    Bytes body = bytes.substr(0, bytes.size() - kCheckSize);
    AppendCheck(body);
    return body == bytes;
}

// Native frame: FA, address, kind, L, item, payload, check over everything before it; L counts the bytes
// from the item up to and including the check.

Bytes NativeFraming::BuildFrame(int address, std::uint8_t kind, int item, const Bytes& data) const {
    if (data.size() > kMaxNativePayload)
        Fail("数据过长.");
    Bytes frame;
    frame.reserve(data.size() + 7);
    frame += Byte(kStart);
    frame += Byte(static_cast<unsigned>(address));
    frame += Byte(kind);
    frame += Byte(static_cast<unsigned>(1 + data.size() + kCheckSize));
    frame += Byte(static_cast<unsigned>(item));
    frame += data;
    AppendCheck(frame);
    return frame;
}

Bytes NativeFraming::BuildReadFrame(int address, int item, const Bytes& data) const {
    return BuildFrame(address, kRead, item, data);
}

Bytes NativeFraming::BuildWriteFrame(int address, int item, const Bytes& data) const {
    return BuildFrame(address, kWrite, item, data);
}

std::uint16_t NativeFraming::CalcCheck(const Bytes& bytes) const {
    return CrcXmodem(bytes);
}

int NativeFraming::ItemOfFrame(const Bytes& frame) const {
    if (frame.size() < 7 || ByteAt(frame, 0) != kStart || !IsCheckValid(frame) ||
        frame.size() != static_cast<std::size_t>(ByteAt(frame, 3)) + 4 ||
        FindItem(ByteAt(frame, 4)) == nullptr)
        return kNoItem;
    return ByteAt(frame, 4);
}

std::uint8_t NativeFraming::KindOfFrame(const Bytes& frame) const {
    return ItemOfFrame(frame) != kNoItem ? ByteAt(frame, 2) : 0;
}

std::uint8_t NativeFraming::AddressOfFrame(const Bytes& frame) const {
    return IsNativeKind(KindOfFrame(frame)) ? ByteAt(frame, 1) : 0;
}

Bytes NativeFraming::PayloadOfFrame(const Bytes& frame) const {
    if (ItemOfFrame(frame) == kNoItem)
        return {};
    return frame.substr(5, frame.size() - 7);
}

bool NativeFraming::IsReplyTo(const Bytes& request, const Bytes& reply) const {
    if (request.size() < 7 || reply.size() < 6)
        return false;
    if (ByteAt(request, 0) != kStart || ByteAt(reply, 0) != kStart)
        return false;
    if (!IsNativeKind(ByteAt(request, 2)) || !IsNativeKind(ByteAt(reply, 2)))
        return false;
    if (!IsCheckValid(request) || !IsCheckValid(reply))
        return false;
    return request[1] == reply[1] && request[2] == reply[2] && request[4] == reply[4];
}

std::size_t NativeFraming::ReplySizeOf(const Bytes& head) const {
    if (head.size() < 4 || ByteAt(head, 0) != kStart)
        return 0;
    return std::size_t{ByteAt(head, 3)} + 4;
}

// Modbus-style frame: the item travels as a register address; reads carry a quantity after the data,
// writes a quantity and a byte count before a payload padded to whole registers. The check goes out low
// byte first, which CrcModbusSwapped already arranges.

Bytes ModbusFraming::BuildReadFrame(int address, int item, const Bytes& data) const {
    const std::uint16_t reg = RegisterOfItem(item & 0xFF);
    Bytes frame;
    frame.reserve(data.size() + 8);
    frame += Byte(static_cast<unsigned>(address));
    frame += Byte(kRead);
    frame += Byte(reg >> 8);
    frame += Byte(reg);
    frame += data;
    frame += Byte(0);
    frame += Byte(static_cast<unsigned>(2 + data.size()));
    AppendCheck(frame);
    return frame;
}

Bytes ModbusFraming::BuildWriteFrame(int address, int item, const Bytes& data) const {
    if (data.size() > kMaxModbusWritePayload)
        Fail("数据过长.");
    const std::uint16_t reg = RegisterOfItem(item & 0xFF);
    const bool odd = data.size() % 2 != 0;
    Bytes frame;
    frame.reserve(data.size() + 10);
    frame += Byte(static_cast<unsigned>(address));
    frame += Byte(kWrite);
    frame += Byte(reg >> 8);
    frame += Byte(reg);
    frame += Byte(0);
    frame += Byte(static_cast<unsigned>((data.size() + 1) / 2));
    frame += Byte(static_cast<unsigned>(odd ? data.size() + 1 : data.size()));
    frame += data;
    if (odd)
        frame += Byte(0);
    AppendCheck(frame);
    return frame;
}

std::uint16_t ModbusFraming::CalcCheck(const Bytes& bytes) const {
    return CrcModbusSwapped(bytes);
}

int ModbusFraming::ItemOfFrame(const Bytes& frame) const {
    if (frame.size() < 6 || !IsModbusFunction(ByteAt(frame, 1)) || !IsCheckValid(frame))
        return kNoItem;
    return ItemOfRegister(static_cast<std::uint16_t>(ByteAt(frame, 2) << 8 | ByteAt(frame, 3)));
}

std::uint8_t ModbusFraming::KindOfFrame(const Bytes& frame) const {
    return frame.size() >= 2 ? ByteAt(frame, 1) : 0;
}

std::uint8_t ModbusFraming::AddressOfFrame(const Bytes& frame) const {
    return IsModbusFunction(KindOfFrame(frame)) ? ByteAt(frame, 0) : 0;
}

Bytes ModbusFraming::PayloadOfFrame(const Bytes& frame) const {
    if (frame.size() <= 3 + kCheckSize)
        return {};
    return frame.substr(3, frame.size() - 3 - kCheckSize);
}

bool ModbusFraming::IsReplyTo(const Bytes& request, const Bytes& reply) const {
    if (request.size() < 7 || reply.size() < 6)
        return false;
    if (!IsModbusFunction(ByteAt(request, 1)) || !IsModbusFunction(ByteAt(reply, 1)))
        return false;
    if (!IsCheckValid(request) || !IsCheckValid(reply))
        return false;
    if (request[0] != reply[0] || request[1] != reply[1])
        return false;
    // A reply names no item: a write's acknowledgement must echo the register and the quantity written,
    // and a read's byte count must be the data it carries, or it answers something else.
    constexpr std::size_t kWriteReplySize = 8;
    if (ByteAt(reply, 1) == kWrite)
        return reply.size() == kWriteReplySize && reply.compare(2, 4, request, 2, 4) == 0;
    return reply.size() == std::size_t{ByteAt(reply, 2)} + 3 + kCheckSize;
}

std::size_t ModbusFraming::ReplySizeOf(const Bytes& head) const {
    // Address, function, then: a read's byte count and data; a write's register and quantity; an
    // exception's code. Each ends with the two check bytes.
    constexpr std::size_t kWriteReplySize = 8;
    constexpr std::size_t kExceptionReplySize = 5;
    if (head.size() < 2)
        return 0;
    const std::uint8_t function = ByteAt(head, 1);
    if (function == kRead)
        return head.size() < 3 ? 0 : std::size_t{ByteAt(head, 2)} + 3 + kCheckSize;
    if (function == kWrite)
        return kWriteReplySize;
    if ((function & kExceptionFlag) != 0 &&
        IsModbusFunction(static_cast<std::uint8_t>(function & ~kExceptionFlag)))
        return kExceptionReplySize;
    return 0;
}

namespace {

constinit const NativeFraming kNative;
constinit const ModbusFraming kModbus;
std::atomic<FramingKind> gFraming{FramingKind::Native};

} // namespace

const Framing& FramingOf(FramingKind kind) {
    if (kind == FramingKind::Modbus)
        return kModbus;
    return kNative;
}

void SetFraming(FramingKind kind) {
    gFraming.store(kind);
}

FramingKind CurrentFramingKind() {
    return gFraming.load();
}

const Framing& CurrentFraming() {
    return FramingOf(CurrentFramingKind());
}

ScopedFraming::ScopedFraming(FramingKind kind) : previous_(CurrentFramingKind()) {
    SetFraming(kind);
}

ScopedFraming::~ScopedFraming() {
    SetFraming(previous_);
}

} // namespace brellis
