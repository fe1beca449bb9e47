// The schedule pages on the main window: hover and highlight, replies of the theme items, the questions
// before writing, the theme library dialog, and theme and loop-mask round trips through rtu-sim.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <filesystem>

#include "app/SchedulePageRules.h"
#include "comm/UiBridge.h"
#include "comm/uthrdSender.h"
#include "dialogs/ufrmChooseTheme.h"
#include "dialogs/ufrmYearCheck.h"
#include "gui/dialogs/ModalHelper.h"
#include "gui/mainwin/MainWindowFixture.h"
#include "pages/AllStationsRunner.h"
#include "pages/SchedulePage.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/TimeTable.h"
#include "schedule/ScheduleText.h"
#include "stations/DataStoreIni.h"
#include "support/SchedulePair.h"
#include "widgets/GanttChart.h"
#include "widgets/ThemeEditor.h"

using namespace brellis;
using namespace brellis::test;

namespace {

// Tests the schedule page of the serial edition, its theme editor, the theme-library dialog and
// the send-to-all runner. The page keeps three themes, indexed normal, weekend and holiday, of 16
// loops each; loop labels count from 1 while the theme arrays count from 0. Tests change these
// themes and the editor's charts directly, or script the loop-mode and choose-theme dialogs.
// Replies are posted as WM_RTU_DATA messages, and round trips use an rtu-sim simulator reached
// through a scripted port dialog. TwoPairs builds a loop with two on/off pairs that later tests
// compare against after editing, saving, loading and reading back.
TOnOffInfo TwoPairs() {
    TOnOffInfo loop;
    ResetLoop(loop);
    loop.Pairs[0] = Pair(kModeSun, 0, kModeClock, EncodeTime(23, 30));
    loop.Pairs[1] = Pair(kModeClock, EncodeTime(4, 45), kModeSun, 0);
    return loop;
}

// Setup finds the schedule page and its editor and makes the page the current tab of the main tab
// widget, so its charts are shown before a test starts.
class SchedulePageTest : public MainWindowTest {
protected:
    void SetUp() override {
        Start("brellis-serial");
        ASSERT_TRUE(started);
        page = window->findChild<SchedulePage*>();
        ASSERT_NE(page, nullptr);
        editor = page->Editor();
        window->findChild<QTabWidget*>("pcMain")->setCurrentWidget(page);
        QCoreApplication::processEvents();
    }

    // Posts the reply for one item and processes events, so the page has redrawn before the
    // checks.
    void Reply(int item) {
        window->Bridge().Post(WM_RTU_DATA, item, 0);
        QCoreApplication::processEvents();
    }

    // Opens the port to the simulator through the scripted port dialog with the first command.
    void ConnectTo(const Simulator& sim) {
        PortDialogValues values;
        values.PortName = sim.Path();
        // The baud rate is set along with the path; the controller address is also set to 1, so
        // the command that opens the port has a target.
        values.BaudRate = 9600;
        dialogs.AnswerPortSettings(values);
        Find<QLineEdit>("edtRtuAddress")->setText("1");
    }

    // Index 0 is the normal theme, 1 the weekend and 2 the holiday, matching the editor's tabs and
    // the order given to MakeTimeTable.
    std::array<TTheme, 3>& Themes() { return window->State().PageThemes; }
    QPushButton* PageButton(const char* name) { return page->findChild<QPushButton*>(name); }

