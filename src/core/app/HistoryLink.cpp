// Between the sender and the station history.
#include "app/HistoryLink.h"

#include "history/SqliteHistoryStore.h"
#include "protocol/Framing.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/Rtu4Class.h"
#include "util/Clock.h"
#include "util/IniFile.h"

namespace brellis {

namespace {

Outcome OutcomeOf(SettleOutcome outcome) {
    switch (outcome) {
    case SettleOutcome::Answered:
        return Outcome::Ok;
    case SettleOutcome::WrongReply:
        return Outcome::Wrong;
    case SettleOutcome::NoReply:
        break;
    }
    return Outcome::Lost;
}

} // namespace

std::vector<HistoryRecord> HistoryRecordsOf(const SettledCommand& c, const StationRef& station,
                                            const std::string& value) {
    const Framing& framing = CurrentFraming();
    const Outcome outcome = OutcomeOf(c.Outcome);
    std::vector<HistoryRecord> records;

    std::string text = value;
    if (c.IsWrite && text.empty()) {
        const Bytes payload = framing.PayloadOfFrame(c.Frame);
        text = c.Item == kItemRtuClock && payload.size() >= 7
                   ? "clock " + FormatDateTime(TRtu4::DecodeBcdDateTime(payload.substr(0, 7)))
                   : c.Caption;
    }
    records.emplace_back(
        CommandRecord{c.Time, station, c.Item, c.IsWrite, c.Frame, c.Reply, outcome, c.IsWrite ? text : ""});

    if (c.IsWrite)
        return records;
    const Bytes payload = outcome == Outcome::Ok ? framing.PayloadOfFrame(c.Reply) : Bytes();
    if (c.Item == kItemLoopInputs) {
        // Two bytes of loop states from the older controllers; the newer add the output and light bytes.
        StatusRecord status{c.Time, station, outcome, 0, 0, false};
        if (payload.size() >= 2)
            status.loops = (ByteAt(payload, 0) << 8) | ByteAt(payload, 1);
        if (payload.size() >= 4) {
            status.inputs = ByteAt(payload, 2);
            status.light = (ByteAt(payload, 3) & 0x7F) != 0;
        }
        records.emplace_back(status);
    } else if (c.Item == kItemRtuClock && payload.size() >= 7) {
        const TDateTime rtu = TRtu4::DecodeBcdDateTime(payload.substr(0, 7));
        if (rtu != 0)
            records.emplace_back(ClockRecord{c.Time, station, (rtu - c.Time) * 86400.0});
    }
    return records;
}

std::function<void(const SettledCommand&)> HistorySink(std::shared_ptr<HistoryRecorder> recorder) {
    if (!recorder)
        return {};
    return [recorder = std::move(recorder)](const SettledCommand& command) {
        const StationRef station{command.Station.Number, command.Station.Name, command.Station.Address};
        for (HistoryRecord& record : HistoryRecordsOf(command, station))
            recorder->Add(std::move(record));
    };
}

std::unique_ptr<HistoryRecorder> OpenHistoryRecorder(const std::string& dataFolder,
                                                     const std::string& settingsFile,
                                                     HistoryRecorder::ProblemSink problems) {
    HistorySettings settings;
    try {
        settings = ReadHistorySettings(IniFile(settingsFile));
    } catch (const std::exception&) {
        // An unreadable settings file leaves the defaults; the history still works.
    }
    return std::make_unique<HistoryRecorder>(
        [dataFolder] { return SqliteHistoryStore::OpenForWriting(dataFolder, Now()); }, std::move(problems),
        settings.keepDays);
}

} // namespace brellis
