// The main window's creation, its window messages, the deferred start-up, the tray icon, the close query
// and the shutdown.
#include "mainwindow/ufrmTest.h"

#include <algorithm>
#include <chrono>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMetaObject>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/Editions.h"
#include "app/HistoryLink.h"
#include "dialogs/DialogService.h"
#include "mainwindow/WindowStateQt.h"
#include "pages/AutoRunPage.h"
#include "pages/ControllerStatusPage.h"
#include "pages/RunParametersPage.h"
#include "pages/SchedulePage.h"
#include "pages/StatusTablePage.h"
#include "pages/TempOnOffPage.h"
#include "protocol/ItemCatalogue.h"
#include "stations/DataStoreIni.h"
#include "stations/Station4Class.h"
#include "util/Error.h"
#include "util/Log.h"
#include "util/Paths.h"
#include "util/Strings.h"
#include "widgets/AccessibleNames.h"
#include "widgets/ButtonWidths.h"
#include "widgets/DataMonitor.h"

namespace brellis {

namespace {

// How long the start-up waits for another program's hold on the terminal addresses.
constexpr int kTerminalsLockPatienceMs = 2000;

// Moves the focusable controls inside `group` to the end of the window's tab order, keeping their order.
void MoveToEndOfTabOrder(QWidget& window, QWidget& group) {
    std::vector<QWidget*> inGroup;
    QWidget* lastOutside = nullptr;
    for (QWidget* w = window.nextInFocusChain(); w != nullptr && w != &window; w = w->nextInFocusChain()) {
        // Qt ignores a tab order that names a control which takes no focus.
        if (w->focusPolicy() == Qt::NoFocus)
            continue;
        if (group.isAncestorOf(w))
            inGroup.push_back(w);
        else
            lastOutside = w;
    }
    QWidget* previous = lastOutside;
    for (QWidget* w : inGroup) {
        if (previous != nullptr)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
}

// The store's busy window is the dialog service's.
class DialogBusy : public BusyIndicator {
public:
    void Show(const std::string& text) override { ShowBusy(text); }
    void Hide() override { HideBusy(); }
};

} // namespace

TfrmTest::TfrmTest(QWidget* parent)
    : QMainWindow(parent), edition_(CurrentEdition()), bridge_(this), busy_(std::make_unique<DialogBusy>()) {
    setObjectName("frmTest");
    setWindowTitle(QStringLiteral("Orvane智能化可编程路灯控制器实用工具(Kestro系列)"));
    SetDialogParent(this);

    CreateControls();
    ApplyEditionTexts();
    // Room for the pages and a good stretch of the monitor; the screen fitting bounds it to the desk.
    resize(sizeHint().width(), std::max(sizeHint().height(), 800));

    try {
        state_ = InitGlobals(SettingsFile(), DataFolder());
    } catch (const std::exception& e) {
        ShowError(e.what());
        return;
    }
    state_->Store->SetBusyIndicator(busy_.get());
    // The history's writer tells why it is off from its own thread; the monitor shows it on this one. The
    // writer ends in DoneGlobals, before this window goes.
    state_->History = OpenHistoryRecorder(DataFolder(), SettingsFile(), [this](const std::string& problem) {
        QMetaObject::invokeMethod(
            this, [this, problem] { AddMonitorLine(problem); }, Qt::QueuedConnection);
    });

    runParametersPage_->ShowLocation();
    monitor_->SetTimeStamps(state_->Settings.MonitorTimeStamps);
    connect(monitor_, &DataMonitor::TimeStampsChanged, this, [this](bool on) {
        if (state_)
            state_->Settings.MonitorTimeStamps = on;
    });
    if (state_->Settings.TrafficLog)
        monitor_->SetTrafficLogFolder(LogFolder());
    // Shown in decimal, the form in which TakeDirectAddress reads it back.
    edtRtuAddress->setText(QString::number(state_->Settings.RtuAddress));
    firstShow_ = true;
    showOtherTerminals_ = true;

    tmMain->start();
    UpdateStatusLine();
}

TfrmTest::~TfrmTest() {
    tmMain->stop();
    if (state_) {
        runParametersPage_->SaveWeekdayBoxes();
        state_->Store->SetBusyIndicator(nullptr);
        DoneGlobals(std::move(state_), [this] { CloseConnection(); });
    }
    if (DialogParent() == this)
        SetDialogParent(nullptr);
}

void TfrmTest::ApplyEditionTexts() {
    // The application title is the caption of the program's message boxes. (The display name would be
    // appended to every window's caption by the platform.)
    QApplication::setApplicationName(QString::fromUtf8(edition_.title));
    setWindowTitle(QString::fromUtf8(edition_.windowCaption));
    if (tiMain != nullptr)
        tiMain->setToolTip(QString::fromUtf8(edition_.title));
    lblStationPhoneNumber->setText(QString::fromUtf8(edition_.phoneLabel));
}

bool TfrmTest::event(QEvent* e) {
    if (e->type() == WindowMessageEvent::EventType()) {
        HandleWindowMessage(static_cast<const WindowMessageEvent&>(*e));
        return true;
    }
    return QMainWindow::event(e);
}

void TfrmTest::HandleWindowMessage(const WindowMessageEvent& m) {
    if (!state_)
        return;
    // Nothing a handler raises leaves the event loop: like every uncaught exception of the windows it
    // only reaches the day log.
    try {
        switch (m.Message) {
        case WM_DEFERRED_START:
            DeferredStart();
            break;
        case WM_RTU_DATA:
            HandleRtuData(static_cast<int>(m.WParam), m.LParam);
            break;
        case WM_STATUS_UPDATE:
            emit StatusStepRequested(m.WParam, m.LParam);
            break;
        // 1238 tells the store's answered flag changed; the window has nothing to show for it.
        case WM_AUTO_SEND_DUE:
            emit AutoSendRequested();
            break;
        default:
            break;
        }
    } catch (const std::exception& ex) {
        LogError("AppException:", ex.what());
    }
}

void TfrmTest::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (firstShow_ && state_) {
        firstShow_ = false;
        bridge_.Post(WM_DEFERRED_START, 0, 0);
    }
}

void TfrmTest::DeferredStart() {
    pcMain->setCurrentIndex(0);

    state_->PortOpen = false;
    ShowConnectionState(false);

    state_->Settings.ControlMode = 0;
    {
        const QSignalBlocker block(cmbControlMode);
        cmbControlMode->setCurrentIndex(0);
    }
    cmbControlModeChange(0);

    std::vector<TStationEntry> stations;
    try {
        state_->Store->ListStations(stations);
    } catch (const GeneralError&) {
        // The station list just below says so.
    }
    // The addresses belong to whoever answers for the terminals now: a running automatic sending of
    // brellis-cli (or another window) on this data folder keeps its own. A holder that only clears its start
    // is waited for briefly; a longer one is told, and the addresses stay.
    if (TakeTerminalsLock(kTerminalsLockPatienceMs)) {
        for (const TStationEntry& s : stations)
            state_->Store->SetStationIp(s.Number, "", 0);
        terminalsLock_.Release();
    } else if (!stations.empty()) {
        AddMonitorLine(TerminalsInUseText() + ", 控制点的终端地址没有清除.");
    }

    RefreshStationList();

    for (Page* page : pages_) {
        page->StartUp();
        if (!page->ReadButtonName().isEmpty())
            if (auto* button = page->findChild<QPushButton*>(page->ReadButtonName()))
                button->setToolTip(button->toolTip().isEmpty() ? QStringLiteral("F5")
                                                               : button->toolTip() + QStringLiteral(" (F5)"));
    }
    // The pages' theme editors are made only now, so their controls joined the tab order behind the
    // monitor; the monitor goes back to the end, below the pages as on the screen.
    MoveToEndOfTabOrder(*this, *monitor_);
    SettlePageSizes();

    startUpDone_ = true;
    if (edition_.InternalUse)
        ShowMessage("此版本为内部使用版.");
}

bool TfrmTest::TakeTerminalsLock(int patienceMs) {
    const std::string path = state_->Store->TerminalsLockPath();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(patienceMs);
    while (!terminalsLock_.TryAcquireAt(path)) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        // A worker may wait for this thread meanwhile; the operator's input waits.
        for (int i = 0; i < 25; ++i)
            PumpEvents();
    }
    return true;
}

