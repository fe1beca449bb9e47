/*
 * Implements the TRtu4 and TRtu42 controller classes: framing, scrambling and parsing of frames
 * through the current framing, queuing of item reads and writes with their payload encodings, and
 * decoding of data replies into the decoded-data objects of the controller's generation. Writes go
 * through QueueWrite, which wraps a payload in a routed write frame and hands it to the data store
 * with an expiry; themes first pass through MakeTimeTable into the generation's time table.
 * Replies go through DecodeReply, which finds the item and frame kind and passes the payload to
 * DecodePayload, templated on Rtu4Objects or Rtu42Objects. TRtu42 overrides the theme writers, the
 * two-byte loop-mask writers and reply decoding, where it also accepts Modbus-style frames.
 */
#include "protocol/Rtu4Class.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "protocol/Framing.h"
#include "protocol/Holidays.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/RtuData.h"
#include "protocol/Scramble.h"
#include "protocol/TimeTable.h"
#include "util/Bcd.h"
#include "util/Clock.h"
#include "util/Error.h"
#include "util/Gbk.h"

namespace brellis {

namespace {

// How long a command stays worth sending when its caller gives no later limit.
TDateTime TenMinutes() {
    return EncodeTime(0, 10);
}

char Byte(unsigned value) {
    // Keeps only the low eight bits, so callers shift a wider value down for each byte:
    // Byte(0x1234 >> 8) is 0x12 and Byte(0x1234) is 0x34; a negative int cast to unsigned gives
    // its two's-complement byte, -5 becoming 0xFB.
    return static_cast<char>(value & 0xFF);
}

// Halves go to the even neighbour, as the controllers' original platform rounds. Only called with values
// already checked to lie in a small range.
long RoundHalfEven(double value) {
    const double lower = std::floor(value);
    const double diff = value - lower;
    double result = lower;
    // Traced: 2.5 has lower 2 and diff 0.5, and 2 is even, so it stays 2; 3.5 goes to 4; -2.5 has
    // lower -3, which is odd, so it goes to -2.
    if (diff > 0.5 || (diff == 0.5 && std::fmod(lower, 2.0) != 0))
        result = lower + 1;
    return static_cast<long>(result);
}

bool InRange(double value, double low, double high) {
    // Both ends are inclusive, so the limits themselves pass.
    return value >= low && value <= high; // false for NaN
}

Bytes Hundredths16(double value) {
    // The value goes out as a big-endian 16-bit count of hundredths: 121.5 becomes 12150, bytes
    // 0x2F 0x76; -30.25 becomes -3025, bytes 0xF4 0x2F, which Signed16 reads back as -3025.
    const long v = RoundHalfEven(value * 100);
    return {Byte(static_cast<unsigned>(v) >> 8), Byte(static_cast<unsigned>(v))};
}

TTheme EmptyTheme() {
    // The theme as ResetTheme leaves it; the writers use it to fill the theme slots they are not
    // writing.
    TTheme theme;
    ResetTheme(theme);
    return theme;
}

// The theme writers of both generations, on the time table (and so the action size) of the generation.
template <class TimeTable> void WriteThemes(TRtu4& rtu, const TRtu4AllFixedThemes& themes) {
    TimeTable table;
    // When MakeTimeTable rejects the themes nothing is queued and the caller is not told.
    if (!MakeTimeTable(themes[kThemeNormal], themes[kThemeWeekend], themes[kThemeHoliday], table,
                       rtu.LoopsInUse()))
        return;
    // All three themes go in one kItemOnOffTimes write; time and expiry 0 make QueueWrite send now
    // with ten minutes to live.
    rtu.QueueWrite(kItemOnOffTimes, table.Encode(), 0, 0);
}

template <class TimeTable> void WriteOneTheme(TRtu4& rtu, int theme, const TTheme& schedule) {
    // MakeTimeTable always takes three themes, so the two not being written are filled with empty
    // ones.
    TRtu4AllFixedThemes themes{EmptyTheme(), EmptyTheme(), EmptyTheme()};
    themes[static_cast<std::size_t>(theme)] = schedule;
    TimeTable table;
    if (!MakeTimeTable(themes[kThemeNormal], themes[kThemeWeekend], themes[kThemeHoliday], table,
                       rtu.LoopsInUse()))
        return;
    // The single-theme item is picked by adding the theme index to kItemNormalTheme, and only that
    // theme's action table is sent, as its count byte followed by its actions.
    rtu.QueueWrite(kItemNormalTheme + theme, table.Table(theme).EncodeWithCount(), 0, 0);
}

// The decoded-data objects of one controller generation.
struct Rtu4Objects {
    // Traits that let DecodePayload reach one generation's objects; both return TRtu4Parameters
    // for Params, but each generation keeps its own object.
    static constexpr bool kRtu42 = false;
    static TRtu4TimeTable& Times(RtuData& d) { return d.Rtu4TimeTable; }
    static TRtu4TimeStatusTable& Work(RtuData& d) { return d.Rtu4WorkTable; }
    static TRtu4Status& Status(RtuData& d) { return d.Rtu4Status; }
    static TRtu4Parameters& Params(RtuData& d) { return d.Rtu4Params; }
};

struct Rtu42Objects {
    static constexpr bool kRtu42 = true;
    static TRtu42TimeTable& Times(RtuData& d) { return d.Rtu42TimeTable; }
    static TRtu42TimeStatusTable& Work(RtuData& d) { return d.Rtu42WorkTable; }
    static TRtu42Status& Status(RtuData& d) { return d.Rtu42Status; }
    static TRtu4Parameters& Params(RtuData& d) { return d.Rtu42Params; }
};

// The theme a controller runs or the order in which it chooses its theme, from the low three bits of a
// byte: 1..4 give 0..3, 0 gives 4 (unknown), 5..7 are not sent by a sound controller.
bool MapThemeCode(std::uint8_t byte, std::uint8_t& mapped) {
    // The high five bits are ignored: 0x13 reads as 3 and maps to 2, while 0x15 reads as 5 and
    // fails.
    const int v = byte & 7;
    if (v > 4)
        return false;
    mapped = static_cast<std::uint8_t>(v == 0 ? 4 : v - 1);
    return true;
}

std::int16_t Signed16(const Bytes& p) {
    // Big-endian and signed: bytes 0xF4 0x2F give -3025; a payload shorter than two bytes is read
    // through ByteAt.
    return static_cast<std::int16_t>(ByteAt(p, 0) << 8 | ByteAt(p, 1));
}

std::uint16_t Word16(const Bytes& p) {
    // The same two big-endian bytes unsigned: 0xF4 0x2F give 62511.
    return static_cast<std::uint16_t>(ByteAt(p, 0) << 8 | ByteAt(p, 1));
}

// Decodes the payload of a data reply for `item` into the objects of generation G. `modbus`: the payload
// came in a Modbus-style frame to a TRtu42 decoder, which carries one-byte items as a 16-bit register.
template <class G> bool DecodePayload(TRtu4& rtu, RtuData& data, int item, Bytes p, bool modbus) {
    constexpr bool k42 = G::kRtu42;
    auto& params = G::Params(data);
    auto& times = G::Times(data);
    const std::size_t length = p.size();
    // One-byte items. `looser42`: TRtu42 takes the first byte of a longer payload.
    const auto oneByte = [&](bool looser42) {
        // A Modbus register carries the value in its first byte and requires zero in the second:
        // 05 00 passes, 00 05 fails.
        if (modbus)
            return length == 2 && p[1] == 0;
        // Native framing needs exactly one byte, except that a TRtu42 asked for looser42 reads the
        // first byte of any non-empty payload.
        return looser42 && k42 ? length >= 1 : length == 1;
    };
    const auto loadTheme = [&](int theme) {
        if (length < 1)
            return false;
        // The first byte counts actions; a TRtu42 count of 3 takes payload bytes 1..15, a TRtu4
        // count of 3 bytes 1..12, and anything after them is ignored. A count of 0 loads an empty
        // table.
        const std::size_t size = static_cast<std::size_t>(ByteAt(p, 0)) * (k42 ? 5 : 4);
        if (!times.Table(theme).Load(p.substr(1, size)))
            return false;
        // The update time is set only after a successful load, so a rejected table leaves it
        // unchanged.
        times.SetUpdated(Now());
        return true;
    };
    const auto mask = [&](std::uint16_t& out) {
        // TRtu4 masks are one byte; TRtu42 masks are a big-endian word and need exactly two bytes.
        if (length != (k42 ? 2u : 1u))
            return false;
        out = k42 ? Word16(p) : ByteAt(p, 0);
        return true;
    };

    switch (item) {
    case kItemOnOffTimes:
        // The whole three-theme table needs at least three bytes before TimeTable decoding is
        // tried.
        return length >= 3 && times.Decode(p);
    case kItemNormalTheme:
        return loadTheme(kThemeNormal);
    case kItemWeekendTheme:
        return loadTheme(kThemeWeekend);
    case kItemHolidayTheme:
        return loadTheme(kThemeHoliday);
    case kItemOnCorrection:
        if (!oneByte(false))
            return false;
        // A signed minute count: 0xFB stores -5, the inverse of WriteOnCorrection.
        params.SetOnCorrection(static_cast<std::int8_t>(ByteAt(p, 0)));
        return true;
    case kItemOffCorrection:
        if (!oneByte(true))
            return false;
        params.SetOffCorrection(static_cast<std::int8_t>(ByteAt(p, 0)));
        return true;
    case kItemWorkTable: {
        // The work table's update time, like the theme tables', is set only on a successful
        // decode.
        auto& work = G::Work(data);
        if (!work.Decode(p))
            return false;
        work.SetUpdated(Now());
        return true;
    }
    case kItemRunMode: {
        std::uint8_t mode = 0;
        if (!oneByte(true) || !MapThemeCode(ByteAt(p, 0), mode))
            return false;
        params.SetPerformMode(mode);
        return true;
    }
    case kItemWeekendDays:
        if (!oneByte(true))
            return false;
        // The wire has day d at bit d-1; shifting left puts day d at bit d and drops the byte's
        // top bit. Wire 0x41 (days 1 and 7) becomes 0x82, which WriteWeekendDays turns back into
        // 0x41.
        params.SetWeekendDays(static_cast<std::uint8_t>((ByteAt(p, 0) & 0x7F) << 1));
        return true;
    case kItemHolidays:
        // A holiday list has an odd length; whole Modbus registers bring it with one zero pad byte.
        if (modbus && length >= 2 && length % 2 == 0 && p[length - 1] == 0 && p[length - 2] == 0)
            p.pop_back();
        return params.Holidays().Decode(p);
    case kItemRunningTheme: {
        std::uint8_t theme = 0;
        if (!oneByte(true) || !MapThemeCode(ByteAt(p, 0), theme))
            return false;
        times.SetCurrentThemeId(theme);
        times.SetUpdated(Now());
        return true;
    }
    case kItemRtuClock: {
        // Seven BCD date-time bytes, then a weekday 1..7 as ClockPayload writes it; any other
        // weekday rejects the reply.
        if (length != 8 || ByteAt(p, 7) < 1 || ByteAt(p, 7) > 7)
            return false;
        times.SetCurrentDateTime(TRtu4::DecodeBcdDateTime(p.substr(0, 7)));
        times.SetRtuWeek(ByteAt(p, 7));
        // DecodeBcdDateTime gives 0 for non-BCD bytes or an impossible date, and such a clock
        // triggers a clock write before failing.
        if (times.CurrentDateTime() == 0) {
            // The controller has lost its clock: set it rather than keep showing nonsense.
            rtu.WriteClock(Now());
            return false;
        }
        times.SetUpdated(Now());
        return true;
    }
    case kItemLightControl:
        if (!oneByte(true))
            return false;
        params.SetLightControl(ByteAt(p, 0));
        return true;
    case kItemLoopInputs:
        // The payload must be exactly the status object's size; a TRtu42 status also carries the
        // loop outputs in byte 2 and the light control in byte 3.
        if (length != static_cast<std::size_t>(G::Status(data).kSize))
            return false;
        G::Status(data).LoadBytes(p);
        if constexpr (k42) {
            params.SetLoopOutputs(ByteAt(p, 2));
            params.SetLightControl(ByteAt(p, 3));
        }
        return true;
    case kItemLoopOutputs: {
        std::uint16_t outputs = 0;
        if (!mask(outputs))
            return false;
        params.SetLoopOutputs(outputs);
        return true;
    }
    case kItemVersion:
        // Any length, even empty, is taken and converted from GBK to UTF-8.
        params.SetVersionText(GbkToUtf8(p));
        return true;
    case kItemLastStart:
        // A Modbus reply brings the seven date-time bytes padded to eight; only the first seven
        // are decoded, and a 0 result makes the reply fail after it is stored.
        if (length != (modbus ? 8u : 7u))
            return false;
        params.SetLastStartTime(TRtu4::DecodeBcdDateTime(p.substr(0, 7)));
        return params.LastStartTime() != 0;
    case kItemRtuAddress:
        // 0 and 255 are rejected, matching the 1..254 that WriteRtuAddress accepts.
        if (!oneByte(false) || ByteAt(p, 0) == 0 || ByteAt(p, 0) == 255)
            return false;
        params.SetReportedAddress(ByteAt(p, 0));
        return true;
    case kItemAlwaysOffLoops: {
        std::uint16_t loops = 0;
        if (!mask(loops))
            return false;
        params.SetAlwaysOffLoops(loops);
        return true;
    }
    case kItemTempOnLoops: {
        std::uint16_t loops = 0;
        if (!mask(loops))
            return false;
        params.SetTempOnLoops(loops);
        return true;
    }
    case kItemLongitude:
    case kItemLatitude: {
        if (length != 2)
            return false;
        // Signed hundredths of a degree: 0x2F76 gives 121.50; an out-of-range value leaves the
        // stored one unchanged.
        const double degrees = Signed16(p) / 100.0;
        if (item == kItemLongitude) {
            if (!InRange(degrees, -180, 180))
                return false;
            params.SetRtuLongitude(degrees);
        } else {
            if (!InRange(degrees, -90, 90))
                return false;
            params.SetRtuLatitude(degrees);
        }
        return true;
    }
    case kItemLightThresholds: {
        // Only TRtu42 carries thresholds: two big-endian words, on then off, each 10..250, packed
        // as on << 16 | off, the form WriteLightThresholds unpacks.
        if (!k42 || length != 4)
            return false;
        const unsigned on = Word16(p);
        const unsigned off = Word16(p.substr(2));
        if (on < 10 || on > 250 || off < 10 || off > 250)
            return false;
        params.SetLightThresholds(on << 16 | off);
        return true;
    }
    case kItemOnAngle:
    case kItemOffAngle: {
        if (!oneByte(true))
            return false;
        // Signed hundredths of a radian: 0xE2 is -30, giving -0.30, which passes; 0xE1 gives -0.31
        // and fails.
        const double radians = static_cast<std::int8_t>(ByteAt(p, 0)) / 100.0;
        if (!InRange(radians, -0.3, 0.3))
            return false;
        if (item == kItemOnAngle)
            params.SetOnAngle(radians);
        else
            params.SetOffAngle(radians);
        return true;
    }
    case kItemClockCorrection:
        if (length != 2)
            return false;
        // Stored as the signed 16-bit value with no range check.
        params.SetClockCorrection(Signed16(p));
        return true;
    case kItemTimeZone: {
        if (length != 2)
            return false;
        // Tenths of an hour: 0x0050 is 80, giving 8.0 hours; accepted from -12 to 14.
        const double hours = Signed16(p) / 10.0;
        if (!InRange(hours, -12, 14))
            return false;
        params.SetRtuTimeZone(hours);
        return true;
    }
    default:
        // Items this decoder does not know fail the reply.
        return false;
    }
}

} // namespace

TRtu4::TRtu4(std::int32_t address, const RtuStationView* station, std::string initText)
    : TRtu4(kDeviceTypeRtu4, address, station, std::move(initText)) {}

TRtu4::TRtu4(std::uint8_t deviceType, std::int32_t address, const RtuStationView* station,
             std::string initText)
    : TRtu456(deviceType, address, station, std::move(initText)) {}

// These wrappers defer to whichever framing is current, so check values, item, kind and address
// positions and frame building all follow it.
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
    // Needs at least one spare byte: a frame as long as the buffer reports too small, and this is
    // checked before the null buffer, so a null buffer with a small size also reports too small.
    if (static_cast<long long>(scrambled.size()) >= bufferSize)
        return kBufferTooSmall;
    if (buffer == nullptr)
        return kBufferMalformed;
    std::memcpy(buffer, scrambled.data(), scrambled.size());
    // Length is only written on success.
    length = static_cast<int>(scrambled.size());
    return kBufferDone;
}

