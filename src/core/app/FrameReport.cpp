/*
 * Turns controller replies and frames into readable text for the monitor and brellis-cli.
 * DecodedFieldsOf lists, per controller generation, each field as two lambdas: one prints the
 * field from an RtuData, one overwrites it. DecodeReplyReport decodes the same reply into a fresh
 * RtuData and into one whose fields were all overwritten first, and keeps the fields whose
 * printout matches in both. A field the reply set matches; one it left alone does not, as long as
 * the overwritten value prints differently. DescribeFrame reads a frame's header through the given
 * framing, and CommandRecorder stands in as the process-wide data store for its own lifetime.
 */
#include "app/FrameReport.h"

#include <cstdio>
#include <memory>

#include "app/SchedulePageRules.h"
#include "protocol/Framing.h"
#include "protocol/Holidays.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/Rtu4Class.h"
#include "protocol/RtuData.h"
#include "protocol/StationValues.h"
#include "schedule/ScheduleText.h"
#include "util/DateTime.h"
#include "util/Error.h"
#include "util/Hex.h"
#include "util/Strings.h"

namespace brellis {

namespace {

std::string HexOf(const Bytes& bytes) {
    return BytesToHex(bytes, true);
}

// A one-element vector, so single-line and multi-line fields share DecodedField's print type.
std::vector<std::string> Line(const std::string& name, const std::string& value) {
    return {name + "=" + value};
}

template <class T> std::string Number(T value) {
    return std::to_string(value);
}

// The loops of a theme that switch, described as the schedule page describes them.
template <class Table> std::vector<std::string> ThemeLines(const Table& table) {
    std::vector<std::string> lines;
    TTheme theme;
    // A table that cannot be read as a theme gets no Theme lines; TableField still prints its hex
    // line.
    if (!ReceivedTheme(table, theme))
        return lines;
    // Loops with no used pair are left out, and the loop number is padded to two digits, so loop 3
    // prints as "Theme=03 " followed by its schedule text.
    for (int loop = 1; loop <= kLoopsPerTheme; ++loop)
        if (UsedPairCount(theme[loop - 1]) > 0)
            lines.push_back("Theme=" + PadLeft(std::to_string(loop), 2, '0') + " " +
                            DescribeSchedule(theme[loop - 1]));
    return lines;
}

template <class TimeTable>
DecodedField TableField(TimeTable& (*times)(RtuData&), const char* name, int theme, const Bytes& oneAction) {
    // The lambdas capture the accessor pointer, name, theme index and action bytes by value, so
    // they stay usable after this function returns.
    return {[=](RtuData& d) {
                const auto& table = times(d).Table(theme);
                auto lines = Line(name, HexOf(table.Encode()));
                for (auto& line : ThemeLines(table))
                    lines.push_back(line);
                return lines;
            },
            [=](RtuData& d) { times(d).Table(theme).Load(oneAction); }};
}

TRtu4TimeTable& Times4(RtuData& d) {
    return d.Rtu4TimeTable;
}
TRtu42TimeTable& Times42(RtuData& d) {
    return d.Rtu42TimeTable;
}

// The 16-loop work table shows itself; the 8-loop one is shown the same way with its eight loops.
std::vector<std::string> WorkTableLines(const TRtu4TimeStatusTable& table) {
    std::vector<std::string> lines;
    // Entries are numbered from 1; each state byte shows loops 1 to 8 as 0/1 characters, bit 0
    // first, so a state of 3 gives 11000000 after the entry's hour and minute.
    for (int i = 1; i <= table.Count(); ++i) {
        const TRtu4TimeStatus& entry = *table.GetEntry(i);
        std::string loops;
        for (int loop = 1; loop <= 8; ++loop)
            loops += (entry.State() >> (loop - 1)) & 1 ? '1' : '0';
        lines.push_back("WorkTable=" + PadLeft(std::to_string(i), 2, '0') + " " +
                        FormatHourMinute(entry.Time()) + " " + loops);
    }
    // An empty table still prints a bare "WorkTable=" line, so the field always has a printout to
    // compare.
    if (lines.empty())
        lines.push_back("WorkTable=");
    return lines;
}

std::vector<std::string> WorkTableLines(const TRtu42TimeStatusTable& table) {
    std::vector<std::string> lines;
    const std::string text = table.ToText();
    // Splits the text at CRLF pairs; the last piece runs to the end, and a trailing CRLF adds no
    // empty line because the loop stops at the text's end. Example: "a\r\nb" gives WorkTable=a and
    // WorkTable=b.
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find("\r\n", start);
        lines.push_back("WorkTable=" + text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 2;
    }
    if (lines.empty())
        lines.push_back("WorkTable=");
    return lines;
}

template <class Objects>
void AddTableFields(std::vector<DecodedField>& fields, Objects& (*times)(RtuData&), const Bytes& action) {
    fields.push_back(TableField(times, "NormalTable", kThemeNormal, action));
    fields.push_back(TableField(times, "WeekendTable", kThemeWeekend, action));
    fields.push_back(TableField(times, "HolidayTable", kThemeHoliday, action));
    // Date-time, weekday and current theme id are read from the same time object as the three
    // tables, through the accessor captured by value.
    fields.push_back(
        {[=](RtuData& d) { return Line("CurrentDateTime", FormatDateTime(times(d).CurrentDateTime())); },
         [=](RtuData& d) { times(d).SetCurrentDateTime(1); }});
    fields.push_back({[=](RtuData& d) { return Line("RtuWeek", Number(times(d).RtuWeek())); },
                      [=](RtuData& d) { times(d).SetRtuWeek(-1); }});
    fields.push_back({[=](RtuData& d) { return Line("CurrentThemeId", Number(+times(d).CurrentThemeId())); },
                      [=](RtuData& d) { times(d).SetCurrentThemeId(99); }});
}

} // namespace

std::vector<DecodedField> DecodedFieldsOf(int generation) {
    std::vector<DecodedField> fields;
    // Only generation 4 selects the 8-loop objects; any other number gets the 42 ones.
    const bool g4 = generation == 4;
    if (g4) {
        AddTableFields(fields, &Times4, Bytes("\x80\x18\x00\x01", 4));
        fields.push_back({[](RtuData& d) { return WorkTableLines(d.Rtu4WorkTable); },
                          [](RtuData& d) { d.Rtu4WorkTable.Decode(Bytes("\x01\x01\x18\x30\x01", 5)); }});
        fields.push_back({[](RtuData& d) { return Line("Status", HexOf(d.Rtu4Status.StateBytes())); },
                          [](RtuData& d) { d.Rtu4Status.LoadBytes("\x01\x01"); }});
    } else {
        AddTableFields(fields, &Times42, Bytes("\x80\x18\x00\x00\x01", 5));
        fields.push_back({[](RtuData& d) { return WorkTableLines(d.Rtu42WorkTable); },
                          [](RtuData& d) { d.Rtu42WorkTable.Decode(Bytes("\x01\x01\x18\x30\x00\x01", 6)); }});
        fields.push_back({[](RtuData& d) { return Line("Status", HexOf(d.Rtu42Status.StateBytes())); },
                          [](RtuData& d) { d.Rtu42Status.LoadBytes("\x01\x01\x01\x01"); }});
    }

    using P = TRtu4Parameters;
    // params picks the generation's parameter object each time it is called, so one set of print
    // and overwrite lambdas serves both generations through TRtu4Parameters.
    const auto params = [g4](RtuData& d) -> P& { return g4 ? d.Rtu4Params : d.Rtu42Params; };
    // add takes fields and params by reference but runs only inside this function; the lambdas it
    // stores copy name, print, disturb and params.
    const auto add = [&](const char* name, std::function<std::string(const P&)> print,
                         std::function<void(P&)> disturb) {
        fields.push_back({[=](RtuData& d) { return Line(name, print(params(d))); },
                          [=](RtuData& d) { disturb(params(d)); }});
    };
    add(
        "PerformMode", [](const P& p) { return Number(+p.PerformMode()); },
        [](P& p) { p.SetPerformMode(99); });
    add(
        "WeekendDays", [](const P& p) { return Number(+p.WeekendDays()); },
        [](P& p) { p.SetWeekendDays(1); });
    add(
        "OnCorrection", [](const P& p) { return Number(p.OnCorrection()); },
        [](P& p) { p.SetOnCorrection(999); });
    add(
        "OffCorrection", [](const P& p) { return Number(p.OffCorrection()); },
        [](P& p) { p.SetOffCorrection(999); });
    add(
        "LightControl", [](const P& p) { return Number(+p.LightControl()); },
        [](P& p) { p.SetLightControl(1); });
    add(
        "AlwaysOffLoops", [](const P& p) { return Number(p.AlwaysOffLoops()); },
        [](P& p) { p.SetAlwaysOffLoops(1); });
    add(
        "RtuLongitude", [](const P& p) { return FormatShortest(p.RtuLongitude()); },
        [](P& p) { p.SetRtuLongitude(999); });
    add(
        "RtuLatitude", [](const P& p) { return FormatShortest(p.RtuLatitude()); },
        [](P& p) { p.SetRtuLatitude(999); });
    add(
        "OffAngle", [](const P& p) { return FormatShortest(p.OffAngle()); }, [](P& p) { p.SetOffAngle(9); });
    add(
        "OnAngle", [](const P& p) { return FormatShortest(p.OnAngle()); }, [](P& p) { p.SetOnAngle(9); });
    add(
        "LastStartTime", [](const P& p) { return FormatDateTime(p.LastStartTime()); },
        [](P& p) { p.SetLastStartTime(1); });
    add(
        "VersionText", [](const P& p) { return p.VersionText(); }, [](P& p) { p.SetVersionText("?"); });
    add(
        "ReportedAddress", [](const P& p) { return Number(p.ReportedAddress()); },
        [](P& p) { p.SetReportedAddress(-1); });
    add(
        "ClockCorrection", [](const P& p) { return Number(p.ClockCorrection()); },
        [](P& p) { p.SetClockCorrection(1); });
    add(
        "LoopOutputs", [](const P& p) { return Number(p.LoopOutputs()); }, [](P& p) { p.SetLoopOutputs(1); });
    add(
        "TempOnLoops", [](const P& p) { return Number(p.TempOnLoops()); }, [](P& p) { p.SetTempOnLoops(1); });
    add(
        "RtuTimeZone", [](const P& p) { return FormatShortest(p.RtuTimeZone()); },
        [](P& p) { p.SetRtuTimeZone(99); });
    add(
        "Holidays",
        [](const P& p) {
            // Dates are joined with commas and no space; an empty holiday list prints "Holidays="
            // with nothing after it.
            std::vector<std::string> dates;
            p.Holidays().ToStrings(dates);
            std::string text;
            for (const auto& date : dates)
                text += (text.empty() ? "" : ",") + date;
            return text;
        },
        [](P& p) { p.Holidays().Clear(); });
    add(
        "LightThresholds", [](const P& p) { return Number(p.LightThresholds()); },
        [](P& p) { p.SetLightThresholds(1); });
    return fields;
}

// ---- Decoding a reply ------------------------------------------------------------------------------------

ReplyReport DecodeReplyReport(int item, const Bytes& reply, int generation, std::int32_t address) {
    // The controller object is built on a throwaway StationValues named "brellis" at the given
    // address; generation 4 gets a TRtu4, any other a TRtu42.
    StationValues station;
    station.name = "brellis";
    station.address1 = address;
    std::unique_ptr<TRtu4> rtu;
    if (generation == 4)
        rtu = std::make_unique<TRtu4>(address, &station, "");
    else
        rtu = std::make_unique<TRtu42>(address, &station, "");
    // Installed as the data store for the whole decode; its destructor puts the previous store
    // back on every way out, the early return included.
    const CommandRecorder recorder;
    const std::vector<DecodedField> fields = DecodedFieldsOf(generation);
    RtuData fresh;
    RtuData disturbed;
    // Every field is overwritten before either decode, so the two decodes start from different
    // data.
    for (const DecodedField& f : fields)
        f.disturb(disturbed);
    ReplyReport report;
    try {
        // Only the fresh decode sets Accepted; the second call's result is ignored and only the
        // data it leaves is used.
        report.Accepted = rtu->DecodeReply(item, reply, fresh);
        rtu->DecodeReply(item, reply, disturbed);
    } catch (const GeneralError& e) {
        report.Accepted = false;
        report.Error = e.what();
        return report;
    }
    for (const DecodedField& f : fields) {
        const auto lines = f.print(fresh);
        // Kept lines are appended field by field, so the report follows DecodedFieldsOf's order.
        if (lines != f.print(disturbed))
            continue;
        report.Lines.insert(report.Lines.end(), lines.begin(), lines.end());
    }
    return report;
}

// ---- The header of a frame -------------------------------------------------------------------------------

FrameSummary DescribeFrame(const Bytes& frame, const Framing& framing, int item) {
    FrameSummary s;
    s.Hex = HexOf(frame);
    s.CheckValid = framing.IsCheckValid(frame);
    // The framing reads nothing from a frame whose check value is wrong; the operator still wants to see
    // what its bytes say, so its fields are read from a copy with the right check value.
    Bytes readable = frame;
    // Frames of two bytes or fewer are read as they are; longer ones have their last two bytes
    // dropped and a check value appended again by the framing.
    if (!s.CheckValid && readable.size() > 2) {
        readable.resize(readable.size() - 2);
        framing.AppendCheck(readable);
    }
    s.Address = framing.AddressOfFrame(readable);
    s.Kind = framing.KindOfFrame(readable);
    // Kinds other than the framing's read and write kinds show as two uppercase hex digits, such
    // as 0x0A as 0A.
    if (s.Kind == framing.ReadKind()) {
        s.KindText = "读取";
    } else if (s.Kind == framing.WriteKind()) {
        s.KindText = "写入";
    } else {
        char text[8];
        std::snprintf(text, sizeof text, "%02X", static_cast<unsigned>(s.Kind));
        s.KindText = text;
    }
    const int carried = framing.ItemOfFrame(readable);
    // An item given by the caller (0 or more) wins over the one in the frame; with neither, Item
    // is -1 and ItemName is empty.
    s.Item = item >= 0 ? item : (carried == kNoItem ? -1 : carried);
    s.ItemName = s.Item >= 0 ? ItemName(s.Item) : "";
    s.PayloadHex = HexOf(framing.PayloadOfFrame(readable));
    return s;
}

// ---- CommandRecorder -------------------------------------------------------------------------------------

CommandRecorder::CommandRecorder() : previous_(SetDataStore(this)) {}

// Puts back whatever store was installed when this recorder was built, null included.
CommandRecorder::~CommandRecorder() {
    SetDataStore(previous_);
}

} // namespace brellis
