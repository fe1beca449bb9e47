/*
 * Shared behaviour of the controller root TRtu, plus the offset-BCD meter reading of TRtu456. The
 * station accessors read through the station pointer, which is not owned, and give empty text or 0
 * when it is null. The constructor raises on a null station. The decoders turn fixed-length reply
 * fields into numbers and return a fixed fallback for any other length. The buffer and frame
 * operations give neutral results, and ReplyTime defers to the process-wide framing.
 */
#include "protocol/RtuBase.h"

#include <string>
#include <utility>

#include "protocol/Framing.h"
#include "protocol/ItemCatalogue.h"
#include "util/Bcd.h"
#include "util/Clock.h"
#include "util/Error.h"

namespace brellis {

namespace {

// Big-endian 16-bit value of the first two bytes, for example 0x0F 0xFF gives 15 * 256 + 255 =
// 4095; callers check that there are exactly two bytes.
unsigned Word(const Bytes& bytes) {
    return ByteAt(bytes, 0) * 256u + ByteAt(bytes, 1);
}

} // namespace

TRtu::TRtu(std::uint8_t deviceType, std::int32_t address, const RtuStationView* station, std::string initText)
    : deviceType_(deviceType), address_(address), initText_(std::move(initText)), station_(station) {
    // Runs after every member is set; a null station raises through Fail.
    if (station == nullptr)
        Fail("Invalid Data: aStation.");
}

std::string TRtu::DisplayName() const {
    if (station_ == nullptr)
        return {};
    // With one controller only the first address gets the bare station name; the second address is
    // compared only when the station reports two controllers.
    const bool two = station_->RtuCount() == 2;
    if (station_->RtuAddress1() == address_)
        return station_->Name() + (two ? " RTU 1 " : "");
    if (two && station_->RtuAddress2() == address_)
        return station_->Name() + " RTU 2 ";
    return {};
}

bool TRtu::WaitsForReply() const {
    return station_ != nullptr && station_->IsDirectLink();
}

std::uint8_t TRtu::CommType() const {
    return station_ == nullptr ? 0 : station_->CommType();
}

std::string TRtu::SimNumber() const {
    return station_ == nullptr ? std::string() : station_->SimNumber();
}

std::string TRtu::PhoneNumber() const {
    return station_ == nullptr ? std::string() : station_->PhoneNumber();
}

std::string TRtu::IpAddress() const {
    return station_ == nullptr ? std::string() : station_->IpAddress();
}

std::int32_t TRtu::IpPort() const {
    return station_ == nullptr ? 0 : station_->IpPort();
}

std::uint16_t TRtu::LoopsInUse() const {
    return station_ == nullptr ? 0 : station_->LoopsInUse();
}

std::string TRtu::RemotePrefix() const {
    // Only GPRS stations (comm type 2) get a prefix; a missing IP or device number, or a negative
    // port, leaves frames unprefixed.
    constexpr std::uint8_t kCommGprs = 2;
    const std::string ip = IpAddress();
    const std::int32_t port = IpPort();
    const std::string device = PhoneNumber();
    if (CommType() != kCommGprs || ip.empty() || port < 0 || device.empty())
        return {};
    return ip + ":" + std::to_string(port) + ":" + device + ":";
}

// At this level item codes pass through unchanged.
int TRtu::MapCode(int n) const {
    return n;
}

std::uint16_t TRtu::DecodeWord(const Bytes& bytes) const {
    if (bytes.size() != 2)
        return 0xFFFF;
    return static_cast<std::uint16_t>(Word(bytes));
}

float TRtu::DecodeReading(const Bytes& bytes) const {
    if (bytes.size() != 3 || !IsBcd(bytes))
        return 0;
    // For example 0x12 0x34 0x56 gives 12 * 1000 + 34 * 10 + 56 * 0.1 = 12345.6.
    return static_cast<float>(BcdToInt(ByteAt(bytes, 0)) * 1000 + BcdToInt(ByteAt(bytes, 1)) * 10 +
                              BcdToInt(ByteAt(bytes, 2)) * 0.1);
}

float TRtu::DecodeScaled(const Bytes& bytes) const {
    if (bytes.size() != 2)
        return 0;
    // Full scale 4095 maps to 292, and words above 4095 are clipped to 292; for example 0x08 0x00
    // (2048) gives about 146.04.
    const double value = Word(bytes) / 4095.0 * 292;
    return static_cast<float>(value > 292 ? 292 : value);
}

float TRtu::DecodeFraction(const Bytes& bytes) const {
    if (bytes.size() != 2)
        return 0;
    unsigned v = Word(bytes);
    // The upper clamp keeps the result at most 4094 / 4095; for example 2048 gives about 0.5001,
    // and 40 gives 0.
    if (v > 4094)
        v = 4094;
    else if (v <= 40)
        v = 0;
    return static_cast<float>(v / 4095.0);
}

void TRtu::IdleOp() {}

std::uint8_t TRtu::KindOfFrame(const Bytes& /*frame*/) {
    return 0;
}

bool TRtu::SupportsQuery(int /*n*/) const {
    return false;
}

// Every generation checks frames with its framing's item test, and the framing is process-wide.
TDateTime TRtu::ReplyTime(const Bytes& bytes) const {
    if (CurrentFraming().ItemOfFrame(bytes) == kNoItem)
        return 0;
    return Now();
}

std::uint8_t TRtu::AddressOfFrame(const Bytes& /*frame*/) {
    return 0;
}

int TRtu::BuildReadToBuffer(int /*address*/, int /*item*/, int& /*length*/, int /*bufferSize*/,
                            std::uint8_t* /*buffer*/) const {
    // Returns done without touching length or buffer, so a caller gets no frame bytes from this
    // level.
    return kBufferDone;
}

int TRtu::BuildWriteToBuffer(int /*address*/, int /*item*/, int& /*length*/, int /*bufferSize*/,
                             std::uint8_t* /*buffer*/, int /*dataLength*/,
                             const std::uint8_t* /*data*/) const {
    return kBufferDone;
}

int TRtu::ParseBuffer(const std::uint8_t* /*data*/, int /*dataLength*/, int& /*length*/, int /*bufferSize*/,
                      std::uint8_t* /*buffer*/, bool& /*isRead*/, int& /*item*/, int& /*address*/) const {
    return kBufferDone;
}

void TRtu::WriteThemeSet(const TTheme& /*normal*/, const TTheme& /*weekend*/, const TTheme& /*holiday*/,
                         const TTheme& /*fourth*/) {}

void TRtu::AcceptForward(std::int32_t /*a*/, std::int32_t /*b*/, std::int32_t /*c*/, std::int32_t /*d*/) {}

std::string TRtu::ItemName(int /*item*/) {
    return kUnknownItemName;
}

float TRtu456::DecodeReading(const Bytes& bytes) const {
    if (bytes.size() != 4)
        return 0;
    // Each wire byte carries 0x33 on top of its BCD digit pair, so a copy is shifted back before
    // the BCD check.
    Bytes digits = bytes;
    for (auto& c : digits)
        c = static_cast<char>(static_cast<std::uint8_t>(c) - 0x33);
    if (!IsBcd(digits))
        return 0;
    // The lowest-order byte comes first; for example 0x33 0x34 0x35 0x36 becomes 00 01 02 03,
    // giving 0 / 100 + 1 + 2 * 100 + 3 * 10000 = 30201.
    return static_cast<float>(BcdToInt(ByteAt(digits, 0)) / 100.0 + BcdToInt(ByteAt(digits, 1)) +
                              BcdToInt(ByteAt(digits, 2)) * 100.0 + BcdToInt(ByteAt(digits, 3)) * 10000.0);
}

} // namespace brellis
