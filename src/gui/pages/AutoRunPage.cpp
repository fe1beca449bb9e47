/*
 * Builds the automatic-run page: the enable box, the day and time of sending, and a theme editor
 * whose changes go straight into the shared Settings and themes. Both the send-now button and the
 * daily send read today's user on/off times from the store, fix the themes before starting, and
 * pass one station at a time to an AllStationsRunner. SendDue uses gate_ to decide when the daily
 * moment has come. A daily send that arrives while the runner is busy waits in autoSendWaiting_
 * and starts when the runner finishes. StartUp, not the constructor, builds the theme editor,
 * because it needs the shared themes.
 */
#include "pages/AutoRunPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabBar>
#include <QTimeEdit>
#include <QUrl>
#include <QVBoxLayout>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

#include "app/AppState.h"
#include "dialogs/DialogService.h"
#include "pages/AllStationsRunner.h"
#include "protocol/Rtu4Class.h"
#include "stations/DataStoreIni.h"
#include "stations/Station4Class.h"
#include "util/Clock.h"
#include "util/Gbk.h"
#include "widgets/ThemeEditor.h"

namespace brellis {

namespace {

bool Confirm(const std::string& question) {
    return AskConfirm(question, "是", "否", "请确认");
}

// Creates the user time table with its header line unless a file of that name exists; never overwrites,
// never follows a link planted in its place.
void CreateUserTimesFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return; // exists already, or cannot be made: the check below tells the operator
    // The header is converted to GBK and ends with CRLF.
    const std::string text = Utf8ToGbk(kUserTimesHeader) + "\r\n";
    const ssize_t written = ::write(fd, text.data(), text.size());
    ::close(fd);
    if (written != static_cast<ssize_t>(text.size()))
        ::unlink(path.c_str()); // half a header is worse than none: the next press tries again
}

bool OpenInDesktopEditor(const std::string& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

} // namespace

AutoRunPage::AutoRunPage(PageHost& host, QWidget* parent)
    : Page(host, parent), openFile_(OpenInDesktopEditor) {
    setObjectName("tsAutoRun");
    auto* page = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    cbAutoRun = new QCheckBox(QStringLiteral("定时向全部控制点发送用户定义的开关灯时刻"), this);
    cbAutoRun->setObjectName("cbAutoRun");
    top->addWidget(cbAutoRun);
    pnlAutoRunTime = new QFrame(this);
    pnlAutoRunTime->setObjectName("pnlAutoRunTime");
    auto* time = new QHBoxLayout(pnlAutoRunTime);
    time->setContentsMargins(0, 0, 0, 0);
    Label10 = new QLabel(QStringLiteral("发送时刻:"), pnlAutoRunTime);
    Label10->setObjectName("Label10");
    cmbAutoRunTimeMode = new QComboBox(pnlAutoRunTime);
    cmbAutoRunTimeMode->setObjectName("cmbAutoRunTimeMode");
    int object = 0;
    // The item data is 0 for every day and 1 to 7 for Monday to Sunday; cmbAutoRunTimeModeChange
    // stores this data as AutoRunTimeMode.
    for (const char* text : {"每天", "每周一", "每周二", "每周三", "每周四", "每周五", "每周六", "每周日"})
        cmbAutoRunTimeMode->addItem(QString::fromUtf8(text), object++);
    Label10->setBuddy(cmbAutoRunTimeMode);
    dtpAutoRunTime = new QTimeEdit(pnlAutoRunTime);
    dtpAutoRunTime->setObjectName("dtpAutoRunTime");
    dtpAutoRunTime->setDisplayFormat("HH:mm");
    dtpAutoRunTime->setAccessibleName(QStringLiteral("发送时刻的时间"));
    time->addWidget(Label10);
    time->addWidget(cmbAutoRunTimeMode);
    time->addWidget(dtpAutoRunTime);
    top->addWidget(pnlAutoRunTime);
    top->addStretch(1);
    btnAutoRunStdTimeTable = new QPushButton(QStringLiteral("编辑时刻表"), this);
    btnAutoRunStdTimeTable->setObjectName("btnAutoRunStdTimeTable");
    top->addWidget(btnAutoRunStdTimeTable);
    page->addLayout(top);

    CreateThemeEditor(page);

    runner_ = new AllStationsRunner(host, this);
    page->addWidget(runner_->ProgressPanel());
    // The day's run that came while a hand-over to all stations was going on follows it.
    connect(runner_, &AllStationsRunner::finished, this, [this] {
        // Finish resets the job before it emits, so Running() is false here. std::exchange clears
        // the flag first, so the waiting send runs once.
        if (std::exchange(autoSendWaiting_, false))
            AutoSendUserTimes();
    });

    setTabOrder(cbAutoRun, cmbAutoRunTimeMode);
    setTabOrder(cmbAutoRunTimeMode, dtpAutoRunTime);
    setTabOrder(dtpAutoRunTime, btnAutoRunStdTimeTable);

    connect(cbAutoRun, &QCheckBox::clicked, this, [this] { cbAutoRunClick(); });
    connect(cmbAutoRunTimeMode, &QComboBox::currentIndexChanged, this,
            [this] { cmbAutoRunTimeModeChange(); });
    connect(dtpAutoRunTime, &QTimeEdit::timeChanged, this, [this] { dtpAutoRunTimeChange(); });
    connect(btnAutoRunStdTimeTable, &QPushButton::clicked, this, [this] { btnAutoRunStdTimeTableClick(); });
    ShowThemeControls(false);
}

void AutoRunPage::CreateThemeEditor(QVBoxLayout* page) {
    // The editor itself needs the shared state's themes, which exist only once the window has started
    // (BuildEditor); its place in the page is kept here.
    editorPlace_ = page;
    // The position just after the top row, where BuildEditor later inserts the editor.
    editorIndex_ = page->count();
    btnAutoRunSendCurrentThemeToAll = new QPushButton(QStringLiteral("立即写入到全部控制点"), this);
    btnAutoRunSendCurrentThemeToAll->setObjectName("btnAutoRunSendCurrentThemeToAll");
    btnAutoRunSendCurrentThemeToAll->hide();
    connect(btnAutoRunSendCurrentThemeToAll, &QPushButton::clicked, this,
            [this] { btnAutoRunSendCurrentThemeToAllClick(); });
}

// Runs once; later calls return. The send button moves into the editor's button row and after the
// editor in tab order, and the theme tabs follow the enable box.
void AutoRunPage::BuildEditor() {
    if (editor_ != nullptr)
        return;
    editor_ = new ThemeEditor(*this, State().AutoRunThemes, "tcAutoRunThemes", this);
    editorPlace_->insertWidget(editorIndex_, editor_, 1);
    editor_->ButtonRow()->addWidget(btnAutoRunSendCurrentThemeToAll);
    btnAutoRunSendCurrentThemeToAll->show();
    QWidget* last = editor_->PlaceInTabOrder(btnAutoRunStdTimeTable);
    setTabOrder(last, btnAutoRunSendCurrentThemeToAll);
    ShowThemeControls(cbAutoRun->isChecked());
}

int AutoRunPage::CurrentThemeIndex() const {
    return editor_ == nullptr ? 0 : editor_->CurrentThemeIndex();
}

void AutoRunPage::ShowThemeControls(bool shown) {
    pnlAutoRunTime->setVisible(shown);
    if (editor_ != nullptr)
        editor_->Tabs()->setVisible(shown);
}

void AutoRunPage::StartUp() {
    const SystemSettings& s = State().Settings;
    cbAutoRun->setChecked(s.AutoRun);
    // A saved mode beyond the combo's entries falls back to 0, every day.
    cmbAutoRunTimeMode->setCurrentIndex(s.AutoRunTimeMode < cmbAutoRunTimeMode->count() ? s.AutoRunTimeMode
                                                                                        : 0);
    const DateTimeParts t = DecodeDateTime(s.AutoRunTime);
    dtpAutoRunTime->setTime(QTime(t.hour, t.minute));
    BuildEditor();
    editor_->Tabs()->setCurrentIndex(0);
    editor_->DrawThemeCharts();
    // The handlers make the settings and the controls agree whatever the signals did.
    cbAutoRunClick();
    cmbAutoRunTimeModeChange();
    dtpAutoRunTimeChange();
}

void AutoRunPage::cbAutoRunClick() {
    State().Settings.AutoRun = cbAutoRun->isChecked();
    ShowThemeControls(cbAutoRun->isChecked());
}

void AutoRunPage::cmbAutoRunTimeModeChange() {
    // With no current item the data is invalid, and the setting is left as it was.
    const QVariant mode = cmbAutoRunTimeMode->currentData();
    if (mode.isValid())
        State().Settings.AutoRunTimeMode = static_cast<std::uint8_t>(mode.toInt());
}

void AutoRunPage::dtpAutoRunTimeChange() {
    const QTime t = dtpAutoRunTime->time();
    // Only the hour and minute are stored.
    State().Settings.AutoRunTime = EncodeTime(t.hour(), t.minute());
}

// The gate weighs the enable flag, remote mode, the send time and the mode. When the moment was
// taken late, a monitor line names the moment that was missed.
bool AutoRunPage::SendDue(TDateTime now) {
    const SystemSettings& s = State().Settings;
    if (!gate_.Take(now, s.AutoRun, Host().IsRemote(), s.AutoRunTime, s.AutoRunTimeMode))
        return false;
    if (gate_.TakenLate() && gate_.LastMoment())
        Host().AddMonitorLine(AutoSendLateLine(*gate_.LastMoment()));
    return true;
}

void AutoRunPage::btnAutoRunStdTimeTableClick() {
    const std::string path = State().Store->UserTimesPath();
    CreateUserTimesFile(path);
    // The existence check follows the create attempt, so a file that could not be made is reported
    // the same way as one that is missing.
    if (::access(path.c_str(), F_OK) != 0) {
        ShowWarning(MissingUserTimesFileMessage(path));
        return;
    }
    // openFile_ defaults to OpenInDesktopEditor; keeping it as a member lets another opener be put
    // in its place.
    if (!openFile_(path)) {
        std::string text = "不能启动文本编辑器打开\"" + path + "\".";
        // The desktop's editor is started through xdg-open; say what to install when that is what's missing.
        if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
            text += " 系统中没有 xdg-open, 请安装软件包 xdg-utils.";
        ShowError(text);
    }
}

void AutoRunPage::btnAutoRunEmptyCurrentThemeClick() {
    if (editor_ != nullptr)
        editor_->btnEmptyCurrentThemeClick();
}

// Writes to whatever station TestStation currently stands for; the runner selects each station
// before calling the work.
void AutoRunPage::WriteTheme(int item, const TTheme& theme) {
    WriteAutoRunTheme(State().TestStation->CurrentRtu(), item, theme);
}

// Order of checks: a command can be prepared, today's user times exist, the operator confirms, and
// the times are put into the theme. If no time was replaced, the operator is asked whether to go
// on. The replaced theme is captured by value, so every station gets the same copy, one command
// each.
void AutoRunPage::btnAutoRunSendCurrentThemeToAllClick() {
    if (!Host().PrepareCommand())
        return;
    TDateTime on = 0;
    TDateTime off = 0;
    if (!State().Store->GetUserOnOffTimes(Today(), on, off)) {
        ShowError(kNoUserTimesMessage);
        return;
    }
    const int tab = CurrentThemeIndex();
    const TTheme& theme = State().AutoRunThemes[static_cast<std::size_t>(tab)];
    for (const std::string& question : SendNowQuestions(tab, IsEmptyTheme(theme)))
        if (!Confirm(question))
            return;
    TTheme replaced{};
    if (ReplaceWithUserTimes(theme, on, off, replaced) == 0 && !Confirm(kNothingToReplaceQuestion))
        return;
    const int item = AutoRunThemeItem(tab);
    if (!runner_->Start("正在写入" + AutoRunThemeName(tab) + "...", 1,
                        [this, item, replaced](int) { WriteTheme(item, replaced); }))
        ShowWarning(kRunnerBusyText);
}

// Allows up to kAutoRunThemeCount commands per station, one possible write per theme. A step with
// Item 0 only adds its line to the monitor.
void AutoRunPage::AutoSendUserTimes() {
    if (runner_->Running()) {
        // Refusing would lose the day's sending: it waits for the hand-over instead.
        if (!std::exchange(autoSendWaiting_, true))
            Host().AddMonitorLine(kAutoSendQueuedLine);
        return;
    }
    if (!Host().PrepareCommand())
        return;
    TDateTime on = 0;
    TDateTime off = 0;
    if (!State().Store->GetUserOnOffTimes(Today(), on, off)) {
        Host().AddMonitorLine(kNoUserTimesLine);
        return;
    }
    // The themes as they are now: edits made while the run goes on do not mix into it.
    const std::array<TTheme, kAutoRunThemeCount> themes = State().AutoRunThemes;
    const bool started =
        runner_->Start("正在自动发送自定义的开关灯时刻...", kAutoRunThemeCount, [this, themes, on, off](int) {
            const std::string name = State().TestStation->Name();
            for (const AutoSendStep& step : AutoSendSteps(name, themes, on, off)) {
                Host().AddMonitorLine(step.Line);
                if (step.Item != 0)
                    WriteTheme(step.Item, step.Theme);
            }
        });
    if (!started)
        Host().AddMonitorLine(kRunnerBusyText);
}

} // namespace brellis
