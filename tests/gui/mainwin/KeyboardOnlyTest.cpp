// The main jobs with the keyboard alone: Tab to a control and Enter presses it, Ctrl+Tab and Ctrl+PgDn change
// pages wherever the focus is, F5 reads the page, the Gantt chart selects its first loop as soon as Tab
// reaches it, Ctrl+S saves the monitor and its caret moves, and on the status page Tab goes from the buttons
// above the table to the table. Against rtu-sim on a pty (direct cable) and, for the status table, the
// GPRS edition in remote mode. The questions a dialog would ask are answered by the scripted service.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTreeWidget>

#include "dialogs/ufrmHistory.h"
#include "gui/mainwin/MainWindowFixture.h"
#include "pages/StatusTablePage.h"
#include "schedule/OnOffInfo.h"
#include "support/SchedulePair.h"
#include "widgets/GanttChart.h"

using namespace brellis;
using namespace brellis::test;

namespace {

class KeyboardOnlyTest : public MainWindowTest {
protected:
    void Activate() {
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // The key to whatever has the focus (the window when nothing has).
    static void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget()
                                                                 : QApplication::activeWindow();
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
        QCoreApplication::processEvents();
    }

    // Tabs forward (or backward) until the named control has the focus; false when a whole round of the
    // focus chain never reaches it.
    bool TabTo(const QString& name, bool backward = false) {
        for (int i = 0; i < 400; ++i) {
            if (QApplication::focusWidget() != nullptr && QApplication::focusWidget()->objectName() == name)
                return true;
            Press(backward ? Qt::Key_Backtab : Qt::Key_Tab, backward ? Qt::ShiftModifier : Qt::NoModifier);
        }
        return false;
    }

