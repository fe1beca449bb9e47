// The controller-status page.
#include "pages/ControllerStatusPage.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "app/AppState.h"
#include "app/MainWindowRules.h"
#include "app/RunParameterRules.h"
#include "dialogs/DialogService.h"
#include "pages/RunParametersPage.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/Rtu4Class.h"
#include "util/AccessCode.h"
#include "util/Strings.h"

namespace brellis {

namespace {

// Converts UTF-8 text from the rules and protocol code into the QString the widgets take.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Auto-default is turned off so the button does not become the default button when it takes focus.
QPushButton* Button(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

// These edits are read-only because they only show decoded replies; nothing typed into them is
// ever sent.
QLineEdit* Display(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setReadOnly(true);
    return e;
}

} // namespace

// The page keeps a reference to the run-parameter page, so that page must outlive this one. The
// layout is a three-column grid (caption, value, read button) with the two text areas below it.
ControllerStatusPage::ControllerStatusPage(PageHost& host, RunParametersPage& runParameters, QWidget* parent)
    : Page(host, parent), runParameters_(runParameters) {
    setObjectName("tsOthers");
    auto* outer = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    outer->addLayout(grid);
    int row = 0;
    // The label in column 0 comes from the caption unless one is passed in. It becomes the buddy
    // of the input only when there is an input, so the reset-flag row leaves column 1 empty.
    auto addRow = [&](const QString& caption, QWidget* input, QPushButton* button, QLabel* label = nullptr) {
        if (label == nullptr)
            label = new QLabel(caption, this);
        if (input != nullptr) {
            label->setBuddy(input);
            grid->addWidget(input, row, 1);
        }
        grid->addWidget(label, row, 0);
        if (button != nullptr)
            grid->addWidget(button, row, 2);
        ++row;
    };
    // The item is captured by value because the click lambda runs long after the constructor. The
    // by-reference capture of readButton itself is only used during construction.
    auto readButton = [&](const char* name, int item) {
        QPushButton* b = Button(this, name, QStringLiteral("读取"));
        connect(b, &QPushButton::clicked, this, [this, item] { Read(item); });
        return b;
    };

    edtStartTime = Display(this, "edtStartTime");
    addRow(QStringLiteral("上次启动时间:"), edtStartTime, readButton("btnReceiveStartTime", kItemLastStart));

    // This label is built by hand rather than by addRow because its double click is caught in
    // eventFilter through the filter installed here.
    lblReset = new QLabel(QStringLiteral("复位标志:"), this);
    lblReset->setObjectName("lblReset");
    lblReset->setToolTip(QStringLiteral("双击 (或 Ctrl+Shift+Delete): 清除数据区"));
    lblReset->installEventFilter(this);
    // The same from the keyboard, anywhere on this page.
    auto* clearDataArea = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Delete), this);
    clearDataArea->setObjectName("scClearDataArea");
    // With this context the shortcut fires only while focus is inside this page, not on the
    // window's other pages.
    clearDataArea->setContext(Qt::WidgetWithChildrenShortcut);
    connect(clearDataArea, &QShortcut::activated, this, [this] { lblResetDblClick(); });
    btnSendResetFlag = Button(this, "btnSendResetFlag", QStringLiteral("写入"));
    connect(btnSendResetFlag, &QPushButton::clicked, this, [this] { btnSendResetFlagClick(); });
    addRow({}, nullptr, btnSendResetFlag, lblReset);

    edtCurrentThemeId = Display(this, "edtCurrentThemeId");
    addRow(QStringLiteral("正在执行的方案:"), edtCurrentThemeId,
           readButton("btnReceiveCurrentThemeId", kItemRunningTheme));

    auto* loops = new QWidget(this);
    auto* loopsRow = new QHBoxLayout(loops);
    loopsRow->setContentsMargins(0, 0, 0, 0);
    edtLoopsStatus = Display(loops, "edtLoopsStatus");
    edtLightMeterStatus = Display(loops, "edtLightMeterStatus");
    edtLightMeterStatus->setAccessibleName(QStringLiteral("光控状态"));
    loopsRow->addWidget(edtLoopsStatus, 1);
    loopsRow->addWidget(edtLightMeterStatus, 1);
    addRow(QStringLiteral("各回路开关状态:"), loops, readButton("btnReceiveStatus", kItemLoopInputs));
    // addRow made the caption the buddy of the container widget, which takes no focus by default.
    // The label found at (row - 1, column 0) is pointed at the loop-state edit instead.
    static_cast<QLabel*>(grid->itemAtPosition(row - 1, 0)->widget())->setBuddy(edtLoopsStatus);

    edtFootStatus = Display(this, "edtFootStatus");
    btnReceiveFootStatus = readButton("btnReceiveFootStatus", kItemLoopOutputs);
    // Only the button is disabled. The output edit is still filled by loop-input replies and by
    // loop-output replies.
    btnReceiveFootStatus->setEnabled(false);
    addRow(QStringLiteral("各回路输出状态:"), edtFootStatus, btnReceiveFootStatus);
    grid->setColumnStretch(1, 1);