int TRtu4::BuildReadToBuffer(int address, int item, int& length, int bufferSize, std::uint8_t* buffer) const {
    // Unknown items are refused before any frame is built.
    if (ItemName(item) == kUnknownItemName)
        return kBufferUnknownItem;
    return CopyScrambled(BuildReadFrame(address, item, {}), length, bufferSize, buffer);
}

int TRtu4::BuildWriteToBuffer(int address, int item, int& length, int bufferSize, std::uint8_t* buffer,
                              int dataLength, const std::uint8_t* data) const {
    if (ItemName(item) == kUnknownItemName)
        return kBufferUnknownItem;
    // A zero length with a null pointer is allowed and sends an empty payload.
    if (dataLength < 0 || (dataLength > 0 && data == nullptr))
        return kBufferMalformed;
    Bytes frame;
    try {
        frame = BuildWriteFrame(
            address, item, dataLength > 0 ? Bytes(reinterpret_cast<const char*>(data), dataLength) : Bytes());
    } catch (const GeneralError&) {
        // A GeneralError from building the frame becomes kBufferFailed instead of leaving the
        // call.
        return kBufferFailed;
    }
    return CopyScrambled(frame, length, bufferSize, buffer);
}

int TRtu4::ParseBuffer(const std::uint8_t* data, int dataLength, int& length, int bufferSize,
                       std::uint8_t* buffer, bool& isRead, int& item, int& address) const {
    // Fewer than four bytes are rejected before unscrambling is tried.
    if (dataLength < 4 || data == nullptr)
        return kBufferMalformed;
    const Bytes frame = UnscrambleFrame(Bytes(reinterpret_cast<const char*>(data), dataLength));
    const int frameItem = ItemOfFrame(frame);
    if (frameItem == kNoItem || ItemName(frameItem) == kUnknownItemName)
        return kBufferUnknownItem;
    const std::uint8_t frameAddress = AddressOfFrame(frame);
    // Address 0 in the frame is rejected.
    if (frameAddress == 0)
        return kBufferMalformed;
    const std::uint8_t kind = KindOfFrame(frame);
    // Only native read and write kinds are parsed here, whatever framing is current.
    if (kind != NativeFraming::kRead && kind != NativeFraming::kWrite)
        return kBufferMalformed;
    const Bytes payload = PayloadOfFrame(frame);
    if (static_cast<long long>(payload.size()) >= bufferSize)
        return kBufferTooSmall;
    // The payload needs the same spare byte as CopyScrambled; an empty payload is allowed with a
    // null buffer and copies nothing.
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
    // The frame is always addressed to this controller's own Address, behind the RemotePrefix
    // route.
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
    // A send time of 0 means now; the expiry is ten minutes after it, raised to minimumExpiry when
    // that is later: time 12:00 with minimumExpiry 12:30 expires at 12:30.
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
    // Only a zero expiry gets the ten-minute default; a nonzero one is used as given, and time is
    // then passed on as it came, even 0.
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
    // With minimumExpiry equal to the default, the read lives ten minutes.
    QueueRead(item, data, now, now + TenMinutes());
}

