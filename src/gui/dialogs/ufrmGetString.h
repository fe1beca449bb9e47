// The string prompt: a caption, the prompt in a group box and one edit that hides what is typed behind a
// password character; OK refuses an empty entry unless the caller allows one.
#pragma once

#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace brellis {

class TfrmGetString : public QDialog {
    Q_OBJECT
public:
    explicit TfrmGetString(QWidget* parent = nullptr);

    // The prompt goes into the group box's title with one blank before and after it.
    void SetPrompt(const QString& prompt);
    // 0 shows the text as typed; any other character hides every typed character.
    void SetPasswordChar(char passwordChar);
    void SetAllowEmpty(bool allow) { allowEmpty = allow; }
    QString Text() const;

    QGroupBox* gbMessage;
    QLabel* lblPrompt;
    QLineEdit* edtInput;
    QPushButton* btnOk;
    QPushButton* btnCancel;

private:
    void OnOk();

    bool allowEmpty = false;
};

} // namespace brellis
