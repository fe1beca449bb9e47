// The main window's side of controller replies: the data monitor, the values a reply shows on the pages
// (message 1235), and the one-second timer with the status line and the daily sending's due check.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSystemTrayIcon>

#include "app/MainWindowRules.h"
#include "comm/Connection.h"
#include "mainwindow/ufrmTest.h"
#include "pages/AutoRunPage.h"
#include "protocol/ItemCatalogue.h"
#include "schedule/SunTable.h"
#include "stations/DataStoreIni.h"
#include "util/Clock.h"
#include "util/Strings.h"
#include "widgets/DataMonitor.h"

namespace brellis {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

void TfrmTest::AddMonitorLine(const std::string& text) {
    monitor_->AddText(text);
}

void TfrmTest::NotifyAlarm(const std::string& text) {
    AddMonitorLine(text);
    // The tray says it too, for an operator whose window is minimised.
    if (tiMain != nullptr && tiMain->isVisible())
        tiMain->showMessage(QStringLiteral("新告警"), Q(text), QSystemTrayIcon::Warning, 10000);
}

void TfrmTest::AddMonitorFrameLine(const std::string& text, const Bytes& frame, bool sent, int item) {
    monitor_->AddFrameText(text, frame, sent, item);
}

void TfrmTest::memMessagesDblClick() {
    const bool wasOn = showOtherTerminals_;
    showOtherTerminals_ = !showOtherTerminals_;
    AddMonitorLine(wasOn ? kOtherTerminalsOff : kOtherTerminalsOn);
}

void TfrmTest::HandleRtuData(int item, std::intptr_t lParam) {
    if (lParam != kTimeoutParam)
        if (Page* page = PageOfItem(item))
            page->ShowReply(item);
    emit RtuDataArrived(item, lParam);
}

void TfrmTest::UpdateStatusLine() {
    if (!state_)
        return;
    const TDateTime now = Now();
    std::optional<std::pair<TDateTime, TDateTime>> user;
    TDateTime on = 0;
    TDateTime off = 0;
    if (state_->Store->GetUserOnOffTimes(DateOf(now), on, off))
        user = std::make_pair(on, off);
    sbPanel0->setText(Q(StatusLineText(now, SunsetTime(), SunriseTime(), user)));
}

void TfrmTest::tmMainTimer() {
    if (!state_)
        return;
    UpdateStatusLine();
    // Once per send moment, also when this tick comes late.
    if (autoRunPage_ != nullptr && autoRunPage_->SendDue(Now()))
        bridge_.Post(WM_AUTO_SEND_DUE, 0, 0);
}

} // namespace brellis
