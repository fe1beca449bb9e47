// The confirmation dialog behind every yes/no question: a centred message and two buttons, the window fitted
// to the message and kept centred on the screen.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace brellis {

class TdlgSure : public QDialog {
    Q_OBJECT
public:
    explicit TdlgSure(QWidget* parent = nullptr);

    QLabel* lblIcon; // the question mark every question carries
    QLabel* lblMessage;
    QPushButton* btnOk;
    QPushButton* btnCancel;

    // The client size the dialog is designed with, before it is fitted to a message.
    static constexpr int kDesignWidth = 320;
    static constexpr int kDesignHeight = 130;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FitToMessage();
};

} // namespace brellis
