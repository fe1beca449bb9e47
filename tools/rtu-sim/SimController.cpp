/*
 * Simulates the memory of one 16-loop controller and its answers to read and write requests.
 * Handle passes a frame to the native or the Modbus handler, chosen by the framing given at
 * construction. Both handlers ignore frames for other addresses and apply writes to address 0
 * without answering. They build read replies from ReadPayload and pass writes to Write, which
 * checks each item's size and range and changes the state only when the whole payload is accepted.
 * The simulated clock is the host clock plus an offset that clock writes set, and the running
 * theme and the work table are worked out from it at read time.
 */
#include "SimController.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "protocol/ItemCatalogue.h"
#include "protocol/Rtu4Class.h"
#include "util/Bcd.h"
#include "util/Clock.h"
#include "util/Error.h"

namespace brellis::rtusim {

namespace {

// Set in the function byte of a Modbus error reply, which then carries one of the codes below
// instead of data.
constexpr std::uint8_t kModbusException = 0x80;
// Modbus exception codes: a register the controller does not have, a value it does not take.
constexpr std::uint8_t kIllegalDataAddress = 0x02;
constexpr std::uint8_t kIllegalDataValue = 0x03;
// The work table reports at most this many switching minutes; any later minutes in the night are
// left out.
constexpr int kMaxWorkEntries = 17;
constexpr int kMinutesPerDay = 24 * 60;
// A night's switching runs from noon to noon.
constexpr int kMinutesFromNoon = 12 * 60;

// Keeps the low eight bits: 0x1234 gives 0x34.
char Byte(unsigned value) {
    return static_cast<char>(value & 0xFF);
}

// Big-endian: 0x1234 gives the bytes 0x12 and 0x34.
Bytes Word(unsigned value) {
    return Bytes{Byte(value >> 8), Byte(value)};
}

// Reads the first two bytes as a big-endian two's-complement number: 0xFF 0x38 gives -200.
int SignedWord(const Bytes& p) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(ByteAt(p, 0) << 8 | ByteAt(p, 1)));
}

unsigned UnsignedWord(const Bytes& p, std::size_t at) {
    return static_cast<unsigned>(ByteAt(p, at) << 8 | ByteAt(p, at + 1));
}

// Items whose value is one byte: the Modbus framing carries them as one register, value first.
bool IsOneByteItem(int item) {
    switch (item) {
    case kItemOnCorrection:
    case kItemOffCorrection:
    case kItemRunMode:
    case kItemWeekendDays:
    case kItemRunningTheme:
    case kItemLightControl:
    case kItemRtuAddress:
    case kItemOnAngle:
    case kItemOffAngle:
        return true;
    default:
        return false;
    }
}

// Replaces a table by the 5-byte actions in `bytes`; false (table untouched) when they are not whole
// actions, more than 15, or one of them is not valid.
bool LoadActions(const Bytes& bytes, TRtu42ActionTable& table) {
    // Ten bytes are two actions; twelve bytes, or more actions than the capacity, are refused. An
    // empty input replaces the table with an empty one.
    const std::size_t count = bytes.size() / TRtu42Action::kSize;
    if (bytes.size() % TRtu42Action::kSize != 0 || count > TRtu42ActionTable::kCapacity)
        return false;
    TRtu42ActionTable loaded;
    for (std::size_t i = 0; i < count; ++i) {
        TRtu42Action action;
        if (!action.LoadBytes(bytes.substr(i * TRtu42Action::kSize, TRtu42Action::kSize)))
            return false;
        // Actions are numbered from 1 in the order given, and the target table is replaced only
        // after every action has loaded.
        loaded.PutAction(static_cast<int>(i) + 1, action);
    }
    table = loaded;
    return true;
}

Bytes BcdDateTime(TDateTime value, bool withWeekday) {
    Bytes clock = TRtu4::ClockPayload(value);
    // Without the weekday, only the first seven bytes of the clock payload remain.
    return withWeekday ? clock : clock.substr(0, 7);
}

// The catalogue item after `item` that a reply can be given for, wrapping round; for answering as if
// another item had been asked. In the Modbus framing only items with a register can be named.
int OtherItem(int item, FramingKind framing) {
    const auto catalogue = ItemCatalogue();
    auto it =
        std::find_if(catalogue.begin(), catalogue.end(), [&](const ItemInfo& i) { return i.id == item; });
    // An item missing from the catalogue starts the search from the first entry.
    const std::size_t from = it == catalogue.end() ? 0 : static_cast<std::size_t>(it - catalogue.begin());
    // Each entry is visited at most once; when none qualifies, the item itself is returned.
    for (std::size_t step = 1; step <= catalogue.size(); ++step) {
        const ItemInfo& next = catalogue[(from + step) % catalogue.size()];
        if (next.id != item && (framing == FramingKind::Native || RegisterOfItem(next.id) != 0))
            return next.id;
    }
    return item;
}

} // namespace