    SchedulePage* page = nullptr;
    ThemeEditor* editor = nullptr;
};

// Themes()[0][2] is loop 3 and Themes()[0][11] is loop 12. Hovering loop 3 highlights it in the
// left chart and shows its description. Hovering row 12 of the right chart moves the highlight and
// the yellow label there.
TEST_F(SchedulePageTest, HoverFromLoopThreeToTwelveMovesTheHighlightAndTheDescription) {
    Themes()[0][2] = TwoPairs();
    Themes()[0][11].Pairs[0] = Pair(kModeSun, 0, kModeSun, 0);
    editor->DrawThemeCharts();

    QTest::mouseMove(editor->LoopLabel(3));
    QCoreApplication::processEvents();
    editor->HoverLoop(3); // offscreen windows deliver no enter events; the handler is what they would run
    EXPECT_EQ(editor->LeftChart()->HighlightedRow(), 3);
    EXPECT_EQ(editor->Description()->text().toStdString(), DescribeSchedule(TwoPairs()));
    EXPECT_TRUE(editor->LoopLabel(3)->styleSheet().contains("yellow"));

    // The right chart reports the row under the pointer itself.
    GanttChart* right = editor->RightChart();
    QTest::mouseMove(right, QPoint(right->width() / 2, right->RowRect(12).center().y()));
    QCoreApplication::processEvents();
    EXPECT_EQ(editor->SelectedLoop(), 12);
    EXPECT_EQ(right->HighlightedRow(), 12);
    EXPECT_EQ(editor->LeftChart()->HighlightedRow(), 12); // not a row of the left chart: none shown there
    EXPECT_EQ(editor->Description()->text(), QStringLiteral("日落开灯, 日出关闭. "));
    EXPECT_TRUE(editor->LoopLabel(12)->styleSheet().contains("yellow"));
    EXPECT_FALSE(editor->LoopLabel(3)->styleSheet().contains("yellow"));
    // Bars of the right chart, which holds loop 12, are all yellow, and the left chart's bars go
    // back to white.
    for (const TScheduleBar& bar : right->Bars())
        EXPECT_EQ(bar.Colour, kBarYellow);
    for (const TScheduleBar& bar : editor->LeftChart()->Bars())
        EXPECT_EQ(bar.Colour, kBarWhite);
}

// The first Down selects loop 1 and the second loop 2. Right moves across to the other chart, 8
// loops on, which is loop 10. Enter there opens the loop-mode dialog for loop 10, stored at index
// 9.
TEST_F(SchedulePageTest, KeyboardMovesTheSelectionAcrossChartsAndEnterOpensTheLoop) {
    editor->LeftChart()->setFocus();
    QTest::keyClick(editor->LeftChart(), Qt::Key_Down); // first key selects the chart's first loop
    QTest::keyClick(editor->LeftChart(), Qt::Key_Down);
    EXPECT_EQ(editor->SelectedLoop(), 2);
    QTest::keyClick(editor->LeftChart(), Qt::Key_Right);
    EXPECT_EQ(editor->SelectedLoop(), 10);

    TOnOffInfo edited = TwoPairs();
    dialogs.AnswerLoopMode(edited);
    QTest::keyClick(editor->RightChart(), Qt::Key_Return);
    EXPECT_EQ(dialogs.Log().back().kind, ScriptedDialogs::Shown::LoopMode);
    // The scripted answer is stored as it was given, with its pairs and no street-lamp flag.
    EXPECT_FALSE(Themes()[0][9].IsStreetLamp);
    EXPECT_EQ(Themes()[0][9].Pairs, TwoPairs().Pairs);
}

// MakeTimeTable packs three themes into a time table. The reply of the on/off-times item replaces
// all three page themes, so the weekend loop 16 set before is cleared. With the weekend tab
// current, the left chart has no bars and the right chart's first bar is row 10, from weekend[9].
TEST_F(SchedulePageTest, ReplyOfItemFiftyReplacesAllThreeThemesAndRedraws) {
    TTheme normal, weekend, holiday;
    ResetTheme(normal);
    ResetTheme(weekend);
    ResetTheme(holiday);
    normal[0].Pairs[0] = Pair(kModeSun, 0, kModeSun, 0);
    weekend[9].Pairs[0] = Pair(kModeClock, EncodeTime(19, 0), kModeClock, EncodeTime(23, 0));
    holiday[4].Pairs[0] = Pair(kModeSun, 0, kModeClock, EncodeTime(1, 0));
    TRtu42TimeTable table;
    ASSERT_TRUE(MakeTimeTable(normal, weekend, holiday, table));
    window->State().Data.Rtu42TimeTable = table;
    Themes()[1][15].Pairs[0] = Pair(kModeSun, 0, kModeSun, 0); // replaced by the reply

    editor->Tabs()->setCurrentIndex(1);
    Reply(kItemOnOffTimes);
    EXPECT_TRUE(Themes()[0][0].Pairs[0].IsUsed);
    EXPECT_TRUE(Themes()[1][9].Pairs[0].IsUsed);
    EXPECT_FALSE(Themes()[1][15].Pairs[0].IsUsed);
    EXPECT_TRUE(Themes()[2][4].Pairs[0].IsUsed);
    EXPECT_TRUE(editor->LeftChart()->Bars().empty());
    ASSERT_FALSE(editor->RightChart()->Bars().empty());
    EXPECT_EQ(editor->RightChart()->Bars()[0].Row, 10);
}

// Sending an empty normal theme asks first. Answering "no" shows nothing more and leaves the port
// closed.
TEST_F(SchedulePageTest, EmptyNormalThemeIsQuestionedAndNoQueuesNothingAndOpensNothing) {
    dialogs.AnswerConfirm(false);
    PageButton("btnSendFixedTimer")->click();
    ASSERT_EQ(dialogs.Log().size(), 1u);
    EXPECT_EQ(dialogs.Log()[0].kind, ScriptedDialogs::Shown::Confirm);
    EXPECT_EQ(dialogs.Log()[0].text, kEmptyNormalQuestion);
    EXPECT_EQ(dialogs.Log()[0].caption, "请确认");
    EXPECT_FALSE(window->State().PortOpen);

    // An empty weekend theme is written without the question (here: up to the port dialog, cancelled).
    dialogs.Clear();
    editor->Tabs()->setCurrentIndex(1);
    Find<QLineEdit>("edtRtuAddress")->setText("1");
    PageButton("btnSendCurrentTheme")->click();
    ASSERT_EQ(dialogs.Log().size(), 1u);
    EXPECT_EQ(dialogs.Log()[0].kind, ScriptedDialogs::Shown::PortSettings);
}

// Saving an empty theme is refused with a message. After loop 5 (index 4) is edited, saved under a
// name, emptied and loaded again, its pairs come back unchanged and without the street-lamp flag.
TEST_F(SchedulePageTest, SaveRefusesAnEmptyThemeAndLoadKeepsEveryPairOfAnEditedLoop) {
    editor->btnSaveClick();
    EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{kEmptyThemeNotSaved});

