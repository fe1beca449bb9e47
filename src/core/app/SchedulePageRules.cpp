/*
 * Implements the decisions of the schedule pages, the loop dialog and the theme library dialog as
 * functions that take page state and return what to show or what was queued. The theme charts and
 * the library preview both start from ThemeNightWindow, fed with Now, SunsetTime and SunriseTime,
 * and hand each used loop to the lamps or plain bar builder through AddLoopBars. Themes reaching
 * the page from the loop dialog, the library or a controller reply pass through StoreEditedLoop or
 * NormaliseLoadedTheme, so the page keeps every loop plain, while LoopDialogOk marks its result as
 * a street lamp record. Each write first asks the controller object for ThemesProblem and queues
 * nothing while it returns a reason.
 */
#include "app/SchedulePageRules.h"

#include <algorithm>

#include "comm/uthrdSender.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/Rtu4Class.h"
#include "protocol/TimeTable.h"
#include "schedule/ScheduleText.h"
#include "schedule/SunTable.h"
#include "stations/DataStoreIni.h"
#include "util/Clock.h"
#include "util/Strings.h"

namespace brellis {

namespace {

// TDateTime counts days, so a minute is 1/1440 of a day and 50 * kMinute is about 0.0347.
constexpr TDateTime kMinute = 1.0 / (24 * 60);
constexpr TDateTime kHour = 1.0 / 24;
// Indexed by theme index 0..2; every caller clamps the index before using it.
const char* const kThemeTitles[3] = {"普通方案", "周末方案", "节日方案"};

// A theme after ResetTheme, filling the slots that a single-theme write or a problem check does
// not supply.
TTheme EmptyThemeValue() {
    TTheme theme;
    ResetTheme(theme);
    return theme;
}

// earliest and latest go by reference to the bar builders, which may widen them to cover the bars
// they add.
void AddLoopBars(TScheduleBars& bars, const TOnOffInfo& loop, int row, TDateTime& earliest, TDateTime& latest,
                 int highlightedRow) {
    if (loop.IsStreetLamp)
        AddLampsBars(bars, loop, row, earliest, latest, highlightedRow);
    else
        AddPlainBars(bars, loop, row, earliest, latest, highlightedRow);
}

} // namespace

// A linear search of kThemeTabNumbers: 8 gives 1, 9 gives 2, and 3 gives -1.
int ThemeIndexOfNumber(int number) {
    for (std::size_t i = 0; i < kThemeTabNumbers.size(); ++i)
        if (kThemeTabNumbers[i] == number)
            return static_cast<int>(i);
    return -1;
}

// The index is clamped, so -1 names the normal theme and 5 the holiday theme.
std::string SendToAllQuestion(int themeIndex) {
    return std::string("将要向全部被控制点发送\"") + kThemeTitles[std::clamp(themeIndex, 0, 2)] +
           "\"的内容, 确认吗?";
}

// Both ends add the NightKey of a sun time to the same working date of `now`.
TNightWindow ThemeNightWindow(TDateTime now, TDateTime sunset, TDateTime sunrise) {
    const TDateTime date = ScheduleDate(now);
    return {date + NightKey(sunset), date + NightKey(sunrise)};
}

// A loop whose pair 1 is unused draws nothing; with a null theme the charts hold only the axes.
TThemeCharts ThemeCharts(const TTheme* theme, int highlighted) {
    TThemeCharts charts;
    const TNightWindow night = ThemeNightWindow(Now(), SunsetTime(), SunriseTime());
    if (theme != nullptr) {
        for (int n = 1; n <= kLoopsPerTheme; ++n) {
            const TOnOffInfo& loop = (*theme)[static_cast<std::size_t>(n - 1)];
            if (!loop.Pairs[0].IsUsed)
                continue;
            // The bars may reach beyond the night; the axes stay on it and the chart clips.
            TDateTime earliest = night.Start;
            TDateTime latest = night.End;
            AddLoopBars(n <= 8 ? charts.Left : charts.Right, loop, n, earliest, latest, highlighted);
        }
    }
    // The axes are fixed to the night rather than the bars: a night of 18:30 to 06:30 gives 17:40
    // to 07:20.
    charts.AxisMin = night.Start - 50 * kMinute;
    // If End falls more than 100 minutes before Start, AxisMax is held at AxisMin so the range
    // never inverts.
    charts.AxisMax = std::max(night.End + 50 * kMinute, charts.AxisMin);
    return charts;
}

// A loop number outside 1..kLoopsPerTheme changes nothing; clearing IsStreetLamp undoes the mark
// LoopDialogOk sets.
void StoreEditedLoop(TTheme& theme, int loop, TOnOffInfo edited) {
    if (loop < 1 || loop > kLoopsPerTheme)
        return;
    edited.IsStreetLamp = false;
    theme[static_cast<std::size_t>(loop - 1)] = edited;
}

// Only street lamp loops change, and only pair 1 loses its lamps mode and mask; the other pairs
// keep their data.
void NormaliseLoadedTheme(TTheme& theme) {
    for (TOnOffInfo& loop : theme) {
        if (!loop.IsStreetLamp)
            continue;
        loop.IsStreetLamp = false;
        loop.Pairs[0].LampsMode = 0;
        loop.Pairs[0].LampsMask.clear();
    }
}

namespace {

// The theme is normalised even when ToTheme fails, and ToTheme's result is passed back unchanged.
template <class TTable> bool ReceivedThemeOf(const TTable& table, TTheme& out) {
    const bool read = table.ToTheme(out);
    NormaliseLoadedTheme(out);
    return read;
}

} // namespace

bool ReceivedTheme(const TRtu4ActionTable& table, TTheme& out) {
    return ReceivedThemeOf(table, out);
}

bool ReceivedTheme(const TRtu42ActionTable& table, TTheme& out) {
    return ReceivedThemeOf(table, out);
}

// kItemOnOffTimes fills all three page themes, kItemNormalTheme + theme fills that one, and any
// other item leaves pageThemes as it was.
void StoreReceivedThemes(const TRtu42TimeTable& times, int item, std::array<TTheme, 3>& pageThemes) {
    for (int theme : {kThemeNormal, kThemeWeekend, kThemeHoliday})
        if (item == kItemOnOffTimes || item == kItemNormalTheme + theme)
            ReceivedTheme(times.Table(theme), pageThemes[static_cast<std::size_t>(theme)]);
}

std::string ActionCountText(const TTheme& theme, bool sixteenLoops) {
    const int count = ActionsNeeded(theme, sixteenLoops);
    // A negative count means the theme cannot become actions; TimeTableProblem, given empty
    // weekend and holiday themes beside it, supplies the reason.
    if (count < 0) {
        const TTheme empty = EmptyThemeValue();
        return TimeTableProblem(theme, empty, empty, sixteenLoops);
    }
    return "动作数: " + std::to_string(count) + "/" + std::to_string(TRtu4ActionTable::kCapacity);
}

std::string ThemeWriteValue(int themeIndex, const TTheme& theme) {
    return ItemName(kItemNormalTheme + std::clamp(themeIndex, 0, 2)) + " " + DescribeTheme(theme);
}

std::string QueueThemeWrite(TRtu4& rtu, int themeIndex, const TTheme& theme) {
    // The other two slots stay empty, so ThemesProblem judges only the theme being written.
    TRtu4AllFixedThemes themes{EmptyThemeValue(), EmptyThemeValue(), EmptyThemeValue()};
    themes[static_cast<std::size_t>(std::clamp(themeIndex, 0, 2))] = theme;
    if (std::string why = rtu.ThemesProblem(themes); !why.empty())
        return why;
    // The description is held while the write below is queued, so the request carries it as its
    // written value.
    const WrittenValueScope value(ThemeWriteValue(themeIndex, theme));
    switch (themeIndex) {
    case kThemeWeekend:
        rtu.WriteWeekendTheme(theme);
        break;
    case kThemeHoliday:
        rtu.WriteHolidayTheme(theme);
        break;
    default:
        rtu.WriteNormalTheme(theme);
        break;
    }
    return {};
}

std::string QueueAllThemesWrite(TRtu4& rtu, const TRtu4AllFixedThemes& themes) {
    if (std::string why = rtu.ThemesProblem(themes); !why.empty())
        return why;
    std::string text;
    // The three descriptions are joined with "; ", normal first, then weekend, then holiday.
    for (int i = 0; i < 3; ++i)
        text += (i == 0 ? "" : "; ") + ThemeWriteValue(i, themes[static_cast<std::size_t>(i)]);
    const WrittenValueScope value(text);
    rtu.WriteAllThemes(themes);
    return {};
}

// Ticked loops 1 and 3 set bits 0 and 2, giving 5.
std::uint16_t LoopMask(const std::array<bool, kLoopsPerTheme>& ticked) {
    std::uint16_t mask = 0;
    for (std::size_t i = 0; i < ticked.size(); ++i)
        if (ticked[i])
            mask = static_cast<std::uint16_t>(mask | (1u << i));
    return mask;
}

// ---- Loop mode dialog

int LoopDialogYesNo(TOnOffInfo& work, int tab, bool yes) {
    tab = std::clamp(tab, 0, kPairsPerLoop - 1);
    TOnceOnOffInfo& p = work.Pairs[static_cast<std::size_t>(tab)];
    const bool wasUsed = p.IsUsed;
    p.IsUsed = yes;
    int n = tab + 1;
    if (yes) {
        // Modes 0..6 are known; the unsigned cast makes a negative mode count as unknown too.
        const auto unknown = [](std::int32_t mode) { return static_cast<std::uint32_t>(mode) >= 7; };
        if (unknown(p.OnTimeMode) || (!wasUsed && p.OnTimeMode != kModeSun && p.OnTime == 0) ||
            (tab == 0 && p.OnTimeMode == kModeRelative)) {
            p.OnTimeMode = kModeSun;
            p.OnTime = 0;
        }
        if (unknown(p.OffTimeMode) || (!wasUsed && p.OffTimeMode != kModeSun && p.OffTime == 0)) {
            p.OffTimeMode = kModeSun;
            p.OffTime = 0;
        }
        // n starts one past the last pair and drops to the first unused pair: with pairs 1 and 2
        // used and pair 3 not, n is 3, so three tabs show and every pair from 3 on is unused.
        n = kPairsPerLoop + 1;
        for (int i = 0; i < kPairsPerLoop; ++i)
            if (!work.Pairs[static_cast<std::size_t>(i)].IsUsed) {
                n = i + 1;
                break;
            }
    }
    for (int i = n; i <= kPairsPerLoop; ++i)
        work.Pairs[static_cast<std::size_t>(i - 1)].IsUsed = false;
    // When every pair is used, n is kPairsPerLoop + 1, the loop above clears nothing and the cap
    // gives kPairsPerLoop tabs.
    return std::min(n, kPairsPerLoop);
}

TLoopDialogOk LoopDialogOk(TOnOffInfo work) {
    TLoopDialogOk result;
    // With pair 1 unused the whole loop is reset before the check, so an unused loop is always
    // accepted.
    if (!work.Pairs[0].IsUsed)
        ResetLoop(work);
    const TScheduleCheck check = CheckPlainSchedule(work);
    if (!check.Ok) {
        result.FailingPair = check.FailingPair;
        result.Message = check.Message;
        return result;
    }
    result.Accepted = true;
    result.Value = work;
    result.Value.IsStreetLamp = true;
    return result;
}

// ---- Theme library dialog

TChooseThemeOk ChooseThemeOk(int mode, const std::string& typed, const std::vector<std::string>& names) {
    // Action starts as Refuse, so each early return that only sets Text is a refusal.
    TChooseThemeOk r;
    r.Name = Trim(typed);
    if (r.Name.empty()) {
        r.Text = "请输入方案的名称.";
        return r;
    }
    // Existing names are matched with SameTextAscii against the trimmed name.
    const bool known = std::any_of(names.begin(), names.end(),
                                   [&](const std::string& name) { return SameTextAscii(name, r.Name); });
    // Loading accepts only a known name; saving checks the name is writable, then asks before
    // overwriting a known one.
    if (mode == kChooseLoad) {
        if (!known) {
            r.Text = "无此方案: \"" + r.Name + "\".";
            return r;
        }
        r.Action = TChooseThemeOk::Close;
        return r;
    }
    if (!IsWritableThemeName(r.Name)) {
        // The name becomes a key and part of section names of the library file.
        r.Text = kUnwritableThemeName;
        return r;
    }
    if (known) {
        r.Action = TChooseThemeOk::AskOverwrite;
        r.Text = "确认覆盖方案 \"" + r.Name + "\"吗?";
        return r;
    }
    r.Action = TChooseThemeOk::Close;
    return r;
}

int SelectionAfterRefresh(int remembered, int count) {
    if (count <= 0)
        return -1;
    // A remembered index of 7 in a list of 5 selects entry 0.
    return remembered >= 0 && remembered < count ? remembered : 0;
}

int SelectionAfterDelete(int deleted, int count) {
    if (count <= 0)
        return -1;
    // Deleting index 4 of a list that now holds 4 selects index 3.
    return deleted >= 0 && deleted < count ? deleted : count - 1;
}

TThemePreview ThemePreview(const TTheme& theme) {
    TThemePreview preview;
    const TNightWindow night = ThemeNightWindow(Now(), SunsetTime(), SunriseTime());
    // Unlike ThemeCharts, the bounds are shared across all loops, so the axes widen to cover every
    // bar before the hour is added on each side.
    TDateTime earliest = night.Start;
    TDateTime latest = night.End;
    for (int n = 1; n <= kLoopsPerTheme; ++n) {
        const TOnOffInfo& loop = theme[static_cast<std::size_t>(n - 1)];
        if (!loop.Pairs[0].IsUsed)
            continue;
        // The lamps box is set only for used loops; unused loops keep false.
        preview.Lamps[static_cast<std::size_t>(n - 1)] = loop.IsStreetLamp;
        AddLoopBars(preview.Bars, loop, n, earliest, latest, 0);
    }
    preview.AxisMin = earliest - kHour;
    preview.AxisMax = latest + kHour;
    return preview;
}

} // namespace brellis