void TRtu4::WritePerformMode(int modeIndex) {
    if (modeIndex < 0 || modeIndex > 3)
        return;
    // Modes 0..3 go out as 1..4, which MapThemeCode maps back; other values queue nothing.
    QueueWrite(kItemRunMode, Bytes(1, Byte(static_cast<unsigned>(modeIndex) + 1)), 0, 0);
}

void TRtu4::WriteWeekendDays(std::uint8_t days) {
    unsigned payload = 0;
    // The inverse of the weekend decoding: day bit d (1..7) goes to wire bit d-1, and bit 0 is
    // ignored, so 0x82 becomes 0x41.
    for (int day = 1; day <= 7; ++day)
        if (days & (1u << day))
            payload |= 1u << (day - 1);
    QueueWrite(kItemWeekendDays, Bytes(1, Byte(payload)), 0, 0);
}

void TRtu4::WriteOnCorrection(std::int32_t minutes) {
    // Only the low eight bits are sent, so -5 minutes goes out as 0xFB.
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
    // Only the exact text "RESET" is queued, and its characters are the payload.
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
    // One byte covers loops 1..8; TRtu42 overrides this with a two-byte big-endian mask.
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
    // Packed as on << 16 | off: 0x00640032 gives on 100 and off 50, sent as 00 64 00 32; either
    // value outside 10..250 queues nothing.
    const std::uint32_t on = thresholds >> 16;
    const std::uint32_t off = thresholds & 0xFFFF;
    if (on < 10 || on > 250 || off < 10 || off > 250)
        return;
    QueueWrite(kItemLightThresholds, {Byte(on >> 8), Byte(on), Byte(off >> 8), Byte(off)}, 0, 0);
}

