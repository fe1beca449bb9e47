// The controller-status page (tab "控制器状态"): last start time, restart flag and data-area clearing,
// running theme, loop input and output states, the night's work table and the version text.
#pragma once

#include "pages/Page.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace brellis {

class RunParametersPage;

class ControllerStatusPage : public Page {
    Q_OBJECT

public:
    // A loop-input reply also tells the light-control byte, which the run-parameter page shows.
    ControllerStatusPage(PageHost& host, RunParametersPage& runParameters, QWidget* parent = nullptr);

    std::vector<int> Items() const override;

    QString ReadButtonName() const override { return QStringLiteral("btnReceiveStatus"); }
    void ShowReply(int item) override;
    void StartUp() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Read(int item);
    void btnSendResetFlagClick();
    void lblResetDblClick();

    RunParametersPage& runParameters_;
    QLineEdit* edtStartTime = nullptr;
    QLabel* lblReset = nullptr;
    QPushButton* btnSendResetFlag = nullptr;
    QLineEdit* edtCurrentThemeId = nullptr;
    QLineEdit* edtLoopsStatus = nullptr;
    QLineEdit* edtLightMeterStatus = nullptr;
    QPushButton* btnReceiveFootStatus = nullptr;
    QLineEdit* edtFootStatus = nullptr;
    QPlainTextEdit* memTimeStatusTable = nullptr;
    QPlainTextEdit* memVersionInfo = nullptr;
};

} // namespace brellis
