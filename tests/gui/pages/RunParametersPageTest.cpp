// The run-parameter and controller-status pages without a controller: their controls and labels, the
// checks that keep a write from being queued, the holiday list, the light-control details, the location
// button, the access code, and every reply row these pages show.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "app/LocationRules.h"
#include "comm/UiBridge.h"
#include "gui/mainwin/MainWindowFixture.h"
#include "protocol/ItemCatalogue.h"
#include "schedule/SunTable.h"
#include "util/Clock.h"

using namespace brellis;
using namespace brellis::test;

namespace {

// Drives the run-parameter and controller-status pages of the serial edition with no controller
// attached, using scripted dialogs in place of real ones. Replies are faked by posting a
// WM_RTU_DATA message for an item number after the test has written values into the window's data,
// so each reply handler reads what the test prepared. A command that passes its checks goes on to
// open the connection, and the scripted port dialog is left unanswered, so it ends there. Whether
// that port dialog appears in the dialog log is how each test tells a queued write from one its
// checks stopped. Each test starts with controller address 1 and an empty dialog log.
class RunParametersPageTest : public MainWindowTest {
protected:
    // Startup may already have shown dialogs, so the log is cleared last; tests then compare the
    // whole log against only what their own clicks showed.
    void SetUp() override {
        Start("brellis-serial");
        ASSERT_TRUE(started);
        Find<QLineEdit>("edtRtuAddress")->setText("1");
        dialogs.Clear();
    }
    // The clock is reset before the base teardown because some tests install a ManualClock that
    // lives on their stack and is gone once the test body returns.
    void TearDown() override {
        SetClock(nullptr);
        MainWindowTest::TearDown();
    }
    void Click(const char* name) { Find<QPushButton>(name)->click(); }
    // Posts the reply for one item number through the window's bridge and then processes events,
    // so the page has handled it before the next line reads a control.
    void Reply(int item) {
        window->Bridge().Post(WM_RTU_DATA, item, 0);
        QCoreApplication::processEvents();
    }
    // Whether a command got as far as opening the connection (the port dialog, answered "cancel").
    bool ReachedPort() const {
        // Searches the whole log since the last Clear, so callers clear it before the click they
        // want to judge.
        for (const auto& s : dialogs.Log())
            if (s.kind == ScriptedDialogs::Shown::PortSettings)
                return true;
        return false;
    }
    // Keeps only the confirmation texts, in the order they were shown, and drops messages and the
    // port dialog.
    std::vector<std::string> Questions() const {
        std::vector<std::string> q;
        for (const auto& s : dialogs.Log())
            if (s.kind == ScriptedDialogs::Shown::Confirm)
                q.push_back(s.text);
        return q;
    }
    // Gives direct access to the data the reply handlers read; values set here show up only after
    // the matching Reply.
    RtuData& Data() { return window->State().Data; }
};

} // namespace

