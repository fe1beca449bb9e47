#include "pages/SchedulePage.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include "app/AppState.h"
#include "app/AutoRunRules.h"
#include "app/SchedulePageRules.h"
#include "dialogs/DialogService.h"
#include "pages/AllStationsRunner.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/Rtu4Class.h"
#include "widgets/ThemeEditor.h"

namespace brellis {

namespace {

QPushButton* Button(QWidget* parent, const char* caption, const char* name) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(name);
    return b;
}

} // namespace

SchedulePage::SchedulePage(PageHost& host, QWidget* parent) : Page(host, parent) {
    setObjectName("tsSetFixedTimer");
    new QVBoxLayout(this);
    btnReceiveCurrentTheme = Button(this, "读取", "btnReceiveCurrentTheme");
    btnSendCurrentTheme = Button(this, "写入", "btnSendCurrentTheme");
    btnReceiveFixedTimer = Button(this, "读取全部", "btnReceiveFixedTimer");
    btnSendFixedTimer = Button(this, "写入全部", "btnSendFixedTimer");
    btnSendCurrentThemeToAll = Button(this, "写入到全部控制点", "btnSendCurrentThemeToAll");
    for (QPushButton* b : {btnReceiveCurrentTheme, btnSendCurrentTheme, btnReceiveFixedTimer,
                           btnSendFixedTimer, btnSendCurrentThemeToAll})
        b->hide();

    connect(btnReceiveCurrentTheme, &QPushButton::clicked, this, &SchedulePage::btnReceiveCurrentThemeClick);
    connect(btnSendCurrentTheme, &QPushButton::clicked, this, &SchedulePage::btnSendCurrentThemeClick);
    connect(btnReceiveFixedTimer, &QPushButton::clicked, this, &SchedulePage::btnReceiveFixedTimerClick);
    connect(btnSendFixedTimer, &QPushButton::clicked, this, &SchedulePage::btnSendFixedTimerClick);
    connect(btnSendCurrentThemeToAll, &QPushButton::clicked, this,
            &SchedulePage::btnSendCurrentThemeToAllClick);
    // Writing to every station runs in the background with its progress under the editor.
    runner_ = new AllStationsRunner(host, this);
}

void SchedulePage::BuildEditor() {
    // The page's themes live in the shared state, which the window makes after its controls.
    if (editor_ != nullptr)
        return;
    editor_ = new ThemeEditor(*this, State().PageThemes, "tcThemes", this);
    layout()->addWidget(editor_);
    layout()->addWidget(runner_->ProgressPanel());
    QHBoxLayout* row = editor_->ButtonRow();
    for (QPushButton* b : {btnReceiveCurrentTheme, btnSendCurrentTheme, btnReceiveFixedTimer,
                           btnSendFixedTimer, btnSendCurrentThemeToAll}) {
        row->addWidget(b);
        b->show();
    }
    btnSendCurrentThemeToAll->setVisible(remote_);
    // Screen order: the editor, the controller buttons beside its own, then the progress of a write to
    // all stations.
    QWidget* previous = editor_->PlaceInTabOrder(nullptr);
    for (QWidget* w :
         std::initializer_list<QWidget*>{btnReceiveCurrentTheme, btnSendCurrentTheme, btnReceiveFixedTimer,
                                         btnSendFixedTimer, btnSendCurrentThemeToAll}) {
        setTabOrder(previous, w);
        previous = w;
    }
    for (QPushButton* b : runner_->ProgressPanel()->findChildren<QPushButton*>()) {
        setTabOrder(previous, b);
        previous = b;
    }
}

std::vector<int> SchedulePage::Items() const {
    return {kItemOnOffTimes, kItemNormalTheme, kItemWeekendTheme, kItemHolidayTheme};
}

void SchedulePage::ShowReply(int item) {
    // Item 50 carries all three themes, 52..54 one each.
    StoreReceivedThemes(State().Data.Rtu42TimeTable, item, State().PageThemes);
    if (editor_ != nullptr)
        editor_->DrawThemeCharts();
}

void SchedulePage::StartUp() {
    BuildEditor();
    editor_->Tabs()->setCurrentIndex(0);
    editor_->DrawThemeCharts();
}

void SchedulePage::ControlModeChanged(bool remote) {
    remote_ = remote;
    if (editor_ != nullptr)
        btnSendCurrentThemeToAll->setVisible(remote);
}

bool SchedulePage::ConfirmEmptyNormal() {
    return !IsEmptyTheme(State().PageThemes[kThemeNormal]) ||
           AskConfirm(kEmptyNormalQuestion, "是", "否", "请确认");
}

bool SchedulePage::Queued(const std::string& why) {
    if (why.empty())
        return true;
    ShowWarning(why);
    return false;
}

void SchedulePage::btnReceiveCurrentThemeClick() {
    if (!Host().PrepareCommand())
        return;
    State().CurrentRtu().ReadItem(kItemNormalTheme + editor_->CurrentThemeIndex());
}

void SchedulePage::btnSendCurrentThemeClick() {
    if (!Host().PrepareCommand())
        return;
    const int index = editor_->CurrentThemeIndex();
    if (index == kThemeNormal && !ConfirmEmptyNormal())
        return;
    Queued(QueueThemeWrite(State().CurrentRtu(), index, editor_->CurrentTheme()));
}

void SchedulePage::btnReceiveFixedTimerClick() {
    if (!Host().PrepareCommand())
        return;
    State().CurrentRtu().ReadItem(kItemOnOffTimes);
}

void SchedulePage::btnSendFixedTimerClick() {
    // Asked before anything is opened: declining leaves the connection as it was.
    if (!ConfirmEmptyNormal())
        return;
    if (!Host().PrepareCommand())
        return;
    const auto& t = State().PageThemes;
    Queued(QueueAllThemesWrite(State().CurrentRtu(), {t[kThemeNormal], t[kThemeWeekend], t[kThemeHoliday]}));
}

void SchedulePage::btnSendCurrentThemeToAllClick() {
    if (!Host().PrepareCommand())
        return;
    const int index = editor_->CurrentThemeIndex();
    if (!AskConfirm(SendToAllQuestion(index), "是", "否", "请确认"))
        return;
    if (index == kThemeNormal && !ConfirmEmptyNormal())
        return;
    const TTheme theme = editor_->CurrentTheme();
    // A theme that cannot be written is refused once, not once per station.
    TRtu4AllFixedThemes alone{};
    alone[static_cast<std::size_t>(index)] = theme;
    if (!Queued(State().CurrentRtu().ThemesProblem(alone)))
        return;
    // Each station's request carries its own address, so none is dropped as a duplicate of another. The
    // stations are handed to the queue as it has room, the window staying responsive meanwhile.
    const bool started =
        runner_->Start("正在写入" + AutoRunThemeName(index) + "...", 1, [this, index, theme](int) {
            if (const std::string why = QueueThemeWrite(State().CurrentRtu(), index, theme); !why.empty())
                Host().AddMonitorLine(why);
        });
    if (!started)
        ShowWarning(kRunnerBusyText);
}

} // namespace brellis
