/*
 * Turns the automatic sending's three themes into monitor lines and controller writes, and decides
 * when a send moment has come. AutoSendSteps copies each non-empty theme, replaces its sun times
 * through ReplaceSunModes, and tags each changed copy with an item. WriteAutoRunTheme later maps
 * that item back to a weekend, holiday or normal write. AutoSendGate keeps the previous check and
 * the last moment taken. A moment is taken only when it falls in the span since the previous check
 * and differs from the last one taken.
 */
#include "app/AutoRunRules.h"

#include <cstdio>
#include <utility>

#include "app/SchedulePageRules.h"
#include "comm/uthrdSender.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/Rtu4Class.h"

namespace brellis {

std::string AutoRunThemeName(int tab) {
    static const char* const kNames[] = {"普通方案", "周末方案", "节日方案"};
    // A tab outside 0..2 gives an empty name instead of indexing past the table.
    return tab >= 0 && tab < kAutoRunThemeCount ? kNames[tab] : "";
}

int AutoRunThemeItem(int tab) {
    return kItemNormalTheme + tab;
}

void WriteAutoRunTheme(TRtu42& rtu, int item, const TTheme& theme) {
    // The scope object lives until the function returns, so it covers whichever of the three
    // writes below is chosen.
    const WrittenValueScope value(ThemeWriteValue(item - kItemNormalTheme, theme));
    // Any item other than the weekend and holiday ones, including items outside the three, falls
    // to the normal write.
    if (item == AutoRunThemeItem(1))
        rtu.WriteWeekendTheme(theme);
    else if (item == AutoRunThemeItem(2))
        rtu.WriteHolidayTheme(theme);
    else
        rtu.WriteNormalTheme(theme);
}

int ReplaceWithUserTimes(const TTheme& theme, TDateTime onTime, TDateTime offTime, TTheme& replaced) {
    // The input theme is left as it is; only the copy has its sun times replaced.
    replaced = theme;
    return ReplaceSunModes(replaced, onTime, offTime);
}

std::vector<AutoSendStep> AutoSendSteps(const std::string& stationName,
                                        const std::array<TTheme, kAutoRunThemeCount>& themes,
                                        TDateTime onTime, TDateTime offTime) {
    std::vector<AutoSendStep> steps;
    steps.push_back({"准备向\"" + stationName + "\"自动发送自定义的开关灯时刻.", 0, {}});
    for (int tab = 0; tab < kAutoRunThemeCount; ++tab) {
        const TTheme& theme = themes[static_cast<std::size_t>(tab)];
        if (IsEmptyTheme(theme))
            continue;
        AutoSendStep step;
        // With nothing replaced the step keeps Item 0, so the caller shows the line and writes
        // nothing; the filled step.Theme is dropped with it.
        if (ReplaceWithUserTimes(theme, onTime, offTime, step.Theme) == 0) {
            steps.push_back(
                {AutoRunThemeName(tab) + "中没有需要更换的日落和日出时刻, 自动发送已取消.", 0, {}});
            continue;
        }
        step.Line = "准备向\"" + stationName + "\"发送已更新了开关灯时刻的" + AutoRunThemeName(tab) + ".";
        step.Item = AutoRunThemeItem(tab);
        steps.push_back(std::move(step));
    }
    return steps;
}

std::vector<std::string> SendNowQuestions(int tab, bool themeEmpty) {
    std::vector<std::string> questions{"将要向全部被控制点发送\"" + AutoRunThemeName(tab) + "\"的内容, \n" +
                                       "发送之前将使用自定义的开关灯时间替换方案中的日落和日出时刻, 确认吗?"};
    // The extra warning is asked only for the normal tab; an empty weekend or holiday theme gets
    // the single question.
    if (tab == 0 && themeEmpty)
        questions.push_back("写入空的\"普通方案\"可能导致RTU停止工作, 确认吗?");
    return questions;
}

std::string MissingUserTimesFileMessage(const std::string& path) {
    return "用户自定义时刻表文件:\"" + path + "\"不存在.";
}

std::optional<TDateTime> SendMomentOf(TDateTime now, TDateTime sendTime, int sendDayMode) {
    // Day modes outside 0..7 never yield a moment, whatever the date.
    if (sendDayMode < 0 || sendDayMode > 7)
        return std::nullopt;
    if (sendDayMode != 0 && DayOfWeekIso(now) != sendDayMode)
        return std::nullopt;
    const DateTimeParts t = DecodeDateTime(sendTime);
    // The send time's seconds are dropped: a send time of 21:30:45 gives 21:30:00 on now's date.
    return DateOf(now) + EncodeTime(t.hour, t.minute);
}

bool AutoSendGate::Take(TDateTime now, bool autoRun, bool remote, TDateTime sendTime, int sendDayMode) {
    // Switching automatic sending off or leaving remote mode forgets the previous check, so
    // switching back on starts a new span and a moment already passed that day is not sent.
    if (!autoRun || !remote) {
        lastCheck_.reset();
        return false;
    }
    // The previous check is read and replaced by now in one step, so every path below has already
    // moved the span's start forward.
    const std::optional<TDateTime> since = std::exchange(lastCheck_, now);
    // Only the span since the previous check counts: nothing before automatic sending was on, nothing
    // again after a clock set back.
    if (!since || now <= *since)
        return false;
    // The moment of the previous check's day too: a window blocked over midnight still sends it.
    std::optional<TDateTime> moment = SendMomentOf(now, sendTime, sendDayMode);
    // Example: send time 23:59, previous check 23:58:50, this check 00:00:20 next day; today's
    // 23:59 lies after now, so the previous day's 23:59 is tried and falls inside the span.
    if (!moment || *moment > now || *moment <= *since)
        moment = SendMomentOf(*since, sendTime, sendDayMode);
    // The match with lastMoment_ stops a moment from being taken again when the clock is set back
    // and then runs over it a second time.
    if (!moment || *moment > now || *moment <= *since || (lastMoment_ && *lastMoment_ == *moment))
        return false;
    lastMoment_ = moment;
    // In the example above the moment is taken 70 seconds after 23:59, more than the ten-second
    // limit, so it counts as late.
    late_ = MillisecondsBetween(now, *moment) > kAutoSendLateMs;
    return true;
}

std::string AutoSendLateLine(TDateTime moment) {
    const DateTimeParts t = DecodeDateTime(moment);
    char text[16];
    // Hours and minutes are zero-padded, so a moment at 7:05 reads 07:05.
    std::snprintf(text, sizeof text, "%02d:%02d", t.hour, t.minute);
    return std::string("自动发送的时刻") + text + "已过, 现在补发.";
}

} // namespace brellis
