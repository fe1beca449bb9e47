// The main window: connection control, the stations panel, the working pages, the data monitor, the
// status line with its one-second timer and the tray icon. It owns the run-time state from its creation
// to its end, and the worker threads reach it only through its UI bridge.
#pragma once

#include <QMainWindow>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/AppState.h"
#include "comm/UiBridge.h"
#include "mainwindow/QtUiBridge.h"
#include "pages/Page.h"
#include "util/SingleInstance.h"

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;
class QWidget;

namespace brellis {

struct Edition;
class BusyIndicator;
class DataMonitor;
struct SettledCommand;
class RunParametersPage;
class StatusTablePage;
class AutoRunPage;

class TfrmTest : public QMainWindow, public PageHost {
    Q_OBJECT

public:
    // Builds the window for the current edition over the paths fixed by InitPaths. When the shared state
    // cannot be built the message has been shown and StartFailed() is true: the program then ends.
    explicit TfrmTest(QWidget* parent = nullptr);
    ~TfrmTest() override;

    bool StartFailed() const { return !state_; }
    // The deferred start-up (message 1236) has run.
    bool StartUpDone() const { return startUpDone_; }
    AppState& State() override { return *state_; }
    QtUiBridge& Bridge() { return bridge_; }
    // The window actions the sender and the UDP channel use.
    UiCallbacks MakeUiCallbacks();

    // ---- Connection
    bool OpenConnection();
    bool OpenSerialConnection();
    bool StartUdpServer();
    void CloseConnection();
    void StopUdpServer();
    // The check before every controller command; false: the command is not built.
    bool PrepareCommand() override;
    void ShowConnectionState(bool open);
    bool IsRemote() const override;
    int SelectedStationNumber() const override;
    std::vector<StationListEntry> StationEntries() const override;
    int SelectedStationIndex() const override;
    void SelectStationAt(int position) override;

    // ---- Pages
    // Adds a working page as the next tab of pcMain; replies of its items are shown by it from then on.
    void AddPage(Page* page, const QString& caption);
    // The page that shows replies of the item, if any.
    Page* PageOfItem(int item) const;

    // ---- Stations panel
    void RefreshStationList();
    void SelectStation();
    bool CheckStationFields();
    bool TakeDirectAddress();

    // ---- Replies and data monitor
    void AddMonitorLine(const std::string& text) override;
    void NotifyAlarm(const std::string& text) override;
    // A line that reports a command sent or a reply received, with the frame behind it.
    void AddMonitorFrameLine(const std::string& text, const Bytes& frame, bool sent, int item);
    DataMonitor& Monitor() const { return *monitor_; }
    bool ShowOtherTerminals() const { return showOtherTerminals_; }
    // tmMain's work, run each second.
    void UpdateStatusLine();

    // ---- Keyboard
    // The next (step 1) or previous (-1) visible page, wrapping round (Ctrl+Tab, Ctrl+PgDn and back).
    void SwitchPage(int step);
    // F5: the current page's main read, when it has one that can be pressed now.
    void ReadCurrentPage();

signals:
    // Message 1239: the daily sending of the operator's on/off times is due.
    void AutoSendRequested();
    // Message 1237: one step of the status table.
    void StatusStepRequested(qintptr wParam, qintptr lParam);
    // Message 1235, after this window has shown the values it owns.
    void RtuDataArrived(int item, qintptr lParam);

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void CreateControls();
    void CreatePortGroup(QWidget* parent);
    QWidget* CreateRtuPage();
    QWidget* CreateStationPage();
    void CreatePages();
    void CreateRunParameterPages();
    void CreateSchedulePages();
    void CreateAutoRunPage();
    void CreateStatusTablePage();
    void CreateTray();
    void CreateShortcuts();
    void SettlePageSizes();
    void ApplyEditionTexts();

    void DeferredStart();
    void HandleRtuData(int item, std::intptr_t lParam);
    void HandleWindowMessage(const WindowMessageEvent& m);