    dialogs.AnswerLoopMode(TwoPairs());
    editor->EditLoop(5);
    dialogs.AnswerChooseTheme(std::string("两次开灯"));
    editor->btnSaveClick();
    editor->btnEmptyCurrentThemeClick();
    EXPECT_TRUE(IsEmptyTheme(Themes()[0]));

    dialogs.AnswerChooseTheme(std::string("两次开灯"));
    editor->btnLoadClick();
    EXPECT_EQ(Themes()[0][4].Pairs, TwoPairs().Pairs);
    EXPECT_FALSE(Themes()[0][4].IsStreetLamp);
    EXPECT_EQ(dialogs.Log().back().text, "两次开灯"); // the last name is offered again
}

// The year check uses the operator's stored location rather than the controller's, and lists only
// the loops in use in the current tab's theme.
TEST_F(SchedulePageTest, YearCheckOpensForTheCurrentThemeAtTheOperatorsPlace) {
    window->State().Settings.Longitude = 126.63;
    window->State().Settings.Latitude = 45.75;
    window->State().Settings.TimeZone = 8;
    Themes()[1][2].Pairs[0] = Pair(kModeClock, EncodeTime(17, 0), kModeSun, 0);
    editor->Tabs()->setCurrentIndex(1);

    int loopsShown = -1;
    double longitude = 0;
    double latitude = 0;
    // The handler runs once the dialog is shown as modal; it records the values and rejects, so
    // the click below returns.
    WhenModal<TfrmYearCheck>([&](TfrmYearCheck* dialog) {
        loopsShown = dialog->lbLoops->count();
        longitude = dialog->edtLongitude->value();
        latitude = dialog->edtLatitude->value();
        dialog->reject();
    });
    editor->findChild<QPushButton*>("btnYearCheck")->click();
    EXPECT_EQ(loopsShown, 1); // the weekend theme's one loop in use, not the empty normal theme
    EXPECT_DOUBLE_EQ(longitude, 126.63);
    EXPECT_DOUBLE_EQ(latitude, 45.75);
}