// Checks the tab captions and object names, the defaults the controls start with, the buddy
// labels, the tab order of the first page, and that every visible input has a name for
// accessibility.
TEST_F(RunParametersPageTest, PagesHoldTheirControlsWithLabelsAsBuddies) {
    auto* tabs = Find<QTabWidget>("pcMain");
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("运行参数"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("控制器状态"));
    EXPECT_EQ(tabs->widget(0)->objectName(), "tsSetting");
    EXPECT_EQ(tabs->widget(1)->objectName(), "tsOthers");

    const char* days[] = {"cbMonday", "cbTuesday",  "cbWednesday", "cbThursday",
                          "cbFriday", "cbSaturday", "cbSunday"};
    const char* captions[] = {"一", "二", "三", "四", "五", "六", "日"};
    for (int d = 0; d < 7; ++d)
        EXPECT_EQ(Find<QCheckBox>(days[d])->text(), QString::fromUtf8(captions[d]));
    EXPECT_EQ(Find<QLineEdit>("edtStdOnCorrection")->text(), "0");
    EXPECT_EQ(Find<QLineEdit>("edtLuxOnOffDt")->text(), "30");
    EXPECT_EQ(Find<QLineEdit>("edtHolidaysList")->text(), "01-01");
    EXPECT_EQ(Find<QLabel>("lblRtuClock")->text(), QStringLiteral("(未知)"));
    EXPECT_EQ(Find<QLabel>("lblRtuLongitudeValue")->text(), QStringLiteral("(未知)"));
    EXPECT_EQ(Find<QComboBox>("cmbPerformMode")->count(), 4);
    EXPECT_FALSE(Find<QPushButton>("btnReceiveFootStatus")->isEnabled());
    EXPECT_EQ(Find<QGroupBox>("gbLongLat")->title(), QStringLiteral(" 经纬度: "));
    EXPECT_EQ(Find<QLabel>("lblLongLat")->parentWidget(), Find<QGroupBox>("gbLongLat"));
    EXPECT_EQ(Find<QPlainTextEdit>("memVersionInfo")->window(), window.get());
    EXPECT_TRUE(tabs->widget(1)->isAncestorOf(Find<QPlainTextEdit>("memVersionInfo")));
    // The light-control details start hidden; the light-control test shows they appear only while
    // the control combo is past its first entry.
    for (const char* hidden : {"edtGaoDuJiaoOn", "edtGaoDuJiaoOff", "cmbLuxAlways", "edtLuxOnOffDt"})
        EXPECT_TRUE(Find<QWidget>(hidden)->isHidden()) << hidden;

    // Labels name their inputs with the texts of the pages.
    const std::pair<const char*, const char*> labels[] = {
        {"cmbPerformMode", "方案的选择顺序:"},
        {"cbMonday", "周末设置:"},
        {"edtStdOnCorrection", "标准开灯校正(分):"},
        {"edtStdOffCorrection", "标准关灯校正(分):"},
        {"cmbLightMeterControlByte", "光控功能设置:"},
        {"edtLuxOnOffDt", "辅助提前/延时:"},
        {"edtOnLux", "开灯光照值(30-220):"},
        {"edtOffLux", "关灯光照值(50-250):"},
        {"edtHolidaysList", "新日期:"},
        {"edtStartTime", "上次启动时间:"},
        {"edtCurrentThemeId", "正在执行的方案:"},
        {"edtLoopsStatus", "各回路开关状态:"},
        {"edtFootStatus", "各回路输出状态:"},
    };
    // Every label in the window is searched for each input, and the last one whose buddy is that
    // input is checked; finding none fails that row.
    for (const auto& [input, text] : labels) {
        QLabel* named = nullptr;
        for (QLabel* label : window->findChildren<QLabel*>())
            if (label->buddy() == Find<QWidget>(input))
                named = label;
        ASSERT_NE(named, nullptr) << input;
        EXPECT_EQ(named->text(), QString::fromUtf8(text)) << input;
    }

    // Tab order follows the rows: location, then each setting with its read and write buttons, the holidays.
    {
        QStringList chain;
        QWidget* w = Find<QWidget>("btnChangeLongLat");
        // The focus chain is circular, so the walk stops after 80 steps. It keeps only named,
        // tab-focusable, visible widgets that lie on the first page.
        for (int i = 0; i < 80 && w != nullptr; ++i, w = w->nextInFocusChain())
            if (!w->objectName().isEmpty() && w->focusPolicy() & Qt::TabFocus && !w->isHidden() &&
                tabs->widget(0)->isAncestorOf(w))
                chain << w->objectName();
        const QStringList expected = {"btnChangeLongLat",   "cmbPerformMode", "btnReceivePerformMode",
                                      "btnSendPerformMode", "cbMonday",       "cbTuesday",
                                      "cbWednesday"};
        // Only the first seven names must match exactly; the holiday controls are then checked by
        // order alone, after the write-all button.
        EXPECT_EQ(chain.mid(0, expected.size()), expected) << chain.join(' ').toStdString();
        EXPECT_LT(chain.indexOf("btnSendAllOptions"), chain.indexOf("lbHolidaysList"));
        EXPECT_LT(chain.indexOf("lbHolidaysList"), chain.indexOf("edtHolidaysList"));
    }

    // Every edit, list and combo that is shown is named by a label.
    for (int page = 0; page < 2; ++page) {
        QWidget* tab = tabs->widget(page);
        QList<QWidget*> named;
        for (QLabel* label : tab->findChildren<QLabel*>())
            if (label->buddy() != nullptr)
                named << label->buddy();
        for (QWidget* w : tab->findChildren<QWidget*>()) {
            const bool input =
                qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QListWidget*>(w);
            // cmbLuxAlways is left out of this rule, so it needs neither a buddy label nor an
            // accessible name.
            if (input && !w->isHidden() && w != Find<QComboBox>("cmbLuxAlways")) {
                EXPECT_TRUE(named.contains(w) || !w->accessibleName().isEmpty())
                    << w->objectName().toStdString();
            }
        }
    }
}