void TRtu4::WriteOnAngle(double radians) {
    if (!InRange(radians, -0.3, 0.3))
        return;
    // Hundredths of a radian in one signed byte: -0.3 becomes -30, sent as 0xE2.
    QueueWrite(kItemOnAngle, Bytes(1, Byte(static_cast<unsigned>(RoundHalfEven(radians * 100)))), 0, 0);
}

void TRtu4::WriteOffAngle(double radians) {
    if (!InRange(radians, -0.3, 0.3))
        return;
    QueueWrite(kItemOffAngle, Bytes(1, Byte(static_cast<unsigned>(RoundHalfEven(radians * 100)))), 0, 0);
}

void TRtu4::WriteInitFlag(const std::string& text) {
    // Only the exact text "CLEAR" is queued, as its own payload.
    if (text != "CLEAR")
        return;
    QueueWrite(kItemClearData, text, 0, 0);
}

void TRtu4::WriteTempTheme(const TTempTheme& theme) {
    // The loops go to the list that matches the switch direction, and the other list is written as
    // empty; two writes are queued.
    if (theme.SwitchOn != 0) {
        WriteTempOnLoops(theme.LoopMask);
        WriteAlwaysOffLoops(0);
    } else {
        WriteAlwaysOffLoops(theme.LoopMask);
        WriteTempOnLoops(0);
    }
}