    void btnOpenCloseClick();
    void cmbControlModeChange(int index);
    void btnAddStationClick();
    void btnModifyStationClick();
    void btnDeleteStationClick();
    // Lets a station held after a device-ID conflict move with its terminal again.
    void btnConfirmAddressClick();
    void lbLoopsNameClick();
    void btnModifyLoopsNameClick();
    void memMessagesDblClick();
    void tmMainTimer();
    void StationFieldEdited();
    void ShowMainWindow();

    // Takes the lock that lets one program at a time answer for the register's terminal addresses (the one
    // brellis-cli's automatic sending takes), trying for up to patienceMs; false when another holds it.
    bool TakeTerminalsLock(int patienceMs);
    // "数据目录… 正被另一个程序使用(…)": why the terminal addresses were left alone.
    std::string TerminalsInUseText() const;

    // The sender's hook for the end of each command, as far as this window shows it beyond the history.
    std::function<void(const SettledCommand&)> StatusOfSettled();

    void FillStationFields(const std::string& name, const std::string& address, const std::string& phone,
                           const std::string& ip, const std::string& port);
    void PumpEvents();

    const Edition& edition_;
    QtUiBridge bridge_;
    std::unique_ptr<AppState> state_;
    std::unique_ptr<BusyIndicator> busy_;
    bool firstShow_ = true;
    bool showOtherTerminals_ = true;
    bool startUpDone_ = false;
    std::vector<Page*> pages_;
    std::map<int, Page*> pageOfItem_;
    // Held while the UDP server is open (and for the clearing at start-up).
    SingleInstanceLock terminalsLock_;

    // Connection
    QGroupBox* gbPortSettings = nullptr;
    QComboBox* cmbControlMode = nullptr;
    QPushButton* btnOpenClose = nullptr;
    // Stations panel
    QStackedWidget* nbStationSelection = nullptr;
    QWidget* pgRtuSelection = nullptr;
    QWidget* pgStationSelection = nullptr;
    QLineEdit* edtRtuAddress = nullptr;
    QCheckBox* chkBroadcastRtu = nullptr;
    QPushButton* btnReceiveRtuAddress = nullptr;
    QPushButton* btnSendRtuAddress = nullptr;
    QListWidget* lbStations = nullptr;
    QLineEdit* edtName = nullptr;
    QLineEdit* edtStationRtuAddress = nullptr;
    QLabel* lblStationPhoneNumber = nullptr;
    QLineEdit* edtStationPhoneNumber = nullptr;
    QLabel* lblIpAddress = nullptr;
    QLineEdit* edtIpAddress = nullptr;
    QLabel* lblIpPort = nullptr;
    QLineEdit* edtIpPort = nullptr;
    QListWidget* lbLoopsName = nullptr;
    QLabel* lblLoopsName = nullptr;
    QLineEdit* edtLoopsName = nullptr;
    QPushButton* btnModifyLoopsName = nullptr;
    QPushButton* btnAddStation = nullptr;
    QPushButton* btnModifyStation = nullptr;
    QPushButton* btnDeleteStation = nullptr;
    QPushButton* btnConfirmAddress = nullptr;
    // Pages
    QTabWidget* pcMain = nullptr;
    // Run-parameter and controller-status pages
    RunParametersPage* runParametersPage_ = nullptr;

    // Automatic-sending page (tsAutoRun)
    AutoRunPage* autoRunPage_ = nullptr;

    // Status-table page (tsStatusTab)
    StatusTablePage* statusPage_ = nullptr;

    // Monitor, status bar, timer, tray
    DataMonitor* monitor_ = nullptr;
    QLabel* sbPanel0 = nullptr;
    QLabel* sbPanel1 = nullptr;
    QTimer* tmMain = nullptr;
    QSystemTrayIcon* tiMain = nullptr;
    QAction* piShowMainForm = nullptr;
    QAction* piClose = nullptr;
};

} // namespace brellis
