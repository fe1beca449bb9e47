// Every window on a small desk: at 1024x768 and 1366x768 the main window (each page in turn) and every
// dialog open with their frame inside the screen's available area and every button inside its window, and
// the data monitor keeps at least eight lines. The screen size is fixed when the application starts, so the
// test runs this program again on an offscreen screen of each size, with window frames like a window
// manager's.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTreeWidget>

#include <cstdlib>
#include <memory>

#include "app/SchedulePageRules.h"
#include "dialogs/ChooseLoopModeFrm.h"
#include "dialogs/DialogService.h"
#include "dialogs/udlgSure.h"
#include "dialogs/ufrmChooseLongLat.h"
#include "dialogs/ufrmChooseTheme.h"
#include "dialogs/ufrmFrameView.h"
#include "dialogs/ufrmGetString.h"
#include "dialogs/ufrmHistory.h"
#include "dialogs/ufrmInputLongitude.h"
#include "dialogs/ufrmPortSetting.h"
#include "dialogs/ufrmYearCheck.h"
#include "gui/mainwin/MainWindowFixture.h"
#include "support/SchedulePair.h"
#include "widgets/ScreenFit.h"

using namespace brellis;
using namespace brellis::test;

namespace {

const char* const kScreenVariable = "BRELLIS_FIT_SCREEN";

// Problems of one window: its frame outside the available area, a visible button outside the window or cut
// by the widget it sits in. Empty when it fits.
std::vector<std::string> Misfits(QWidget* window, const QRect& available) {
    std::vector<std::string> problems;
    const std::string name =
        window->objectName().toStdString() + " (" + window->metaObject()->className() + ")";
    const QRect frame = window->frameGeometry();
    if (!available.contains(frame))
        problems.push_back(name + ": frame " + std::to_string(frame.x()) + "," + std::to_string(frame.y()) +
                           " " + std::to_string(frame.width()) + "x" + std::to_string(frame.height()) +
                           " outside the screen");
    // Never squeezed below the size its controls need (they would overlap).
    const QSize needed = window->minimumSizeHint();
    if (window->width() < needed.width() || window->height() < needed.height())
        problems.push_back(name + ": " + std::to_string(window->width()) + "x" +
                           std::to_string(window->height()) + " smaller than its controls need (" +
                           std::to_string(needed.width()) + "x" + std::to_string(needed.height()) + ")");
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(window) || button->window() != window)
            continue;
        const QRect inWindow(button->mapTo(window, QPoint(0, 0)), button->size());
        if (!window->rect().contains(inWindow))
            problems.push_back(name + ": button \"" + button->text().toStdString() + "\" (" +
                               button->objectName().toStdString() + ") outside its window");
        else if (QWidget* parent = button->parentWidget(); !parent->rect().contains(button->geometry()))
            problems.push_back(name + ": button \"" + button->text().toStdString() + "\" (" +
                               button->objectName().toStdString() + ") cut by " +
                               parent->objectName().toStdString());
    }
    return problems;
}

// Shows the window as the program would, lets the fitting and the frame settle, and checks it.
void ExpectFits(QWidget* window, const QRect& available) {
    window->show();
    WaitFor([] { return false; }, 400);
    for (const std::string& problem : Misfits(window, available))
        ADD_FAILURE() << problem;
}

class ScreenFitOnScreen : public MainWindowTest {
protected:
    void SetUp() override {
        const char* size = std::getenv(kScreenVariable);
        if (size == nullptr)
            GTEST_SKIP() << "run by ScreenFit.EveryWindowFitsTheSmallScreens on a screen of its size";
        expected = QString::fromLatin1(size);
        InstallScreenFit();
    }

    QString expected;
};