// The last start is the moment of construction until a restart write moves it.
SimController::SimController(FramingKind framing, int address)
    : framing_(framing), address_(address), lastStart_(Now()) {}

TDateTime SimController::ClockNow() const {
    // The offset is in milliseconds while TDateTime counts days, hence the division: an offset of
    // 3,600,000 ms adds one twenty-fourth of a day.
    return Now() + static_cast<double>(clockOffsetMs_) / static_cast<double>(kMsPerDay);
}

int SimController::RunningTheme() const {
    // Any temporarily switched-on loop makes theme 4 the running one, ahead of the run mode.
    if (tempOnLoops_ != 0)
        return 4;
    const TDateTime today = DateOf(ClockNow());
    // Bit 0 of the weekend days is ISO day 1 (Monday), up to bit 6 for Sunday, so 0x60 makes
    // Saturday and Sunday weekend days.
    const bool weekend = (weekendDays_ >> (DayOfWeekIso(today) - 1) & 1) != 0;
    const bool holiday = holidays_.IndexOf(today) >= 0;
    // Run mode 2 follows weekends, 3 follows holidays, and 4 follows both with holidays first; any
    // other mode always runs theme 1.
    switch (runMode_) {
    case 2:
        return weekend ? 2 : 1;
    case 3:
        return holiday ? 3 : 1;
    case 4:
        return holiday ? 3 : weekend ? 2 : 1;
    default:
        return 1;
    }
}

std::uint16_t SimController::LoopOutputs() const {
    // Always-off loops win over temporary ones: temp-on 0x00FF with always-off 0x000F gives
    // 0x00F0.
    return static_cast<std::uint16_t>(tempOnLoops_ & ~alwaysOffLoops_);
}

std::optional<Bytes> SimController::ReadPayload(int item) const {
    switch (item) {
    case kItemOnOffTimes:
        return themes_.Encode();
    case kItemNormalTheme:
        return themes_.NormalTable().EncodeWithCount();
    case kItemWeekendTheme:
        return themes_.WeekendTable().EncodeWithCount();
    case kItemHolidayTheme:
        return themes_.HolidayTable().EncodeWithCount();
    case kItemOnCorrection:
        return Bytes(1, Byte(static_cast<unsigned>(onCorrection_)));
    case kItemOffCorrection:
        return Bytes(1, Byte(static_cast<unsigned>(offCorrection_)));
    case kItemWorkTable: {
        // Tonight's switching points of the running theme, from noon to noon; only clock-time actions have
        // a time of their own without sun times, so the others are left out.
        const int running = RunningTheme();
        const auto& table = themes_.Table(running == 2   ? kThemeWeekend
                                          : running == 3 ? kThemeHoliday
                                                         : kThemeNormal);
        // Keyed by minutes after noon, so the map's order is the night's order: 18:30 becomes 390
        // and sorts before 06:00, which becomes 1080.
        std::map<int, std::vector<const TRtu42Action*>> byMinute;
        for (int i = 1; i <= table.Count(); ++i) {
            const TRtu42Action* action = table.GetAction(i);
            if (action != nullptr && action->TimeCode() == kCodeClock)
                byMinute[(action->Hour() * 60 + action->Minute() + kMinutesFromNoon) % kMinutesPerDay]
                    .push_back(action);
        }
        Bytes entries;
        int count = 0;
        std::uint16_t state = 0;
        for (const auto& [fromNoon, actions] : byMinute) {
            // Converts back to the time of day: 390 gives 1110, which is 18:30.
            const int minute = (fromNoon + kMinutesPerDay - kMinutesFromNoon) % kMinutesPerDay;
            // The cap is checked before a minute is applied, so actions past the seventeenth
            // minute change neither the count nor the state.
            if (count == kMaxWorkEntries)
                break;
            // The loop state starts all off at noon and carries over from minute to minute;
            // actions at the same minute are applied in table order.
            for (const TRtu42Action* action : actions) {
                const auto mask = static_cast<std::uint16_t>(action->Mask());
                state = action->IsSwitchOn() ? static_cast<std::uint16_t>(state | mask)
                                             : static_cast<std::uint16_t>(state & ~mask);
            }
            ++count;
            // Each entry is five bytes: its number, the BCD hour, the BCD minute and the 16-bit
            // loop state after that minute.
            entries += Byte(static_cast<unsigned>(count));
            entries += Byte(IntToBcd(minute / 60));
            entries += Byte(IntToBcd(minute % 60));
            entries += Word(state);
        }
        // The entry count comes first, ahead of the entries.
        return Byte(static_cast<unsigned>(count)) + entries;
    }
    case kItemRunMode:
        return Bytes(1, Byte(runMode_));
    case kItemWeekendDays:
        return Bytes(1, Byte(weekendDays_));
    case kItemHolidays:
        return holidays_.Encode();
    case kItemRunningTheme:
        return Bytes(1, Byte(static_cast<unsigned>(RunningTheme())));
    case kItemRtuClock:
        return BcdDateTime(ClockNow(), true);
    case kItemLightControl:
        return Bytes(1, Byte(lightControl_));
    case kItemLoopInputs: {
        const std::uint16_t outputs = LoopOutputs();
        // The inputs report what the contactors did: every loop switched on answers as on.
        return Word(outputs) + Byte(outputs) + Byte(lightControl_);
    }
    case kItemLoopOutputs:
        return Word(LoopOutputs());
    case kItemVersion:
        return Bytes(kSimVersionText);
    case kItemLastStart:
        return BcdDateTime(lastStart_, false);
    case kItemRestart:
        // Reads return the bytes of the last accepted restart write; the clear item below works
        // the same way.
        return restartFlag_;
    case kItemRtuAddress:
        return Bytes(1, Byte(static_cast<unsigned>(address_)));
    case kItemAlwaysOffLoops:
        return Word(alwaysOffLoops_);
    case kItemLongitude:
        return Word(static_cast<std::uint16_t>(longitude_));
    case kItemLatitude:
        return Word(static_cast<std::uint16_t>(latitude_));
    case kItemTempOnLoops:
        return Word(tempOnLoops_);
    case kItemLightThresholds:
        return Word(onThreshold_) + Word(offThreshold_);
    case kItemOnAngle:
        return Bytes(1, Byte(static_cast<unsigned>(onAngle_)));
    case kItemOffAngle:
        return Bytes(1, Byte(static_cast<unsigned>(offAngle_)));
    case kItemClearData:
        return clearFlag_;
    case kItemClockCorrection:
        return Word(static_cast<std::uint16_t>(clockCorrection_));
    case kItemTimeZone:
        return Word(static_cast<std::uint16_t>(timeZone_));
    default:
        return std::nullopt;
    }
}

