// brellis-cli history: the station history of the data folder (status reads, commands, availability per
// station, current alarms), as lines or as a CSV file; and the recording of brellis-cli's own commands.
#include <algorithm>
#include <atomic>
#include <chrono>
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
#include "util/Clock.h"
#include "util/Csv.h"
#include "util/Hex.h"
#include "util/IniFile.h"
#include "util/Paths.h"
#include "util/Strings.h"

namespace brellis::cli {

namespace {

// Set only by a CliHistory destructor whose rows did not all reach the file, and never cleared, so
// once one run loses rows HistoryWasLost keeps reporting it.
std::atomic<bool> historyLost{false};

// How long a run waits at its end for its rows to reach the file (another writer may hold it a while).
constexpr auto kHistoryWait = std::chrono::seconds(15);

} // namespace

// Only covers CliHistory objects already destroyed, since the flag is set in the destructor after
// the flush wait.
bool HistoryWasLost() {
    return historyLost.load();
}

// Without --history or without a data folder, recorder_ stays empty, and Sink returns an empty
// function while Record does nothing. Problems the recorder reports go to standard error with the
// tool's prefix, flushed at once.
CliHistory::CliHistory(const Options& options, StationRef station, std::string value)
    : station_(std::move(station)), value_(std::move(value)) {
    if (!options.history || options.dataDir.empty())
        return;
    // A one-shot run never prunes: that is the long-running writers' daily work.
    recorder_ = OpenHistoryRecorder(
        options.dataDir, options.dataDir + "/" + SettingsFileName(options.edition->program),
        [](const std::string& problem) { std::cerr << "brellis-cli: " << problem << "\n"
                                                   << std::flush; },
        false);
}

// Waits at most kHistoryWait for queued rows. It stays silent only when all were stored, none
// dropped and no problem reported. Otherwise it sets historyLost and prints one message, choosing
// the dropped count first, then the time-out, then a plain failure, followed by the recorder's
// problem text if any. For example, stored but 3 dropped gives the count message.
CliHistory::~CliHistory() {
    if (!recorder_)
        return;
    const bool stored = recorder_->FlushFor(kHistoryWait);
    const std::uint64_t dropped = recorder_->Dropped();
    const std::string problem = recorder_->Problem();
    if (stored && dropped == 0 && problem.empty())
        return;
    historyLost = true;
    std::cerr << "brellis-cli: ";
    if (dropped > 0)
        std::cerr << dropped << " 条历史记录未能保存";
    else if (!stored)
        std::cerr << "历史记录在 " << kHistoryWait.count() << " 秒内未能保存";
    else
        std::cerr << "历史记录未能保存";
    std::cerr << (problem.empty() ? "" : ": " + problem) << "\n" << std::flush;
}

// An empty function means no history, so callers can test it before use. The lambda holds its own
// share of the recorder and copies of the station and written value, and turns each settled
// command into rows through HistoryRecordsOf.
std::function<void(const SettledCommand&)> CliHistory::Sink() const {
    if (!recorder_)
        return {};
    return [recorder = recorder_, station = station_, value = value_](const SettledCommand& command) {
        recorder->Add(HistoryRecordsOf(command, station, value));
    };
}

void CliHistory::Record(HistoryRecord record) const {
    if (recorder_)
        recorder_->Add(std::move(record));
}

std::function<void(const ClaimEvent&, const std::string&)> CliHistory::AddressSink() const {
    return AddressHistorySink(recorder_);
}

// A controller address no station is registered under gives number 0 and no name, the same form
// the history commands accept as "station 0 with ADDRESS".
StationRef RegisterStation(const TIDataTest& store, std::int32_t address) {
    TStationRecord record;
    if (store.FindStationByAddress(address, record))
        return {record.Number, record.Name, address};
    return {0, "", address};
}

// A read, or an empty value, records nothing. A write records the item's name, a blank, then the
// value text.
std::string WrittenValue(bool write, int item, const std::string& value) {
    // Item 82 takes no value: the history shows the time the controller was set to.
    if (!write || value.empty())
        return {};
    return TRtu4::ItemName(item) + " " + value;
}

namespace {

// The defaults span all time (0 up to the largest double), so a missing --from or --to leaves that
// side unbounded.
struct Period {
    TDateTime from = 0;
    TDateTime to = std::numeric_limits<double>::max();
};

// fromGiven and toGiven are kept apart from period because the defaults cannot show whether an
// option was given. rest holds the words that are not this parser's options, including ack's --by
// and --note.
struct HistoryWords {
    std::vector<std::string> rest;
    Period period;
    bool fromGiven = false;
    bool toGiven = false;
    std::string csv; // "-": standard output
    bool detail = false;
    bool all = false;
};

// --from and --to take a date (the whole day) or a date and time; the period is [from, to).
HistoryWords TakeHistoryWords(const std::vector<std::string>& words) {
    HistoryWords h;
    // Starts at 1 so the subcommand word (status, commands, and so on) is not taken as an
    // argument.
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w == "--detail" || w == "--all") {
            (w == "--all" ? h.all : h.detail) = true;
            continue;
        }
        // Anything else, including the station, the address, alarm ids and ack's own options, is
        // left in rest for the subcommand to check.
        if (w != "--from" && w != "--to" && w != "--csv") {
            h.rest.push_back(w);
            continue;
        }
        if (i + 1 >= words.size())
            throw UsageError(w + " needs a value");
        const std::string& value = words[++i];
        if (w == "--csv") {
            if (value.empty())
                throw UsageError("--csv needs a file name (or - for standard output)");
            h.csv = value;
            continue;
        }
        TDateTime t = 0;
        // A plain date is tried first; only when that fails is a date with a time tried, and
        // wholeDay records which one matched.
        const bool wholeDay = TryParseDate(value, t);
        if (!wholeDay && !TryParseDateTime(value, t))
            throw UsageError("not a date: " + value);
        if (w == "--from") {
            h.period.from = t;
            h.fromGiven = true;
        } else {
            // A date alone for --to means through the end of that day: IncDay gives the next
            // midnight, which the half-open period excludes, so every time on day D is kept.
            h.period.to = wholeDay ? IncDay(t, 1) : t;
            h.toGiven = true;
        }
    }
    // Checked only when both ends were given. Equal ends are refused too, since [t, t) holds
    // nothing.
    if (h.fromGiven && h.toGiven && h.period.to <= h.period.from)
        throw UsageError("the period is reversed: --from " + FormatDateTime(h.period.from) +
                         " is not before --to " + FormatDateTime(h.period.to));
    return h;
}