// Each case sets one bad value and clicks the button that checks it. It expects exactly that one
// message and no port dialog, so the failed check stopped the write before the connection.
TEST_F(RunParametersPageTest, FailedChecksShowTheirMessageAndQueueNothing) {
    const struct {
        const char* edit;
        const char* value;
        const char* button;
        std::string message;
    } cases[] = {
        {"edtStdOnCorrection", "128", "btnSendStdOnCorrection", "校正数值错误."},
        {"edtStdOffCorrection", "-128", "btnSendStdOffCorrection", "校正数值错误."},
        {"edtOnLux", "9", "btnSendOnOffLux", "开灯光控值应在10至250之间."},
        {"edtOffLux", "251", "btnSendOnOffLux", "关灯光控值应在10至250之间且大于开灯值30以上."},
        {"edtLuxOnOffDt", "abc", "btnSendLightMeterControlByte",
         "光控日落提前开灯或日出延时关灯时长应在10-59分钟之间"},
        {"edtLuxOnOffDt", "60", "btnSendAllOptions", "光控日落提前开灯或日出延时关灯时长应在10-59分钟之间"},
    };
    // Starts from a valid baseline so that only the value under test fails. Sunday is checked, so
    // the weekend is not empty. On 30 and off 80 pass, since 80 is more than 30 above 30. Light
    // control is at entry 1, so the delay field is checked.
    Find<QCheckBox>("cbSunday")->setChecked(true);
    Find<QLineEdit>("edtOnLux")->setText("30");
    Find<QLineEdit>("edtOffLux")->setText("80");
    Find<QComboBox>("cmbLightMeterControlByte")->setCurrentIndex(1);
    for (const auto& c : cases) {
        QLineEdit* edit = Find<QLineEdit>(c.edit);
        // The old text is kept and put back after the click, so each case still sees the baseline
        // with only its own value changed.
        const QString before = edit->text();
        edit->setText(c.value);
        dialogs.Clear();
        // The write-all checks follow the connection; its port dialog is answered so it goes on.
        if (std::string(c.button) == "btnSendAllOptions")
            window->State().PortOpen = true;
        Click(c.button);
        // The port flag is cleared straight after the click, so no later case starts with the port
        // already open.
        window->State().PortOpen = false;
        EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{c.message}) << c.edit << "=" << c.value;
        EXPECT_FALSE(ReachedPort()) << c.button;
        edit->setText(before);
    }
}

// An empty weekend asks first: "no" stops before the port and "yes" goes on to the port dialog. A
// holiday list emptied by the clear button asks the same way.
TEST_F(RunParametersPageTest, EmptyWeekendAndEmptyHolidayListAskFirst) {
    for (const char* day :
         {"cbMonday", "cbTuesday", "cbWednesday", "cbThursday", "cbFriday", "cbSaturday", "cbSunday"})
        Find<QCheckBox>(day)->setChecked(false);
    dialogs.AnswerConfirm(false);
    Click("btnSendWeekendsType");
    EXPECT_EQ(Questions(), std::vector<std::string>{"\"周末设置\"为空值, 确认吗?"});
    EXPECT_FALSE(ReachedPort());

    dialogs.Clear();
    dialogs.AnswerConfirm(true);
    Click("btnSendWeekendsType");
    EXPECT_TRUE(ReachedPort());

    dialogs.Clear();
    // The clear button is pressed before the answer is scripted, which shows that clearing the
    // list asks nothing.
    Click("btnClearHolidays");
    dialogs.AnswerConfirm(false);
    Click("btnSendHolidaysList");
    EXPECT_EQ(Questions(), std::vector<std::string>{"将写入空的\"节日定义\", 确认吗?"});
    EXPECT_FALSE(ReachedPort());
}

