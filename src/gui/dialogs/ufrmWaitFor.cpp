// The busy windows.
#include "dialogs/ufrmWaitFor.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

#include "app/DialogLayout.h"

namespace brellis {

namespace {

// A frameless tool window that stays on top, shared by both busy windows.
constexpr Qt::WindowFlags kBusyFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;

QRect ScreenOf(const QWidget* window) {
    // Uses the widget's screen, or the primary screen when there is none, and falls back to a 1024
    // x 768 rectangle if no screen exists at all.
    QScreen* shown = window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
    return shown != nullptr ? shown->geometry() : QRect(0, 0, 1024, 768);
}

// The hourglass belongs to the window that set it: showing twice sets it once, hiding restores it once.
void SetHourglass(bool& cursorSet) {
    if (!cursorSet) {
        // Qt's override cursors stack, and each set needs exactly one restore; the flag keeps this
        // window's share of that stack at zero or one.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        cursorSet = true;
    }
}

void RestoreArrow(bool& cursorSet) {
    if (cursorSet) {
        QApplication::restoreOverrideCursor();
        cursorSet = false;
    }
}

// Plain text keeps the message from being read as rich text; the raised panel frame is the
// window's only border.
QLabel* MakePanel(QWidget* parent, const QString& text) {
    auto* panel = new QLabel(text, parent);
    panel->setObjectName(QStringLiteral("pnlMessage"));
    panel->setAlignment(Qt::AlignCenter);
    panel->setTextFormat(Qt::PlainText);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    return panel;
}

} // namespace

// The panel starts empty and fills the window because the layout has no margins; ShowText supplies
// both the text and the size.
TfrmWaitFor::TfrmWaitFor(QWidget* owner) : QWidget(owner, kBusyFlags) {
    setObjectName(QStringLiteral("frmWaitFor"));
    setWindowTitle(QString::fromUtf8("正在进行中,请稍候..."));
    pnlMessage = MakePanel(this, {});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pnlMessage);
}

TfrmWaitFor::~TfrmWaitFor() {
    // Releases the hourglass if the window is destroyed while it still holds it; after a hide the
    // flag is already false, so nothing is restored twice.
    RestoreArrow(cursorSet);
}

void TfrmWaitFor::ShowText(const QString& text) {
    if (text.isEmpty()) {
        return;
    }
    pnlMessage->setText(text);
    const QRect screenRect = ScreenOf(this);
    // BusyWindowRect is given only the text width and the screen size, so its rectangle is
    // relative to the screen. The screen's origin is added to place it: on a screen whose left
    // edge is 1920, a left of 600 becomes 2520.
    const PixelRect rect = BusyWindowRect(QFontMetrics(font()).horizontalAdvance(text),
                                          {screenRect.width(), screenRect.height()});
    setGeometry(screenRect.left() + rect.left, screenRect.top() + rect.top, rect.width, rect.height);
    show();
    raise();
    // repaint paints at once, unlike update, which waits for the event loop; here the loop may not
    // run until the caller's work is finished.
    repaint();
    pnlMessage->repaint();
}

void TfrmWaitFor::showEvent(QShowEvent* event) {
    // The hourglass is tied to visibility: it is set on each show and released on each hide.
    SetHourglass(cursorSet);
    QWidget::showEvent(event);
}

void TfrmWaitFor::hideEvent(QHideEvent* event) {
    RestoreArrow(cursorSet);
    QWidget::hideEvent(event);
}

TfrmWaitForProgress::TfrmWaitForProgress(QWidget* owner) : QWidget(owner, kBusyFlags) {
    setObjectName(QStringLiteral("frmWaitForProgress"));
    setWindowTitle(QString::fromUtf8("正在处理,请稍候"));
    // The outer frame holds the message and the bar; the message loses its own frame so the two do
    // not show as separate boxes.
    pnlProgress = new QFrame(this);
    pnlProgress->setObjectName(QStringLiteral("pnlProgress"));
    pnlProgress->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pnlMessage = MakePanel(pnlProgress, QString::fromUtf8("正在处理数据..."));
    pnlMessage->setFrameStyle(QFrame::NoFrame);
    gugProcess = new QProgressBar(pnlProgress);
    gugProcess->setObjectName(QStringLiteral("gugProcess"));
    // With the text hidden, the bar shows no percentage figure.
    gugProcess->setTextVisible(false);

    auto* inner = new QVBoxLayout(pnlProgress);
    inner->addWidget(pnlMessage);
    inner->addWidget(gugProcess);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pnlProgress);
    // The window gets a fixed starting size of 320 x 80 and no position here.
    resize(320, 80);
}

TfrmWaitForProgress::~TfrmWaitForProgress() {
    // Releases the hourglass if the window is destroyed while shown; the flag makes this a no-op
    // after a hide.
    RestoreArrow(cursorSet);
}

void TfrmWaitForProgress::showEvent(QShowEvent* event) {
    SetHourglass(cursorSet);
    QWidget::showEvent(event);
}

void TfrmWaitForProgress::hideEvent(QHideEvent* event) {
    RestoreArrow(cursorSet);
    QWidget::hideEvent(event);
}

} // namespace brellis