// InitPaths must run before DataFolder so the folder comes from --data-dir. A store that cannot be
// opened becomes a UsageError and is reported like any other bad input.
std::unique_ptr<SqliteHistoryStore> OpenToRead(const Context& ctx) {
    InitPaths(ctx.options.dataDir);
    try {
        return SqliteHistoryStore::OpenForReading(DataFolder());
    } catch (const HistoryUnavailable& e) {
        throw UsageError(e.what());
    }
}

// Prints the rows (cells joined by tabs), or writes them with the header as a CSV file.
void Emit(const Context& ctx, const HistoryWords& h, const std::vector<std::string>& header,
          const std::vector<std::vector<std::string>>& rows) {
    // substr(3) drops the three bytes of the UTF-8 byte-order mark at the start of the CSV text.
    if (h.csv == "-") {
        // Columns that survive blanks in names, for a pipe; no byte-order mark there.
        ctx.out << CsvFile(header, SpreadsheetSafe(rows)).substr(3);
        return;
    }
    if (!h.csv.empty()) {
        // An existing file is overwritten. It is closed before the check so that a failed final
        // write shows in the stream state.
        std::ofstream csv(h.csv, std::ios::binary | std::ios::trunc);
        csv << CsvFile(header, SpreadsheetSafe(rows));
        csv.close();
        if (!csv)
            throw UsageError("cannot write " + h.csv);
        // The row count goes to ctx.out even though the rows themselves went to the file.
        ctx.out << rows.size() << " rows written to " << h.csv << "\n";
        return;
    }
    // One line a row, cells between tabs: a name or a time with blanks in it stays one column. A tab or
    // line break inside a cell becomes a blank, an empty cell "-".
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            // For example, the row {"", "a<tab>b"} prints as "-", a tab, then "a b".
            std::string cell = row[i].empty() ? "-" : row[i];
            std::replace_if(
                cell.begin(), cell.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
            ctx.out << (i > 0 ? "\t" : "") << cell;
        }
        ctx.out << "\n";
    }
}

