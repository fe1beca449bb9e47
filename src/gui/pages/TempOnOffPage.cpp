/*
 * Builds the page's two rows of sixteen numbered check boxes: one row for the loops switched on at
 * once and one for the loops kept off, plus read and write buttons. Reading asks the current
 * controller for both items. As each reply arrives, ShowReply ticks the matching row from the
 * decoded bits in the shared parameters. Writing turns each row's ticks into a mask with LoopMask
 * and sends both masks. Neither button does anything unless the host's PrepareCommand returns
 * true.
 */
#include "pages/TempOnOffPage.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/AppState.h"
#include "app/SchedulePageRules.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/Rtu4Class.h"

namespace brellis {

namespace {

// Box i, which is loop i+1, becomes element i, so the result keeps the loop order the boxes are
// shown in.
std::array<bool, kLoopsPerTheme> Ticked(const std::array<QCheckBox*, 16>& boxes) {
    std::array<bool, kLoopsPerTheme> ticked{};
    for (std::size_t i = 0; i < boxes.size(); ++i)
        ticked[i] = boxes[i]->isChecked();
    return ticked;
}

// Bit i of the mask sets box i. For example, bits 0b101 tick loops 1 and 3 and clear the rest;
// bits above 15 are never looked at.
void Tick(const std::array<QCheckBox*, 16>& boxes, std::uint32_t bits) {
    for (std::size_t i = 0; i < boxes.size(); ++i)
        boxes[i]->setChecked(((bits >> i) & 1) != 0);
}

} // namespace

TempOnOffPage::TempOnOffPage(PageHost& host, QWidget* parent) : Page(host, parent) {
    setObjectName("tsSetTempTimer");
    auto* root = new QVBoxLayout(this);

    // Each row is a caption label over a grid of two lines of eight boxes. Box n sits at line
    // (n-1)/8 and column (n-1)%8, so box 9 starts the second line. Its object name is the prefix
    // plus n, such as cbTempOn9.
    auto makeRow = [this, root](const char* caption, const char* prefix, std::array<QCheckBox*, 16>& boxes) {
        auto* label = new QLabel(QString::fromUtf8(caption), this);
        root->addWidget(label);
        auto* grid = new QGridLayout;
        for (int n = 1; n <= 16; ++n) {
            // The visible number is padded to two digits, so boxes read "01" to "16".
            auto* box = new QCheckBox(QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')), this);
            box->setObjectName(QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(n));
            box->setAccessibleName(QString::fromUtf8(caption) + QString::number(n));
            grid->addWidget(box, (n - 1) / 8, (n - 1) % 8);
            boxes[static_cast<std::size_t>(n - 1)] = box;
        }
        // The caption's mnemonic moves focus to the row's first box.
        label->setBuddy(boxes[0]);
        root->addLayout(grid);
    };
    makeRow("立即开回路(1-16):", "cbTempOn", cbTempOn);
    makeRow("立即关回路(1-16):", "cbTempOff", cbTempOff);

    auto* warning = new QLabel(QStringLiteral("警告: 一旦您设定了立即开灯的回路,\n"
                                              "在您取消设定前,这些回路将一直保持\n"
                                              "在开灯状态!"),
                               this);
    warning->setObjectName("lblTempWarning");
    warning->setStyleSheet(QStringLiteral("color: red;"));
    root->addWidget(warning);

    auto* buttons = new QHBoxLayout;
    btnReceiveLoopsAlwaysClosed = new QPushButton(QStringLiteral("读取"), this);
    btnReceiveLoopsAlwaysClosed->setObjectName("btnReceiveLoopsAlwaysClosed");
    btnSendLoopsAlwaysClosed = new QPushButton(QStringLiteral("写入"), this);
    btnSendLoopsAlwaysClosed->setObjectName("btnSendLoopsAlwaysClosed");
    buttons->addStretch(1);
    buttons->addWidget(btnReceiveLoopsAlwaysClosed);
    buttons->addWidget(btnSendLoopsAlwaysClosed);
    root->addLayout(buttons);
    root->addStretch(1);

    connect(btnReceiveLoopsAlwaysClosed, &QPushButton::clicked, this,
            &TempOnOffPage::btnReceiveLoopsAlwaysClosedClick);
    connect(btnSendLoopsAlwaysClosed, &QPushButton::clicked, this,
            &TempOnOffPage::btnSendLoopsAlwaysClosedClick);
}

std::vector<int> TempOnOffPage::Items() const {
    return {kItemAlwaysOffLoops, kItemTempOnLoops};
}

// Only the two loop-mask items change the boxes; any other item number leaves both rows as they
// are.
void TempOnOffPage::ShowReply(int item) {
    const TRtu4Parameters& params = State().Data.Rtu42Params;
    if (item == kItemAlwaysOffLoops)
        Tick(cbTempOff, params.AlwaysOffLoops());
    else if (item == kItemTempOnLoops)
        Tick(cbTempOn, params.TempOnLoops());
}

void TempOnOffPage::btnReceiveLoopsAlwaysClosedClick() {
    if (!Host().PrepareCommand())
        return;
    // Both masks are requested together, so one click refreshes both rows.
    State().CurrentRtu().ReadItem(kItemTempOnLoops);
    State().CurrentRtu().ReadItem(kItemAlwaysOffLoops);
}

void TempOnOffPage::btnSendLoopsAlwaysClosedClick() {
    if (!Host().PrepareCommand())
        return;
    // Each mask is built from the row's ticks at the moment of the click; unticked boxes are sent
    // as cleared loops.
    State().CurrentRtu().WriteTempOnLoops(LoopMask(Ticked(cbTempOn)));
    State().CurrentRtu().WriteAlwaysOffLoops(LoopMask(Ticked(cbTempOff)));
}

} // namespace brellis