bool TRtu4::TryMakeTimeTable(const TTheme& theme, const TTempTheme& /*temp*/) {
    TRtu4TimeTable table;
    // Only checks whether the theme builds into a TRtu4 time table beside two empty themes; the
    // table is dropped and the temp theme is not used.
    return MakeTimeTable(theme, EmptyTheme(), EmptyTheme(), table, LoopsInUse());
}

std::string TRtu4::ThemesProblem(const TRtu4AllFixedThemes& themes) const {
    return TimeTableProblem(themes[kThemeNormal], themes[kThemeWeekend], themes[kThemeHoliday],
                            HasSixteenLoops(), LoopsInUse());
}

void TRtu4::WriteTheme(const TTheme& theme) {
    // A single theme is written as the normal theme.
    WriteNormalTheme(theme);
}

void TRtu4::WriteThemeSet(const TTheme& normal, const TTheme& weekend, const TTheme& holiday,
                          const TTheme& /*fourth*/) {
    WriteAllThemes({normal, weekend, holiday});
}

void TRtu4::WriteAllThemes(const TRtu4AllFixedThemes& themes) {
    WriteThemes<TRtu4TimeTable>(*this, themes);
}

void TRtu4::WriteNormalTheme(const TTheme& theme) {
    WriteOneTheme<TRtu4TimeTable>(*this, kThemeNormal, theme);
}

