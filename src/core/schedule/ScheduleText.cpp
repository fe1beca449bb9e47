/*
 * Builds the operator-facing sentences from schedules. OnText and OffText give the sun word for
 * mode 0 and otherwise defer to TimeModeText, which uses DayPartText and DurationText for clock
 * and offset times. DescribeSchedule picks the plain or lamps narrator by the loop's kind.
 * DescribeTheme calls it for all 16 loops and merges loops with matching sentences into one group
 * with compressed loop ranges. Only the leading run of used pairs is narrated, found through
 * UsedPairCount.
 */
#include "schedule/ScheduleText.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace brellis {

namespace {

std::string ModeNameText(const TOnceOnOffInfo& pair) {
    return LampsModeName(pair.LampsMode) + (pair.Saving ? "(节能)" : "");
}

std::string DescribePlain(const TOnOffInfo& loop) {
    // The check runs first, so an on-time mode that cannot be resolved yields the check's message
    // instead of a sentence.
    const TScheduleCheck check = CheckPlainSchedule(loop);
    if (!check.Ok)
        return check.Message;
    const int used = UsedPairCount(loop);
    if (used == 0)
        return "不开灯. ";
    std::string text;
    for (int i = 1; i <= used; ++i) {
        const TOnceOnOffInfo& pair = loop.Pairs[i - 1];
        text += OnText(pair.OnTimeMode, pair.OnTime);
        // Pair 1 gets no ordinal, and later pairs are numbered from 2.
        text += i == 1 ? std::string("开灯, ") : "第 " + std::to_string(i) + " 次开灯, ";
        text += OffText(pair.OffTimeMode, pair.OffTime) + "关闭. ";
    }
    return text;
}

std::string DescribeLamps(const TOnOffInfo& loop) {
    // The result is not read; CheckLampsSchedule always accepts.
    CheckLampsSchedule(loop);
    const int used = UsedPairCount(loop);
    if (used == 0)
        return "不开灯. ";
    const TOnceOnOffInfo& first = loop.Pairs[0];
    std::string text = "以 '" + ModeNameText(first) + "' 开灯";
    // Set once a pair switches to the all-off mode. Later pairs are then told as switching on
    // again, with a full stop before them instead of a comma.
    bool lampsOff = false;
    for (int i = 2; i <= used; ++i) {
        const TOnceOnOffInfo& pair = loop.Pairs[i - 1];
        text += lampsOff ? ". " : ", 至";
        text += OnText(pair.OnTimeMode, pair.OnTime);
        if (pair.LampsMode == kLampsAllOff) {
            text += "关灯";
            lampsOff = true;
        } else if (!lampsOff) {
            text += "变更为 \"" + ModeNameText(pair) + "\" ";
        } else {
            text += "以 \"" + ModeNameText(pair) + "\" 重新开灯";
        }
    }
    // Pair 1's off time ends the sentence, after all the change points.
    text += ", " + OffText(first.OffTimeMode, first.OffTime) + "关灯.";
    return text;
}

} // namespace

std::string OnText(std::int32_t mode, TDateTime time) {
    return mode == kModeSun ? "日落" : TimeModeText(mode, time);
}

std::string OffText(std::int32_t mode, TDateTime time) {
    return mode == kModeSun ? "日出" : TimeModeText(mode, time);
}

std::string TimeModeText(std::int32_t mode, TDateTime time) {
    switch (mode) {
    case kModeSun:
        // Mode 0 has no single side, so both sun words are given; OnText and OffText pick one
        // before reaching here.
        return "日落/日出";
    case kModeClock:
        return DayPartText(time) + FormatHourMinute(time);
    case kModeRelative:
        return DurationText(time) + " 后";
    case kModeBeforeSunset:
        return "日落前" + DurationText(time);
    case kModeAfterSunset:
        return "日落后" + DurationText(time);
    case kModeBeforeSunrise:
        return "日出前" + DurationText(time);
    case kModeAfterSunrise:
        return "日出后" + DurationText(time);
    default:
        return "";
    }
}

std::string DayPartText(TDateTime time) {
    const TDateTime u = TimeOfDay(time);
    // Midnight itself (u == 0) fails the first test and gets the second text, like 08:00..11:59;
    // 12:00 and later get no prefix.
    if (u > 0 && u < EncodeTime(8, 0))
        return "凌晨";
    if (u < EncodeTime(12, 0))
        return "次日";
    return "";
}

std::string DurationText(TDateTime time) {
    // Only hour and minute are read: 0:45 gives minutes only, 1:05 gives hours and minutes, and
    // 2:00 gives hours only.
    const DateTimeParts p = DecodeDateTime(time);
    if (p.hour == 0)
        return std::to_string(p.minute) + "分钟";
    if (p.minute != 0)
        return std::to_string(p.hour) + "小时" + std::to_string(p.minute) + "分";
    return std::to_string(p.hour) + "小时";
}

std::string DescribeSchedule(const TOnOffInfo& loop) {
    return loop.IsStreetLamp ? DescribeLamps(loop) : DescribePlain(loop);
}

std::string DescribeTheme(const TTheme& theme) {
    std::vector<std::pair<std::string, std::vector<int>>> groups; // a description and its loops
    for (int n = 1; n <= kLoopsPerTheme; ++n) {
        std::string text = DescribeSchedule(theme[static_cast<std::size_t>(n - 1)]);
        // Trailing spaces are trimmed so that descriptions compare and join without stray spaces.
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        auto group =
            std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == text; });
        if (group == groups.end())
            groups.emplace_back(std::move(text), std::vector<int>{n});
        else
            group->second.push_back(n);
    }
    std::string line;
    for (const auto& [text, loops] : groups) {
        // Every group after the first is separated from the one before by a space.
        line += line.empty() ? "回路" : " 回路";
        // Runs of neighbouring loops as first-last.
        for (std::size_t i = 0; i < loops.size();) {
            std::size_t j = i;
            while (j + 1 < loops.size() && loops[j + 1] == loops[j] + 1)
                ++j;
            // Loops {1,2,3,4,7} come out as 1-4,7.
            line += (i == 0 ? "" : ",") + std::to_string(loops[i]);
            if (j > i)
                line += "-" + std::to_string(loops[j]);
            i = j + 1;
        }
        line += ": " + text;
    }
    return line;
}

} // namespace brellis