std::string TfrmTest::TerminalsInUseText() const {
    return "数据目录" + state_->Store->Folder() + "中的登记簿正被另一个程序使用(自动发送或另一个窗口程序)";
}

void TfrmTest::closeEvent(QCloseEvent* e) {
    if (!state_) {
        e->accept();
        return;
    }
    if (AsksBeforeClosing(edition_) && !AskConfirm("确认要退出系统吗?", "是", "否", "请确认")) {
        e->ignore();
        return;
    }
    CloseConnection();
    state_->PortOpen = false;
    ShowConnectionState(false);
    if (tiMain != nullptr)
        tiMain->hide();
    e->accept();
}

void TfrmTest::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    // Minimising hides the window to the tray, when there is one.
    if (e->type() == QEvent::WindowStateChange && tiMain != nullptr && isMinimized())
        QTimer::singleShot(0, this, [this] { hide(); });
}

void TfrmTest::ShowMainWindow() {
    showNormal();
    raise();
    activateWindow();
}

void TfrmTest::CreateTray() {
    piShowMainForm = new QAction(QStringLiteral("显示窗口"), this);
    piShowMainForm->setObjectName("piShowMainForm");
    piClose = new QAction(QStringLiteral("退    出"), this);
    piClose->setObjectName("piClose");
    connect(piShowMainForm, &QAction::triggered, this, [this] { ShowMainWindow(); });
    connect(piClose, &QAction::triggered, this, [this] {
        ShowMainWindow();
        close();
    });
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    tiMain = new QSystemTrayIcon(style()->standardIcon(QStyle::SP_ComputerIcon), this);
    tiMain->setObjectName("tiMain");
    auto* menu = new QMenu(this);
    menu->addAction(piShowMainForm);
    menu->addAction(piClose);
    tiMain->setContextMenu(menu);
    connect(tiMain, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            ShowMainWindow();
    });
    tiMain->show();
}

