// What the history window shows of a station, decided here and only drawn by the window: availability over
// the period, the rows of its lists and of its CSV export, and the alarm kinds' names.
#pragma once

#include <string>
#include <vector>

#include "history/HistoryRecords.h"

namespace brellis {

// "可用率: 97.5% (应答 39 / 读状态 40; 无应答 1, 回应错误 0)", or "可用率: 没有读状态记录" without reads.
std::string AvailabilityText(const std::vector<StatusRecord>& reads);

using TextRows = std::vector<std::vector<std::string>>;

std::vector<std::string> StatusColumns();
TextRows StatusRowsOf(const std::vector<StatusRecord>& reads);
std::vector<std::string> CommandColumns();
TextRows CommandRowsOf(const std::vector<CommandRecord>& commands);
std::vector<std::string> ClockColumns();
TextRows ClockRowsOf(const std::vector<ClockRecord>& clocks);
// The alarm log as the alarm view lists it: number, station, kind, loops, since, how long (until its end),
// its state ("活动", or "已结束" and why), who acknowledged it when, and what it says.
std::vector<std::string> AlarmColumns();
TextRows AlarmRowsOf(const std::vector<AlarmEntry>& alarms, TDateTime now);
// "回路1,3,9" for the loops set in a mask (bit n - 1 for loop n); empty for none.
std::string LoopsText(std::uint16_t loops);
// "亮灯小时: 回路1 12.5, 回路2 8.0" for the loops that burned; "亮灯小时: 没有记录" for none.
std::string BurningText(const std::vector<LoopBurning>& burning);
// "2 天 3 小时", "3 小时 5 分", "12 分" (whole minutes, at least "0 分").
std::string DurationText(TDateTime from, TDateTime to);

} // namespace brellis