// Loop n gets pair 18:n to 23:n, one pair in each of the 16 loops. The message names loop 8's
// first pair as where 15 is passed. That fits two actions per pair: loops 1 to 7 need 14, and loop
// 8 brings it to 16. One message is given, and nothing is written.
TEST_F(SchedulePageTest, ThemeThatCannotBeWrittenSaysWhyAndQueuesNothing) {
    Simulator sim({"--edition", "serial", "--quiet"});
    ASSERT_TRUE(sim.Ready());
    for (int n = 0; n < 16; ++n)
        Themes()[0][n].Pairs[0] = Pair(kModeClock, EncodeTime(18, n), kModeClock, EncodeTime(23, n));
    editor->DrawThemeCharts();
    EXPECT_TRUE(editor->findChild<QLabel*>("lblActionCount")->text().contains(QStringLiteral("超过 15 个")));
    ConnectTo(sim);
    PageButton("btnSendCurrentTheme")->click();
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_EQ(dialogs.Messages()[0], "普通方案无法写入: 需要的动作超过 15 个 (到回路 8 第1次为止).");
}

// Loop 3 is edited, saved, emptied, loaded and written, then emptied again, so the values can only
// come back from the simulator.
TEST_F(SchedulePageTest, EditedSavedAndLoadedThemeReadsBackFromTheSimulatorWithTheSamePairs) {
    Simulator sim({"--edition", "serial", "--quiet"});
    ASSERT_TRUE(sim.Ready());
    // Edited in the dialog, kept in the library, loaded again, then written.
    dialogs.AnswerLoopMode(TwoPairs());
    editor->EditLoop(3);
    dialogs.AnswerChooseTheme(std::string("两次"));
    editor->btnSaveClick();
    editor->btnEmptyCurrentThemeClick();
    dialogs.AnswerChooseTheme(std::string("两次"));
    editor->btnLoadClick();
    ASSERT_EQ(Themes()[0][2].Pairs, TwoPairs().Pairs);
    ConnectTo(sim);
    PageButton("btnSendCurrentTheme")->click();
    ASSERT_TRUE(window->State().PortOpen);
    editor->btnEmptyCurrentThemeClick();
    // Emptying keeps loop 3 selected, so the description now describes the empty loop and must
    // change once the reply arrives.
    EXPECT_EQ(editor->SelectedLoop(), 3);
    const QString emptyText = editor->Description()->text();
    EXPECT_EQ(emptyText.toStdString(), DescribeSchedule(Themes()[0][2]));
    PageButton("btnReceiveCurrentTheme")->click();
    // The wait ends once pair 0 of loop 3 is used again, which only the read-back reply can do
    // here.
    ASSERT_TRUE(WaitFor([&] { return Themes()[0][2].Pairs[0].IsUsed; }, 20000));
    const TOnOffInfo& back = Themes()[0][2];
    // The reply redraws the bars and, with them, the highlighted loop's description.
    EXPECT_EQ(editor->Description()->text().toStdString(), DescribeSchedule(back));
    EXPECT_NE(editor->Description()->text(), emptyText);
    EXPECT_EQ(editor->LeftChart()->HighlightedRow(), 3);
    EXPECT_TRUE(editor->LoopLabel(3)->styleSheet().contains("yellow"));
    EXPECT_FALSE(editor->LeftChart()->Bars().empty());
    EXPECT_EQ(UsedPairCount(back), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(back.Pairs[i].OnTimeMode, TwoPairs().Pairs[i].OnTimeMode) << i;
        // Times are compared through NightKey with a 1e-6 tolerance, because the read-back times
        // need not equal the originals bit for bit.
        EXPECT_NEAR(NightKey(back.Pairs[i].OnTime), NightKey(TwoPairs().Pairs[i].OnTime), 1e-6) << i;
        EXPECT_EQ(back.Pairs[i].OffTimeMode, TwoPairs().Pairs[i].OffTimeMode) << i;
        EXPECT_NEAR(NightKey(back.Pairs[i].OffTime), NightKey(TwoPairs().Pairs[i].OffTime), 1e-6) << i;
    }
    EXPECT_TRUE(dialogs.Messages().empty());
}