void TRtu4::WriteHolidayTheme(const TTheme& theme) {
    WriteOneTheme<TRtu4TimeTable>(*this, kThemeHoliday, theme);
}

void TRtu4::WriteWeekendTheme(const TTheme& theme) {
    WriteOneTheme<TRtu4TimeTable>(*this, kThemeWeekend, theme);
}

void TRtu4::WriteHolidays(const THolidaysList& holidays) {
    QueueWrite(kItemHolidays, holidays.Encode(), 0, 0);
}

// The item is taken from the reply itself. A Modbus-style reply never carries the native kinds, so a TRtu4
// accepts none in the Modbus editions.
bool TRtu4::DecodeReply(int /*item*/, const Bytes& reply, RtuData& data) {
    const int item = ItemOfFrame(reply);
    if (item == kNoItem)
        return false;
    const std::uint8_t kind = KindOfFrame(reply);
    // A write acknowledgment decodes nothing and counts as success; kinds other than read and
    // write fail.
    if (kind == NativeFraming::kWrite)
        return true;
    if (kind != NativeFraming::kRead)
        return false;
    return DecodePayload<Rtu4Objects>(*this, data, item, PayloadOfFrame(reply), false);
}

void TRtu4::QueueReads(bool clock, bool workTable, TDateTime time, TDateTime expiry, bool status) {
    if (clock)
        QueueRead(kItemRtuClock, {}, time, expiry);
    if (workTable)
        QueueRead(kItemWorkTable, {}, time, expiry);
    if (status) {
        QueueRead(kItemLoopInputs, {}, time, expiry);
        // The outputs read is queued with a send time one second after the inputs read.
        QueueRead(kItemLoopOutputs, {}, time + EncodeTime(0, 0, 1), expiry);
    }
}

