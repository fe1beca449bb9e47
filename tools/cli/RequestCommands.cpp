// brellis-cli request and decode: the frames a controller object queues for a read or for a value, and what
// its decoder makes of a reply. The controller sits in a minimal station of its own on the direct cable, at
// the address given with --address.
#include <cstdint>
#include <memory>
#include <vector>

#include "Cli.h"
#include "protocol/DataStore.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/Rtu4Class.h"
#include "util/DateTime.h"
#include "util/Strings.h"

namespace brellis::cli {
namespace {

constexpr long long kMaxAddress = 0x7FFFFFFF; // an RTU address is 32 bits; frames carry its low byte

// A station on the direct cable with one controller, so that frames carry no remote prefix.
class CliStation : public RtuStationView {
public:
    explicit CliStation(std::int32_t address) : address_(address) {}
    std::string Name() const override { return "brellis-cli"; }
    std::int32_t RtuAddress1() const override { return address_; }
    std::int32_t RtuAddress2() const override { return 0; }
    int RtuCount() const override { return 1; }
    std::uint8_t CommType() const override { return 0; }
    std::string SimNumber() const override { return {}; }
    std::string PhoneNumber() const override { return {}; }
    std::string IpAddress() const override { return {}; }
    std::int32_t IpPort() const override { return 0; }
    std::uint16_t LoopsInUse() const override { return 0xFFFF; }

private:
    std::int32_t address_;
};

// Stands in for the store while a command runs and keeps the frames handed to it, in queue order.
class FrameRecorder : public TIData {
public:
    FrameRecorder() { SetDataStore(this); }
    ~FrameRecorder() override { SetDataStore(nullptr); }
    FrameRecorder(const FrameRecorder&) = delete;
    FrameRecorder& operator=(const FrameRecorder&) = delete;

    std::vector<Bytes> frames;

    TDataSet* OpenDataSet() override { return nullptr; }
    void CloseDataSet(TDataSet*) override {}
    int ExecStatement(const std::string&) override { return 0; }
    bool IsConnected() override { return true; }
    void SendCommand(int, std::int32_t, TDateTime, TDateTime, int, bool, const Bytes& frame, bool,
                     const std::string&) override {
        frames.push_back(frame);
    }
    void SendCommandEx(int, std::int32_t, int, int, const std::string&, const std::string&) override {}
};

// The options a request or decode command takes among its words, and the words left after them.
struct Invocation {
    std::int32_t address = 1;
    int generation = 42;
    std::vector<std::string> words;
};

Invocation TakeOptions(const std::vector<std::string>& words) {
    Invocation inv;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w == "--address" || w == "--generation") {
            if (i + 1 >= words.size())
                throw UsageError(w + " needs a value");
            const std::string& value = words[++i];
            if (w == "--address") {
                inv.address = static_cast<std::int32_t>(ParseInteger(value, 0, kMaxAddress, "address"));
            } else {
                if (value != "4" && value != "42")
                    throw UsageError("generation must be 4 or 42: " + value);
                inv.generation = value == "4" ? 4 : 42;
            }
        } else {
            inv.words.push_back(w);
        }
    }
    return inv;
}

std::unique_ptr<TRtu4> MakeRtu(const Invocation& inv, const CliStation& station) {
    if (inv.generation == 4)
        return std::make_unique<TRtu4>(inv.address, &station, "");
    return std::make_unique<TRtu42>(inv.address, &station, "");
}

int ParseItem(const std::string& text) {
    return static_cast<int>(ParseInteger(text, 0, 255, "item"));
}

std::int32_t ParseInt32(const std::string& text, const std::string& what) {
    return static_cast<std::int32_t>(ParseInteger(text, INT32_MIN, INT32_MAX, what));
}

double ParseDecimal(const std::string& text, const std::string& what) {
    double v = 0;
    if (!TryParseDouble(text, v))
        throw UsageError(what + " is not a decimal number: " + text);
    return v;
}

std::vector<std::string> CommaList(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        parts.push_back(
            Trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start)));
        if (comma == std::string::npos)
            return parts;
        start = comma + 1;
    }
}