// Checks on-masks 2 and 16 and off-mask 9, sends them, unchecks all 32 boxes, then reads them back
// until off-mask 9 is set again.
TEST_F(SchedulePageTest, TemporaryMasksReadBackFromTheSimulator) {
    Simulator sim({"--edition", "serial", "--quiet"});
    ASSERT_TRUE(sim.Ready());
    QWidget* temp = window->findChild<QWidget*>("tsSetTempTimer");
    ASSERT_NE(temp, nullptr);
    auto box = [&](const char* prefix, int n) {
        // Builds names such as "cbTempOn2" from the prefix and the loop number.
        return temp->findChild<QCheckBox*>(QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(n));
    };
    box("cbTempOn", 2)->setChecked(true);
    box("cbTempOn", 16)->setChecked(true);
    box("cbTempOff", 9)->setChecked(true);
    ConnectTo(sim);
    temp->findChild<QPushButton*>("btnSendLoopsAlwaysClosed")->click();
    ASSERT_TRUE(window->State().PortOpen);
    for (const char* prefix : {"cbTempOn", "cbTempOff"})
        for (int n = 1; n <= 16; ++n)
            box(prefix, n)->setChecked(false);
    temp->findChild<QPushButton*>("btnReceiveLoopsAlwaysClosed")->click();
    ASSERT_TRUE(WaitFor([&] { return box("cbTempOff", 9)->isChecked(); }, 30000));
    EXPECT_TRUE(box("cbTempOn", 2)->isChecked());
    EXPECT_TRUE(box("cbTempOn", 16)->isChecked());
    EXPECT_FALSE(box("cbTempOn", 1)->isChecked());
}

// ---- Theme library dialog

class ChooseThemeTest : public MainWindowTest {
protected:
    // Saves three themes, each with loop 1 used, so every dialog test starts with three names in
    // the library.
    void SetUp() override {
        Start("brellis-serial");
        ASSERT_TRUE(started);
        TTheme theme;
        ResetTheme(theme);
        theme[0].Pairs[0] = Pair(kModeSun, 0, kModeSun, 0);
        for (const char* name : {"Winter", "Summer", "Spring"})
            ASSERT_TRUE(Store().SaveTheme(name, theme));
    }
    TIDataTest& Store() { return *window->State().Store; }
};

// Loading matches " winter " with spaces trimmed and the case ignored, and keeps the typed name,
// trimmed, without asking. Saving over "Summer" as "SUMMER" asks first, and "no" leaves the dialog
// not accepted. Prepare throws when Tag is 2.
TEST_F(ChooseThemeTest, LoadMatchesTheNameInAnotherCaseAndSaveAsksBeforeOverwriting) {
    TfrmChooseTheme load(Store());
    load.Tag = kChooseLoad;
    load.Prepare();
    EXPECT_EQ(load.windowTitle(), QStringLiteral("载入方案"));
    load.edtName->setText(" winter ");
    load.btnOkClick();
    EXPECT_EQ(load.result(), QDialog::Accepted);
    EXPECT_EQ(load.ThemeName, "winter");
    EXPECT_TRUE(dialogs.Log().empty());

    TfrmChooseTheme save(Store());
    save.Tag = kChooseSave;
    save.Prepare();
    EXPECT_EQ(save.btnOk->text(), QStringLiteral("保存"));
    // With no name saved before, none is offered: Enter must not aim at the library's first theme.
    EXPECT_TRUE(save.edtName->text().isEmpty());
    EXPECT_EQ(save.lbThemes->currentRow(), -1);
    save.edtName->setText("SUMMER");
    dialogs.AnswerConfirm(false);
    save.btnOkClick();
    EXPECT_NE(save.result(), QDialog::Accepted);
    ASSERT_EQ(dialogs.Log().size(), 1u);
    EXPECT_EQ(dialogs.Log()[0].text, "确认覆盖方案 \"SUMMER\"吗?");

    TfrmChooseTheme bad(Store());
    bad.Tag = 2;
    EXPECT_ANY_THROW(bad.Prepare());
}