// Accepts any 32-bit value except the lowest, and the address starts at 0 until a caller sets it.
StationRef StationWord(const std::string& word) {
    // Below 0: a deleted station's rows, under the number `history availability` shows for them.
    return {static_cast<std::int32_t>(ParseInteger(word, -0x7FFFFFFF, 0x7FFFFFFF, "station number")), "", 0};
}

// Takes exactly the station and an optional address, with an address range of 0 to 0x7FFFFFFF.
// Loop states are shown as four hex digits, inputs as two, and light as 1 or 0.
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

// [STATION [ADDRESS]]: none, or one station (number 0 with the address: a controller no station has).
std::optional<StationRef> OptionalStation(const HistoryWords& h, const std::string& usage) {
    if (h.rest.size() > 2)
        throw UsageError(usage);
    std::optional<StationRef> station;
    if (!h.rest.empty()) {
        station = StationWord(h.rest[0]);
        if (h.rest.size() == 2)
            station->address = static_cast<std::int32_t>(ParseInteger(h.rest[1], 0, 0x7FFFFFFF, "address"));
    }
    return station;
}

// The whole days of --from and --to (day numbers), as the daily summaries keep them.
std::pair<TDateTime, TDateTime> WholeDays(const HistoryWords& h) {
    const TDateTime from = h.fromGiven ? DateOf(h.period.from) : 0;
    const TDateTime to = h.toGiven ? IncDay(DateOf(h.period.to), h.period.to == DateOf(h.period.to) ? -1 : 0)
                                   : 2958465; // 9999-12-31
    return {from, to};
}

int CommandsCommand(Context& ctx, const HistoryWords& h) {
    const auto station =
        OptionalStation(h, "usage: brellis-cli history commands [STATION [ADDRESS]] [--from DATE] "
                           "[--to DATE] [--csv FILE]");
    const auto rows = OpenToRead(ctx)->Commands(station, h.period.from, h.period.to);
    std::vector<std::vector<std::string>> table;
    for (const CommandRecord& r : rows)
        table.push_back({FormatDateTime(r.time), std::to_string(r.station.number), r.station.name,
                         std::to_string(r.station.address), std::to_string(r.item), r.write ? "写" : "读",
                         OutcomeText(r.outcome), Hex(r.frame), Hex(r.reply), ShownWrittenValue(r.value)});
    // On the terminal the frames are one word each, so the columns stay countable.
    if (h.csv.empty())
        for (auto& row : table) {
            // Indexes 7 and 8 are the command and reply cells in the row built above, so they must
            // follow that order. CSV output keeps the blanks.
            for (int i : {7, 8})
                for (char& c : row[static_cast<std::size_t>(i)])
                    if (c == ' ')
                        c = '.';
        }
    Emit(ctx, h, {"时间", "站号", "站名", "地址", "项目", "读写", "结果", "命令", "回应", "写入值"}, table);
    return 0;
}