TEST_F(ScreenFitOnScreen, MainWindowPagesAndDialogsFit) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_EQ(QStringLiteral("%1x%2").arg(screen->geometry().width()).arg(screen->geometry().height()),
              expected);
    const QRect available = screen->availableGeometry();

    StartGprsRemote({"东门", "西门", "南门"});
    ASSERT_TRUE(started);
    WaitFor([] { return false; }, 400);
    for (const std::string& problem : Misfits(window.get(), available))
        ADD_FAILURE() << problem;
    auto* pages = Find<QTabWidget>("pcMain");
    for (int i = 0; i < pages->count(); ++i) {
        if (!pages->isTabVisible(i))
            continue;
        pages->setCurrentIndex(i);
        WaitFor([] { return false; }, 50);
        for (const std::string& problem : Misfits(window.get(), available))
            ADD_FAILURE() << pages->tabText(i).toStdString() << ": " << problem;
    }
    // The monitor keeps eight lines in view.
    auto* monitor = Find<QPlainTextEdit>("memMessages");
    const int lines = monitor->viewport()->height() / monitor->fontMetrics().lineSpacing();
    std::string heights; // what takes the room, for the message
    for (int i = 0; i < pages->count(); ++i)
        heights += " " + pages->tabText(i).toStdString() + "=" +
                   std::to_string(pages->widget(i)->minimumSizeHint().width()) + "x" +
                   std::to_string(pages->widget(i)->minimumSizeHint().height());
    heights +=
        " left=" + std::to_string(Find<QWidget>("gbPortSettings")->parentWidget()->minimumSizeHint().width());
    heights += " monitor=" + std::to_string(Find<QWidget>("gbMessages")->minimumSizeHint().height()) +
               " window=" + std::to_string(window->minimumSizeHint().width()) + "x" +
               std::to_string(window->minimumSizeHint().height()) +
               " geometry=" + std::to_string(window->width()) + "x" + std::to_string(window->height());
    EXPECT_GE(lines, 8) << monitor->viewport()->height() << heights;

    // Every dialog, owned by the main window as the program opens them.
    QWidget* owner = window.get();
    TIDataTest& store = *window->State().Store;
    TTheme theme{};
    theme[0].Pairs[0] = Pair(kModeSun, 0, kModeSun, 0);
    std::vector<std::unique_ptr<QWidget>> dialogs;
    dialogs.push_back(std::make_unique<TfrmYearCheck>(theme, TYearCheckPlace{126.63, 45.75, 8}, 2026, owner));
    dialogs.push_back(std::make_unique<TfrmChooseLoopMode>(owner));
    auto library = std::make_unique<TfrmChooseTheme>(store, owner);
    library->Tag = kChooseSave;
    library->Prepare();
    dialogs.push_back(std::move(library));
    dialogs.push_back(std::make_unique<TfrmInputLongitude>(&store, owner));
    dialogs.push_back(std::make_unique<TfrmChooseLongLat>(store, owner));
    dialogs.push_back(std::make_unique<TfrmPortSetting>(owner));
    dialogs.push_back(std::make_unique<TdlgSure>(owner));
    dialogs.push_back(std::make_unique<TfrmGetString>(owner));
    MonitorEntry entry;
    entry.Text = "读取Rtu(1)的RTU时钟...";
    entry.Frame = Bytes("\x68\x01\x00\x68\x01\x52\x00\x16", 8);
    entry.Direction = FrameDirection::Sent;
    entry.Item = 82;
    dialogs.push_back(std::make_unique<TfrmFrameView>(entry, owner));
    dialogs.push_back(std::make_unique<TfrmHistory>(StationRef{1, "东门", 0}, DataFolder(), owner));
    dialogs.push_back(std::make_unique<TfrmAlarms>(DataFolder(), SettingsFile(), owner));
    for (auto& dialog : dialogs) {
        SCOPED_TRACE(dialog->metaObject()->className());
        ExpectFits(dialog.get(), available);
        // The whole title is in the title bar.
        EXPECT_GE(dialog->width() + 1, std::min(WidthForTitle(*dialog), available.width() - 8));
        dialog->hide();
    }
}

} // namespace

// The parent: the same program once per screen size, on the offscreen platform with that screen and frames.
TEST(ScreenFit, EveryWindowFitsTheSmallScreens) {
    if (std::getenv(kScreenVariable) != nullptr)
        GTEST_SKIP();
    TempDir dir;
    for (const char* size : {"1024x768", "1366x768"}) {
        SCOPED_TRACE(size);
        const QStringList wh = QString::fromLatin1(size).split('x');
        const QString config = QString::fromStdString(dir.File(std::string("screen-") + size + ".json"));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(R"({"windowFrameMargins": true, "screens": [{"name": "desk", "x": 0, "y": 0,
            "width": %1, "height": %2, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                       .arg(wh[0], wh[1])
                       .toUtf8());
        file.close();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config);
        env.insert(kScreenVariable, size);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=ScreenFitOnScreen.MainWindowPagesAndDialogsFit"});
        ASSERT_TRUE(child.waitForFinished(90000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test") && !output.contains("SKIPPED"))
            << output.toStdString();
    }
}
