// brellis-cli history: the station history of the data folder (status reads, commands, availability per
// station, current alarms), as lines or as a CSV file; and the recording of brellis-cli's own commands.
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>

#include "Cli.h"
#include "CliHistory.h"
#include "app/HistoryLink.h"
#include "app/HistoryView.h"
#include "history/SqliteHistoryStore.h"
#include "protocol/Rtu4Class.h"
#include "stations/DataStoreIni.h"
#include "util/Csv.h"
#include "util/Hex.h"
#include "util/IniFile.h"
#include "util/Paths.h"
#include "util/Strings.h"

namespace brellis::cli {

CliHistory::CliHistory(const Options& options, StationRef station, std::string value)
    : station_(std::move(station)), value_(std::move(value)) {
    if (!options.history || options.dataDir.empty())
        return;
    recorder_ = OpenHistoryRecorder(
        options.dataDir, options.dataDir + "/" + SettingsFileName(options.edition->program),
        [](const std::string& problem) { std::cerr << "brellis-cli: " << problem << "\n"
                                                   << std::flush; });
}

std::function<void(const SettledCommand&)> CliHistory::Sink() const {
    if (!recorder_)
        return {};
    return [recorder = recorder_, station = station_, value = value_](const SettledCommand& command) {
        for (HistoryRecord& record : HistoryRecordsOf(command, station, value))
            recorder->Add(std::move(record));
    };
}

std::function<void(const ClaimEvent&, const std::string&)> CliHistory::AddressSink() const {
    return AddressHistorySink(recorder_);
}

StationRef RegisterStation(const TIDataTest& store, std::int32_t address) {
    TStationRecord record;
    if (store.FindStationByAddress(address, record))
        return {record.Number, record.Name, address};
    return {0, "", address};
}

std::string WrittenValue(bool write, int item, const std::string& value) {
    // Item 82 takes no value: the history shows the time the controller was set to.
    if (!write || value.empty())
        return {};
    return TRtu4::ItemName(item) + " " + value;
}

namespace {

struct Period {
    TDateTime from = 0;
    TDateTime to = std::numeric_limits<double>::max();
};

struct HistoryWords {
    std::vector<std::string> rest;
    Period period;
    bool fromGiven = false;
    bool toGiven = false;
    std::string csv;
};

// --from and --to take a date (the whole day) or a date and time; the period is [from, to).
HistoryWords TakeHistoryWords(const std::vector<std::string>& words) {
    HistoryWords h;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w != "--from" && w != "--to" && w != "--csv") {
            h.rest.push_back(w);
            continue;
        }
        if (i + 1 >= words.size())
            throw UsageError(w + " needs a value");
        const std::string& value = words[++i];
        if (w == "--csv") {
            h.csv = value;
            continue;
        }
        TDateTime t = 0;
        const bool wholeDay = TryParseDate(value, t);
        if (!wholeDay && !TryParseDateTime(value, t))
            throw UsageError("not a date: " + value);
        if (w == "--from") {
            h.period.from = t;
            h.fromGiven = true;
        } else {
            h.period.to = wholeDay ? IncDay(t, 1) : t;
            h.toGiven = true;
        }
    }
    return h;
}

std::unique_ptr<SqliteHistoryStore> OpenToRead(const Context& ctx) {
    InitPaths(ctx.options.dataDir);
    try {
        return SqliteHistoryStore::OpenForReading(DataFolder());
    } catch (const HistoryUnavailable& e) {
        throw UsageError(e.what());
    }
}

// Prints the rows (fields joined by blanks), or writes them with the header as a CSV file.
void Emit(const Context& ctx, const HistoryWords& h, const std::vector<std::string>& header,
          const std::vector<std::vector<std::string>>& rows) {
    if (!h.csv.empty()) {
        std::ofstream csv(h.csv, std::ios::binary | std::ios::trunc);
        csv << CsvFile(header, rows);
        csv.close();
        if (!csv)
            throw UsageError("cannot write " + h.csv);
        ctx.out << rows.size() << " rows written to " << h.csv << "\n";
        return;
    }
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i)
            ctx.out << (i > 0 ? " " : "") << (row[i].empty() ? "-" : row[i]);
        ctx.out << "\n";
    }
}

StationRef StationWord(const std::string& word) {
    return {static_cast<std::int32_t>(ParseInteger(word, 0, 0x7FFFFFFF, "station number")), "", 0};
}

int StatusCommand(Context& ctx, const HistoryWords& h) {
    if (h.rest.size() != 1 && h.rest.size() != 2)
        throw UsageError(
            "usage: brellis-cli history status STATION [ADDRESS] [--from DATE] [--to DATE] [--csv FILE]");
    StationRef station = StationWord(h.rest[0]);
    if (h.rest.size() == 2)
        station.address = static_cast<std::int32_t>(ParseInteger(h.rest[1], 0, 0x7FFFFFFF, "address"));
    const auto rows = OpenToRead(ctx)->StatusReads(station, h.period.from, h.period.to);
    std::vector<std::vector<std::string>> table;
    for (const StatusRecord& r : rows)
        table.push_back({FormatDateTime(r.time), std::to_string(r.station.number), r.station.name,
                         std::to_string(r.station.address), OutcomeText(r.outcome),
                         HexDigits(static_cast<unsigned>(r.loops), 4),
                         HexDigits(static_cast<unsigned>(r.inputs), 2), r.light ? "1" : "0"});
    Emit(ctx, h, {"时间", "站号", "站名", "地址", "结果", "回路", "输入", "光照"}, table);
    return 0;
}