// Unknown and read-only items are refused first. Each case then checks the payload's size and
// range and returns false with the state unchanged. The handlers turn false into no answer
// (native) or an illegal-value exception (Modbus).
bool SimController::Write(int item, const Bytes& p) {
    const ItemInfo* info = FindItem(item);
    if (info == nullptr || !info->write)
        return false;
    switch (item) {
    case kItemOnOffTimes: {
        if (p.size() < 3)
            return false;
        // Three count bytes, one per theme, come before the actions: counts 2, 1 and 0 need 3 + 3
        // × 5 = 18 bytes.
        const std::size_t counts[3] = {ByteAt(p, 0), ByteAt(p, 1), ByteAt(p, 2)};
        if (p.size() != 3 + (counts[0] + counts[1] + counts[2]) * TRtu42Action::kSize)
            return false;
        TRtu42TimeTable loaded;
        std::size_t at = 3;
        for (int theme = 0; theme < 3; ++theme) {
            const std::size_t size = counts[theme] * TRtu42Action::kSize;
            // The themes are loaded into a scratch table first, so a bad action in the third theme
            // leaves all three themes as they were.
            if (!LoadActions(p.substr(at, size), loaded.Table(theme)))
                return false;
            at += size;
        }
        for (int theme = 0; theme < 3; ++theme)
            themes_.Table(theme) = loaded.Table(theme);
        return true;
    }
    case kItemNormalTheme:
    case kItemWeekendTheme:
    case kItemHolidayTheme: {
        const int theme = item == kItemNormalTheme    ? kThemeNormal
                          : item == kItemWeekendTheme ? kThemeWeekend
                                                      : kThemeHoliday;
        // The first byte is the action count: a count of 2 needs 11 bytes in all.
        if (p.empty() || p.size() != 1 + ByteAt(p, 0) * std::size_t{TRtu42Action::kSize})
            return false;
        return LoadActions(p.substr(1), themes_.Table(theme));
    }
    case kItemOnCorrection:
    case kItemOffCorrection:
        // One signed byte: 0xFB stores -5.
        if (p.size() != 1)
            return false;
        (item == kItemOnCorrection ? onCorrection_ : offCorrection_) = static_cast<std::int8_t>(ByteAt(p, 0));
        return true;
    case kItemRunMode:
        // Only run modes 1 to 4 are accepted; RunningTheme reads them.
        if (p.size() != 1 || ByteAt(p, 0) < 1 || ByteAt(p, 0) > 4)
            return false;
        runMode_ = ByteAt(p, 0);
        return true;
    case kItemWeekendDays:
        // Only the seven day bits may be set; a payload with the top bit set is refused.
        if (p.size() != 1 || (ByteAt(p, 0) & 0x80) != 0)
            return false;
        weekendDays_ = ByteAt(p, 0);
        return true;
    case kItemHolidays: {
        THolidaysList list;
        // Decode can refuse either by returning false or by throwing GeneralError; both leave the
        // old list in place.
        try {
            if (!list.Decode(p))
                return false;
        } catch (const GeneralError&) {
            return false;
        }
        holidays_ = list;
        return true;
    }
    case kItemRtuClock: {
        if (p.size() != 8)
            return false;
        const TDateTime wanted = TRtu4::DecodeBcdDateTime(p.substr(0, 7));
        // A zero result is taken as a date that did not decode. The offset from the host clock is
        // stored, so later reads keep advancing.
        if (wanted == 0)
            return false;
        // The weekday byte is not kept: the controller works it out from the date.
        clockOffsetMs_ = MillisecondsBetween(wanted, Now());
        return true;
    }
    case kItemLightControl:
        if (p.size() != 1)
            return false;
        lightControl_ = ByteAt(p, 0);
        return true;
    case kItemRestart:
        // The payload must be exactly the text RESET. The last start moves to the simulated
        // clock's time, not the host's.
        if (p != "RESET")
            return false;
        restartFlag_ = p;
        lastStart_ = ClockNow();
        return true;
    case kItemRtuAddress:
        // Only addresses 1 to 254 are accepted; the handlers treat 0 as the broadcast address.
        if (p.size() != 1 || ByteAt(p, 0) < 1 || ByteAt(p, 0) > 254)
            return false;
        address_ = ByteAt(p, 0);
        return true;
    case kItemAlwaysOffLoops:
    case kItemTempOnLoops:
        if (p.size() != 2)
            return false;
        (item == kItemAlwaysOffLoops ? alwaysOffLoops_ : tempOnLoops_) =
            static_cast<std::uint16_t>(UnsignedWord(p, 0));
        return true;
    case kItemLongitude:
    case kItemLatitude: {
        const int limit = item == kItemLongitude ? 18000 : 9000;
        // The limit applies to the magnitude, so both signs are allowed: 0xB9 0xB0 (-18000) passes
        // for longitude, while -18001 does not.
        if (p.size() != 2 || std::abs(SignedWord(p)) > limit)
            return false;
        (item == kItemLongitude ? longitude_ : latitude_) = static_cast<std::int16_t>(SignedWord(p));
        return true;
    }
    case kItemLightThresholds: {
        if (p.size() != 4)
            return false;
        const unsigned on = UnsignedWord(p, 0);
        const unsigned off = UnsignedWord(p, 2);
        // Both thresholds must lie in 10..250; if either is out of range, the pair is refused.
        if (on < 10 || on > 250 || off < 10 || off > 250)
            return false;
        onThreshold_ = static_cast<std::uint16_t>(on);
        offThreshold_ = static_cast<std::uint16_t>(off);
        return true;
    }
    case kItemOnAngle:
    case kItemOffAngle: {
        if (p.size() != 1)
            return false;
        const auto angle = static_cast<std::int8_t>(ByteAt(p, 0));
        // Signed: 0xE2 is -30 and passes, while 0xE1 is -31 and is refused.
        if (angle < -30 || angle > 30)
            return false;
        (item == kItemOnAngle ? onAngle_ : offAngle_) = angle;
        return true;
    }
    case kItemClearData:
        if (p != "CLEAR")
            return false;
        // Initialising forgets the three schedules.
        clearFlag_ = p;
        themes_.Clear();
        return true;
    default:
        return false;
    }
}

