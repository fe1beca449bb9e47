// The string prompt.
#include "dialogs/ufrmGetString.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/DialogService.h"
#include "dialogs/OkCancelRow.h"

namespace brellis {

TfrmGetString::TfrmGetString(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmGetString"));
    // The fixed-size hint together with only title and close hints leaves the window without
    // minimise or maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    gbMessage = new QGroupBox(this);
    gbMessage->setObjectName(QStringLiteral("gbMessage"));
    lblPrompt = new QLabel(QString::fromUtf8("请输入:"), gbMessage);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    edtInput = new QLineEdit(gbMessage);
    edtInput->setObjectName(QStringLiteral("edtInput"));
    edtInput->setMinimumWidth(200);
    lblPrompt->setBuddy(edtInput);
    auto* inner = new QHBoxLayout(gbMessage);
    inner->addWidget(lblPrompt);
    inner->addWidget(edtInput, 1);

    QBoxLayout* buttons = MakeOkCancelRow(this, btnOk, btnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gbMessage);
    layout->addLayout(buttons);
    // The dialog keeps the layout's size hint and cannot be resized. A longer prompt set later in
    // the group box title widens it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnOk, &QPushButton::clicked, this, &TfrmGetString::OnOk);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The caret starts in the edit, so the operator can type at once.
    edtInput->setFocus();
}

void TfrmGetString::SetPrompt(const QString& prompt) {
    gbMessage->setTitle(QLatin1Char(' ') + prompt + QLatin1Char(' '));
}

void TfrmGetString::SetPasswordChar(char passwordChar) {
    // Any non-zero character switches to password echo; 0 returns to normal echo and drops the
    // style sheet.
    edtInput->setEchoMode(passwordChar != 0 ? QLineEdit::Password : QLineEdit::Normal);
    // The style's own mask character would differ from the one the caller asked for.
    edtInput->setStyleSheet(passwordChar != 0
                                ? QStringLiteral("QLineEdit { lineedit-password-character: %1 }")
                                      .arg(static_cast<int>(static_cast<unsigned char>(passwordChar)))
                                : QString());
}

QString TfrmGetString::Text() const {
    return edtInput->text();
}

void TfrmGetString::OnOk() {
    // Only an exactly empty text is refused; blanks alone pass. A refusal keeps the dialog open
    // with the caret back in the edit.
    if (!allowEmpty && edtInput->text().isEmpty()) {
        ShowWarning("不允许输入空值, 请再试一次.");
        edtInput->setFocus();
        return;
    }
    accept();
}

} // namespace brellis
