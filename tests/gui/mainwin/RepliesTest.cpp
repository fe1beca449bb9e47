// Message 1235 shown on the pages, the status line of the one-second timer and message 1239 when the
// daily sending is due.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalSpy>

#include "comm/UiBridge.h"
#include "gui/mainwin/MainWindowFixture.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/TimeTable.h"
#include "schedule/SunTable.h"
#include "stations/DataStoreIni.h"
#include "util/Clock.h"

using namespace brellis;
using namespace brellis::test;

namespace {

// Every test here starts the serial edition. The replies are faked by writing decoded values into
// the window's data and posting the item number.
class RepliesTest : public MainWindowTest {
protected:
    void SetUp() override {
        Start("brellis-serial");
        ASSERT_TRUE(started);
    }
    void TearDown() override {
        // The tests' ManualClock objects live on the test body's stack, so the window's clock is
        // cleared before the fixture tears the window down.
        SetClock(nullptr);
        MainWindowTest::TearDown();
    }

    // Posts message 1235 as the sender does and lets the window handle it.
    void Reply(int item, std::intptr_t lParam = 0) {
        // Post only queues the message. processEvents then delivers it inside this call, so the
        // check that follows a Reply already sees the handled reply.
        window->Bridge().Post(WM_RTU_DATA, item, lParam);
        QCoreApplication::processEvents();
    }

    RtuData& Data() { return window->State().Data; }
};

} // namespace

TEST_F(RepliesTest, DecodedValuesReachTheirControlsAndATimeoutChangesNone) {
    // Seven replies are posted below, the time-out included, so a final count of 7 shows that
    // RtuDataArrived also fires for a timed-out reply.
    QSignalSpy arrived(window.get(), &TfrmTest::RtuDataArrived);

    Data().Rtu42TimeTable.SetCurrentDateTime(EncodeDate(2014, 7, 31) + EncodeTime(8, 0, 1));
    Data().Rtu42TimeTable.SetRtuWeek(4);
    // The label shows the date and time stored in Rtu42TimeTable, followed by the weekday text
    // that goes with RtuWeek 4.
    Reply(kItemRtuClock);
    EXPECT_EQ(Find<QLabel>("lblRtuClock")->text(), QStringLiteral("2014-07-31 08:00:01 (星期四)"));

    // The mask is 64 + 128 = 192. Only the last two boxes in the Monday-to-Sunday list are
    // expected to be ticked.
    Data().Rtu42Params.SetWeekendDays((1 << 6) | (1 << 7)); // Saturday and Sunday
    Reply(kItemWeekendDays);
    QStringList ticked;
    // The boxes are walked in a fixed order, so the comparison checks both which boxes are ticked
    // and their order.
    for (const char* name :
         {"cbMonday", "cbTuesday", "cbWednesday", "cbThursday", "cbFriday", "cbSaturday", "cbSunday"})
        if (Find<QCheckBox>(name)->isChecked())
            ticked << name;
    EXPECT_EQ(ticked, (QStringList{"cbSaturday", "cbSunday"}));

    QComboBox* light = Find<QComboBox>("cmbLightMeterControlByte");
    Data().Rtu42Params.SetLightControl(0xC3);
    Reply(kItemLightControl);
    EXPECT_EQ(light->currentText(), QStringLiteral("使用光控"));
    // 0xC3 and 0x43 differ only in bit 7 (0x80), so this pair of replies checks that this bit
    // alone picks the combo entry.
    Data().Rtu42Params.SetLightControl(0x43);
    Reply(kItemLightControl);
    EXPECT_EQ(light->currentText(), QStringLiteral("不使用光控"));

    Data().Rtu42Params.SetVersionText("RTU42 V3.1");
    Reply(kItemVersion);
    EXPECT_EQ(Find<QPlainTextEdit>("memVersionInfo")->toPlainText(), "RTU42 V3.1");

    Data().Rtu42Params.SetPerformMode(1);
    Reply(kItemRunMode);
    EXPECT_EQ(Find<QComboBox>("cmbPerformMode")->currentText(), QStringLiteral("周末->普通"));

    // A time-out names the last item but shows nothing.
    Data().Rtu42TimeTable.SetRtuWeek(5);
    // RtuWeek was changed to 5, yet the label still shows the weekday text for week 4. This proves
    // the timed-out reply redrew nothing.
    Reply(kItemRtuClock, kTimeoutParam);
    EXPECT_EQ(Find<QLabel>("lblRtuClock")->text(), QStringLiteral("2014-07-31 08:00:01 (星期四)"));
    EXPECT_EQ(arrived.count(), 7);
}

TEST_F(RepliesTest, DecodedThemesBecomeTheSchedulePagesThemes) {
    TTheme normal;
    TTheme weekend;
    TTheme holiday;
    for (TTheme* t : {&normal, &weekend, &holiday})
        ResetTheme(*t);
    TOnceOnOffInfo& pair = normal[0].Pairs[0];
    pair.IsUsed = true;
    pair.OnTime = EncodeTime(19, 0);
    pair.OffTime = EncodeTime(23, 30);
    // The weekend theme gets the pair at entry 3 and none at entry 0. Both indexes are checked
    // after decoding.
    weekend[3].Pairs[0] = pair;
    // The three themes are encoded into the window's Rtu42TimeTable, and the replies below decode
    // from it.
    ASSERT_TRUE(MakeTimeTable(normal, weekend, holiday, Data().Rtu42TimeTable));

    // Before this reply, PageThemes holds nothing used, so the normal-theme check shows that this
    // item copies only the weekend theme.
    Reply(kItemWeekendTheme); // one theme
    const auto& page = window->State().PageThemes;
    EXPECT_FALSE(PairsDiffer(page[kThemeWeekend][3].Pairs[0], pair));
    EXPECT_FALSE(page[kThemeWeekend][0].Pairs[0].IsUsed);
    EXPECT_FALSE(page[kThemeNormal][0].Pairs[0].IsUsed) << "item 53 leaves the normal theme alone";
    Reply(kItemOnOffTimes); // all three
    EXPECT_FALSE(PairsDiffer(page[kThemeNormal][0].Pairs[0], pair));
    // The holiday theme stays unused because nothing was put into it before encoding.
    EXPECT_FALSE(page[kThemeHoliday][0].Pairs[0].IsUsed);
}

