// What the station history keeps: status reads, commands with their outcome, clock reads; and what it
// derives from them: daily summaries, availability and alarms. Plain values, shared by every store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "util/Bytes.h"
#include "util/DateTime.h"

namespace brellis {

class IniFile;

// How a status read or a command ended: answered, no answer within the time-out, a reply that did not fit,
// or never sent (a terminal not registered, a send that failed).
enum class Outcome { Ok, Lost, Wrong, NotSent };

// "正常", "失联", "错误", "未发送": the texts the history shows and stores.
const char* OutcomeText(Outcome outcome);
std::optional<Outcome> OutcomeFromText(const std::string& text);

// A write's stored value as it is shown: older files have the clock's value as "clock ...".
std::string ShownWrittenValue(const std::string& value);

// The station as it was when the row was recorded. The number is what ties a station's rows together (a
// renamed station keeps its history); number 0 is a controller address that no station of the register has.
struct StationRef {
    std::int32_t number = 0;
    std::string name;
    std::int32_t address = 0;

    bool operator==(const StationRef&) const = default;
};

struct StatusRecord {
    TDateTime time = 0;
    StationRef station;
    Outcome outcome = Outcome::Ok;
    int loops = 0;  // the loop word: one bit per loop that is on
    int inputs = 0; // the input byte
    bool light = false;

    bool operator==(const StatusRecord&) const = default;
};

struct CommandRecord {
    TDateTime time = 0;
    StationRef station;
    int item = 0;
    bool write = false;
    Bytes frame;
    Bytes reply; // empty after a time-out
    Outcome outcome = Outcome::Ok;
    std::string value; // for writes: what was written, as text ("theme 晚间A")

    bool operator==(const CommandRecord&) const = default;
};

struct ClockRecord {
    TDateTime time = 0; // the computer's clock when the reply came
    StationRef station;
    double driftSeconds = 0; // the controller's clock minus the computer's

    bool operator==(const ClockRecord&) const = default;
};

// The station was deleted from the register: its rows are kept under a number of their own (negative, with
// their names), its alarms end, and a station that later gets the same number starts a history of its own.
struct StationEnded {
    TDateTime time = 0;
    StationRef station;

    bool operator==(const StationEnded&) const = default;
};

using HistoryRecord = std::variant<StatusRecord, CommandRecord, ClockRecord, StationEnded>;

// Status reads of one station over a period, from the daily summaries (kept when the raw rows are pruned).
struct Availability {
    StationRef station; // the latest name and address seen in the period
    std::int64_t reads = 0;
    std::int64_t answered = 0;
    std::int64_t lost = 0;  // no answer
    std::int64_t wrong = 0; // a reply that did not fit
    // The rest of the reads were never sent (a terminal not registered, a send that failed).
    std::int64_t NotSent() const { return reads - answered - lost - wrong; }
    std::optional<TDateTime> firstContact;
    std::optional<TDateTime> lastContact;
    double loopOnMinutes = 0;

    // Answered reads in per cent of all reads (those never sent included); 0 without reads.
    double Percent() const { return reads == 0 ? 0.0 : 100.0 * static_cast<double>(answered) / reads; }
};

// The switching kinds name the loops concerned: one alarm per loop.
enum class AlarmKind { Lost, ClockDrift, FailedWrite, LitByDay, DarkAtNight, LitWhenOff, PlanDiffers };

struct Alarm {
    StationRef station;
    AlarmKind kind = AlarmKind::Lost;
    TDateTime since = 0; // the first read of the lost run, the drifting clock read, the failed write
    std::string text;    // what the operator reads
};

// The minutes a loop burned: each answered read's loop states held until the station's next read (an hour at
// most), counted in the day of that next read.
struct LoopBurning {
    StationRef station;
    int loop = 0; // 1..16
    double minutes = 0;
};

// "失联", "时钟", "写入", "白天亮灯", "应亮未亮", "应灭未灭", "时间表与方案不符".
const char* AlarmKindText(AlarmKind kind);

// An alarm's life: raised by the writer when its condition begins, ended when the condition ends or the
// station is deleted, acknowledged by an operator (with a name and a note) at any time.
struct AlarmEntry {
    std::int64_t id = 0;
    StationRef station;
    AlarmKind kind = AlarmKind::Lost;
    int item = 0;            // the item of a failed write; 0 for the other kinds
    std::uint16_t loops = 0; // the loops concerned (bit n - 1 for loop n), where the kind names them
    std::string detail;      // what the operator reads, as it was when raised
    TDateTime raised = 0;    // when the condition began
    std::optional<TDateTime> ended;
    std::string endedWhy;
    std::optional<TDateTime> acknowledged;
    std::string acknowledgedBy;
    std::string note;

    bool Active() const { return !ended; }
};

struct AlarmLogQuery {
    bool all = false;   // else only the active alarms and the ended ones nobody has acknowledged
    TDateTime from = 0; // alarms still active at or raised after this time
};

struct AlarmLimits {
    int lostAfter = 3;            // consecutive status reads without an answer
    double maxDriftSeconds = 120; // beyond this (either way) the clock alarms
};

// [History] in the settings file.
struct HistorySettings {
    int keepDays = 400; // raw rows; the daily summaries are kept for ever
    AlarmLimits limits;
};

HistorySettings ReadHistorySettings(const IniFile& ini);

} // namespace brellis