// ---- Creation of the controls, in the order the start-up relies on.

void TfrmTest::CreateControls() {
    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* outer = new QHBoxLayout(central);

    auto* left = new QWidget(central);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    CreatePortGroup(left);
    leftLayout->addWidget(gbPortSettings);
    nbStationSelection = new QStackedWidget(left);
    nbStationSelection->setObjectName("nbStationSelection");
    nbStationSelection->addWidget(CreateRtuPage());
    nbStationSelection->addWidget(CreateStationPage());
    leftLayout->addWidget(nbStationSelection, 1);
    outer->addWidget(left);
    NameControlsFromRows(left);

    auto* right = new QWidget(central);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    CreatePages();
    rightLayout->addWidget(pcMain, 3);
    monitor_ = new DataMonitor(right);
    connect(monitor_, &DataMonitor::LinesDoubleClicked, this, [this] { memMessagesDblClick(); });
    rightLayout->addWidget(monitor_, 2);
    outer->addWidget(right, 1);
    LetButtonsGiveWay(central);

    auto* sbMain = new QStatusBar(this);
    sbMain->setObjectName("sbMain");
    sbPanel0 = new QLabel(sbMain);
    sbPanel0->setObjectName("sbMainPanel0");
    // At least the classic 430 pixels; wider when the day has the operator's own times, so nothing is cut.
    sbPanel0->setMinimumWidth(430);
    sbPanel0->setAlignment(Qt::AlignCenter);
    sbPanel1 = new QLabel(sbMain);
    sbPanel1->setObjectName("sbMainPanel1");
    sbPanel1->setMinimumWidth(50);
    sbPanel1->setAlignment(Qt::AlignCenter);
    sbMain->addWidget(sbPanel0);
    sbMain->addWidget(sbPanel1);
    setStatusBar(sbMain);

    tmMain = new QTimer(this);
    tmMain->setObjectName("tmMain");
    tmMain->setInterval(1000);
    // The daily sending is due only within one second; a coarse timer's drift could step over it.
    tmMain->setTimerType(Qt::PreciseTimer);
    connect(tmMain, &QTimer::timeout, this, [this] { tmMainTimer(); });

    CreateTray();
    CreateShortcuts();
}

