// The confirmation dialog.
#include "dialogs/udlgSure.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>

#include "app/DialogLayout.h"

namespace brellis {

namespace {

// Buttons get this size once here; FitToMessage only moves them, so they stay 75 x 25 whatever the
// message.
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
// The message is centred with at least 32 pixels on either side; the icon sits in the left margin.
constexpr int kIconSize = 24;
constexpr int kIconLeft = 6;

} // namespace

// Only the fixed frame is built here. The label and button places are set in FitToMessage when the
// dialog is shown, so the caller can set the message and button texts in between.
TdlgSure::TdlgSure(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("dlgSure"));
    setWindowTitle(QString::fromUtf8("请确认"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(kDesignWidth, kDesignHeight);

    lblIcon = new QLabel(this);
    lblIcon->setObjectName(QStringLiteral("lblIcon"));
    lblIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(kIconSize, kIconSize));
    lblIcon->setGeometry(kIconLeft, 18, kIconSize, kIconSize);

    lblMessage = new QLabel(this);
    lblMessage->setObjectName(QStringLiteral("lblMessage"));
    lblMessage->setAlignment(Qt::AlignCenter);
    // Plain text, so a question that contains markup characters is shown as typed.
    lblMessage->setTextFormat(Qt::PlainText);

    btnOk = new QPushButton(this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnOk->resize(kButtonWidth, kButtonHeight);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->resize(kButtonWidth, kButtonHeight);

    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TdlgSure::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, for example on restoring from
    // minimised. Only the dialog's own show refits, so the layout follows the message in place at
    // that moment.
    if (!event->spontaneous()) {
        FitToMessage();
    }
    QDialog::showEvent(event);
}

void TdlgSure::FitToMessage() {
    // Falls back to the primary screen, then to a 1024 x 768 rectangle when no screen is known, so
    // the layout always has a size to centre on.
    QScreen* shown = screen() != nullptr ? screen() : QGuiApplication::primaryScreen();
    const QRect screenRect = shown != nullptr ? shown->geometry() : QRect(0, 0, 1024, 768);
    const PixelSize screenSize{screenRect.width(), screenRect.height()};

    // The frame the window system adds is known only once the window has been shown; before that the
    // client area is all there is.
    const QSize frameExtra = isVisible() ? frameGeometry().size() - size() : QSize(0, 0);
    const PixelSize design{kDesignWidth + frameExtra.width(), kDesignHeight + frameExtra.height()};
    const PixelPoint corner = CentreOnScreen(design, screenSize);
    const PixelRect before{corner.x, corner.y, design.width, design.height};

    const QSize text = lblMessage->sizeHint();
    const ConfirmLayout layout = LayoutConfirm(before, {frameExtra.width(), frameExtra.height()},
                                               {text.width(), text.height()}, screenSize);

    lblMessage->setGeometry(layout.label.left, layout.label.top, layout.label.width, layout.label.height);
    btnOk->move(layout.yesButton.x, layout.yesButton.y);
    btnCancel->move(layout.noButton.x, layout.noButton.y);
    lblIcon->move(kIconLeft, layout.label.top);
    // The layout's window includes the frame, so the frame is taken off again before the client
    // size is fixed. The layout's corner is relative to the screen, so the screen's origin is
    // added for the move.
    setFixedSize(layout.window.width - frameExtra.width(), layout.window.height - frameExtra.height());
    move(screenRect.left() + layout.window.left, screenRect.top() + layout.window.top);
}

} // namespace brellis