int CommandsCommand(Context& ctx, const HistoryWords& h) {
    if (h.rest.size() > 2)
        throw UsageError(
            "usage: brellis-cli history commands [STATION [ADDRESS]] [--from DATE] [--to DATE] [--csv FILE]");
    std::optional<StationRef> station;
    if (!h.rest.empty()) {
        station = StationWord(h.rest[0]);
        if (h.rest.size() == 2)
            station->address = static_cast<std::int32_t>(ParseInteger(h.rest[1], 0, 0x7FFFFFFF, "address"));
    }
    const auto rows = OpenToRead(ctx)->Commands(station, h.period.from, h.period.to);
    std::vector<std::vector<std::string>> table;
    for (const CommandRecord& r : rows)
        table.push_back({FormatDateTime(r.time), std::to_string(r.station.number), r.station.name,
                         std::to_string(r.station.address), std::to_string(r.item), r.write ? "写" : "读",
                         OutcomeText(r.outcome), Hex(r.frame), Hex(r.reply), r.value});
    // On the terminal the frames are one word each, so the columns stay countable.
    if (h.csv.empty())
        for (auto& row : table) {
            for (int i : {7, 8})
                for (char& c : row[static_cast<std::size_t>(i)])
                    if (c == ' ')
                        c = '.';
        }
    Emit(ctx, h, {"时间", "站号", "站名", "地址", "项目", "读写", "结果", "命令", "回应", "写入值"}, table);
    return 0;
}

int AvailabilityCommand(Context& ctx, const HistoryWords& h) {
    if (!h.rest.empty())
        throw UsageError("usage: brellis-cli history availability [--from DATE] [--to DATE] [--csv FILE]");
    // Whole days: the daily summaries are what is kept for ever.
    const TDateTime from = h.fromGiven ? DateOf(h.period.from) : 0;
    const TDateTime to = h.toGiven ? IncDay(DateOf(h.period.to), h.period.to == DateOf(h.period.to) ? -1 : 0)
                                   : 2958465; // 9999-12-31
    const auto rows = OpenToRead(ctx)->AvailabilityByStation(from, to);
    std::vector<std::vector<std::string>> table;
    for (const Availability& a : rows)
        table.push_back({std::to_string(a.station.number), a.station.name, std::to_string(a.station.address),
                         std::to_string(a.reads), std::to_string(a.answered),
                         FormatFixed(a.Percent(), 1) + "%"});
    Emit(ctx, h, {"站号", "站名", "地址", "读状态", "应答", "可用率"}, table);
    return 0;
}

int AlarmsCommand(Context& ctx, const HistoryWords& h) {
    if (!h.rest.empty())
        throw UsageError("usage: brellis-cli history alarms [--csv FILE]");
    auto store = OpenToRead(ctx);
    const HistorySettings settings =
        ReadHistorySettings(IniFile(DataFile(SettingsFileName(ctx.options.edition->program))));
    std::vector<std::vector<std::string>> table;
    for (const Alarm& a : store->Alarms(settings.limits))
        table.push_back({std::to_string(a.station.number), a.station.name, std::to_string(a.station.address),
                         AlarmKindText(a.kind), FormatDateTime(a.since), a.text});
    Emit(ctx, h, {"站号", "站名", "地址", "告警", "开始", "说明"}, table);
    return table.empty() ? 0 : 1;
}

int HistoryCommand(Context& ctx) {
    if (ctx.words.empty())
        throw UsageError("usage: brellis-cli history status|commands|availability|alarms ...");
    const HistoryWords h = TakeHistoryWords(ctx.words);
    const std::string& what = ctx.words.front();
    if (what == "status")
        return StatusCommand(ctx, h);
    if (what == "commands")
        return CommandsCommand(ctx, h);
    if (what == "availability")
        return AvailabilityCommand(ctx, h);
    if (what == "alarms")
        return AlarmsCommand(ctx, h);
    throw UsageError("unknown history command: " + what);
}

const Registration kHistory(
    "history",
    "history status STATION [ADDRESS] [--from DATE] [--to DATE] [--csv FILE]   the station's status reads "
    "(station 0 with ADDRESS: a controller address no station has)\n"
    "  history commands [STATION [ADDRESS]] [--from DATE] [--to DATE] [--csv FILE]   commands sent, with "
    "frames, replies, outcomes and written values\n"
    "  history availability [--from DATE] [--to DATE] [--csv FILE]   per station: status reads, answered, "
    "per cent answered\n"
    "  history alarms [--csv FILE]   stations with a current alarm; exit status 1 when there is one",
    HistoryCommand);

} // namespace
} // namespace brellis::cli
