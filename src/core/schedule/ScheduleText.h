// The sentence that describes a loop's schedule to the operator, and the text pieces it is made of.
#pragma once

#include <cstdint>
#include <string>

#include "schedule/OnOffInfo.h"

namespace brellis {

// "日落" for mode 0, otherwise TimeModeText.
std::string OnText(std::int32_t mode, TDateTime time);
// "日出" for mode 0, otherwise TimeModeText.
std::string OffText(std::int32_t mode, TDateTime time);
// A time read in a mode: a clock time with its part of the night, or an offset; empty for unknown modes.
std::string TimeModeText(std::int32_t mode, TDateTime time);
// "凌晨" after midnight and before 08:00, "次日" for midnight itself and the rest of the morning, else empty.
std::string DayPartText(TDateTime time);
// "45分钟", "1小时5分", "2小时".
std::string DurationText(TDateTime time);

// Plain or lamps description, by the loop's kind. A plain schedule that fails its check is described by
// the check's message.
std::string DescribeSchedule(const TOnOffInfo& loop);

// A whole theme in one line, loops with the same schedule together, in the order of their first loop:
// "回路1-4,7: 日落开灯, 日出关闭. 回路5-6,8-16: 不开灯."
std::string DescribeTheme(const TTheme& theme);

} // namespace brellis