// The holiday entry is trimmed and checked against the manual clock's year. " 10-01 " is added as
// "10-01". "02-29" is refused in 2023 with a date-format message and accepted once the clock says
// 2024.
TEST_F(RunParametersPageTest, HolidaysAreAddedInTheCalendarOfThisYearDeletedAndCleared) {
    ManualClock clock(EncodeDate(2023, 5, 1));
    SetClock(&clock);
    auto* list = Find<QListWidget>("lbHolidaysList");
    auto* entry = Find<QLineEdit>("edtHolidaysList");
    entry->setText(" 10-01 ");
    Click("btnAddHoliday");
    entry->setText("02-29");
    Click("btnAddHoliday");
    EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{"日期格式错误."});
    // The refused text is still in the entry, so the second click adds the same "02-29" without
    // retyping it.
    clock.Set(EncodeDate(2024, 5, 1));
    Click("btnAddHoliday");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "10-01");
    EXPECT_EQ(list->item(1)->text(), "02-29");
    // The newly added date becomes the current row, and the delete button below removes that
    // current row.
    EXPECT_EQ(list->currentRow(), 1);

    Click("btnDeleteHoliday");
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), "10-01");

    // More than 32 distinct dates are refused rather than cut (a date given twice takes one place).
    for (int d = 1; d <= 31; ++d)
        list->addItem(QStringLiteral("01-%1").arg(d, 2, 10, QChar('0')));
    // After "10-01" and 01-01 to 01-31, "01-05" repeats an earlier date. "02-01" then makes 1 + 31
    // + 1 = 33 distinct dates, one past the limit of 32.
    list->addItem(QStringLiteral("01-05"));
    list->addItem(QStringLiteral("02-01"));
    dialogs.Clear();
    Click("btnSendHolidaysList");
    // The send gives one message and stops before the port; the list itself is left as it was
    // until the clear below.
    EXPECT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_FALSE(ReachedPort());
    Click("btnClearHolidays");
    EXPECT_EQ(list->count(), 0);
}

// Moving the light-control combo from entry 0 to 1 shows the four detail widgets, and moving back
// hides them. Detail choices made while hidden are kept: the "always" combo still shows its entry
// 1 once shown.
TEST_F(RunParametersPageTest, ChoosingLightControlShowsItsDetails) {
    auto* use = Find<QComboBox>("cmbLightMeterControlByte");
    auto* always = Find<QComboBox>("cmbLuxAlways");
    always->setCurrentIndex(1);
    QTest::keyClick(use, Qt::Key_Down);
    EXPECT_EQ(use->currentIndex(), 1);
    for (const char* name : {"cmbLuxAlways", "edtLuxOnOffDt", "lblLuxOnOffDt", "lblLuxOnOffDtMin"})
        EXPECT_FALSE(Find<QWidget>(name)->isHidden()) << name;
    EXPECT_EQ(always->currentText(), QStringLiteral("辅助光控"));
    QTest::keyClick(use, Qt::Key_Up);
    for (const char* name : {"cmbLuxAlways", "edtLuxOnOffDt", "lblLuxOnOffDt", "lblLuxOnOffDtMin"})
        EXPECT_TRUE(Find<QWidget>(name)->isHidden()) << name;
}

// The location dialog opens with the current settings, longitude 103.39 and time zone 8. The
// chosen answer updates the location label and the stored time zone, and the sunset and sunrise
// are recomputed. The expected times come from the same CalcSunTimes call on the working date
// derived from Now().
TEST_F(RunParametersPageTest, LocationChangeUpdatesTheLineTheSettingsAndTheSunTimes) {
    LocationValues chosen;
    chosen.Longitude = 87.62;
    chosen.Latitude = 43.83;
    chosen.TimeZone = 6;
    dialogs.AnswerLocation(chosen);
    Click("btnChangeLongLat");
    ASSERT_EQ(dialogs.LocationsShown().size(), 1u);
    EXPECT_EQ(dialogs.LocationsShown()[0].Longitude, 103.39);
    EXPECT_EQ(dialogs.LocationsShown()[0].TimeZone, 8);
    EXPECT_EQ(Find<QLabel>("lblLongLat")->text(), QStringLiteral(" 87.62E,  43.83N"));
    EXPECT_EQ(window->State().Settings.TimeZone, 6);
    TDateTime sunset = 0;
    TDateTime sunrise = 0;
    CalcSunTimes(sunset, sunrise, 87.62, 43.83, SunWorkingDate(Now()), 6); // the night under way
    EXPECT_EQ(SunsetTime(), sunset);
    EXPECT_EQ(SunriseTime(), sunrise);

    // Cancel keeps the values.
    dialogs.AnswerLocation(std::nullopt);
    Click("btnChangeLongLat");
    EXPECT_EQ(window->State().Settings.Longitude, 87.62);
}

