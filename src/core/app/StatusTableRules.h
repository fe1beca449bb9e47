// What the status table of all stations decides: the sweep interval allowed in each control mode, the
// cache of the last status read of every station, the rows shown, and where the cyclic reading goes next.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "util/DateTime.h"

namespace brellis {

inline constexpr int kStatusStepMs = 12000;

// The sweep interval in whole seconds when the trimmed text is one within the mode's range (300..1200
// remote, 10..600 direct cable); nullopt otherwise.
std::optional<int> SweepInterval(const std::string& text, bool remote);
// What the operator is told when the interval breaks the mode's range.
std::string SweepIntervalMessage(bool remote);

// The communication texts of the rows: answered, silent, and answered wrongly.
inline constexpr const char* kStatusNormalText = "正常";
inline constexpr const char* kStatusLostText = "失联";
inline constexpr const char* kStatusWrongReplyText = "回应错误";

// The last status read of one station, as its row shows it.
struct StatusEntry {
    std::string Number;
    std::string Comm;
    std::string Outputs;
    std::string Inputs;
    std::string Info;
};

// One entry per station number for the whole run, whatever the number: a city registers far more than 128
// stations, and the table shows list positions, not numbers.
class StatusCache {
public:
    // A read without answer (or from station 0): "失联" with the time.
    void RecordTimeout(std::int32_t number, TDateTime now);
    // A command that got a reply, but not one that answered it (another command's reply, one that could not
    // be decoded): "回应错误" with the time; the station is there but its states are not known.
    void RecordWrongReply(std::int32_t number, TDateTime now);
    // A decoded status reply: "正常", the 16 output states and 8 input states, and the time.
    void RecordReply(std::int32_t number, std::uint16_t outputs, std::uint8_t inputs, TDateTime now);
    // An empty entry for a station not read yet.
    const StatusEntry& Entry(std::int32_t number) const;

private:
    std::map<std::int32_t, StatusEntry> entries_;
};

// One station of the list as the table needs it.
struct StationListEntry {
    std::int32_t Number = 0; // register number, the key of its cache entry
    std::string Text;        // the station list's entry text
};

// The texts of one row: caption, entry text, communication, outputs, inputs, information.
using StatusRow = std::array<std::string, 6>;

// One row for every station of the list; the information column stays empty unless asked for.
std::vector<StatusRow> StatusRows(const std::vector<StationListEntry>& stations, const StatusCache& cache,
                                  bool withInfo = true);

// What a row tells at a glance: not read yet, answered, silent, or answered wrongly.
enum class StatusKind { Unread, Normal, Lost, WrongReply };
StatusKind KindOfRow(const StatusRow& row);

struct StatusCounts {
    int Total = 0;
    int Normal = 0;
    int Lost = 0;
    int Unread = 0;
    int WrongReply = 0;
};
StatusCounts CountStatus(const std::vector<StatusRow>& rows);
// "共 N 个控制点: 正常 a, 失联 b, 未读 c", followed by ", 回应错误 d" while some station answered wrongly.
std::string StatusSummaryText(const StatusCounts& counts);

// Whether the row is shown under the operator's filter: an empty (or blank) filter shows every row, else the
// trimmed text must occur in the row's number, its station text or its communication text ("失联"); Latin
// letters match in either case.
bool RowMatchesFilter(const StatusRow& row, const std::string& filter);

// The default file name of the table's export: "遥控状态表-yyyymmdd-hhnnss.csv".
std::string StatusExportFileName(TDateTime now);

// What one step of the cyclic reading does, from the selected list position (-1 for none).
struct StatusStep {
    bool SweepFinished = false; // all stations read: idle until the sweep timer starts a new sweep
    int Position = -1;          // the station to read (and to reselect afterwards)
};
StatusStep NextStatusStep(bool allStations, int selected, int count);

// Whether a sweep tick clears the selection so that the next step starts with the first station. Only
// while cycling over all stations: a single station must keep its selection, or every step would find
// none selected.
bool SweepClearsSelection(bool allStations, int selected, int count);

} // namespace brellis
