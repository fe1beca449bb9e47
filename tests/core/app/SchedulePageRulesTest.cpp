// The decisions behind the schedule pages and their two dialogs: the night the charts show, the loop dialog's
// leading run of used pairs, the library dialog's buttons, and the reason a theme cannot be written.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "app/SchedulePageRules.h"
#include "core/protocol/RtuFakes.h"
#include "core/schedule/ScheduleFixture.h"
#include "protocol/Framing.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/Rtu4Class.h"
#include "protocol/RtuData.h"
#include "protocol/TimeTable.h"
#include "schedule/ScheduleText.h"
#include "schedule/YearCheck.h"
#include "stations/DataStoreIni.h"
#include "support/TempDir.h"

namespace brellis {
namespace {

// Builds a theme in which every loop has its reset state.
TTheme Empty() {
    TTheme theme;
    ResetTheme(theme);
    return theme;
}

// Resets the loop, then copies the given pairs into it from pair 0 onwards. Any pairs after those
// keep their reset values.
TOnOffInfo Loop(std::initializer_list<TOnceOnOffInfo> pairs) {
    TOnOffInfo loop;
    ResetLoop(loop);
    std::size_t i = 0;
    for (const TOnceOnOffInfo& p : pairs)
        loop.Pairs[i++] = p;
    return loop;
}

using SchedulePageRules = ScheduleFixture;

// The window runs from sunset on the working date to sunrise the next morning. From noon on,
// today's night is shown, and before noon it is the night that began yesterday. At 11:59 the
// window is Night() - 1 + 18:41 to Night() + 06:09. At 12:00 it moves a day on.
TEST_F(SchedulePageRules, NightWindowRunsFromTheWorkingDatesSunsetToTheNextMorning) {
    struct Case {
        TDateTime now;
        TDateTime start, end;
    } cases[] = {
        {Night() + T(20, 0), Night() + T(18, 41), Night() + 1 + T(6, 9)},
        // Before noon the night that began yesterday is still the one shown.
        {Night() + T(11, 59), Night() - 1 + T(18, 41), Night() + T(6, 9)},
        {Night() + T(12, 0), Night() + T(18, 41), Night() + 1 + T(6, 9)},
    };
    for (const Case& c : cases) {
        const TNightWindow w = ThemeNightWindow(c.now, SunsetTime(), SunriseTime());
        // Times are fractional days, so they are compared within a tolerance rather than exactly.
        EXPECT_NEAR(w.Start, c.start, 1e-9);
        EXPECT_NEAR(w.End, c.end, 1e-9);
    }
}

// Loop index 2 is drawn on the left chart in row 3, and loop index 11 on the right chart in row
// 12. The axes take the night of 18:41 to 06:09 and widen it by 50 minutes on each side, giving
// 17:51 and 06:59.
TEST_F(SchedulePageRules, ChartsSplitTheLoopsAndTheAxesReachFiftyMinutesBeyondTheNight) {
    TTheme theme = Empty();
    theme[2] = Loop({Pair(kModeSun, 0, kModeSun, 0)});
    theme[11] =
        Loop({Pair(kModeClock, T(19, 0), kModeClock, T(23, 0)), Pair(kModeClock, T(4, 0), kModeSun, 0)});
    // This pair gets a mode but is never marked as used. The right chart therefore still shows
    // only the two used pairs of loop index 11.
    theme[11].Pairs[2].OnTimeMode = kModeClock; // not in use: never drawn
    const TThemeCharts charts = ThemeCharts(&theme, 12);
    ASSERT_EQ(charts.Left.size(), 1u);
    EXPECT_EQ(charts.Left[0].Row, 3);
    EXPECT_EQ(charts.Left[0].Colour, kBarWhite);
    ASSERT_EQ(charts.Right.size(), 2u);
    for (const TScheduleBar& bar : charts.Right) {
        EXPECT_EQ(bar.Row, 12);
        EXPECT_EQ(bar.Colour, kBarYellow);
    }
    EXPECT_NEAR(charts.AxisMin, Night() + T(17, 51), 1e-9);
    EXPECT_NEAR(charts.AxisMax, Night() + 1 + T(6, 59), 1e-9);

    // With no theme there are no bars. The axes depend only on the night, so they match the ones
    // above.
    const TThemeCharts empty = ThemeCharts(nullptr, 0);
    EXPECT_TRUE(empty.Left.empty() && empty.Right.empty());
    EXPECT_EQ(empty.AxisMin, charts.AxisMin);
    EXPECT_EQ(ThemeIndexOfNumber(8), 1);
    EXPECT_EQ(ThemeIndexOfNumber(3), -1);
}

// The dialog's OK sets IsStreetLamp on the value it returns. Storing the loop under loop number 4
// writes to theme[3] and clears the flag there, and the description is taken from that stored
// loop.
TEST_F(SchedulePageRules, AnEditedLoopStaysPlainThroughTheLibrary) {
    // Two pairs edited in the dialog: its OK marks the record as a lamps schedule.
    TOnOffInfo work = Loop({Pair(kModeSun, 0, kModeClock, T(23, 0)), Pair(kModeClock, T(5, 0), kModeSun, 0)});
    const TLoopDialogOk ok = LoopDialogOk(work);
    ASSERT_TRUE(ok.Accepted);
    EXPECT_TRUE(ok.Value.IsStreetLamp);

    TTheme theme = Empty();
    StoreEditedLoop(theme, 4, ok.Value);
    EXPECT_FALSE(theme[3].IsStreetLamp);
    EXPECT_EQ(DescribeSchedule(theme[3]), "日落开灯, 23:00关闭. 凌晨05:00第 2 次开灯, 日出关闭. ");

    // A library file written with the flag set still loads with every pair.
    TTheme loaded = Empty();
    loaded[3] = ok.Value;
    // Normalising a loaded theme clears the flag but leaves every pair as it was.
    NormaliseLoadedTheme(loaded);
    EXPECT_FALSE(loaded[3].IsStreetLamp);
    EXPECT_EQ(loaded[3].Pairs[1], work.Pairs[1]);
}

// The returned tab count is one more than the number of leading used pairs, up to six. "No" on tab
// 3 clears that pair and all later ones, leaving 3 used pairs and 4 tabs. "Yes" on pair 3 after
// two used pairs gives 3 used pairs and 4 tabs.
TEST_F(SchedulePageRules, LoopDialogKeepsALeadingRunOfUsedPairs) {
    struct Case {
        int used; // leading pairs in use before
        int tab;
        bool yes;
        int tabs;
        int usedAfter;
    } cases[] = {
        {6, 3, false, 4, 3}, // "否" on tab 3 leaves four tabs, pairs 4..6 off
        {2, 2, true, 4, 3},  // "是" on pair 3 after two used pairs
        {6, 5, true, 6, 6},  // all six used: nothing cleared
        {0, 0, false, 1, 0},
    };
    for (const Case& c : cases) {
        TOnOffInfo work;
        ResetLoop(work);
        for (int i = 0; i < c.used; ++i)
            work.Pairs[i] = Pair(kModeClock, T(18 + i % 4, 0), kModeClock, T(23, 0));
        EXPECT_EQ(LoopDialogYesNo(work, c.tab, c.yes), c.tabs) << c.tab;
        EXPECT_EQ(UsedPairCount(work), c.usedAfter) << c.tab;
    }
}

// A pair that is already in use keeps its times, so an off time of 0 (midnight) is not taken as
// unset.
TEST_F(SchedulePageRules, LoopDialogDefaultsOnlyPairsNewlyTakenIntoUse) {
    // Pair 1 in use, off at 00:00: midnight stays midnight.
    TOnOffInfo work = Loop({Pair(kModeClock, T(19, 0), kModeClock, 0)});
    LoopDialogYesNo(work, 0, true);
    EXPECT_EQ(work.Pairs[0].OffTimeMode, kModeClock);
    EXPECT_EQ(work.Pairs[0].OffTime, 0);

    // A pair newly switched on with no time set starts from sunset / sunrise.
    LoopDialogYesNo(work, 1, true);
    EXPECT_EQ(work.Pairs[1].OnTimeMode, kModeSun);
    EXPECT_EQ(work.Pairs[1].OffTimeMode, kModeSun);

    // Pair 1 cannot count from a previous switch-off; unknown modes fall back to the sun.
    TOnOffInfo relative = Loop({Pair(kModeRelative, T(1, 0), 9, T(2, 0))});
    LoopDialogYesNo(relative, 0, true);
    EXPECT_EQ(relative.Pairs[0].OnTimeMode, kModeSun);
    EXPECT_EQ(relative.Pairs[0].OnTime, 0);
    EXPECT_EQ(relative.Pairs[0].OffTimeMode, kModeSun);
}

// Mode 9 on the second pair is refused, and FailingPair gives the zero-based index 1. A loop with
// no pair in use is accepted as a fully reset loop with IsStreetLamp set.
TEST_F(SchedulePageRules, LoopDialogOkRefusesAnUnknownModeAndResetsAnUnusedLoop) {
    TOnOffInfo bad = Loop({Pair(kModeSun, 0, kModeSun, 0), Pair(9, T(1, 0), kModeSun, 0)});
    const TLoopDialogOk refused = LoopDialogOk(bad);
    EXPECT_FALSE(refused.Accepted);
    EXPECT_EQ(refused.FailingPair, 1);
    EXPECT_EQ(refused.Message, kTimeModeError);

    TOnOffInfo unused = Loop({Pair(kModeClock, T(19, 0), kModeClock, T(23, 0))});
    unused.Pairs[0].IsUsed = false;
    const TLoopDialogOk ok = LoopDialogOk(unused);
    TOnOffInfo reset;
    ResetLoop(reset);
    reset.IsStreetLamp = true;
    EXPECT_TRUE(ok.Accepted);
    EXPECT_EQ(ok.Value, reset);
}

// The typed name is trimmed before any check. Loading needs a listed name, matched without regard
// to case (" winter " finds "Winter"), and returns the name as typed. Saving over a listed name in
// any case asks before overwriting. Saving refuses a name with brackets, an equals sign or a
// leading semicolon, while a semicolon later in the name is fine.
TEST(ChooseThemeRules, OkChecksTheNameAgainstTheList) {
    const std::vector<std::string> names = {"Winter", "夏季"};
    struct Case {
        int mode;
        const char* typed;
        TChooseThemeOk::Verdict action;
        const char* name;
        const char* text;
    } cases[] = {
        {kChooseLoad, "  ", TChooseThemeOk::Refuse, "", "请输入方案的名称."},
        {kChooseLoad, " winter ", TChooseThemeOk::Close, "winter", ""},
        {kChooseLoad, "春季", TChooseThemeOk::Refuse, "春季", "无此方案: \"春季\"."},
        {kChooseSave, "WINTER", TChooseThemeOk::AskOverwrite, "WINTER", "确认覆盖方案 \"WINTER\"吗?"},
        {kChooseSave, "春季", TChooseThemeOk::Close, "春季", ""},
        {kChooseSave, "冬[1]", TChooseThemeOk::Refuse, "冬[1]", kUnwritableThemeName},
        {kChooseSave, "a=b", TChooseThemeOk::Refuse, "a=b", kUnwritableThemeName},
        {kChooseSave, " ;注释", TChooseThemeOk::Refuse, ";注释", kUnwritableThemeName},
        {kChooseSave, "晚间;A", TChooseThemeOk::Close, "晚间;A", ""},
    };
    for (const Case& c : cases) {
        const TChooseThemeOk r = ChooseThemeOk(c.mode, c.typed, names);
        EXPECT_EQ(r.Action, c.action) << c.typed;
        EXPECT_EQ(r.Name, c.name);
        EXPECT_EQ(r.Text, c.text);
    }
}

// After a refresh, an index inside the list is kept; one past the end falls back to 0, and an
// empty list gives -1. After a delete, an index past the end moves to the new last entry, and an
// empty list gives -1.
TEST(ChooseThemeRules, SelectionAfterRefreshAndDelete) {
    EXPECT_EQ(SelectionAfterRefresh(2, 3), 2);
    EXPECT_EQ(SelectionAfterRefresh(3, 3), 0);
    EXPECT_EQ(SelectionAfterRefresh(-1, 0), -1);
    EXPECT_EQ(SelectionAfterDelete(1, 3), 1);
    EXPECT_EQ(SelectionAfterDelete(3, 3), 2); // the last entry was deleted: the new last one
    EXPECT_EQ(SelectionAfterDelete(0, 0), -1);
}

// The preview widens the night by an hour on each side: 18:41 and 06:09 become 17:41 and 07:09.
// Lamps marks each loop whose IsStreetLamp is set, and loop index 5 is drawn in row 6.
TEST_F(SchedulePageRules, PreviewSpansAnHourBeyondTheNightAndMarksLampsLoops) {
    const TThemePreview empty = ThemePreview(Empty());
    EXPECT_NEAR(empty.AxisMin, Night() + T(17, 41), 1e-9);
    EXPECT_NEAR(empty.AxisMax, Night() + 1 + T(7, 9), 1e-9);

    TTheme theme = Empty();
    theme[5] = Loop({Pair(kModeSun, 0, kModeSun, 0, 1)});
    theme[5].IsStreetLamp = true;
    const TThemePreview preview = ThemePreview(theme);
    EXPECT_TRUE(preview.Lamps[5]);
    EXPECT_FALSE(preview.Lamps[0]);
    ASSERT_FALSE(preview.Bars.empty());
    EXPECT_EQ(preview.Bars[0].Row, 6);
}

// Both controller kinds use address 1 and the same fake station. The queued commands are recorded
// in store.
class ThemeWrites : public SchedulePageRules {
protected:
    test::RecordingStore store;
    test::FakeStation station;
    TRtu4 rtu4{1, &station, ""};
    TRtu42 rtu42{1, &station, ""};
};

// The 16-loop theme has one pair, and so two actions, per loop. Loops 1 to 7 use 14 actions, and
// the first pair of loop 8 brings the count to 16, which is over the limit of 15. In relativeFar,
// the first four pairs fill actions 1 to 8, so the fifth pair's relative switch-on would have to
// count from action 8.
TEST_F(ThemeWrites, AThemeThatCannotBeWrittenSaysWhyAndQueuesNothing) {
    TTheme many = Empty();
    for (int n = 0; n < 16; ++n)
        many[n] = Loop({Pair(kModeClock, T(18, n), kModeClock, T(23, n))});
    TTheme relativeFar = Empty();
    relativeFar[0] = Loop(
        {Pair(kModeSun, 0, kModeClock, T(20, 0)), Pair(kModeClock, T(21, 0), kModeClock, T(22, 0)),
         Pair(kModeClock, T(23, 0), kModeClock, T(23, 30)), Pair(kModeClock, T(1, 0), kModeClock, T(2, 0)),
         Pair(kModeRelative, T(0, 30), kModeClock, T(4, 0))});
    TTheme loopNine = Empty();
    loopNine[8] = Loop({Pair(kModeSun, 0, kModeSun, 0)});
    struct Case {
        TRtu4* rtu;
        TTheme theme;
        int themeIndex;
        const char* why;
    } cases[] = {
        {&rtu42, many, kThemeNormal, "普通方案无法写入: 需要的动作超过 15 个 (到回路 8 第1次为止)."},
        {&rtu42, relativeFar, kThemeWeekend,
         "周末方案无法写入: 回路 1 第5次开灯的相对时间要从第 8 个动作算起, 控制器只能从前 7 个动作算起."},
        {&rtu4, loopNine, kThemeHoliday, "节日方案无法写入: 控制器没有回路 9."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QueueThemeWrite(*c.rtu, c.themeIndex, c.theme), c.why);
        // After each refusal the store is still empty, so nothing was queued.
        EXPECT_TRUE(store.commands.empty());
    }
    // Only the third theme is too large, and its reason is given with the holiday name.
    EXPECT_EQ(QueueAllThemesWrite(rtu42, {Empty(), Empty(), many}),
              "节日方案无法写入: 需要的动作超过 15 个 (到回路 8 第1次为止).");
    EXPECT_EQ(ActionCountText(many, true), "普通方案无法写入: 需要的动作超过 15 个 (到回路 8 第1次为止).");

    // On success the result is an empty string, and exactly one command is queued for the holiday
    // item. A single pair counts as 2 actions.
    EXPECT_EQ(QueueThemeWrite(rtu42, kThemeHoliday, loopNine), "");
    ASSERT_EQ(store.commands.size(), 1u);
    EXPECT_EQ(store.commands[0].item, kItemHolidayTheme);
    EXPECT_EQ(ActionCountText(loopNine, true), "动作数: 2/15");
}

// A ticked loop i sets bit i, so loops 0 and 15 give 0x0001 | 0x8000.
TEST(LoopMaskRule, TickedLoopsBecomeBits) {
    std::array<bool, kLoopsPerTheme> ticked{};
    ticked[0] = ticked[15] = true;
    EXPECT_EQ(LoopMask(ticked), 0x8001);
}

// What a theme is on the page: its charts, its descriptions, its hours over a year and its library entry.
struct PageView {
    // The fields gather everything the page shows for a theme, so that a theme and its read-back
    // copy can be compared as a whole.
    TThemeCharts charts;
    std::vector<std::string> descriptions;
    std::array<double, kLoopsPerTheme> hours{};
    // Each finding is flattened to its loop, kind name and minutes, so whole lists compare with
    // ==.
    std::vector<std::string> findings;
    // Holds the text of the library file after the theme is saved under a fixed name.
    std::string saved;
};

// Each call saves into its own fresh folder, so the saved text holds only this theme. The year
// check uses the year 2014 and a default place.
PageView ViewOf(const TTheme& theme) {
    PageView view;
    view.charts = ThemeCharts(&theme, 2);
    for (const TOnOffInfo& loop : theme)
        view.descriptions.push_back(DescribeSchedule(loop));
    const TYearCheck year = CheckYear(theme, TYearCheckPlace{}, 2014);
    view.hours = year.LitHours;
    for (const TYearFinding& f : year.Findings)
        view.findings.push_back(std::to_string(f.Loop) + FindingKindName(f.Kind) + std::to_string(f.Minutes));
    test::TempDir dir;
    TIDataTest library(dir.path());
    library.SaveTheme("半夜灯节能", theme);
    view.saved = dir.Read(kThemesFileName);
    return view;
}

// This is a round trip. QueueThemeWrite encodes the theme, and the payload of the queued frame is
// wrapped in a read frame. That frame is decoded as a reply and turned back into a theme, which
// must then look the same on the page.
TEST_F(ThemeWrites, AThemeReadBackShowsDescribesChecksAndSavesAsBeforeItWasWritten) {
    // Half-night lighting on loops 1-3 (saving in the morning), a staggered switch-on on loop 4 sharing
    // their switch-off at sunrise.
    TTheme written = Empty();
    for (int n = 0; n < 3; ++n)
        written[n] = Loop(
            {Pair(kModeSun, 0, kModeClock, T(23, 30)), Pair(kModeClock, T(4, 50), kModeSun, 0, 0, true)});
    written[3] = Loop({Pair(kModeAfterSunset, T(0, 15), kModeSun, 0)});
    // The same round trip runs through both controller classes.
    for (TRtu4* rtu : {static_cast<TRtu4*>(&rtu42), &rtu4}) {
        store.commands.clear();
        ASSERT_EQ(QueueThemeWrite(*rtu, kThemeNormal, written), "");
        ASSERT_EQ(store.commands.size(), 1u);
        const Bytes payload = CurrentFraming().PayloadOfFrame(store.commands[0].frame);
        RtuData data;
        ASSERT_TRUE(rtu->DecodeReply(kItemNormalTheme,
                                     CurrentFraming().BuildReadFrame(1, kItemNormalTheme, payload), data));
        TTheme back = Empty();
        // A TRtu42 reply carries a table for three themes, which is stored into a three-theme page
        // by item number. A TRtu4 reply carries just the normal table.
        if (rtu == &rtu42) {
            std::array<TTheme, 3> page{Empty(), Empty(), Empty()};
            StoreReceivedThemes(data.Rtu42TimeTable, kItemNormalTheme, page);
            back = page[kThemeNormal];
        } else {
            ASSERT_TRUE(ReceivedTheme(data.Rtu4TimeTable.NormalTable(), back));
        }
        const PageView before = ViewOf(written);
        const PageView after = ViewOf(back);
        EXPECT_EQ(after.charts.Left, before.charts.Left);
        EXPECT_EQ(after.descriptions, before.descriptions);
        EXPECT_EQ(after.descriptions[0], "日落开灯, 23:30关闭. 凌晨04:50第 2 次开灯, 日出关闭. ");
        EXPECT_EQ(after.hours, before.hours);
        EXPECT_EQ(after.findings, before.findings);
        if (rtu == &rtu42) { // the 8-loop controllers keep no energy saving
            EXPECT_EQ(after.saved, before.saved);
        }
        // The lamps flag is never written into the library file.
        EXPECT_EQ(after.saved.find("IsStreetLamp=1"), std::string::npos);
    }
}

} // namespace
} // namespace brellis