void TfrmTest::CreateShortcuts() {
    // Window-wide, so they work wherever the focus is (a page's own tab bar or a list would otherwise keep
    // Ctrl+Tab to itself).
    const auto add = [this](const QKeySequence& keys, const char* name, auto handler) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setObjectName(QLatin1String(name));
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, handler);
    };
    add(QKeySequence(Qt::CTRL | Qt::Key_Tab), "scNextPage", [this] { SwitchPage(1); });
    add(QKeySequence(Qt::CTRL | Qt::Key_PageDown), "scNextPage2", [this] { SwitchPage(1); });
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), "scPreviousPage", [this] { SwitchPage(-1); });
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), "scPreviousPage2", [this] { SwitchPage(-1); });
    add(QKeySequence(Qt::CTRL | Qt::Key_PageUp), "scPreviousPage3", [this] { SwitchPage(-1); });
    add(QKeySequence(Qt::Key_F5), "scReadPage", [this] { ReadCurrentPage(); });
    add(QKeySequence::Save, "scSaveMonitor", [this] { monitor_->SaveHistory(); });
    for (int i = 0; i < pcMain->count(); ++i)
        pcMain->setTabToolTip(
            i, QStringLiteral("Ctrl+Tab / Ctrl+PgDn: 下一页, Ctrl+Shift+Tab / Ctrl+PgUp: 上一页"));
}

void TfrmTest::SettlePageSizes() {
    // A hidden page whose controls changed lays itself out only when it is next opened, and the window's
    // minimum would then jump. Each page is opened once now, so the minimum is the same on every page.
    if (!isVisible())
        return;
    const QSignalBlocker block(pcMain);
    const int current = pcMain->currentIndex();
    for (int i = 0; i < pcMain->count(); ++i)
        if (pcMain->isTabVisible(i))
            pcMain->setCurrentIndex(i);
    pcMain->setCurrentIndex(current);
}

void TfrmTest::SwitchPage(int step) {
    const int count = pcMain->count();
    int index = pcMain->currentIndex();
    for (int tried = 0; tried < count; ++tried) {
        index = (index + step + count) % count;
        if (pcMain->isTabVisible(index) && pcMain->isTabEnabled(index)) {
            pcMain->setCurrentIndex(index);
            return;
        }
    }
}

void TfrmTest::ReadCurrentPage() {
    auto* page = qobject_cast<Page*>(pcMain->currentWidget());
    if (page == nullptr || page->ReadButtonName().isEmpty())
        return;
    auto* button = page->findChild<QPushButton*>(page->ReadButtonName());
    if (button != nullptr && button->isVisible() && button->isEnabled())
        button->click();
}

void TfrmTest::keyPressEvent(QKeyEvent* e) {
    // Enter on a focused push button presses it, as Space does (outside dialogs Qt leaves Enter alone).
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
        (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
            button != nullptr && button->window() == this && button->isEnabled()) {
            button->click();
            return;
        }
    }
    QMainWindow::keyPressEvent(e);
}

void TfrmTest::CreatePortGroup(QWidget* parent) {
    gbPortSettings = new QGroupBox(QStringLiteral(" 端口(尚未打开): "), parent);
    gbPortSettings->setObjectName("gbPortSettings");
    auto* layout = new QHBoxLayout(gbPortSettings);
    cmbControlMode = new QComboBox(gbPortSettings);
    cmbControlMode->setObjectName("cmbControlMode");
    cmbControlMode->addItem(QStringLiteral("直接电缆"), 0);
    cmbControlMode->addItem(QStringLiteral("远程遥控"), 1);
    btnOpenClose = new QPushButton(QStringLiteral("打开"), gbPortSettings);
    btnOpenClose->setObjectName("btnOpenClose");
    btnOpenClose->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    layout->addWidget(cmbControlMode, 1);
    layout->addWidget(btnOpenClose);
    connect(cmbControlMode, &QComboBox::currentIndexChanged, this,
            [this](int i) { cmbControlModeChange(i); });
    connect(btnOpenClose, &QPushButton::clicked, this, [this] { btnOpenCloseClick(); });
}