// Weekend days as the writer takes them: day d (1 Monday .. 7 Sunday) at bit d.
std::uint8_t ParseDays(const std::string& text) {
    if (text == "none")
        return 0;
    unsigned days = 0;
    for (const std::string& part : CommaList(text))
        days |= 1u << ParseInteger(part, 1, 7, "day");
    return static_cast<std::uint8_t>(days);
}

std::uint32_t ParseThresholds(const std::string& text) {
    const auto parts = CommaList(text);
    if (parts.size() != 2)
        throw UsageError("thresholds are ON,OFF: " + text);
    const auto on = ParseInteger(parts[0], 0, 0xFFFF, "switch-on threshold");
    const auto off = ParseInteger(parts[1], 0, 0xFFFF, "switch-off threshold");
    return static_cast<std::uint32_t>(on << 16 | off);
}

// Runs the value writer of the item on the value text; the writer itself refuses values out of its range.
void WriteValue(TRtu4& rtu, int item, const std::string& value) {
    switch (item) {
    case kItemRunMode:
        return rtu.WritePerformMode(ParseInt32(value, "mode index"));
    case kItemWeekendDays:
        return rtu.WriteWeekendDays(ParseDays(value));
    case kItemOnCorrection:
        return rtu.WriteOnCorrection(ParseInt32(value, "minutes"));
    case kItemOffCorrection:
        return rtu.WriteOffCorrection(ParseInt32(value, "minutes"));
    case kItemRtuAddress:
        return rtu.WriteRtuAddress(ParseInt32(value, "address"));
    case kItemAlwaysOffLoops:
        return rtu.WriteAlwaysOffLoops(
            static_cast<std::uint32_t>(ParseInteger(value, 0, 0xFFFFFFFF, "mask")));
    case kItemTempOnLoops:
        return rtu.WriteTempOnLoops(static_cast<std::uint32_t>(ParseInteger(value, 0, 0xFFFFFFFF, "mask")));
    case kItemRtuClock: {
        TDateTime time = 0;
        if (!TryParseDateTime(value, time))
            throw UsageError("date-time is not YYYY-MM-DD HH:MM:SS: " + value);
        return rtu.WriteClock(time);
    }
    case kItemLightControl:
        return rtu.WriteLightControl(static_cast<std::uint8_t>(ParseInteger(value, 0, 255, "byte")));
    case kItemRestart:
        return rtu.WriteResetFlag(value);
    case kItemClearData:
        return rtu.WriteInitFlag(value);
    case kItemLongitude:
        return rtu.WriteLongitude(ParseDecimal(value, "longitude"));
    case kItemLatitude:
        return rtu.WriteLatitude(ParseDecimal(value, "latitude"));
    case kItemOnAngle:
        return rtu.WriteOnAngle(ParseDecimal(value, "angle"));
    case kItemOffAngle:
        return rtu.WriteOffAngle(ParseDecimal(value, "angle"));
    case kItemLightThresholds:
        return rtu.WriteLightThresholds(ParseThresholds(value));
    default:
        throw UsageError("item " + std::to_string(item) + " has no value writer");
    }
}

int RequestCommand(Context& ctx) {
    const Invocation inv = TakeOptions(ctx.words);
    const auto& words = inv.words;
    const std::string usage = "usage: brellis-cli request read ITEM | request write ITEM VALUE [--address A]";
    if (words.empty())
        throw UsageError(usage);
    const CliStation station(inv.address);
    const auto rtu = MakeRtu(inv, station);
    FrameRecorder recorder;
    if (words[0] == "read" && words.size() == 2) {
        rtu->ReadItem(ParseItem(words[1]));
    } else if (words[0] == "write" && words.size() >= 3) {
        // A value with blanks may come as one word or as several.
        std::string value = words[2];
        for (std::size_t i = 3; i < words.size(); ++i)
            value += " " + words[i];
        WriteValue(*rtu, ParseItem(words[1]), value);
    } else {
        throw UsageError(usage);
    }
    for (const Bytes& frame : recorder.frames)
        ctx.out << Hex(frame) << "\n";
    return 0;
}

const Registration
    kRequest("request",
             "request read ITEM | request write ITEM VALUE   [--address A] [--generation 4|42] "
             "the frames a read or a value writer queues",
             RequestCommand);

} // namespace
} // namespace brellis::cli
