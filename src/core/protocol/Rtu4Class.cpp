#include "protocol/Rtu4Class.h"

#include <cstring>
#include <utility>

#include "protocol/Framing.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/Scramble.h"
#include "util/Error.h"

namespace brellis {

TRtu4::TRtu4(std::int32_t address, const RtuStationView* station, std::string initText)
    : TRtu4(kDeviceTypeRtu4, address, station, std::move(initText)) {}

TRtu4::TRtu4(std::uint8_t deviceType, std::int32_t address, const RtuStationView* station,
             std::string initText)
    : TRtu456(deviceType, address, station, std::move(initText)) {}

bool TRtu4::IsCheckValid(const Bytes& bytes) {
    return CurrentFraming().IsCheckValid(bytes);
}

void TRtu4::AppendCheck(Bytes& bytes) {
    CurrentFraming().AppendCheck(bytes);
}

std::uint16_t TRtu4::CalcCheck(const Bytes& bytes) {
    return CurrentFraming().CalcCheck(bytes);
}

std::uint16_t TRtu4::DecodeWord(const Bytes& /*bytes*/) const {
    return 0xFFFF;
}

float TRtu4::DecodeScaled(const Bytes& /*bytes*/) const {
    return 0;
}

float TRtu4::DecodeFraction(const Bytes& /*bytes*/) const {
    return 0;
}

int TRtu4::ItemOfFrame(const Bytes& frame) {
    return CurrentFraming().ItemOfFrame(frame);
}

std::uint8_t TRtu4::KindOfFrame(const Bytes& frame) {
    return CurrentFraming().KindOfFrame(frame);
}

bool TRtu4::SupportsQuery(int /*n*/) const {
    return true;
}

std::uint8_t TRtu4::AddressOfFrame(const Bytes& frame) {
    return CurrentFraming().AddressOfFrame(frame);
}

// Controllers of both generations take the kind-3 scrambling on this path.
int TRtu4::CopyScrambled(const Bytes& frame, int& length, int bufferSize, std::uint8_t* buffer) const {
    const Bytes scrambled = ScrambleFrame(frame, kDeviceTypeRtu4);
    if (static_cast<long long>(scrambled.size()) >= bufferSize)
        return kBufferTooSmall;
    if (buffer == nullptr)
        return kBufferMalformed;
    std::memcpy(buffer, scrambled.data(), scrambled.size());
    length = static_cast<int>(scrambled.size());
    return kBufferDone;
}

int TRtu4::BuildReadToBuffer(int address, int item, int& length, int bufferSize, std::uint8_t* buffer) const {
    if (ItemName(item) == kUnknownItemName)
        return kBufferUnknownItem;
    return CopyScrambled(BuildReadFrame(address, item, {}), length, bufferSize, buffer);
}

int TRtu4::BuildWriteToBuffer(int address, int item, int& length, int bufferSize, std::uint8_t* buffer,
                              int dataLength, const std::uint8_t* data) const {
    if (ItemName(item) == kUnknownItemName)
        return kBufferUnknownItem;
    if (dataLength < 0 || (dataLength > 0 && data == nullptr))
        return kBufferMalformed;
    Bytes frame;
    try {
        frame = BuildWriteFrame(
            address, item, dataLength > 0 ? Bytes(reinterpret_cast<const char*>(data), dataLength) : Bytes());
    } catch (const GeneralError&) {
        return kBufferFailed;
    }
    return CopyScrambled(frame, length, bufferSize, buffer);
}

int TRtu4::ParseBuffer(const std::uint8_t* data, int dataLength, int& length, int bufferSize,
                       std::uint8_t* buffer, bool& isRead, int& item, int& address) const {
    if (dataLength < 4 || data == nullptr)
        return kBufferMalformed;
    const Bytes frame = UnscrambleFrame(Bytes(reinterpret_cast<const char*>(data), dataLength));
    const int frameItem = ItemOfFrame(frame);
    if (frameItem == kNoItem || ItemName(frameItem) == kUnknownItemName)
        return kBufferUnknownItem;
    const std::uint8_t frameAddress = AddressOfFrame(frame);
    if (frameAddress == 0)
        return kBufferMalformed;
    const std::uint8_t kind = KindOfFrame(frame);
    if (kind != NativeFraming::kRead && kind != NativeFraming::kWrite)
        return kBufferMalformed;
    const Bytes payload = PayloadOfFrame(frame);
    if (static_cast<long long>(payload.size()) >= bufferSize)
        return kBufferTooSmall;
    if (buffer == nullptr && !payload.empty())
        return kBufferMalformed;
    if (!payload.empty())
        std::memcpy(buffer, payload.data(), payload.size());
    length = static_cast<int>(payload.size());
    isRead = kind == NativeFraming::kRead;
    item = frameItem;
    address = frameAddress;
    return kBufferDone;
}

bool TRtu4::IsReplyTo(const Bytes& request, const Bytes& reply) {
    return CurrentFraming().IsReplyTo(request, reply);
}

std::string TRtu4::ItemName(int item) {
    return brellis::ItemName(item);
}

Bytes TRtu4::BuildRoutedRead(int item, const Bytes& data) const {
    return RemotePrefix() + BuildReadFrame(Address(), item, data);
}

bool TRtu4::IsThemeItem(int item) const {
    return item == kItemNormalTheme || item == kItemWeekendTheme || item == kItemHolidayTheme;
}

Bytes TRtu4::BuildWriteFrame(int address, int item, const Bytes& data) {
    return CurrentFraming().BuildWriteFrame(address, item, data);
}

Bytes TRtu4::BuildReadFrame(int address, int item, const Bytes& data) {
    return CurrentFraming().BuildReadFrame(address, item, data);
}

Bytes TRtu4::PayloadOfFrame(const Bytes& frame) {
    return CurrentFraming().PayloadOfFrame(frame);
}

bool TRtu4::IsDataReply(const Bytes& frame) {
    return CurrentFraming().IsDataReply(frame);
}

Bytes TRtu4::BuildRoutedWrite(int item, const Bytes& data) const {
    return RemotePrefix() + BuildWriteFrame(Address(), item, data);
}

TRtu42::TRtu42(std::int32_t address, const RtuStationView* station, std::string initText)
    : TRtu4(kDeviceTypeRtu42, address, station, std::move(initText)) {}

} // namespace brellis