QWidget* TfrmTest::CreateRtuPage() {
    pgRtuSelection = new QWidget;
    pgRtuSelection->setObjectName("pgRtuSelection");
    auto* page = new QVBoxLayout(pgRtuSelection);
    auto* group = new QGroupBox(QStringLiteral(" 控制器信息: "), pgRtuSelection);
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("地址码:"), group), 0, 0);
    edtRtuAddress = new QLineEdit(group);
    edtRtuAddress->setObjectName("edtRtuAddress");
    grid->addWidget(edtRtuAddress, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("(10进制)"), group), 0, 2);
    chkBroadcastRtu = new QCheckBox(QStringLiteral("广播方式‘写入’（地址码为0）"), group);
    chkBroadcastRtu->setObjectName("chkBroadcastRtu");
    grid->addWidget(chkBroadcastRtu, 1, 0, 1, 3);
    btnReceiveRtuAddress = new QPushButton(QStringLiteral("读取"), group);
    btnReceiveRtuAddress->setObjectName("btnReceiveRtuAddress");
    btnSendRtuAddress = new QPushButton(QStringLiteral("写入"), group);
    btnSendRtuAddress->setObjectName("btnSendRtuAddress");
    grid->addWidget(btnReceiveRtuAddress, 2, 0);
    grid->addWidget(btnSendRtuAddress, 2, 1);
    btnReceiveRtuAddress->hide();
    btnSendRtuAddress->hide();
    page->addWidget(group);
    page->addStretch(1);
    return pgRtuSelection;
}

QWidget* TfrmTest::CreateStationPage() {
    pgStationSelection = new QWidget;
    pgStationSelection->setObjectName("pgStationSelection");
    auto* page = new QVBoxLayout(pgStationSelection);
    auto* group = new QGroupBox(QStringLiteral(" 控制柜选择: "), pgStationSelection);
    auto* v = new QVBoxLayout(group);
    lbStations = new QListWidget(group);
    lbStations->setObjectName("lbStations");
    v->addWidget(lbStations, 2);

    auto* grid = new QGridLayout;
    auto addRow = [&](int row, QLabel* label, QLineEdit*& edit, const char* name, const QString& suffix) {
        grid->addWidget(label, row, 0);
        edit = new QLineEdit(group);
        edit->setObjectName(name);
        grid->addWidget(edit, row, 1);
        if (!suffix.isEmpty())
            grid->addWidget(new QLabel(suffix, group), row, 2);
        connect(edit, &QLineEdit::textEdited, this, [this] { StationFieldEdited(); });
    };
    addRow(0, new QLabel(QStringLiteral("站点名称:"), group), edtName, "edtName", {});
    addRow(1, new QLabel(QStringLiteral("地址码:"), group), edtStationRtuAddress, "edtStationRtuAddress",
           QStringLiteral("(10进制)"));
    lblStationPhoneNumber = new QLabel(group);
    lblStationPhoneNumber->setObjectName("lblStationPhoneNumber");
    addRow(2, lblStationPhoneNumber, edtStationPhoneNumber, "edtStationPhoneNumber", {});
    lblIpAddress = new QLabel(QStringLiteral("Ip地址:"), group);
    lblIpAddress->setObjectName("lblIpAddress");
    addRow(3, lblIpAddress, edtIpAddress, "edtIpAddress", {});
    lblIpPort = new QLabel(QStringLiteral("端口号 :"), group);
    lblIpPort->setObjectName("lblIpPort");
    addRow(4, lblIpPort, edtIpPort, "edtIpPort", {});
    edtIpAddress->setEnabled(false);
    edtIpPort->setEnabled(false);
    // A device ID or telephone number (11 digits and more) and an address stay readable in the narrowest
    // panel.
    for (QLineEdit* edit : {edtStationPhoneNumber, edtIpAddress})
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("000.000.000.000")) + 12);
    v->addLayout(grid);

    lbLoopsName = new QListWidget(group);
    lbLoopsName->setObjectName("lbLoopsName");
    v->addWidget(lbLoopsName, 2);
    connect(lbLoopsName, &QListWidget::itemClicked, this, [this] { lbLoopsNameClick(); });

    auto* loopRow = new QHBoxLayout;
    lblLoopsName = new QLabel(QStringLiteral("回路名:"), group);
    lblLoopsName->setObjectName("lblLoopsName");
    edtLoopsName = new QLineEdit(group);
    edtLoopsName->setObjectName("edtLoopsName");
    connect(edtLoopsName, &QLineEdit::textEdited, this, [this] { StationFieldEdited(); });
    btnModifyLoopsName = new QPushButton(QStringLiteral("修改"), group);
    btnModifyLoopsName->setObjectName("btnModifyLoopsName");
    connect(btnModifyLoopsName, &QPushButton::clicked, this, [this] { btnModifyLoopsNameClick(); });
    loopRow->addWidget(lblLoopsName);
    loopRow->addWidget(edtLoopsName, 1);
    loopRow->addWidget(btnModifyLoopsName);
    v->addLayout(loopRow);

    auto* buttons = new QHBoxLayout;
    btnAddStation = new QPushButton(QStringLiteral("新增"), group);
    btnAddStation->setObjectName("btnAddStation");
    btnModifyStation = new QPushButton(QStringLiteral("保存"), group);
    btnModifyStation->setObjectName("btnModifyStation");
    btnDeleteStation = new QPushButton(QStringLiteral("删除"), group);
    btnDeleteStation->setObjectName("btnDeleteStation");
    connect(btnAddStation, &QPushButton::clicked, this, [this] { btnAddStationClick(); });
    connect(btnModifyStation, &QPushButton::clicked, this, [this] { btnModifyStationClick(); });
    connect(btnDeleteStation, &QPushButton::clicked, this, [this] { btnDeleteStationClick(); });
    buttons->addWidget(btnAddStation);
    buttons->addWidget(btnModifyStation);
    buttons->addWidget(btnDeleteStation);
    v->addLayout(buttons);
    btnModifyStation->setEnabled(false);
    btnDeleteStation->setEnabled(false);
    // Only the GPRS edition has terminal addresses to hold.
    btnConfirmAddress = new QPushButton(QStringLiteral("确认地址"), group);
    btnConfirmAddress->setObjectName("btnConfirmAddress");
    btnConfirmAddress->setToolTip(
        QStringLiteral("设备ID冲突或被仿冒后, 确认控制点当前的终端地址, 允许终端再次变更地址"));
    btnConfirmAddress->setAccessibleName(QStringLiteral("确认终端地址"));
    connect(btnConfirmAddress, &QPushButton::clicked, this, [this] { btnConfirmAddressClick(); });
    v->addWidget(btnConfirmAddress);
    btnConfirmAddress->setEnabled(false);
    btnConfirmAddress->setVisible(edition_.GprsChannel);
    // A selection moved with the keyboard configures TestStation as a click does, so that the fields and
    // the commands never belong to different stations.
    connect(lbStations, &QListWidget::itemClicked, this, [this] { SelectStation(); });
    connect(lbStations, &QListWidget::currentRowChanged, this, [this] { SelectStation(); });

    page->addWidget(group, 1);
    return pgStationSelection;
}