TEST_F(RepliesTest, StatusLineShowsTheClockSunTimesAndTodaysUserPair) {
    // A fixed clock makes the status text exact. The sun times are set directly rather than
    // computed.
    ManualClock clock(EncodeDate(2014, 7, 30) + EncodeTime(19, 5, 9));
    SetClock(&clock);
    SetSunsetTime(EncodeTime(19, 41));
    SetSunriseTime(EncodeTime(6, 21));
    QLabel* line = window->findChild<QLabel*>("sbMainPanel0");
    window->UpdateStatusLine();
    EXPECT_EQ(line->text(), QStringLiteral("2014-07-30 19:05:09 (星期三)  日落: 19:41 日出: 06:21"));

    // The key 07-30 matches the clock's month and day, so the next update adds the user pair.
    // UpdateStatusLine reads the file again on each call.
    dir.Write("CustomStd.Ini", "[Items]\n07-30=19:30-05:45\n");
    window->UpdateStatusLine();
    EXPECT_EQ(
        line->text(),
        QStringLiteral("2014-07-30 19:05:09 (星期三)  日落: 19:41 日出: 06:21  (用户定义:19:30 - 05:45)"));
    // The longer line is shown whole, not cut at the panel's classic width.
    QCoreApplication::processEvents();
    // After events are processed, the label must be at least as wide as its text needs in its own
    // font.
    EXPECT_GE(line->width(), line->fontMetrics().horizontalAdvance(line->text()));
}

TEST_F(RepliesTest, DailySendingIsPostedOnlyInRemoteModeOnceAtItsMoment) {
    QSignalSpy due(window.get(), &TfrmTest::AutoSendRequested);
    const TDateTime wednesday = EncodeDate(2014, 7, 30);
    ManualClock clock(wednesday + EncodeTime(18, 29, 58));
    SetClock(&clock);
    SystemSettings& s = window->State().Settings;
    s.AutoRun = true;
    s.AutoRunTimeMode = 3; // Wednesdays
    s.AutoRunTime = EncodeTime(18, 30, 0);

    // The main timer looks once a second; the clock passes the moment between two looks.
    WaitFor([] { return false; }, 1200);
    // This is 200 ms past 18:30:00, so the moment falls between two looks of the timer.
    clock.Set(wednesday + EncodeTime(18, 30, 0, 200));
    WaitFor([&] { return due.count() > 0; }, 1500);
    // The control-mode combo is still at index 0, which the message calls direct cable.
    EXPECT_EQ(due.count(), 0) << "direct cable never sends";

    Find<QComboBox>("cmbControlMode")->setCurrentIndex(1);
    // The clock stands at 18:30:00.200, so 18:31:00 is still ahead. The earlier 18:30 moment is
    // now past and must not fire late.
    s.AutoRunTime = EncodeTime(18, 31, 0); // a moment still ahead today
    WaitFor([] { return false; }, 1200);
    EXPECT_EQ(due.count(), 0) << "nothing before the moment";
    clock.Set(wednesday + EncodeTime(18, 31, 0, 200));
    EXPECT_TRUE(WaitFor([&] { return due.count() > 0; }, 2500));

    const int before = due.count();
    // This is still past the same 18:31 moment. A second post would raise the count above before.
    clock.Set(wednesday + EncodeTime(18, 31, 1));
    WaitFor([&] { return due.count() > before; }, 1500);
    EXPECT_EQ(due.count(), before) << "once per moment";
}

TEST_F(RepliesTest, StationListMarksComeAndGoThroughTheWindowActions) {
    Find<QComboBox>("cmbControlMode")->setCurrentIndex(1);
    TIDataTest& store = *window->State().Store;
    store.AddStation("A", 0, 0, "", 1);
    store.AddStation("B", 0, 0, "", 2);
    window->RefreshStationList();
    QListWidget* list = Find<QListWidget>("lbStations");
    const UiCallbacks ui = window->MakeUiCallbacks();
    EXPECT_EQ(ui.StationCount(), 2);
    ui.MarkEntry(1);
    ui.MarkEntry(1);
    EXPECT_EQ(list->item(1)->text(), "B*");
    ui.SelectEntry(1);
    EXPECT_EQ(ui.SelectedStationNumber(), 2);
    EXPECT_TRUE(ui.IsSelectedStation(2));
    ui.UnmarkSelected();
    EXPECT_EQ(list->item(1)->text(), "B");
    ui.SetEntryText(1, "A*");
    EXPECT_EQ(list->item(0)->text(), "A*");
    window->RefreshStationList();
    EXPECT_EQ(list->item(0)->text(), "A") << "marks vanish when the list is rebuilt";
}