std::optional<Bytes> SimController::Handle(const Bytes& frame, bool wrongItem) {
    return framing_ == FramingKind::Native ? HandleNative(frame, wrongItem) : HandleModbus(frame, wrongItem);
}

std::optional<Bytes> SimController::HandleNative(const Bytes& frame, bool wrongItem) {
    const Framing& native = FramingOf(FramingKind::Native);
    const int item = native.ItemOfFrame(frame);
    if (item == kNoItem)
        return std::nullopt;
    // Native frames carry the address at offset 1 and the read or write kind at offset 2.
    const int address = ByteAt(frame, 1);
    const std::uint8_t kind = ByteAt(frame, 2);
    // Address 0 is a broadcast: writes are applied, nothing is answered and reads are ignored.
    if (address == 0) {
        if (kind == NativeFraming::kWrite)
            Write(item, native.PayloadOfFrame(frame));
        return std::nullopt;
    }
    if (address != address_)
        return std::nullopt;
    // With wrongItem the reply names another item, but a write is still stored under the item that
    // was asked for.
    const int answered = wrongItem ? OtherItem(item, FramingKind::Native) : item;
    if (kind == NativeFraming::kRead) {
        const auto payload = ReadPayload(answered);
        // An item with no read payload gets no answer at all.
        if (!payload)
            return std::nullopt;
        return native.BuildReadFrame(address, answered, *payload);
    }
    if (kind == NativeFraming::kWrite) {
        // The acknowledgement still goes out under the old address when the address itself was written.
        if (!Write(item, native.PayloadOfFrame(frame)))
            return std::nullopt;
        return native.BuildWriteFrame(address, answered, {});
    }
    return std::nullopt;
}

