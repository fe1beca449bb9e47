// The busy window: nothing for an empty text, sized by its text, centred, with the hourglass while shown.
#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <gtest/gtest.h>

#include <memory>

#include "app/DialogLayout.h"
#include "dialogs/DialogService.h"
#include "dialogs/ufrmWaitFor.h"

namespace brellis {
namespace {

TEST(BusyWindow, EmptyTextNeitherChangesNorShowsIt) {
    auto owner = std::make_unique<QWidget>();
    CreateBusyWindows(owner.get());
    // An empty text shows nothing when no busy window is up yet.
    ShowBusy("");
    EXPECT_FALSE(IsBusyShown());
    EXPECT_FALSE(BusyWindow()->isVisible());

    ShowBusy("正在关闭连接...");
    const QRect before = BusyWindow()->geometry();
    // Nor does it touch a busy window already up: the geometry and text of the last real call
    // remain.
    ShowBusy("");
    EXPECT_EQ(BusyWindow()->geometry(), before);
    EXPECT_EQ(BusyWindow()->pnlMessage->text(), QString::fromUtf8("正在关闭连接..."));
    HideBusy();
    // Destroying the owner destroys the busy windows, and IsBusyShown then reports false.
    owner.reset(); // the owner takes the windows with it
    EXPECT_FALSE(IsBusyShown());
}

TEST(BusyWindow, SizedByItsTextCentredAndShowsTheHourglassWhileShown) {
    auto owner = std::make_unique<QWidget>();
    CreateBusyWindows(owner.get());
    const QString text = QString::fromUtf8("正在发送命令,请稍候...");
    ShowBusy(text.toStdString());
    TfrmWaitFor* busy = BusyWindow();
    ASSERT_TRUE(IsBusyShown());
    EXPECT_TRUE(busy->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(busy->windowFlags().testFlag(Qt::FramelessWindowHint));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The expected rectangle is derived by BusyWindowRect from the text's pixel width in the
    // window's font and the screen size, and the window must match it exactly.
    const PixelRect expected =
        BusyWindowRect(QFontMetrics(busy->font()).horizontalAdvance(text), {screen.width(), screen.height()});
    EXPECT_EQ(busy->geometry(), QRect(expected.left, expected.top, expected.width, expected.height));
    // This text is wide enough to push the window past 120 pixels.
    EXPECT_GT(expected.width, 120);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);

    // A single HideBusy after two ShowBusy calls clears the override cursor completely, so the
    // cursor was pushed only once.
    ShowBusy("again"); // a second text does not stack a second hourglass
    HideBusy();
    EXPECT_FALSE(IsBusyShown());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The windows are destroyed here, before the owner goes.
    DestroyBusyWindows();
}

TEST(BusyWindow, ProgressWindowShowsItsTextAndTheHourglassOnlyWhileShown) {
    TfrmWaitForProgress* progress = ProgressWindow(); // made on demand without an owner
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->pnlMessage->text(), QString::fromUtf8("正在处理数据..."));
    EXPECT_NE(progress->findChild<QProgressBar*>("gugProcess"), nullptr);
    // The wait cursor follows the window: set on show and removed on hide.
    progress->show();
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    progress->hide();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
} // namespace brellis
