// The data monitor beyond its visible lines: time stamps on new lines (kept in the settings), the history
// that the 501st line and "清空" leave whole, saving it, and the decoded view of the frame behind a line
// from its context menu.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTimer>

#include <fstream>
#include <iterator>

#include "app/Settings.h"
#include "gui/mainwin/MainWindowFixture.h"
#include "protocol/Framing.h"
#include "util/Clock.h"
#include "util/Hex.h"
#include "util/Paths.h"
#include "widgets/DataMonitor.h"

using namespace brellis;
using namespace brellis::test;

namespace {

class DataMonitorTest : public MainWindowTest {
protected:
    void SetUp() override {
        Start("brellis-serial");
        // A fatal failure here stops the test before its body runs, so no test uses a null window.
        ASSERT_TRUE(started);
        monitor = &window->Monitor();
        view = Find<QPlainTextEdit>("memMessages");
    }

    // An empty text yields an empty list; splitting it would give one empty string.
    QStringList Lines() const { return view->toPlainText().isEmpty() ? QStringList{} : view->toPlainText().split('\n'); }

    // The frame view the monitor opened, found as the operator would see it: a window of its own.
    static QWidget* FrameView() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "frmFrameView" && w->isVisible())
                return w;
        return nullptr;
    }
    // Looks first for a label, then for a plain text edit; a missing widget returns "(missing)",
    // so the comparison fails with a readable value and never dereferences null.
    static QString Text(QWidget* frameView, const char* name) {
        if (auto* label = frameView->findChild<QLabel*>(name))
            return label->text();
        if (auto* edit = frameView->findChild<QPlainTextEdit*>(name))
            return edit->toPlainText();
        return "(missing)";
    }

    DataMonitor* monitor = nullptr;
    QPlainTextEdit* view = nullptr;
};

// A view line with a stamp starts with hours, minutes, seconds, milliseconds and a space.
const QRegularExpression kStamped(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} "));
// Saved lines carry the date before the time, which view stamps do not.
const QRegularExpression kSavedLine(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} "));

} // namespace

TEST_F(DataMonitorTest, TimeStampsStartNewLinesOnlyAndAreKeptInTheSettings) {
    QCheckBox* showTime = Find<QCheckBox>("chkShowTime");
    ASSERT_NE(showTime, nullptr);
    EXPECT_EQ(showTime->text(), QStringLiteral("显示时间"));
    EXPECT_FALSE(showTime->isChecked());

    window->AddMonitorLine("plain");
    showTime->click();
    // One call with a CR LF becomes two view lines, and both get a stamp.
    window->AddMonitorLine("stamped\r\nboth lines");
    ASSERT_EQ(Lines().size(), 3);
    EXPECT_EQ(Lines()[0], "plain"); // lines already there stay as they were
    EXPECT_TRUE(kStamped.match(Lines()[1]).hasMatch()) << Lines()[1].toStdString();
    EXPECT_TRUE(Lines()[1].endsWith(" stamped"));
    EXPECT_TRUE(kStamped.match(Lines()[2]).hasMatch());
    EXPECT_TRUE(window->State().Settings.MonitorTimeStamps);

    // Unticking stops stamps on the next line.
    showTime->click();
    window->AddMonitorLine("plain again");
    EXPECT_EQ(Lines().back(), "plain again");

    // The choice outlives the window: written at the end, shown ticked at the next start.
    showTime->click();
    window.reset();
    EXPECT_TRUE(LoadSystemSettings(SettingsPath()).MonitorTimeStamps);
    Start("brellis-serial");
    ASSERT_TRUE(started);
    EXPECT_TRUE(Find<QCheckBox>("chkShowTime")->isChecked());
}