// Takes no station words; it always covers every station.
int AvailabilityCommand(Context& ctx, const HistoryWords& h) {
    if (!h.rest.empty())
        throw UsageError(
            "usage: brellis-cli history availability [--from DATE] [--to DATE] [--detail] [--csv FILE]");
    // Whole days: the daily summaries are what is kept for ever.
    const auto [from, to] = WholeDays(h);
    auto store = OpenToRead(ctx);
    const auto rows = store->AvailabilityByStation(from, to);
    std::vector<std::vector<std::string>> table;
    for (const Availability& a : rows) {
        // The percentage has one decimal followed by "%".
        table.push_back({std::to_string(a.station.number), a.station.name, std::to_string(a.station.address),
                         std::to_string(a.reads), std::to_string(a.answered),
                         FormatFixed(a.Percent(), 1) + "%"});
        // The six detail cells go after the six base cells, in the order of the header insert
        // below. Both lists must change together. A station never contacted gets empty contact
        // cells.
        if (h.detail)
            table.back().insert(table.back().end(),
                                {std::to_string(a.lost), std::to_string(a.wrong), std::to_string(a.NotSent()),
                                 a.firstContact ? FormatDateTime(*a.firstContact) : "",
                                 a.lastContact ? FormatDateTime(*a.lastContact) : "",
                                 FormatFixed(a.loopOnMinutes, 0)});
    }
    std::vector<std::string> header{"站号", "站名", "地址", "读状态", "应答", "可用率"};
    if (h.detail)
        header.insert(header.end(), {"无应答", "回应错误", "未发送", "首次联络", "最后联络", "回路开启分钟"});
    Emit(ctx, h, header, table);
    // Entries lost before they reached the file (a full queue, a failed write), over all time.
    if (h.detail && h.csv.empty())
        ctx.out << "未能记录的条目: " << store->DroppedTotal() << "\n";
    return 0;
}

// Minutes become hours with one decimal: 90 minutes print as 1.5.
int BurningCommand(Context& ctx, const HistoryWords& h) {
    const auto station = OptionalStation(
        h, "usage: brellis-cli history burning [STATION [ADDRESS]] [--from DATE] [--to DATE] [--csv FILE]");
    const auto [from, to] = WholeDays(h);
    std::vector<std::vector<std::string>> table;
    for (const LoopBurning& b : OpenToRead(ctx)->BurningHours(station, from, to))
        table.push_back({std::to_string(b.station.number), b.station.name, std::to_string(b.station.address),
                         std::to_string(b.loop), FormatFixed(b.minutes / 60.0, 1)});
    Emit(ctx, h, {"站号", "站名", "地址", "回路", "亮灯小时"}, table);
    return 0;
}

// --to is refused because the alarm query takes only a start, which is passed as 0 when --from is
// absent.
int AlarmsCommand(Context& ctx, const HistoryWords& h) {
    if (!h.rest.empty() || h.toGiven)
        throw UsageError("usage: brellis-cli history alarms [--all] [--from DATE] [--csv FILE]");
    bool waiting = false;
    std::vector<std::vector<std::string>> table;
    for (const AlarmEntry& a : OpenToRead(ctx)->AlarmLog({h.all, h.fromGiven ? h.period.from : 0})) {
        // Accumulates over every row, so a single active, unacknowledged alarm anywhere makes the
        // exit status 1.
        waiting = waiting || (a.Active() && !a.acknowledged);
        table.push_back(
            {std::to_string(a.id), a.station.name, AlarmKindText(a.kind), LoopsText(a.loops),
             FormatDateTime(a.raised), a.detail, a.ended ? FormatDateTime(*a.ended) + " " + a.endedWhy : "",
             a.acknowledged ? a.acknowledgedBy + " " + FormatDateTime(*a.acknowledged) : "", a.note});
    }
    Emit(ctx, h, {"编号", "站名", "告警", "回路", "开始", "说明", "结束", "确认", "备注"}, table);
    // An active alarm that nobody has acknowledged yet.
    return waiting ? 1 : 0;
}

