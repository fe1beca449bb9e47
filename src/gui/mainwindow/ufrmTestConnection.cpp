// The main window's connection control: the open/close button, the control-mode switch, opening the
// serial link or the UDP server with their threads, closing them again, and the check before a command.
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaObject>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QThread>
#include <QTreeWidget>

#include "app/Editions.h"
#include "app/HistoryLink.h"
#include "app/MainWindowRules.h"
#include "comm/Connection.h"
#include "comm/GprsChannel.h"
#include "comm/ReaderThrd.h"
#include "comm/SerialPort.h"
#include "comm/WriterThrd.h"
#include "comm/uthrdSender.h"
#include "dialogs/DialogService.h"
#include "mainwindow/ufrmTest.h"
#include "pages/AutoRunPage.h"
#include "pages/StatusTablePage.h"
#include "protocol/ItemCatalogue.h"
#include "stations/DataStoreIni.h"
#include "stations/Station4Class.h"
#include "util/Strings.h"

namespace brellis {

bool TfrmTest::IsRemote() const {
    return state_ && state_->Settings.ControlMode == kRemoteControl;
}

void TfrmTest::PumpEvents() {
    // A worker may be waiting for work it handed to this thread; the operator's input waits meanwhile.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QThread::msleep(2);
}

bool TfrmTest::OpenConnection() {
    const bool opened = (edition_.GprsChannel && IsRemote()) ? StartUdpServer() : OpenSerialConnection();
    if (!opened)
        CloseConnection();
    return opened;
}

namespace {

// settled: also told of every command's end, on the sender thread, after the history.
SenderContext MakeSenderContext(AppState& state, QtUiBridge& bridge, UiCallbacks ui,
                                std::function<void(const SettledCommand&)> settled) {
    SenderContext context;
    context.Bridge = &bridge;
    context.Ui = std::move(ui);
    context.Station = state.TestStation.get();
    context.Store = state.Store.get();
    context.Data = &state.Data;
    context.Longitude = state.Settings.Longitude;
    context.Latitude = state.Settings.Latitude;
    context.TimeZone = state.Settings.TimeZone;
    context.CommandSettled = [record = HistorySink(state.History),
                              settled = std::move(settled)](const SettledCommand& command) {
        if (record)
            record(command);
        if (settled)
            settled(command);
    };
    return context;
}

} // namespace

std::function<void(const SettledCommand&)> TfrmTest::StatusOfSettled() {
    // A reply that came but did not answer its command shows in the status table as such (a command that
    // got none has been shown as silent already). Handed to this thread: the sender must not wait for it.
    return [this](const SettledCommand& command) {
        if (command.Outcome != SettleOutcome::WrongReply || command.Station.Number < 1)
            return;
        QMetaObject::invokeMethod(
            this,
            [this, number = command.Station.Number] {
                if (statusPage_ != nullptr)
                    statusPage_->WrongReplyFrom(number);
            },
            Qt::QueuedConnection);
    };
}

bool TfrmTest::OpenSerialConnection() {
    const SystemSettings& s = state_->Settings;
    if (s.PortName.empty()) {
        ShowWarning("端口参数错误.");
        return false;
    }
    if (!OpenPort(1, s.PortName, s.BaudRate, s.Parity, s.StopBits, s.ByteSize)) {
        ShowError("不能打开端口: " + s.PortName + ".");
        return false;
    }
    if (!StartReader() || !StartWriter() ||
        !StartSender(MakeSenderContext(*state_, bridge_, MakeUiCallbacks(), StatusOfSettled()))) {
        ShowError("不能建立读写线程.");
        return false;
    }
    return true;
}

bool TfrmTest::StartUdpServer() {
    UdpContext context;
    context.Bridge = &bridge_;
    context.Ui = MakeUiCallbacks();
    context.Store = state_->Store.get();
    const auto record = AddressHistorySink(state_->History);
    context.AddressChanged = [this, record](const ClaimEvent& event, const std::string& line) {
        if (record)
            record(event, line);
        // A conflict holds the selected station: its confirm button comes on at once.
        if (event.What == ClaimEvent::Kind::Conflict && SelectedStationNumber() == event.Number)
            btnConfirmAddress->setEnabled(true);
    };
    std::string bad;
    if (!ParseNetworks(state_->Settings.AllowedNetworks, context.AllowedNetworks, bad)) {
        // An allow-list that does not read must not let everybody in.
        ShowError(AllowedNetworksErrorText(bad));
        return false;
    }
    // While the server is open this window answers for the register's terminals: an automatic sending of
    // brellis-cli on the same data folder would clear the addresses it learns (and the other way round).
    if (!TakeTerminalsLock(0)) {
        ShowError(TerminalsInUseText() + ", 不能打开端口" + std::to_string(state_->Settings.ServerPort) +
                  ".");
        return false;
    }
    // The channel writes the reason to the day log ("StartUdpServer") itself.
    if (!brellis::StartUdpServer(state_->Settings.ServerPort, context)) {
        ShowError("不能打开端口" + std::to_string(state_->Settings.ServerPort) + ".");
        return false;
    }
    if (!StartSender(MakeSenderContext(*state_, bridge_, MakeUiCallbacks(), StatusOfSettled()))) {
        ShowError("不能建立读写线程.");
        return false;
    }
    return true;
}

void TfrmTest::StopUdpServer() {
    brellis::StopUdpServer([this] { PumpEvents(); });
}

void TfrmTest::CloseConnection() {
    ShowBusy("正在关闭 .. .");
    struct HideOnExit {
        ~HideOnExit() { HideBusy(); }
    } hide;
    const auto pump = [this] { PumpEvents(); };
    StopReader(pump);
    StopWriter(pump);
    StopSender(pump);
    // The server goes before the slots close, so no datagram handled meanwhile leaves a reply in slot 1
    // for the next connection.
    if (edition_.GprsChannel)
        StopUdpServer();
    terminalsLock_.Release();
    for (int slot = 1; slot <= kSlotCount; ++slot)
        ClosePort(slot);
}

void TfrmTest::ShowConnectionState(bool open) {
    if (open) {
        const std::string port = (edition_.GprsChannel && IsRemote())
                                     ? std::to_string(state_->Settings.ServerPort)
                                     : state_->Settings.PortName;
        gbPortSettings->setTitle(QString::fromStdString(" 端口(" + port + "): "));
        btnOpenClose->setText(QStringLiteral("关闭"));
        btnOpenClose->setIcon(style()->standardIcon(QStyle::SP_DirClosedIcon));
    } else {
        gbPortSettings->setTitle(QStringLiteral(" 端口(尚未打开): "));
        btnOpenClose->setText(QStringLiteral("打开"));
        btnOpenClose->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    }
}

void TfrmTest::btnOpenCloseClick() {
    if (!state_)
        return;
    SystemSettings& s = state_->Settings;
    if (state_->PortOpen) {
        CloseConnection();
        state_->PortOpen = false;
    } else if (edition_.GprsChannel && IsRemote()) {
        std::string text = std::to_string(s.ServerPort);
        if (InputBox("准备启动UDP服务器", "请输入监听端口号(1024-65535):", text)) {
            long long port = 0;
            // The range in the prompt is the operator's guide; an unusable port fails when it is bound.
            if (!TryParseInt(text, port) || port < INT32_MIN || port > INT32_MAX) {
                ShowWarning("输入错误.");
            } else {
                s.ServerPort = static_cast<int>(port);
                state_->PortOpen = OpenConnection();
            }
        }
    } else {
        PortDialogValues values;
        values.PortName = s.PortName;
        if (edition_.InternalUse) {
            values.BaudRate = s.BaudRate;
            values.ByteSize = s.ByteSize;
            values.StopBits = s.StopBits;
            values.Parity = s.Parity;
        } else {
            values.BaudRate = 1200;
            values.ByteSize = 8;
            values.StopBits = 0;
            values.Parity = 0;
        }
        if (EditPortSettings(values)) {
            s.PortName = values.PortName;
            s.BaudRate = values.BaudRate;
            s.ByteSize = values.ByteSize;
            s.StopBits = values.StopBits;
            s.Parity = values.Parity;
            state_->PortOpen = OpenConnection();
        }
    }
    ShowConnectionState(state_->PortOpen);
}

void TfrmTest::cmbControlModeChange(int index) {
    if (!state_ || index < 0)
        return;
    // Switching modes always ends with the connection closed where the two modes use different channels.
    if (edition_.GprsChannel && state_->PortOpen) {
        CloseConnection();
        state_->PortOpen = false;
        ShowConnectionState(false);
    }
    state_->Settings.ControlMode = static_cast<std::uint8_t>(index);
    const ControlModeEffects e = EffectsOfControlMode(index, edition_);

    nbStationSelection->setCurrentWidget(e.StationPage ? pgStationSelection : pgRtuSelection);
    pcMain->setTabVisible(pcMain->indexOf(autoRunPage_), e.RemoteTabsShown);
    pcMain->setTabVisible(pcMain->indexOf(statusPage_), e.RemoteTabsShown);

    state_->Settings.DefaultCommDevice = e.CommDevice;
    state_->TestStation->SetCommType(e.CommDevice);
    Connection().ControlMode = index == 0 ? kDirectCable : kRemoteControl;
    Connection().ReplyTimeout = e.ReplyTimeout;
    Connection().MinSendGap = e.MinSendGap;

    if (e.StationFieldsShown) {
        for (QWidget* w :
             {static_cast<QWidget*>(lblStationPhoneNumber), static_cast<QWidget*>(edtStationPhoneNumber),
              static_cast<QWidget*>(lblIpAddress), static_cast<QWidget*>(edtIpAddress),
              static_cast<QWidget*>(lblIpPort), static_cast<QWidget*>(edtIpPort)})
            w->setVisible(*e.StationFieldsShown);
    }
    if (e.ClearPhoneLabel)
        lblStationPhoneNumber->clear();
    if (e.ResetStationNumber)
        state_->TestStation->SetStationNumber(1);
    if (e.RefreshStations)
        RefreshStationList();
    for (Page* page : pages_)
        page->ControlModeChanged(index != 0);
    SettlePageSizes();
}

bool TfrmTest::PrepareCommand() {
    if (!state_)
        return false;
    if (IsRemote()) {
        if (lbStations->currentRow() < 0) {
            ShowWarning("请先添加一个控制柜.");
            return false;
        }
        if (btnModifyStation->isEnabled()) {
            btnModifyStationClick();
            // The save disables its button only when it succeeded.
            if (btnModifyStation->isEnabled())
                return false;
        }
        if (edition_.GprsChannel)
            state_->TestStation->SetCommType(2);
    } else if (!TakeDirectAddress()) {
        return false;
    }
    if (!state_->PortOpen)
        btnOpenCloseClick();
    return state_->PortOpen;
}

} // namespace brellis