TEST_F(DataMonitorTest, ClearingTheViewKeepsTheHistoryAndSavingWritesEveryLineWithItsTime) {
    // After 501 lines the view holds only the last, while History() keeps every line.
    for (int i = 1; i <= 501; ++i)
        window->AddMonitorLine("line " + std::to_string(i));
    EXPECT_EQ(Lines(), QStringList{"line 501"}); // the 501st line still finds the view cleared
    Find<QPushButton>("btnClearMessages")->click();
    EXPECT_TRUE(Lines().isEmpty());
    window->AddMonitorLine("after");
    // 501 lines plus "after" make 502.
    ASSERT_EQ(monitor->History().Size(), 502u);
    EXPECT_EQ(monitor->History().At(0).Text, "line 1");

    // Cancelled: nothing is written.
    dialogs.AnswerSaveFile(std::nullopt);
    EXPECT_FALSE(monitor->SaveHistory());
    ASSERT_EQ(dialogs.Log().size(), 1u);
    EXPECT_TRUE(QString::fromStdString(dialogs.Log()[0].text)
                    .contains(QRegularExpression(QStringLiteral("/数据监视-\\d{8}-\\d{6}\\.txt$"))))
        << dialogs.Log()[0].text;

    dialogs.AnswerSaveFile(dir.File("监视.txt"));
    Find<QPushButton>("btnSaveMessages")->click();
    const QStringList saved = QString::fromStdString(dir.Read("监视.txt")).split('\n');
    // Every line ends with '\n', so splitting 502 lines leaves a trailing empty string as the
    // 503rd item.
    ASSERT_EQ(saved.size(), 503); // 502 lines, each ended
    EXPECT_EQ(saved.back(), "");
    for (int i = 0; i < 502; ++i)
        ASSERT_TRUE(kSavedLine.match(saved[i]).hasMatch()) << saved[i].toStdString();
    EXPECT_TRUE(saved[0].endsWith(" line 1"));
    EXPECT_TRUE(saved[501].endsWith(" after"));

    // A file that cannot be written is told.
    dialogs.AnswerSaveFile(dir.path());
    EXPECT_FALSE(monitor->SaveHistory());
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    // Checks a prefix: rfind from position 0 finds only a match at the start.
    EXPECT_EQ(dialogs.Messages()[0].rfind("无法写入文件", 0), 0u);
}