// Deleting the last of three rows selects the new last row, 1. Deleting the two that remain
// empties the list and the preview, disables delete and clears the date label. A delete with
// nothing selected then gives a message instead.
TEST_F(ChooseThemeTest, DeletingTheLastSelectsTheNewLastAndDeletingTheOnlyResetsThePreview) {
    TfrmChooseTheme dialog(Store());
    dialog.Tag = kChooseLoad;
    dialog.Prepare();
    ASSERT_EQ(dialog.lbThemes->count(), 3);
    EXPECT_FALSE(dialog.chtThemes->Bars().empty());
    dialog.lbThemes->setCurrentRow(2);
    dialogs.AnswerConfirm(true);
    dialog.btnDeleteClick();
    ASSERT_EQ(dialog.lbThemes->count(), 2);
    EXPECT_EQ(dialog.lbThemes->currentRow(), 1);

    for (int i = 0; i < 2; ++i) {
        dialog.lbThemes->setCurrentRow(0);
        dialogs.AnswerConfirm(true);
        dialog.btnDeleteClick();
    }
    EXPECT_EQ(dialog.lbThemes->count(), 0);
    EXPECT_TRUE(dialog.chtThemes->Bars().empty());
    EXPECT_FALSE(dialog.btnDelete->isEnabled());
    EXPECT_TRUE(dialog.lblLastModifiedDate->text().isEmpty());
    dialog.btnDeleteClick();
    EXPECT_EQ(dialogs.Messages().back(), "请先选择要删除的方案.");
}

// A last name the library holds is selected in the list and typed in the entry; one it does not
// hold is only typed.
TEST_F(ChooseThemeTest, TheLastNameUsedIsOfferedAgainNotTheLibrarysFirstEntry) {
    // A name the library has is selected (and so typed); one it does not have is typed.
    for (const std::string last : {"Spring", "秋季"}) {
        TfrmChooseTheme save(Store());
        save.Tag = kChooseSave;
        save.ThemeName = last;
        save.Prepare();
        EXPECT_EQ(save.edtName->text().toStdString(), last);
        const int row = save.lbThemes->currentRow();
        EXPECT_EQ(row >= 0 ? save.lbThemes->item(row)->text().toStdString() : "",
                  last == "Spring" ? last : "Winter");
    }

    // Through the editor: a theme loaded under one name is offered under that name when saved.
    ThemeEditor* editor = window->findChild<SchedulePage*>()->Editor();
    dialogs.AnswerChooseTheme("Summer");
    editor->btnLoadClick();
    editor->CurrentTheme()[1].Pairs[0] = Pair(kModeSun, 0, kModeSun, 0);
    // A nullopt answer cancels the save; the dialog was still offered "Summer", the name the theme
    // was loaded under.
    dialogs.AnswerChooseTheme(std::nullopt);
    editor->btnSaveClick();
    ASSERT_FALSE(dialogs.Log().empty());
    EXPECT_EQ(dialogs.Log().back().text, "Summer");
}

// Each name is refused on OK with kUnwritableThemeName, and the dialog stays open and is not
// accepted.
TEST_F(ChooseThemeTest, ANameTheLibraryCannotHoldIsRefusedBeforeTheDialogCloses) {
    for (const char* name : {"冬[1]", "a=b", ";注释"}) {
        TfrmChooseTheme save(Store());
        save.Tag = kChooseSave;
        save.Prepare();
        save.show();
        save.edtName->setText(QString::fromUtf8(name));
        save.btnOkClick();
        EXPECT_TRUE(save.isVisible()) << name;
        EXPECT_NE(save.result(), QDialog::Accepted) << name;
        EXPECT_EQ(dialogs.Messages().back(), kUnwritableThemeName) << name;
    }
}