// Double-clicking the reset label always asks for the access code first, under its own caption and
// prompt. A wrong code gives one message and no confirmation. The right code leads to the
// confirmation, where "no" stops before the port. The reset-flag button asks only its own
// confirmation, with no code.
TEST_F(RunParametersPageTest, ClearingTheDataAreaNeedsTheAccessCodeInAnyCase) {
    QLabel* reset = Find<QLabel>("lblReset");
    dialogs.AnswerInput(std::string("wrong"));
    QTest::mouseDClick(reset, Qt::LeftButton);
    EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{"密码错误."});
    EXPECT_TRUE(Questions().empty());
    ASSERT_FALSE(dialogs.Log().empty());
    EXPECT_EQ(dialogs.Log()[0].caption, "清除数据区");
    EXPECT_EQ(dialogs.Log()[0].text, "需要输入口令");

    dialogs.Clear();
    dialogs.AnswerInput(std::string("pqtz"));
    dialogs.AnswerConfirm(false);
    QTest::mouseDClick(reset, Qt::LeftButton);
    EXPECT_TRUE(dialogs.Messages().empty());
    EXPECT_EQ(Questions(), std::vector<std::string>{"此操作将初始化RTU参数(包括地址码), 确认吗?"});
    EXPECT_FALSE(ReachedPort());

    dialogs.Clear();
    dialogs.AnswerConfirm(false);
    Click("btnSendResetFlag");
    EXPECT_EQ(Questions(), std::vector<std::string>{"写入复位标志将使RTU重启, 确认吗?"});
    EXPECT_FALSE(ReachedPort());
}

