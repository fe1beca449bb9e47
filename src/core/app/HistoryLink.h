// Between the sender and the station history: what a command that ended becomes in the history (the command
// itself; a status row for a read of the loop states; the clock drift for a clock read), and the recorder a
// program opens on its data folder.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comm/TerminalClaims.h"
#include "comm/uthrdSender.h"
#include "history/HistoryRecorder.h"

namespace brellis {

// The records of one settled command, against the given station. For a write, value is what was written as
// text ("theme 晚间A"); when empty, a clock write shows the time it set and other writes their caption.
std::vector<HistoryRecord> HistoryRecordsOf(const SettledCommand& command, const StationRef& station,
                                            const std::string& value = {});

// The sender's hook that records every command's end against the command's station (a recorder that is
// null gives no hook). It runs on the sender thread and only queues.
std::function<void(const SettledCommand&)> HistorySink(std::shared_ptr<HistoryRecorder> recorder);

// The GPRS channel's hook that records every move of a station's terminal address and every device-ID
// conflict as a row of the station's commands: no item, the monitor's line as its value, a conflict as a
// wrong outcome (a null recorder gives no hook).
std::function<void(const ClaimEvent&, const std::string&)>
AddressHistorySink(std::shared_ptr<HistoryRecorder> recorder);

// The recorder on <dataFolder>/History.db with the [History] settings of the settings file; the problem
// sink is told once why the history is off. prune false for a one-shot run: the raw rows are pruned by the
// long-running writers only.
std::unique_ptr<HistoryRecorder> OpenHistoryRecorder(const std::string& dataFolder,
                                                     const std::string& settingsFile,
                                                     HistoryRecorder::ProblemSink problems,
                                                     bool prune = true);

} // namespace brellis
