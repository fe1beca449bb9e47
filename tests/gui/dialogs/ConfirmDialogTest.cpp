// The confirmation dialog fits its message, keeps its buttons around the middle and stays centred.
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include "dialogs/DialogService.h"
#include "dialogs/udlgSure.h"
#include "gui/dialogs/ModalHelper.h"

namespace brellis {
namespace {

// Geometry copied while the dialog is open, since it is gone once the question returns.
struct Seen {
    QRect frame;    // the window with its frame
    QRect geometry; // the client area
    QRect label;
    QRect yes, no;
    QString caption, yesText, noText;
};

// Asks through the service and notes how the dialog looked before pressing one of its buttons.
bool Ask(const std::string& text, bool pressYes, Seen& seen) {
    // The handler notes the dialog and then clicks one button; AskConfirm returns what that button
    // means.
    test::WhenModal<TdlgSure>([&seen, pressYes](TdlgSure* dialog) {
        seen = {dialog->frameGeometry(),        dialog->geometry(),
                dialog->lblMessage->geometry(), dialog->btnOk->geometry(),
                dialog->btnCancel->geometry(),  dialog->windowTitle(),
                dialog->btnOk->text(),          dialog->btnCancel->text()};
        QTest::mouseClick(pressYes ? dialog->btnOk : dialog->btnCancel, Qt::LeftButton);
    });
    return AskConfirm(text, "是", "否", "请确认");
}

void ExpectCentredOnScreen(const QRect& window) {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // One pixel is allowed because QRect centres round to whole pixels.
    EXPECT_LE(std::abs(window.center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(window.center().y() - screen.center().y()), 1);
}

TEST(ConfirmDialog, OneWordKeepsTheDesignWidthAndSymmetricButtons) {
    Seen seen;
    EXPECT_TRUE(Ask("退出?", true, seen));
    EXPECT_EQ(seen.caption, QString::fromUtf8("请确认"));
    EXPECT_EQ(seen.yesText, QString::fromUtf8("是"));
    EXPECT_EQ(seen.noText, QString::fromUtf8("否"));
    // A short message keeps the design width; the frame is always 100 pixels taller than the
    // label.
    EXPECT_EQ(seen.geometry.width(), TdlgSure::kDesignWidth);
    EXPECT_EQ(seen.frame.height(), seen.label.height() + 100);
    const int middle = seen.geometry.width() / 2;
    // QRect's left plus width is one past the right edge, so equal gaps here mean the two buttons
    // mirror each other around the middle.
    EXPECT_EQ(middle - (seen.yes.left() + seen.yes.width()), seen.no.left() - middle);
    // The buttons sit 38 pixels above the bottom of the client area, and the label 18 below its
    // top.
    EXPECT_EQ(seen.yes.top(), seen.geometry.height() - 38);
    EXPECT_EQ(seen.label.top(), 18);
    ExpectCentredOnScreen(seen.frame);
}

TEST(ConfirmDialog, LongMessageWidensTheWindowToTheLabelAndStaysCentred) {
    Seen seen;
    const std::string text(std::string("确认要将当前所有控制柜的开关灯时间表全部写入控制器吗?") +
                           "此操作将覆盖控制器中原有的设置.\n第二行");
    EXPECT_FALSE(Ask(text, false, seen));
    // A long message widens the window to the label plus 64 pixels of frame, with the label
    // centred in the client area.
    EXPECT_GT(seen.geometry.width(), TdlgSure::kDesignWidth);
    EXPECT_EQ(seen.frame.width(), seen.label.width() + 64);
    EXPECT_EQ(seen.frame.height(), seen.label.height() + 100);
    EXPECT_EQ(seen.label.left(), seen.geometry.width() / 2 - seen.label.width() / 2);
    ExpectCentredOnScreen(seen.frame);
}

} // namespace
} // namespace brellis