    // Builds a titled box holding a read-only, non-wrapping text area with its read button aligned
    // right. The memo pointer is taken by reference, so the member is assigned here. The
    // accessible name drops the padding spaces of the title.
    auto memoGroup = [&](const QString& title, const char* groupName, QPlainTextEdit*& memo,
                         const char* memoName, const char* buttonName, int item) {
        auto* group = new QGroupBox(title, this);
        group->setObjectName(groupName);
        auto* v = new QVBoxLayout(group);
        memo = new QPlainTextEdit(group);
        memo->setObjectName(memoName);
        memo->setReadOnly(true);
        memo->setAccessibleName(title.trimmed());
        memo->setLineWrapMode(QPlainTextEdit::NoWrap);
        v->addWidget(memo, 1);
        v->addWidget(readButton(buttonName, item), 0, Qt::AlignRight);
        return group;
    };
    auto* memos = new QHBoxLayout;
    // The work table gets twice the width of the version box.
    memos->addWidget(memoGroup(QStringLiteral(" 工作表 "), "gbTimeStatusTable", memTimeStatusTable,
                               "memTimeStatusTable", "btnReceiveTimeStatusTable", kItemWorkTable),
                     2);
    memos->addWidget(memoGroup(QStringLiteral(" RTU版本信息 "), "gbVersionInfo", memVersionInfo,
                               "memVersionInfo", "btnReceiveVersionInfo", kItemVersion),
                     1);
    outer->addLayout(memos, 1);
    // The callback runs when a light-control reply leaves the details hidden. It shows the level
    // text for control byte 0 and light byte 0 and clears any warning colour.
    runParameters_.OnLightControlDisabled([this] {
        const LightLevelView level = LightLevelOf(0, 0);
        edtLightMeterStatus->setText(Q(level.Text));
        edtLightMeterStatus->setStyleSheet(QString());
    });
}

std::vector<int> ControllerStatusPage::Items() const {
    return {kItemWorkTable,   kItemRunningTheme, kItemLoopInputs,
            kItemLoopOutputs, kItemVersion,      kItemLastStart};
}

void ControllerStatusPage::StartUp() {
    memTimeStatusTable->clear();
    memVersionInfo->clear();
}

// Every case reads values already decoded into State().Data. Items outside Items() fall to default
// and change nothing.
void ControllerStatusPage::ShowReply(int item) {
    const RtuData& d = State().Data;
    const TRtu4Parameters& params = d.Rtu42Params;
    switch (item) {
    case kItemWorkTable: {
        memTimeStatusTable->setPlainText(Q(WorkTableText(d.Rtu42WorkTable.ToText())));
        break;
    }
    case kItemRunningTheme:
        edtCurrentThemeId->setText(Q(RunningThemeName(d.Rtu42TimeTable.CurrentThemeId())));
        break;
    // One loop-input reply fills three places. The run-parameter page gets the light-control byte.
    // The light level turns red when the rules flag a warning. The foot edit is refilled from the
    // low 8 bits of the stored loop outputs, formatted as input bits.
    case kItemLoopInputs: {
        runParameters_.ShowLightControl(params.LightControl());
        const LightLevelView level = LightLevelOf(params.LightControl(), d.Rtu42Status.LightByte());
        edtLightMeterStatus->setText(Q(level.Text));
        edtLightMeterStatus->setStyleSheet(level.Warning ? QStringLiteral("color: red;") : QString());
        edtLoopsStatus->setText(Q(LoopBitsText(d.Rtu42Status.LoopInputs())));
        edtFootStatus->setText(Q(InputBitsText(static_cast<std::uint8_t>(params.LoopOutputs() & 0xFF))));
        break;
    }
    case kItemLoopOutputs:
        edtFootStatus->setText(Q(LoopBitsText(params.LoopOutputs())));
        break;
    case kItemVersion:
        memVersionInfo->setPlainText(Q(params.VersionText()));
        break;
    case kItemLastStart:
        edtStartTime->setText(Q(FormatDateTime(params.LastStartTime())));
        break;
    default:
        break;
    }
}

// A double click on the reset label is consumed and starts clearing the data area; every other
// event goes to the base class.
bool ControllerStatusPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lblReset && event->type() == QEvent::MouseButtonDblClick) {
        lblResetDblClick();
        return true;
    }
    return Page::eventFilter(watched, event);
}

// Nothing is read when the host's pre-command check fails.
void ControllerStatusPage::Read(int item) {
    if (Host().PrepareCommand())
        State().CurrentRtu().ReadItem(item);
}

// Declining the question or failing the pre-command check sends no reset flag.
void ControllerStatusPage::btnSendResetFlagClick() {
    if (!AskConfirm(kResetQuestion, "是", "否", "请确认"))
        return;
    if (Host().PrepareCommand())
        State().CurrentRtu().WriteResetFlag("RESET");
}

// Clearing passes four gates in order: the masked code entry, the code match, the confirmation,
// then the host check. Failing any one of them sends nothing.
void ControllerStatusPage::lblResetDblClick() {
    std::string entry;
    if (!InputString("清除数据区", AccessCodePrompt(State().Settings.AccessCode), entry, '*', false))
        return;
    const bool matches = AccessCodeMatches(entry, State().Settings.AccessCode);
    // The typed code is overwritten with NUL characters right after the comparison, before either
    // path returns.
    entry.assign(entry.size(), '\0');
    if (!matches) {
        ShowError(kWrongAccessCode);
        return;
    }
    if (!AskConfirm(kClearQuestion, "是", "否", "请确认"))
        return;
    if (Host().PrepareCommand())
        State().CurrentRtu().WriteInitFlag("CLEAR");
}

} // namespace brellis