Bytes SimController::ModbusReadPayload(int item) const {
    // Unlike the native handler, an item with no read payload gives empty data here rather than no
    // answer.
    Bytes payload = ReadPayload(item).value_or(Bytes{});
    // Replies come in whole registers: a table or holiday list of odd length gets a zero pad byte.
    const bool padded = item == kItemWorkTable || item == kItemHolidays;
    // The last start is seven bytes without the weekday, so it is always padded to eight.
    if (IsOneByteItem(item) || item == kItemLastStart || (padded && payload.size() % 2 != 0))
        payload += Byte(0);
    return payload;
}

std::optional<Bytes> SimController::HandleModbus(const Bytes& frame, bool wrongItem) {
    const Framing& modbus = FramingOf(FramingKind::Modbus);
    // A frame shorter than eight bytes, or one with a bad check, gets no answer.
    if (frame.size() < 8 || !modbus.IsCheckValid(frame))
        return std::nullopt;
    const int address = ByteAt(frame, 0);
    const std::uint8_t function = ByteAt(frame, 1);
    if (function != ModbusFraming::kRead && function != ModbusFraming::kWrite)
        return std::nullopt;
    if (address != 0 && address != address_)
        return std::nullopt;
    const int item = modbus.ItemOfFrame(frame);
    Bytes payload;
    if (function == ModbusFraming::kWrite) {
        const std::size_t count = ByteAt(frame, 6);
        // A write frame is the seven header bytes, the payload and the two check bytes, so a count
        // of 4 means 13 bytes.
        if (frame.size() != 9 + count)
            return std::nullopt;
        payload = frame.substr(7, count);
    }
    // An odd payload arrives padded to whole registers; the pad is dropped when the payload does not
    // fit the item with it.
    auto write = [&] {
        // For example, a run mode sent as 0x02 0x00 fails as two bytes and is then written as
        // 0x02.
        return Write(item, payload) || (!payload.empty() && payload.back() == 0 &&
                                        Write(item, payload.substr(0, payload.size() - 1)));
    };
    if (address == 0) {
        if (function == ModbusFraming::kWrite)
            write();
        return std::nullopt;
    }
    // A reply starts with the address and function of the request.
    Bytes reply{Byte(static_cast<unsigned>(address)), Byte(function)};
    auto exception = [&](std::uint8_t code) {
        reply[1] = Byte(function | kModbusException);
        reply += Byte(code);
        modbus.AppendCheck(reply);
        return reply;
    };
    // A register that maps to no item gets an illegal data address exception, for reads as well as
    // writes.
    if (FindItem(item) == nullptr)
        return exception(kIllegalDataAddress);
    const int answered = wrongItem ? OtherItem(item, FramingKind::Modbus) : item;
    if (function == ModbusFraming::kRead) {
        const Bytes data = ModbusReadPayload(answered);
        reply += Byte(static_cast<unsigned>(data.size()));
        reply += data;
    } else {
        if (!write())
            return exception(kIllegalDataValue);
        // A write reply gives the answered item's register, then echoes the quantity from offsets
        // 4 and 5 of the request.
        reply += Word(RegisterOfItem(answered));
        reply += frame.substr(4, 2);
    }
    modbus.AppendCheck(reply);
    return reply;
}

} // namespace brellis::rtusim