void TRtu4::RefreshRequest(int item, Bytes& request) const {
    if (item == kItemRtuClock)
        request = BuildRoutedWrite(kItemRtuClock, ClockPayload(Now()));
}

Bytes TRtu4::ClockPayload(TDateTime time) {
    // Eight BCD bytes: century, year within the century, month, day, hour, minute, second and ISO
    // weekday; the seven-byte case of DecodeBcdDateTime joins the first two back as v[0] * 100 +
    // v[1].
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

bool TRtu42::DecodeReply(int item, const Bytes& reply, RtuData& data) {
    // In Modbus framing the item is taken from the caller, and the frame's own item is read only
    // in native framing.
    const bool modbus = CurrentFramingKind() == FramingKind::Modbus;
    int row = item;
    if (!modbus) {
        row = ItemOfFrame(reply);
        if (row == kNoItem)
            return false;
    }
    const std::uint8_t kind = KindOfFrame(reply);
    // Write acknowledgments of either framing succeed without decoding anything.
    if (kind == NativeFraming::kWrite || kind == ModbusFraming::kWrite)
        return true;
    if (kind != NativeFraming::kRead && kind != ModbusFraming::kRead)
        return false;
    return DecodePayload<Rtu42Objects>(*this, data, row, PayloadOfFrame(reply), modbus);
}

void TRtu42::WriteAllThemes(const TRtu4AllFixedThemes& themes) {
    WriteThemes<TRtu42TimeTable>(*this, themes);
}

void TRtu42::WriteNormalTheme(const TTheme& theme) {
    WriteOneTheme<TRtu42TimeTable>(*this, kThemeNormal, theme);
}

void TRtu42::WriteHolidayTheme(const TTheme& theme) {
    WriteOneTheme<TRtu42TimeTable>(*this, kThemeHoliday, theme);
}

void TRtu42::WriteWeekendTheme(const TTheme& theme) {
    WriteOneTheme<TRtu42TimeTable>(*this, kThemeWeekend, theme);
}

void TRtu42::WriteAlwaysOffLoops(std::uint32_t mask) {
    QueueWrite(kItemAlwaysOffLoops, {Byte(mask >> 8), Byte(mask)}, 0, 0);
}

void TRtu42::WriteTempOnLoops(std::uint32_t mask) {
    QueueWrite(kItemTempOnLoops, {Byte(mask >> 8), Byte(mask)}, 0, 0);
}

TDateTime TRtu4::DecodeBcdDateTime(const Bytes& bytes) {
    // Any non-BCD byte gives 0, which callers read as failure.
    if (!IsBcd(bytes))
        return 0;
    int v[7] = {};
    // At most seven bytes are converted; unused places stay 0.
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
        // Six bytes carry a two-digit year, joined to the century of today's year; four bytes
        // carry no year and no second, so today's year and second 0 are used.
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
    // An impossible date or time, such as month 13 or hour 24, gives 0.
    if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, 0, time))
        return 0;
    // For a negative day number the time is subtracted, so the day fraction moves away from zero
    // as it does for positive days.
    return date >= 0 ? date + time : date - time;
}

} // namespace brellis
