// What the schedule pages, the loop dialog and the theme library dialog decide: the night the charts show,
// which loops are drawn in which chart, how the loop dialog keeps a leading run of used pairs, what the
// library dialog's buttons do, and how a theme becomes a write request for one controller.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "schedule/OnOffInfo.h"
#include "schedule/ScheduleBars.h"

namespace brellis {

class TRtu4;
class TRtu4ActionTable;
class TRtu42ActionTable;
class TRtu42TimeTable;

// ---- Schedule page

// Theme tabs carry these numbers: normal, weekend, holiday.
inline constexpr std::array<int, 3> kThemeTabNumbers = {0, 8, 9};
// 0..2 for a tab number, -1 for anything else (drawn as an empty theme).
int ThemeIndexOfNumber(int number);

inline constexpr const char* kEmptyNormalQuestion = "写入空的\"普通方案\"可能导致RTU停止工作, 确认吗?";
inline constexpr const char* kEmptyThemeNotSaved = "空方案不需要保存.";
inline constexpr const char* kSaveFailed = "保存失败.";
// The question before the current tab's theme goes to every station.
std::string SendToAllQuestion(int themeIndex);

// The coming night, full date-times: from the working date's sunset to the next morning's sunrise.
struct TNightWindow {
    TDateTime Start = 0;
    TDateTime End = 0;
};
TNightWindow ThemeNightWindow(TDateTime now, TDateTime sunset, TDateTime sunrise);

// The content of the two theme charts: loops 1-8 left, 9-16 right, every loop whose pair 1 is used, drawn by
// its kind; the axes run 50 minutes beyond the night on both sides.
struct TThemeCharts {
    TScheduleBars Left;
    TScheduleBars Right;
    TDateTime AxisMin = 0;
    TDateTime AxisMax = 0;
};
// `theme` null: an empty theme. `highlighted` 0 for none, else the loop 1..16.
// Read against now and today's sunset and sunrise.
TThemeCharts ThemeCharts(const TTheme* theme, int highlighted);

// The loop dialog hands back its record marked as a lamps schedule; what the operator edited there is a
// plain schedule and is kept as one, so it is drawn, described, saved and loaded as it was edited.
void StoreEditedLoop(TTheme& theme, int loop, TOnOffInfo edited);
// A theme from the library as the page edits it: every loop plain, every pair kept.
void NormaliseLoadedTheme(TTheme& theme);
// A theme read from a controller as the pages keep it: the loops the operator edited were plain, and the
// controller's table cannot say otherwise, so a theme read back draws, describes, checks and saves as it
// did before it was written. False, with `out` empty, when the actions do not form a theme.
bool ReceivedTheme(const TRtu4ActionTable& table, TTheme& out);
bool ReceivedTheme(const TRtu42ActionTable& table, TTheme& out);
// The page themes a theme reply fills: item 50 all three, items 52..54 one each; others none.
void StoreReceivedThemes(const TRtu42TimeTable& times, int item, std::array<TTheme, 3>& pageThemes);

// "动作数: 9/15", or the reason the theme cannot be written at all.
std::string ActionCountText(const TTheme& theme, bool sixteenLoops);

// What the station history keeps as the value of a theme's write: "普通方案 回路1-8: 日落开灯, 日出关闭.
// ...".
std::string ThemeWriteValue(int themeIndex, const TTheme& theme);

// The write of one theme (0 normal, 1 weekend, 2 holiday; item 52, 53, 54) or all three (item 50) for the
// controller `rtu` speaks for, with the themes' description as the written value in the station history.
// Returns why nothing was queued, empty when the request was queued.
std::string QueueThemeWrite(TRtu4& rtu, int themeIndex, const TTheme& theme);
std::string QueueAllThemesWrite(TRtu4& rtu, const TRtu4AllFixedThemes& themes);

// Bit n - 1 for each ticked loop n.
std::uint16_t LoopMask(const std::array<bool, kLoopsPerTheme>& ticked);

// ---- Loop mode dialog

// Pair k+1 (tab k) switched to in use or not. A pair newly taken into use gets sunset / sunrise where its
// mode is unknown or its time was never set (and on tab 0 in place of "after the last switch-off"); a pair
// that was already in use keeps its times, midnight included. Returns the number of tabs, and marks every
// pair after the leading run as unused.
int LoopDialogYesNo(TOnOffInfo& work, int tab, bool yes);

struct TLoopDialogOk {
    bool Accepted = false;
    int FailingPair = 0; // 0-based, the tab to bring to front
    std::string Message;
    TOnOffInfo Value;
};
TLoopDialogOk LoopDialogOk(TOnOffInfo work);

// ---- Theme library dialog

inline constexpr int kChooseLoad = 0;
inline constexpr int kChooseSave = 1;

inline constexpr const char* kUnwritableThemeName =
    "方案的名称不能含有 \"[\" \"]\" \"=\", 也不能以 \";\" 开头.";

struct TChooseThemeOk {
    enum Verdict { Close, Refuse, AskOverwrite } Action = Refuse;
    std::string Name; // trimmed
    std::string Text; // the refusal or the question
};
TChooseThemeOk ChooseThemeOk(int mode, const std::string& typed, const std::vector<std::string>& names);

// The selection after the list was filled again (remembered index kept when still valid, else the first
// entry) and after an entry was deleted (the same position, else the last entry); -1 for an empty list.
int SelectionAfterRefresh(int remembered, int count);
int SelectionAfterDelete(int deleted, int count);

// The library preview: 16 rows, the lamps boxes, and the night widened by the bars and one hour each side.
struct TThemePreview {
    TScheduleBars Bars;
    std::array<bool, kLoopsPerTheme> Lamps{};
    TDateTime AxisMin = 0;
    TDateTime AxisMax = 0;
};
TThemePreview ThemePreview(const TTheme& theme);

} // namespace brellis