// Fills the parameters, the theme id and the holidays, then posts each item once in the listed
// order, and checks the control each reply fills.
TEST_F(RunParametersPageTest, EveryReplyRowFillsItsControl) {
    TRtu4Parameters& p = Data().Rtu42Params;
    p.SetOnCorrection(-12);
    p.SetOffCorrection(127);
    p.SetPerformMode(2);
    // Bit 0x02 checks Monday and 0x80 checks Sunday; Saturday stays unchecked.
    p.SetWeekendDays(0x02 | 0x80);
    p.SetRtuLongitude(120.5);
    p.SetRtuLatitude(30.25);
    // The on threshold is the high 16 bits and the off threshold the low 16: 30 * 65536 + 80 shows
    // on 30 and off 80.
    p.SetLightThresholds(30u * 65536u + 80u);
    p.SetOnAngle(-0.1);
    p.SetOffAngle(0.2);
    p.SetVersionText("V1.2");
    // The start time is shown as yyyy-MM-dd HH:mm:ss, so 2024-03-01 06:07:08.
    p.SetLastStartTime(EncodeDate(2024, 3, 1) + EncodeTime(6, 7, 8));
    // The expected line below reads each byte lowest bit first, low byte first. 0x01 gives
    // 10000000 and 0x81 gives 10000001.
    p.SetLoopOutputs(0x8101);
    p.Holidays().Clear();
    p.Holidays().Add(EncodeDate(2024, 2, 29));
    p.Holidays().Add(EncodeDate(2024, 10, 1));
    // Theme id 1 is shown as the weekend theme, "周末方案".
    Data().Rtu42TimeTable.SetCurrentThemeId(1);
    for (int item : {56, 57, 65, 66, 67, 70, 144, 152, 168, 169, 173, 175, 176, 114})
        Reply(item);
    EXPECT_EQ(Find<QLineEdit>("edtStdOnCorrection")->text(), "-12");
    EXPECT_EQ(Find<QLineEdit>("edtStdOffCorrection")->text(), "127");
    EXPECT_EQ(Find<QComboBox>("cmbPerformMode")->currentText(), QStringLiteral("节日->普通"));
    EXPECT_TRUE(Find<QCheckBox>("cbMonday")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>("cbSunday")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>("cbSaturday")->isChecked());
    auto* list = Find<QListWidget>("lbHolidaysList");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), "02-29");
    EXPECT_EQ(Find<QLineEdit>("edtCurrentThemeId")->text(), QStringLiteral("周末方案"));
    EXPECT_EQ(Find<QPlainTextEdit>("memVersionInfo")->toPlainText(), "V1.2");
    EXPECT_EQ(Find<QLineEdit>("edtStartTime")->text(), "2024-03-01 06:07:08");
    EXPECT_EQ(Find<QLabel>("lblRtuLongitudeValue")->text(), "120.5");
    EXPECT_EQ(Find<QLabel>("lblRtuLatitudeValue")->text(), "30.25");
    EXPECT_EQ(Find<QLineEdit>("edtOnLux")->text(), "30");
    EXPECT_EQ(Find<QLineEdit>("edtOffLux")->text(), "80");
    EXPECT_EQ(Find<QLineEdit>("edtGaoDuJiaoOn")->text(), "-0.1");
    EXPECT_EQ(Find<QLineEdit>("edtGaoDuJiaoOff")->text(), "0.2");
    EXPECT_EQ(Find<QLineEdit>("edtFootStatus")->text(), "10000000 10000001");

    // Light control: 0xC3 full control with 3 minutes; 0x43 off, and the status line says so.
    p.SetLightControl(0xC3);
    Reply(kItemLightControl);
    EXPECT_EQ(Find<QComboBox>("cmbLightMeterControlByte")->currentText(), QStringLiteral("使用光控"));
    EXPECT_EQ(Find<QComboBox>("cmbLuxAlways")->currentText(), QStringLiteral("完全光控"));
    EXPECT_EQ(Find<QLineEdit>("edtLuxOnOffDt")->text(), "3");
    // This byte turns light control off. The details are hidden, and the status line reports that
    // light control is disabled.
    p.SetLightControl(0x43);
    Reply(kItemLightControl);
    EXPECT_EQ(Find<QComboBox>("cmbLightMeterControlByte")->currentText(), QStringLiteral("不使用光控"));
    EXPECT_TRUE(Find<QWidget>("cmbLuxAlways")->isHidden());
    EXPECT_EQ(Find<QLineEdit>("edtLightMeterStatus")->text(), QStringLiteral("光控功能已被禁止"));

    // Loop inputs: the 16 loop states with a blank after the eighth, the eight inputs, and the light level
    // in red while it is dark.
    p.SetLightControl(0x9E);
    // LoadBytes must accept the four bytes; the test stops if it does not, since the reply would
    // show stale status.
    ASSERT_TRUE(Data().Rtu42Status.LoadBytes(std::string("\x80\x03\x00\x01", 4)));
    Reply(kItemLoopInputs);
    EXPECT_EQ(Find<QLineEdit>("edtLoopsStatus")->text(), "11000000 00000001");
    EXPECT_EQ(Find<QLineEdit>("edtFootStatus")->text(), "10000000");
    auto* level = Find<QLineEdit>("edtLightMeterStatus");
    EXPECT_EQ(level->text(), QStringLiteral("当前照度已低于建议开灯照度"));
    EXPECT_TRUE(level->styleSheet().contains("red"));
    // No light-control reply is posted after 0x9E is set, so the loop-input reply also refreshes
    // the light-control combo and the delay field.
    EXPECT_EQ(Find<QComboBox>("cmbLuxAlways")->currentText(), QStringLiteral("辅助光控"));
    EXPECT_EQ(Find<QLineEdit>("edtLuxOnOffDt")->text(), "30");
    // Only the last byte differs from the bytes loaded above. The status text turns from the dark
    // warning to the above-threshold text, and the red style is removed.
    ASSERT_TRUE(Data().Rtu42Status.LoadBytes(std::string("\x80\x03\x00\x00", 4)));
    Reply(kItemLoopInputs);
    EXPECT_EQ(level->text(), QStringLiteral("当前照度高于开关灯临界值"));
    EXPECT_FALSE(level->styleSheet().contains("red"));
}