void TfrmTest::CreatePages() {
    pcMain = new QTabWidget(this);
    pcMain->setObjectName("pcMain");

    CreateRunParameterPages();
    CreateSchedulePages();
    CreateAutoRunPage();
    CreateStatusTablePage();
}

void TfrmTest::AddPage(Page* page, const QString& caption) {
    pcMain->addTab(page, caption);
    NameControlsFromRows(page);
    pages_.push_back(page);
    for (int item : page->Items())
        pageOfItem_[item] = page;
}

Page* TfrmTest::PageOfItem(int item) const {
    const auto it = pageOfItem_.find(item);
    return it == pageOfItem_.end() ? nullptr : it->second;
}

// ---- Run parameters and controller status

void TfrmTest::CreateRunParameterPages() {
    runParametersPage_ = new RunParametersPage(*this);
    AddPage(runParametersPage_, QStringLiteral("运行参数"));
    AddPage(new ControllerStatusPage(*this, *runParametersPage_), QStringLiteral("控制器状态"));
}

// ---- Schedules

void TfrmTest::CreateSchedulePages() {
    AddPage(new SchedulePage(*this), QStringLiteral("定开设置"));
    AddPage(new TempOnOffPage(*this), QStringLiteral("临开设置"));
}

// ---- Automatic sending

void TfrmTest::CreateAutoRunPage() {
    autoRunPage_ = new AutoRunPage(*this);
    AddPage(autoRunPage_, QStringLiteral("自动运行"));
    connect(this, &TfrmTest::AutoSendRequested, autoRunPage_, [this] { autoRunPage_->AutoSendUserTimes(); });
}

// ---- Status table

void TfrmTest::CreateStatusTablePage() {
    statusPage_ = new StatusTablePage(*this);
    AddPage(statusPage_, QStringLiteral("遥控状态表"));
}

} // namespace brellis