TEST_F(DataMonitorTest, TheDecodedViewTakesAReplyAndADamagedFrameApart) {
    const Bytes reply = HexToBytes("FA 01 47 0B 52 20 14 07 31 12 34 56 04 E2 F5");
    Bytes damaged = reply;
    // Alters one payload byte and keeps the old check bytes, so the check no longer matches.
    damaged[11] = '\x57';
    window->AddMonitorLine("no frame here");
    // View lines are: 0 no frame, 1 reply, 2 and 3 the damaged frame's two-line text, 4 the sent
    // command.
    window->AddMonitorFrameLine("从测试站点收到了正确的RTU时钟数据.", reply, false, 82);
    window->AddMonitorFrameLine("收到错误的回应.\r\nFA 01 47", damaged, false, 82);
    window->AddMonitorFrameLine("读取测试站点的RTU时钟...", CurrentFraming().BuildReadFrame(1, 82, ""), true, 82);
    EXPECT_EQ(monitor->ShowDecodedView(0), nullptr);
    EXPECT_EQ(monitor->ShowDecodedView(3), nullptr); // only the first line of a text keeps the frame
    // An index past the last line also gives null.
    EXPECT_EQ(monitor->ShowDecodedView(99), nullptr);

    QWidget* good = monitor->ShowDecodedView(1);
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(good->windowTitle(), QStringLiteral("解析"));
    EXPECT_EQ(Text(good, "lblFrameHex"), "FA 01 47 0B 52 20 14 07 31 12 34 56 04 E2 F5");
    EXPECT_EQ(Text(good, "lblAddress"), "1");
    EXPECT_EQ(Text(good, "lblKind"), QStringLiteral("读取 (47)"));
    EXPECT_EQ(Text(good, "lblItem"), QStringLiteral("82 RTU时钟"));
    EXPECT_EQ(Text(good, "lblPayload"), "20 14 07 31 12 34 56 04");
    EXPECT_EQ(Text(good, "lblCheck"), QStringLiteral("正确"));
    EXPECT_EQ(Text(good, "memDecoded"), "正确的回应\nRTU时钟: 2014-07-31 12:34:56\n星期: 4");
    good->close();

    QWidget* bad = monitor->ShowDecodedView(2);
    ASSERT_NE(bad, nullptr);
    // The payload shows the altered byte as received, even though the check fails.
    EXPECT_EQ(Text(bad, "lblPayload"), "20 14 07 31 12 34 57 04"); // what the bytes say
    EXPECT_EQ(Text(bad, "lblCheck"), QStringLiteral("错误"));
    EXPECT_EQ(Text(bad, "memDecoded"), "错误的回应");
    bad->close();

    // A command is shown, not decoded.
    QWidget* sent = monitor->ShowDecodedView(4);
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(Text(sent, "lblDirection"), QStringLiteral("发出的命令"));
    EXPECT_EQ(sent->findChild<QPlainTextEdit*>("memDecoded"), nullptr);
    // The window is no taller than its size hint.
    EXPECT_LE(sent->height(), sent->sizeHint().height()) << "no blank band below the rows";
    sent->close();
    // Waits until no frame view is visible, so FrameView() below can only find the one the menu
    // opens.
    EXPECT_TRUE(WaitFor([] { return FrameView() == nullptr; }));

    // The context menu of a line with a frame offers "解析"; the keyboard's menu takes the cursor's line.
    view->setFocus();
    QTextCursor cursor = view->textCursor();
    // The caret goes to block 1, the reply line, because the keyboard menu acts on the caret's
    // line.
    cursor.setPosition(view->document()->findBlockByNumber(1).position());
    view->setTextCursor(cursor);
    bool offered = false;
    // Queued before the event is sent; when it fires it inspects the popup then active. ASSERT_NE
    // inside the lambda leaves only the lambda.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        QStringList texts;
        for (QAction* action : menu->actions())
            texts << action->text();
        // The empty text is the separator between the edit actions and "解析".
        EXPECT_EQ(texts, (QStringList{QStringLiteral("复制"), QStringLiteral("全选"), "", QStringLiteral("解析")}));
        for (QAction* action : menu->actions())
            if (action->text() == QStringLiteral("解析") && action->isEnabled()) {
                offered = true;
                // Closes the menu first, so the action's window is not opened under an open popup.
                menu->close();
                action->trigger();
                return;
            }
        menu->close();
    });
    // A keyboard-reason event carries no mouse position, so the line comes from the caret.
    QContextMenuEvent keyboardMenu(QContextMenuEvent::Keyboard, QPoint(), view->mapToGlobal(QPoint()));
    QApplication::sendEvent(view, &keyboardMenu);
    EXPECT_TRUE(offered);
    QWidget* opened = FrameView();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(Text(opened, "lblCheck"), QStringLiteral("正确"));
    opened->close();
}

TEST_F(DataMonitorTest, TheTrafficLogSettingWritesEveryLineToTheDailyFile) {
    // The window writes its settings when destroyed, so it is closed before the file is edited;
    // otherwise it could overwrite the change.
    window.reset();
    SystemSettings settings = LoadSystemSettings(SettingsPath());
    settings.TrafficLog = true;
    SaveSystemSettings(settings, SettingsPath());
    Start("brellis-serial");
    ASSERT_TRUE(started);
    window->AddMonitorLine("logged line");
    // Reads the file for the current moment, so a run at midnight could look in the next day's
    // file.
    std::ifstream in(TrafficLog::FileFor(LogFolder(), Now()), std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The leading space requires some prefix before the text, and the '\n' requires the line to be
    // ended.
    EXPECT_NE(log.find(" logged line\n"), std::string::npos) << log;
}
