// Between the sender and the station history.
#include "app/HistoryLink.h"

#include <algorithm>

#include "app/Settings.h"
#include "history/SqliteHistoryStore.h"
#include "protocol/Framing.h"
#include "protocol/Holidays.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/Rtu4Class.h"
#include "util/Clock.h"
#include "util/Hex.h"
#include "util/IniFile.h"
#include "util/Strings.h"

namespace brellis {

namespace {

// NoReply breaks out of the switch and falls through to Lost, as would any value not listed.
Outcome OutcomeOf(SettleOutcome outcome) {
    switch (outcome) {
    case SettleOutcome::Answered:
        return Outcome::Ok;
    case SettleOutcome::WrongReply:
        return Outcome::Wrong;
    case SettleOutcome::NotSent:
        return Outcome::NotSent;
    case SettleOutcome::NoReply:
        break;
    }
    return Outcome::Lost;
}

// Reads the first two bytes as a big-endian signed value: 0xFF 0x38 gives -200. Callers check the
// size first.
std::int16_t Signed16(const Bytes& p) {
    return static_cast<std::int16_t>((ByteAt(p, 0) << 8) | ByteAt(p, 1));
}

// "回路1,3,9" for the loops set in a mask (bit n - 1 for loop n), "无" for none.
std::string LoopList(unsigned mask) {
    // Bit 0 is loop 1: mask 0x0105 has bits 0, 2 and 8 set and gives "回路1,3,9".
    std::string text;
    for (int n = 1; n <= 16; ++n)
        if (mask & (1u << (n - 1)))
            text += (text.empty() ? "回路" : ",") + std::to_string(n);
    return text.empty() ? "无" : text;
}

// The value of a write as its payload says it, for the items whose payload says it plainly (the schedule
// pages hand over their themes' descriptions, see WrittenValueScope); empty for the others.
std::string PayloadValue(int item, const Bytes& p) {
    // The byte is read unsigned, so 0xF6 compares as 246; the items that want a sign cast it back
    // to int8_t.
    const auto byte0 = [&] { return static_cast<unsigned>(ByteAt(p, 0)); };
    switch (item) {
    case kItemRtuClock:
        // Needs at least seven BCD bytes; only the first seven are decoded.
        return p.size() >= 7 ? "时钟 " + FormatDateTime(TRtu4::DecodeBcdDateTime(p.substr(0, 7))) : "";
    case kItemOnCorrection:
    case kItemOffCorrection:
        // A single signed byte of minutes: 0xF6 gives "-10 分钟".
        return p.size() == 1 ? std::to_string(static_cast<std::int8_t>(byte0())) + " 分钟" : "";
    case kItemRunMode: {
        static const char* const kModes[] = {"总是执行普通方案", "周末->普通", "节日->普通",
                                             "节日->周末->普通"};
        // Mode bytes 1 to 4 index kModes from zero; 0, 5 or a longer payload give empty text.
        return p.size() == 1 && byte0() >= 1 && byte0() <= 4 ? kModes[byte0() - 1] : "";
    }
    case kItemWeekendDays:
    case kItemLightControl:
        return p.size() == 1 ? "0x" + HexDigits(byte0(), 2) : "";
    case kItemRtuAddress:
        return p.size() == 1 ? std::to_string(byte0()) : "";
    case kItemAlwaysOffLoops:
    case kItemTempOnLoops:
        if (p.size() == 1)
            return LoopList(byte0());
        // In the two-byte form the first byte holds loops 9 to 16 and the second loops 1 to 8, so
        // 0x01 0x05 gives "回路1,3,9"; the one-byte form covers loops 1 to 8 only.
        return p.size() == 2 ? LoopList((byte0() << 8) | ByteAt(p, 1)) : "";
    case kItemLongitude:
    case kItemLatitude:
        // Hundredths of a degree: 0x2F 0x44 is 12100 and prints "121.00".
        return p.size() == 2 ? FormatFixed(Signed16(p) / 100.0, 2) : "";
    case kItemLightThresholds:
        // Two signed words: the on threshold first, then the off threshold.
        return p.size() == 4
                   ? "开灯 " + std::to_string(Signed16(p)) + " 关灯 " + std::to_string(Signed16(p.substr(2)))
                   : "";
    case kItemOnAngle:
    case kItemOffAngle:
        // A signed byte in hundredths: 0x9C is -100 and prints "-1.00".
        return p.size() == 1 ? FormatFixed(static_cast<std::int8_t>(byte0()) / 100.0, 2) : "";
    case kItemRestart:
    case kItemClearData:
        // The payload is shown as text only when every byte is printable ASCII; an empty payload
        // yields empty text either way.
        return std::all_of(p.begin(), p.end(), [](char ch) { return ch >= 0x20 && ch < 0x7F; }) ? p : "";
    case kItemHolidays: {
        THolidaysList list;
        std::vector<std::string> dates;
        // A decode that returns false or throws both give empty text, which makes the caller fall
        // back to the caption.
        try {
            if (!list.Decode(p))
                return "";
        } catch (const std::exception&) {
            return "";
        }
        list.ToStrings(dates);
        std::string text;
        for (const std::string& date : dates)
            text += (text.empty() ? "" : ",") + date;
        // A list that decodes to no dates shows "无".
        return text.empty() ? "无" : text;
    }
    default:
        return "";
    }
}

} // namespace

// Builds one command record per settled command, and for an answered read of loop states or a
// clock read a second record. The written text comes from the given value, else the command's
// Value, else text read from the sent frame's payload, else the caption.
std::vector<HistoryRecord> HistoryRecordsOf(const SettledCommand& c, const StationRef& station,
                                            const std::string& value) {
    const Framing& framing = CurrentFraming();
    const Outcome outcome = OutcomeOf(c.Outcome);
    std::vector<HistoryRecord> records;

    std::string text = value.empty() ? c.Value : value;
    if (c.IsWrite && text.empty()) {
        // Read from the sent frame, since the value of a write is carried by the command, not the
        // reply.
        const std::string plain = PayloadValue(c.Item, framing.PayloadOfFrame(c.Frame));
        // The clock's value reads on its own; the others say which setting they are.
        text = plain.empty() ? c.Caption : c.Item == kItemRtuClock ? plain : ItemName(c.Item) + " " + plain;
    }
    // Only writes keep the text; reads store an empty value.
    records.emplace_back(
        CommandRecord{c.Time, station, c.Item, c.IsWrite, c.Frame, c.Reply, outcome, c.IsWrite ? text : ""});

    // A write yields just the command row.
    if (c.IsWrite)
        return records;
    // Only an answered reply is decoded. A lost, wrong or unsent read of loop states still gets a
    // status row with its outcome, zero loops and inputs, and light false.
    const Bytes payload = outcome == Outcome::Ok ? framing.PayloadOfFrame(c.Reply) : Bytes();
    if (c.Item == kItemLoopInputs) {
        // Two bytes of loop states from the older controllers; the newer add the output and light bytes.
        StatusRecord status{c.Time, station, outcome, 0, 0, false};
        if (payload.size() >= 2)
            status.loops = (ByteAt(payload, 0) << 8) | ByteAt(payload, 1);
        // Inputs come from byte 2; light is true when any of the low seven bits of byte 3 is set,
        // so 0x80 gives false and 0x81 gives true.
        if (payload.size() >= 4) {
            status.inputs = ByteAt(payload, 2);
            status.light = (ByteAt(payload, 3) & 0x7F) != 0;
        }
        records.emplace_back(status);
    } else if (c.Item == kItemRtuClock && payload.size() >= 7) {
        const TDateTime rtu = TRtu4::DecodeBcdDateTime(payload.substr(0, 7));
        // A decoded zero is skipped. The day difference times 86400 gives seconds, so a controller
        // 30 s ahead of the command's time records +30.
        if (rtu != 0)
            records.emplace_back(ClockRecord{c.Time, station, (rtu - c.Time) * 86400.0});
    }
    return records;
}

// A null recorder gives an empty function; the hook holds a share of the recorder, which keeps it
// alive as long as the hook exists.
std::function<void(const SettledCommand&)> HistorySink(std::shared_ptr<HistoryRecorder> recorder) {
    if (!recorder)
        return {};
    return [recorder = std::move(recorder)](const SettledCommand& command) {
        const StationRef station{command.Station.Number, command.Station.Name, command.Station.Address};
        recorder->Add(HistoryRecordsOf(command, station));
    };
}

std::function<void(const ClaimEvent&, const std::string&)>
AddressHistorySink(std::shared_ptr<HistoryRecorder> recorder) {
    if (!recorder)
        return {};
    return [recorder = std::move(recorder)](const ClaimEvent& event, const std::string& line) {
        // Events other than Moved and Conflict are ignored.
        if (event.What != ClaimEvent::Kind::Moved && event.What != ClaimEvent::Kind::Conflict)
            return;
        const StationRef station{event.Number, event.Name, event.RtuAddress};
        // Item 0, a read, with empty frame and reply; Moved records Ok and Conflict records Wrong,
        // with the monitor's line as the value.
        recorder->Add(CommandRecord{Now(),
                                    station,
                                    0,
                                    false,
                                    {},
                                    {},
                                    event.What == ClaimEvent::Kind::Moved ? Outcome::Ok : Outcome::Wrong,
                                    line});
    };
}

std::unique_ptr<HistoryRecorder> OpenHistoryRecorder(const std::string& dataFolder,
                                                     const std::string& settingsFile,
                                                     HistoryRecorder::ProblemSink problems, bool prune) {
    HistorySettings settings;
    // The tool's place judges the loops by the sun.
    TYearCheckPlace place;
    // If the history settings are read but the system settings throw, the read limits are kept and
    // the place stays default.
    try {
        settings = ReadHistorySettings(IniFile(settingsFile));
        const SystemSettings system = LoadSystemSettings(settingsFile);
        place = {system.Longitude, system.Latitude, system.TimeZone};
    } catch (const std::exception&) {
        // An unreadable settings file leaves the defaults; the history still works.
    }
    // The factory captures copies of the folder, prune flag, limits and place, so the store can be
    // opened later; with prune false, 0 is passed instead of keepDays.
    return std::make_unique<HistoryRecorder>(
        // The long-running writers check the file as they open it; a one-shot run would pay up to a second.
        [dataFolder, prune, limits = settings.limits, place] {
            auto store = SqliteHistoryStore::OpenForWriting(dataFolder, Now(), prune);
            store->SetAlarmLimits(limits);
            store->SetPlace(place);
            return store;
        },
        std::move(problems), prune ? settings.keepDays : 0);
}

} // namespace brellis
