// Replies are outside input: both controller generations must decode any bytes, as they come and wrapped
// in a valid frame of each framing, for any item, without crashing, raising only the general error and only
// for the holiday list, and keeping every stored value within what the controller can report.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "protocol/DataStore.h"
#include "protocol/Framing.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/Rtu4Class.h"
#include "protocol/RtuData.h"
#include "util/Error.h"
#include "support/DirectCableStation.h"

using namespace brellis;

namespace {

// Takes the clock writes that a decode queues for a controller whose clock is lost.
class Store : public TIData {
public:
    TDataSet* OpenDataSet() override { return nullptr; }
    void CloseDataSet(TDataSet*) override {}
    int ExecStatement(const std::string&) override { return 0; }
    bool IsConnected() override { return true; }
    void SendCommand(int, std::int32_t, TDateTime, TDateTime, int item, bool isWrite, const Bytes&, bool,
                     const std::string&) override {
        if (item != kItemRtuClock || !isWrite)
            std::abort();
    }
    void SendCommandEx(int, std::int32_t, int, int, const std::string&, const std::string&) override {}
};

void Check(bool condition) {
    if (!condition)
        std::abort();
}

bool Within(double value, double low, double high) {
    return value >= low && value <= high;
}

void CheckParams(const TRtu4Parameters& p) {
    Check(p.PerformMode() <= 4);
    Check((p.WeekendDays() & 1) == 0);
    Check(Within(p.OnCorrection(), -128, 127) && Within(p.OffCorrection(), -128, 127));
    Check(Within(p.RtuLongitude(), -180, 180) && Within(p.RtuLatitude(), -90, 90));
    Check(Within(p.OnAngle(), -0.3, 0.3) && Within(p.OffAngle(), -0.3, 0.3));
    Check(Within(p.RtuTimeZone(), -12, 14));
    Check(p.ReportedAddress() >= 0 && p.ReportedAddress() <= 254);
    Check(p.Holidays().Count() <= THolidaysList::kCapacity);
    const unsigned on = p.LightThresholds() >> 16;
    const unsigned off = p.LightThresholds() & 0xFFFF;
    Check(p.LightThresholds() == 0 || (Within(on, 10, 250) && Within(off, 10, 250)));
}

template <class TimeTable> void CheckTimes(const TimeTable& t) {
    constexpr std::size_t kActionSize = TimeTable::ActionTable::Action::kSize;
    for (int theme : {kThemeNormal, kThemeWeekend, kThemeHoliday}) {
        const auto& table = t.Table(theme);
        Check(table.Count() <= 15 &&
              table.Encode().size() == static_cast<std::size_t>(table.Count()) * kActionSize);
    }
    Check(t.CurrentThemeId() <= 4);
    Check(t.RtuWeek() >= 0 && t.RtuWeek() <= 7);
}

void CheckData(const RtuData& d) {
    CheckParams(d.Rtu4Params);
    CheckParams(d.Rtu42Params);
    Check(d.Rtu4Params.LightThresholds() == 0); // only a 16-loop controller reports them
    CheckTimes(d.Rtu4TimeTable);
    CheckTimes(d.Rtu42TimeTable);
    Check(d.Rtu4WorkTable.Count() <= 17 && d.Rtu42WorkTable.Count() <= 17);
}

// The item whose rules a decode applies: the request's item for a TRtu42 in the Modbus framing, else the
// item the reply names.
int RowItem(bool rtu42, int item, const Bytes& reply) {
    if (rtu42 && CurrentFramingKind() == FramingKind::Modbus)
        return item;
    return TRtu4::ItemOfFrame(reply);
}

void Decode(TRtu4& rtu, bool rtu42, int item, const Bytes& reply, RtuData& data) {
    bool accepted = false;
    try {
        accepted = rtu.DecodeReply(item, reply, data);
    } catch (const GeneralError&) {
        Check(RowItem(rtu42, item, reply) == kItemHolidays);
        return;
    }
    // An accepted clock reading is a real date.
    if (accepted && TRtu4::IsDataReply(reply) && RowItem(rtu42, item, reply) == kItemRtuClock)
        Check((rtu42 ? data.Rtu42TimeTable.CurrentDateTime() : data.Rtu4TimeTable.CurrentDateTime()) != 0);
}

// A data reply of the current framing around the payload; empty when the payload does not fit a frame.
Bytes Wrap(int item, const Bytes& payload) {
    if (payload.size() > 250)
        return {};
    if (CurrentFramingKind() == FramingKind::Native)
        return CurrentFraming().BuildReadFrame(1, item, payload);
    Bytes reply{'\x01', '\x03', static_cast<char>(payload.size())};
    reply += payload;
    CurrentFraming().AppendCheck(reply);
    return reply;
}

} // namespace

// The first byte is the item the request asked for (every id, named or not), the rest the reply, decoded as
// it comes and as the payload of a data reply for that item.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    static const test::DirectCableStation station;
    static Store store;
    SetDataStore(&store);
    TRtu4 rtu4(1, &station, "");
    TRtu42 rtu42(1, &station, "");
    const int item = data[0];
    const Bytes bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    RtuData decoded;
    for (FramingKind kind : {FramingKind::Native, FramingKind::Modbus}) {
        ScopedFraming framing(kind);
        Decode(rtu4, false, item, bytes, decoded);
        Decode(rtu42, true, item, bytes, decoded);
        const Bytes reply = Wrap(item, bytes);
        if (!reply.empty()) {
            Decode(rtu4, false, item, reply, decoded);
            Decode(rtu42, true, item, reply, decoded);
        }
        CheckData(decoded);
    }
    SetDataStore(nullptr);
    return 0;
}