    QString Monitor() const { return Find<QPlainTextEdit>("memMessages")->toPlainText(); }
    QString Page() const { return Find<QTabWidget>("pcMain")->currentWidget()->objectName(); }
};

TEST_F(KeyboardOnlyTest, ClockThemeAndMonitorByKeyboardAgainstTheSimulator) {
    Simulator sim({"--edition", "serial", "--quiet"});
    ASSERT_TRUE(sim.Ready());
    Start("brellis-serial");
    ASSERT_TRUE(started);
    Activate();
    PortDialogValues port;
    port.PortName = sim.Path();
    dialogs.AnswerPortSettings(port);

    // The controller's address, typed.
    ASSERT_TRUE(TabTo("edtRtuAddress"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), "1");

    // Read the clock: Tab to "读取" beside it and Enter.
    ASSERT_TRUE(TabTo("btnReceiveRtuClock"));
    Press(Qt::Key_Return);
    auto* clock = Find<QLabel>("lblRtuClock");
    ASSERT_TRUE(WaitFor([&] { return clock->text().startsWith("20"); }, 30000)) << Monitor().toStdString();
    ASSERT_TRUE(window->State().PortOpen);
    // Set it: "校时" and Enter; the clock is read back.
    clock->setText(QStringLiteral("(未知)"));
    ASSERT_TRUE(TabTo("btnSendRtuClock"));
    Press(Qt::Key_Enter, Qt::KeypadModifier);
    const QString today = QDateTime::currentDateTime().toString("yyyy-MM-dd");
    EXPECT_TRUE(WaitFor([&] { return clock->text().startsWith(today); }, 30000)) << Monitor().toStdString();

    // Ctrl+Tab from a button of the first page, Ctrl+PgDn and Ctrl+PgUp, wherever the focus is.
    EXPECT_EQ(Page(), "tsSetting");
    Press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(Page(), "tsOthers");
    // Clearing the controller's data area has a key too (the access code is asked first).
    ASSERT_TRUE(TabTo("btnReceiveStartTime"));
    dialogs.AnswerInput(std::nullopt);
    Press(Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_FALSE(dialogs.Log().empty());
    EXPECT_EQ(dialogs.Log().back().kind, ScriptedDialogs::Shown::InputString);
    EXPECT_EQ(dialogs.Log().back().caption, "清除数据区");
    Press(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(Page(), "tsSetFixedTimer");
    Find<QPlainTextEdit>("memMessages")->setFocus(Qt::TabFocusReason);
    Press(Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(Page(), "tsOthers");
    Press(Qt::Key_PageDown, Qt::ControlModifier);
    ASSERT_EQ(Page(), "tsSetFixedTimer");

    // F5 reads the theme of the current tab.
    const int readsBefore = Monitor().count(QStringLiteral("读取"));
    Press(Qt::Key_F5);
    EXPECT_TRUE(WaitFor([&] { return Monitor().count(QStringLiteral("读取")) > readsBefore; }, 30000));

    // Tab reaches the chart, which marks its first loop at once; Enter opens it and the edit is written.
    auto* chart = Find<GanttChart>("chtThemes");
    ASSERT_TRUE(TabTo("chtThemes"));
    EXPECT_EQ(chart->HighlightedRow(), 1);
    TOnOffInfo loop;
    ResetLoop(loop);
    loop.Pairs[0] = Pair(kModeSun, 0, kModeClock, EncodeTime(23, 30));
    dialogs.AnswerLoopMode(loop);
    Press(Qt::Key_Return);
    EXPECT_TRUE(window->State().PageThemes[0][0].Pairs[0].IsUsed);
    ASSERT_TRUE(TabTo("btnSendCurrentTheme"));
    const int writesBefore = Monitor().count(QStringLiteral("成功"));
    Press(Qt::Key_Return);
    EXPECT_TRUE(WaitFor([&] { return Monitor().count(QStringLiteral("成功")) > writesBefore; }, 30000))
        << Monitor().toStdString();

    // The monitor's caret moves to any line and stays there while lines come; Ctrl+S saves the monitor.
    auto* monitor = Find<QPlainTextEdit>("memMessages");
    ASSERT_TRUE(TabTo("memMessages"));
    Press(Qt::Key_Home, Qt::ControlModifier);
    Press(Qt::Key_Down);
    EXPECT_EQ(monitor->textCursor().blockNumber(), 1);
    window->AddMonitorLine("一行新的");
    QCoreApplication::processEvents();
    EXPECT_EQ(monitor->textCursor().blockNumber(), 1);
    dialogs.AnswerSaveFile(dir.File("monitor.txt"));
    Press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_NE(dir.Read("monitor.txt").find("一行新的"), std::string::npos);
    EXPECT_TRUE(dialogs.Messages().empty());
}

TEST_F(KeyboardOnlyTest, CyclicReadAndAStationsHistoryFromTheStatusPage) {
    StartGprsRemote({"东门", "西门", "南门"});
    ASSERT_TRUE(started);
    Activate();
    while (Page() != "tsStatusTab")
        Press(Qt::Key_PageDown, Qt::ControlModifier);

    // The buttons above the table come before it in the Tab order, the filter field last.
    ASSERT_TRUE(TabTo("btnAutoReadStatus"));
    QStringList order;
    for (int i = 0; i < 6; ++i) {
        Press(Qt::Key_Tab);
        order << QApplication::focusWidget()->objectName();
    }
    EXPECT_EQ(order, (QStringList{"btnReadStatus", "btnExportStatus", "btnHistory", "btnAlarms",
                                  "edtStatusFilter", "lvAllStationsInfo"}));

    // The cyclic read starts with Enter on its button.
    auto* page = Find<StatusTablePage>("tsStatusTab");
    ASSERT_TRUE(TabTo("btnAutoReadStatus", true));
    Press(Qt::Key_Return);
    EXPECT_TRUE(page->Cycling());

    // A station picked with the arrows, then "历史" three Shift+Tabs back, and its history opens.
    ASSERT_TRUE(TabTo("lvAllStationsInfo"));
    Press(Qt::Key_Home);
    Press(Qt::Key_Down);
    EXPECT_EQ(window->SelectedStationIndex(), 1);
    ASSERT_TRUE(TabTo("btnHistory", true));
    Press(Qt::Key_Return);
    TfrmHistory* history = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* h = qobject_cast<TfrmHistory*>(w); h != nullptr && h->isVisible())
            history = h;
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(history->windowTitle().contains(QStringLiteral("西门")))
        << history->windowTitle().toStdString();
    history->close();
    EXPECT_TRUE(dialogs.Messages().empty());
}

} // namespace