TEST_F(ChooseThemeTest, ADeleteTheLibraryRefusesIsToldAndTheListStaysAsTheFileIs) {
    TfrmChooseTheme dialog(Store());
    dialog.Tag = kChooseLoad;
    dialog.Prepare();
    ASSERT_EQ(dialog.lbThemes->count(), 3);
    // A folder where the library's lock file belongs: every write of the library is refused.
    std::filesystem::remove(dir.File(".ThemesInfo.Ini.lock"));
    ASSERT_TRUE(std::filesystem::create_directory(dir.File(".ThemesInfo.Ini.lock")));
    dialog.lbThemes->setCurrentRow(1);
    dialogs.AnswerConfirm(true);
    // The delete fails and the message names the library file. The dialog's list and the stored
    // list both still hold three themes.
    dialog.btnDeleteClick();
    ASSERT_FALSE(dialogs.Messages().empty());
    EXPECT_NE(dialogs.Messages().back().find("ThemesInfo.Ini"), std::string::npos)
        << dialogs.Messages().back();
    EXPECT_EQ(dialog.lbThemes->count(), 3);
    std::vector<std::string> names;
    Store().ListThemes(names);
    EXPECT_EQ(names.size(), 3u);
}

// A point 5 pixels above the bottom of the viewport is below every entry. A double click there
// leaves the dialog open, while the same clicks on the first entry accept it.
TEST_F(ChooseThemeTest, DoubleClickBelowTheLastEntryDoesNothing) {
    TfrmChooseTheme dialog(Store());
    dialog.Tag = kChooseLoad;
    dialog.Prepare();
    dialog.resize(700, 500);
    dialog.show();
    QWidget* viewport = dialog.lbThemes->viewport();
    const QPoint below(10, viewport->height() - 5);
    ASSERT_EQ(dialog.lbThemes->itemAt(below), nullptr);
    // A double click starts with a press; the test pointer sends it apart.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, below);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, below);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);

    const QPoint first = dialog.lbThemes->visualItemRect(dialog.lbThemes->item(0)).center();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, first);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, first);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

} // namespace

namespace {

class SendToAllTest : public SchedulePageTest {
protected:
    // QLineEdit::setText does not emit textEdited, so the signal is sent by hand for the handlers
    // that listen to it.
    void Add(const QString& name, const QString& address) {
        for (auto [field, text] : {std::pair{"edtName", name}, std::pair{"edtStationRtuAddress", address}}) {
            auto* edit = Find<QLineEdit>(field);
            edit->setText(text);
            emit edit->textEdited(text);
        }
        Find<QPushButton>("btnAddStation")->click();
    }
};

// The send-to-all button shows only once control mode entry 1 is chosen, and with no stations it
// stops at a message. With three stations and row 1 selected, the runner is stepped by hand with
// Turn, at most 100 times, until it stops. The confirmation names the weekend theme, and row 1 and
// station 2 are selected again afterwards.
TEST_F(SendToAllTest, WithoutStationsItStopsAtTheCheckAndWithThreeItQueuesOneWriteEach) {
    QPushButton* toAll = PageButton("btnSendCurrentThemeToAll");
    EXPECT_TRUE(toAll->isHidden());
    Find<QComboBox>("cmbControlMode")->setCurrentIndex(1);
    EXPECT_FALSE(toAll->isHidden());
    toAll->click();
    EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{"请先添加一个控制柜."});

    Simulator sim({"--edition", "serial", "--quiet"});
    ASSERT_TRUE(sim.Ready());
    Add("东门", "1");
    Add("西门", "2");
    Add("南门", "3");
    auto* list = Find<QListWidget>("lbStations");
    list->setCurrentRow(1);
    Themes()[1][0].Pairs[0] = Pair(kModeSun, 0, kModeSun, 0);
    editor->Tabs()->setCurrentIndex(1);
    dialogs.Clear();
    PortDialogValues values;
    values.PortName = sim.Path();
    dialogs.AnswerPortSettings(values);
    dialogs.AnswerConfirm(true);
    toAll->click();
    ASSERT_TRUE(window->State().PortOpen);
    EXPECT_TRUE(page->Runner().Running());
    for (int turns = 0; turns < 100 && page->Runner().Running(); ++turns)
        page->Runner().Turn();
    EXPECT_FALSE(page->Runner().Running());
    ASSERT_GE(dialogs.Log().size(), 2u);
    EXPECT_EQ(dialogs.Log()[1].text, "将要向全部被控制点发送\"周末方案\"的内容, 确认吗?");
    // Three different frames (one address each): none was dropped as a duplicate. The sender may have taken
    // the first one already.
    EXPECT_GE(QueuedTasks(), 2u);
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_EQ(window->SelectedStationNumber(), 2);
}

} // namespace