// --by and --note are read from rest because TakeHistoryWords passes them through, and a repeated
// one keeps its last value. Ids must be at least 1.
int AckCommand(Context& ctx, const HistoryWords& h) {
    static const char* const kUsage = "usage: brellis-cli history ack ALARM_ID... --by NAME [--note TEXT]";
    std::vector<std::int64_t> ids;
    std::string by;
    std::string note;
    for (std::size_t i = 0; i < h.rest.size(); ++i) {
        const std::string& w = h.rest[i];
        if (w == "--by" || w == "--note") {
            if (i + 1 >= h.rest.size())
                throw UsageError(w + " needs a value");
            (w == "--by" ? by : note) = h.rest[++i];
            continue;
        }
        ids.push_back(ParseInteger(w, 1, std::numeric_limits<std::int64_t>::max(), "alarm id"));
    }
    // A name of only blanks is refused. Options that only filter or format output are refused as
    // well.
    if (ids.empty() || Trim(by).empty() || h.detail || h.all || h.fromGiven || h.toGiven || !h.csv.empty())
        throw UsageError(kUsage);
    InitPaths(ctx.options.dataDir);
    std::vector<std::int64_t> refused;
    try {
        refused =
            SqliteHistoryStore::OpenForWriting(DataFolder(), Now())->Acknowledge(ids, Trim(by), note, Now());
    } catch (const HistoryUnavailable& e) {
        throw UsageError(e.what());
    }
    // Ids the store refused are named on standard error. The count printed on standard output is
    // the given ids minus the refused ones, and any refusal makes the exit status 1.
    for (const std::int64_t id : refused)
        std::cerr << "brellis-cli: 告警 " << id << " 不存在或已经确认\n";
    ctx.out << "已确认 " << ids.size() - refused.size() << " 条告警\n";
    return refused.empty() ? 0 : 1;
}

// The first word picks the subcommand; TakeHistoryWords skips it. --detail is checked here, before
// dispatch, so it is refused for every other subcommand in one place.
int HistoryCommand(Context& ctx) {
    if (ctx.words.empty())
        throw UsageError("usage: brellis-cli history status|commands|availability|alarms|ack|burning ...");
    const HistoryWords h = TakeHistoryWords(ctx.words);
    const std::string& what = ctx.words.front();
    if (h.detail && what != "availability")
        throw UsageError("--detail is for history availability");
    if (what == "status")
        return StatusCommand(ctx, h);
    if (what == "commands")
        return CommandsCommand(ctx, h);
    if (what == "availability")
        return AvailabilityCommand(ctx, h);
    if (what == "alarms")
        return AlarmsCommand(ctx, h);
    if (what == "ack")
        return AckCommand(ctx, h);
    if (what == "burning")
        return BurningCommand(ctx, h);
    throw UsageError("unknown history command: " + what);
}

// Registers "history" with its help text and HistoryCommand as its handler.
const Registration kHistory(
    "history",
    "history status STATION [ADDRESS] [--from DATE] [--to DATE] [--csv FILE]   the station's status "
    "reads "
    "(station 0 with ADDRESS: a controller address no station has; below 0: a deleted station)\n"
    "  history commands [STATION [ADDRESS]] [--from DATE] [--to DATE] [--csv FILE]   commands sent, with "
    "frames, replies, outcomes and written values\n"
    "  history availability [--from DATE] [--to DATE] [--detail] [--csv FILE]   per station: status "
    "reads, "
    "answered, per cent answered (--detail: no answer, wrong replies, never sent, first and last "
    "contact, "
    "loop-on "
    "minutes, "
    "entries never recorded)\n"
    "  history alarms [--all] [--from DATE] [--csv FILE]   the alarm log, newest first: the active "
    "alarms "
    "and the ended ones nobody has acknowledged (--all: every alarm; --from: still active then or raised "
    "since); exit status 1 while an active alarm is unacknowledged\n"
    "  history ack ALARM_ID... --by NAME [--note TEXT]   acknowledges alarms by their numbers\n"
    "  history burning [STATION [ADDRESS]] [--from DATE] [--to DATE] [--csv FILE]   hours each loop burned, "
    "per station (each answered read's loop states held until the next read, an hour at most)\n"
    "  (one line a row, cells separated by tabs, - for an empty cell; --csv -: the CSV on standard "
    "output)",
    HistoryCommand);

} // namespace
} // namespace brellis::cli
