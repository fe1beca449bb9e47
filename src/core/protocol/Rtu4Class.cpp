#include "protocol/Rtu4Class.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "protocol/Framing.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/Scramble.h"
#include "util/Bcd.h"
#include "util/Clock.h"
#include "util/Error.h"

namespace brellis {

namespace {

// How long a command stays worth sending when its caller gives no later limit.
TDateTime TenMinutes() {
    return EncodeTime(0, 10);
}

char Byte(unsigned value) {
    return static_cast<char>(value & 0xFF);
}

// Halves go to the even neighbour, as the controllers' original platform rounds. Only called with values
// already checked to lie in a small range.
long RoundHalfEven(double value) {
    const double lower = std::floor(value);
    const double diff = value - lower;
    double result = lower;
    if (diff > 0.5 || (diff == 0.5 && std::fmod(lower, 2.0) != 0))
        result = lower + 1;
    return static_cast<long>(result);
}

bool InRange(double value, double low, double high) {
    return value >= low && value <= high; // false for NaN
}

Bytes Hundredths16(double value) {
    const long v = RoundHalfEven(value * 100);
    return {Byte(static_cast<unsigned>(v) >> 8), Byte(static_cast<unsigned>(v))};
}

} // namespace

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

void TRtu4::QueueRead(int item, const Bytes& data, TDateTime time, TDateTime minimumExpiry) {
    if (time == 0)
        time = Now();
    TDateTime expiry = time + TenMinutes();
    if (expiry < minimumExpiry)
        expiry = minimumExpiry;
    const Bytes request = BuildRoutedRead(item, data);
    DataStore().SendCommand(kCommandRead, Address(), time, expiry, item, false, request, WaitsForReply(),
                            "读取" + DisplayName() + "的" + ItemName(item) + ".");
}

void TRtu4::QueueWrite(int item, const Bytes& data, TDateTime time, TDateTime expiry) {
    if (expiry == 0) {
        if (time == 0)
            time = Now();
        expiry = time + TenMinutes();
    }
    const Bytes request = BuildRoutedWrite(item, data);
    DataStore().SendCommand(kCommandWrite, Address(), time, expiry, item, true, request, WaitsForReply(),
                            "向" + DisplayName() + "发出设置" + ItemName(item) + "的命令.");
}

void TRtu4::ReadItem(int item, const Bytes& data) {
    const TDateTime now = Now();
    QueueRead(item, data, now, now + TenMinutes());
}

void TRtu4::WritePerformMode(int modeIndex) {
    if (modeIndex < 0 || modeIndex > 3)
        return;
    QueueWrite(kItemRunMode, Bytes(1, Byte(static_cast<unsigned>(modeIndex) + 1)), 0, 0);
}

void TRtu4::WriteWeekendDays(std::uint8_t days) {
    unsigned payload = 0;
    for (int day = 1; day <= 7; ++day)
        if (days & (1u << day))
            payload |= 1u << (day - 1);
    QueueWrite(kItemWeekendDays, Bytes(1, Byte(payload)), 0, 0);
}

void TRtu4::WriteOnCorrection(std::int32_t minutes) {
    QueueWrite(kItemOnCorrection, Bytes(1, Byte(static_cast<unsigned>(minutes))), 0, 0);
}

void TRtu4::WriteOffCorrection(std::int32_t minutes) {
    QueueWrite(kItemOffCorrection, Bytes(1, Byte(static_cast<unsigned>(minutes))), 0, 0);
}

void TRtu4::WriteClock(TDateTime time) {
    QueueWrite(kItemRtuClock, ClockPayload(time), 0, 0);
}

void TRtu4::WriteClockNow() {
    WriteClock(Now());
}

void TRtu4::WriteLightControl(std::uint8_t control) {
    QueueWrite(kItemLightControl, Bytes(1, Byte(control)), 0, 0);
}

void TRtu4::WriteResetFlag(const std::string& text) {
    if (text != "RESET")
        return;
    QueueWrite(kItemRestart, text, 0, 0);
}

void TRtu4::WriteRtuAddress(std::int32_t address) {
    if (address < 1 || address > 254)
        return;
    QueueWrite(kItemRtuAddress, Bytes(1, Byte(static_cast<unsigned>(address))), 0, 0);
}

void TRtu4::WriteAlwaysOffLoops(std::uint32_t mask) {
    QueueWrite(kItemAlwaysOffLoops, Bytes(1, Byte(mask)), 0, 0);
}

void TRtu4::WriteTempOnLoops(std::uint32_t mask) {
    QueueWrite(kItemTempOnLoops, Bytes(1, Byte(mask)), 0, 0);
}

void TRtu4::WriteLongitude(double degrees) {
    if (!InRange(degrees, -180, 180))
        return;
    QueueWrite(kItemLongitude, Hundredths16(degrees), 0, 0);
}

// The controller would take southern latitudes, but the tool only ever writes its own region's.
void TRtu4::WriteLatitude(double degrees) {
    if (!InRange(degrees, 0, 60))
        return;
    QueueWrite(kItemLatitude, Hundredths16(degrees), 0, 0);
}

void TRtu4::WriteLightThresholds(std::uint32_t thresholds) {
    const std::uint32_t on = thresholds >> 16;
    const std::uint32_t off = thresholds & 0xFFFF;
    if (on < 10 || on > 250 || off < 10 || off > 250)
        return;
    QueueWrite(kItemLightThresholds, {Byte(on >> 8), Byte(on), Byte(off >> 8), Byte(off)}, 0, 0);
}

void TRtu4::WriteOnAngle(double radians) {
    if (!InRange(radians, -0.3, 0.3))
        return;
    QueueWrite(kItemOnAngle, Bytes(1, Byte(static_cast<unsigned>(RoundHalfEven(radians * 100)))), 0, 0);
}

void TRtu4::WriteOffAngle(double radians) {
    if (!InRange(radians, -0.3, 0.3))
        return;
    QueueWrite(kItemOffAngle, Bytes(1, Byte(static_cast<unsigned>(RoundHalfEven(radians * 100)))), 0, 0);
}

void TRtu4::WriteInitFlag(const std::string& text) {
    if (text != "CLEAR")
        return;
    QueueWrite(kItemClearData, text, 0, 0);
}

void TRtu4::WriteTempTheme(const TTempTheme& theme) {
    if (theme.SwitchOn != 0) {
        WriteTempOnLoops(theme.LoopMask);
        WriteAlwaysOffLoops(0);
    } else {
        WriteAlwaysOffLoops(theme.LoopMask);
        WriteTempOnLoops(0);
    }
}

void TRtu4::QueueReads(bool clock, bool workTable, TDateTime time, TDateTime expiry, bool status) {
    if (clock)
        QueueRead(kItemRtuClock, {}, time, expiry);
    if (workTable)
        QueueRead(kItemWorkTable, {}, time, expiry);
    if (status) {
        QueueRead(kItemLoopInputs, {}, time, expiry);
        QueueRead(kItemLoopOutputs, {}, time + EncodeTime(0, 0, 1), expiry);
    }
}

void TRtu4::RefreshRequest(int item, Bytes& request) const {
    if (item == kItemRtuClock)
        request = BuildRoutedWrite(kItemRtuClock, ClockPayload(Now()));
}

Bytes TRtu4::ClockPayload(TDateTime time) {
    const DateTimeParts t = DecodeDateTime(time);
    const int parts[] = {t.year / 100, t.year % 100, t.month,  t.day,
                         t.hour,       t.minute,     t.second, DayOfWeekIso(time)};
    Bytes payload;
    for (int part : parts)
        payload += static_cast<char>(IntToBcd(part));
    return payload;
}

TRtu42::TRtu42(std::int32_t address, const RtuStationView* station, std::string initText)
    : TRtu4(kDeviceTypeRtu42, address, station, std::move(initText)) {}

void TRtu42::WriteAlwaysOffLoops(std::uint32_t mask) {
    QueueWrite(kItemAlwaysOffLoops, {Byte(mask >> 8), Byte(mask)}, 0, 0);
}

void TRtu42::WriteTempOnLoops(std::uint32_t mask) {
    QueueWrite(kItemTempOnLoops, {Byte(mask >> 8), Byte(mask)}, 0, 0);
}

TDateTime TRtu4::DecodeBcdDateTime(const Bytes& bytes) {
    if (!IsBcd(bytes))
        return 0;
    int v[7] = {};
    for (std::size_t i = 0; i < bytes.size() && i < 7; ++i)
        v[i] = BcdToInt(ByteAt(bytes, i));
    const DateTimeParts today = DecodeDateTime(Now());
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    switch (bytes.size()) {
    case 7:
        year = v[0] * 100 + v[1];
        month = v[2], day = v[3], hour = v[4], minute = v[5], second = v[6];
        break;
    case 6:
        year = today.year / 100 * 100 + v[0];
        month = v[1], day = v[2], hour = v[3], minute = v[4], second = v[5];
        break;
    case 4:
        year = today.year;
        month = v[0], day = v[1], hour = v[2], minute = v[3];
        break;
    default:
        return 0;
    }
    TDateTime date = 0;
    TDateTime time = 0;
    if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, 0, time))
        return 0;
    return date >= 0 ? date + time : date - time;
}

} // namespace brellis
