/*
 * Offers the theme library for loading or saving: a name field, the list of saved themes with the
 * last-modified date and time, a delete button, and a preview of the selected theme as a Gantt
 * chart of sixteen loop rows with a read-only single-lamp box beside each row. The caller sets Tag
 * and ThemeName; exec then runs Prepare, which titles the dialog for its mode and fills the list,
 * and places the row headings. Every change of selection reloads the theme from the store into the
 * preview and copies its name into the field. OK hands the typed name and the listed names to
 * ChooseThemeOk, whose answer refuses, asks before overwriting or closes. A mouse press on the
 * list is recorded so that only a double-click on an item acts as OK.
 */
#include "dialogs/ufrmChooseTheme.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/SchedulePageRules.h"
#include "dialogs/DialogService.h"
#include "dialogs/OkCancelRow.h"
#include "stations/DataStoreIni.h"
#include "util/DateTime.h"
#include "util/Error.h"
#include "widgets/GanttChart.h"

namespace brellis {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

TfrmChooseTheme::TfrmChooseTheme(TIDataTest& store, QWidget* parent) : QDialog(parent), store_(store) {
    setObjectName("TfrmChooseTheme");
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto* root = new QVBoxLayout(this);

    auto* nameRow = new QHBoxLayout;
    lblThemeName = new QLabel(QStringLiteral("方案名称:"), this);
    lblThemeName->setObjectName("lblThemeName");
    edtName = new QLineEdit(this);
    edtName->setObjectName("edtName");
    lblThemeName->setBuddy(edtName);
    nameRow->addWidget(lblThemeName);
    nameRow->addWidget(edtName, 1);
    root->addLayout(nameRow);

    auto* body = new QHBoxLayout;
    gpThemes = new QGroupBox(QStringLiteral(" 已保存的方案: "), this);
    gpThemes->setObjectName("gpThemes");
    auto* left = new QVBoxLayout(gpThemes);
    lbThemes = new QListWidget(gpThemes);
    lbThemes->setObjectName("lbThemes");
    lbThemes->setAccessibleName(QStringLiteral("已保存的方案"));
    // The filter watches the list's viewport, where the items are drawn, to record which row each
    // press hit.
    lbThemes->viewport()->installEventFilter(this);
    left->addWidget(lbThemes, 1);
    auto* modified = new QGridLayout;
    lblLastModified = new QLabel(QStringLiteral("最后修改日期:"), gpThemes);
    lblLastModified->setObjectName("lblLastModified");
    lblLastModifiedDate = new QLabel(gpThemes);
    lblLastModifiedDate->setObjectName("lblLastModifiedDate");
    lblLastModifiedTime = new QLabel(gpThemes);
    lblLastModifiedTime->setObjectName("lblLastModifiedTime");
    modified->addWidget(lblLastModified, 0, 0, 1, 2);
    modified->addWidget(lblLastModifiedDate, 1, 0);
    modified->addWidget(lblLastModifiedTime, 1, 1);
    left->addLayout(modified);
    btnDelete = new QPushButton(QStringLiteral("删除"), gpThemes);
    btnDelete->setObjectName("btnDelete");
    left->addWidget(btnDelete);
    gpThemes->setMinimumWidth(170);
    body->addWidget(gpThemes);

    gbTheme = new QGroupBox(QStringLiteral(" 方案的详细内容: "), this);
    gbTheme->setObjectName("gbTheme");
    auto* preview = new QHBoxLayout(gbTheme);
    auto* labelColumn = new QWidget(gbTheme);
    labelColumn->setObjectName("pnlLoopLabels");
    labelColumn->setFixedWidth(34);
    lblLoop = new QLabel(QStringLiteral("回路"), labelColumn);
    lblLoop->setObjectName("lblLoop");
    auto* lampsColumn = new QWidget(gbTheme);
    lampsColumn->setObjectName("pnlLampsBoxes");
    lampsColumn->setFixedWidth(40);
    lblIsLamps = new QLabel(QStringLiteral("单灯"), lampsColumn);
    lblIsLamps->setObjectName("lblIsLamps");
    // Both columns are fixed-width panels without layouts, so PlaceRowLabels places their labels
    // and boxes by hand, level with the chart rows. The boxes are disabled because they only show
    // the theme's single-lamp flags.
    for (int n = 1; n <= 16; ++n) {
        // Row numbers are zero-padded to two digits, so row 3 reads "03".
        auto* label = new QLabel(QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')), labelColumn);
        label->setObjectName(QStringLiteral("lblLoopMemo%1").arg(n));
        label->setAlignment(Qt::AlignCenter);
        loopLabels[static_cast<std::size_t>(n - 1)] = label;
        auto* box = new QCheckBox(lampsColumn);
        box->setObjectName(QStringLiteral("cbControlLamps%1").arg(n));
        box->setEnabled(false);
        box->setAccessibleName(QStringLiteral("回路%1 单灯").arg(n));
        cbControlLamps[static_cast<std::size_t>(n - 1)] = box;
    }
    chtThemes = new GanttChart(gbTheme);
    chtThemes->setObjectName("chtThemes");
    // Rows 1 to 16, one per loop, with the bottom axis hidden; the minimum height gives each row
    // 22 pixels plus 30 more.
    chtThemes->SetRows(1, 16);
    chtThemes->SetBottomAxisShown(false);
    chtThemes->setMinimumSize(420, 16 * 22 + 30);
    // The headings are placed again whenever the chart's geometry changes, since their positions
    // come from its row rectangles.
    connect(chtThemes, &GanttChart::geometryChanged, this, &TfrmChooseTheme::PlaceRowLabels);
    preview->addWidget(labelColumn);
    preview->addWidget(chtThemes, 1);
    preview->addWidget(lampsColumn);
    body->addWidget(gbTheme, 1);
    root->addLayout(body, 1);

    root->addLayout(MakeOkCancelRow(this, btnOk, btnCancel));
    btnCancel->setText(QStringLiteral("取消"));
    connect(btnOk, &QPushButton::clicked, this, &TfrmChooseTheme::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnDelete, &QPushButton::clicked, this, &TfrmChooseTheme::btnDeleteClick);
    connect(lbThemes, &QListWidget::itemSelectionChanged, this, &TfrmChooseTheme::SelectionChanged);
    // A double-click acts as OK only when the last press landed on an item. lastPointed_ is -1 for
    // a press on empty space below the items, where the current row would otherwise still be set.
    connect(lbThemes, &QListWidget::itemDoubleClicked, this, [this] {
        if (lbThemes->currentRow() >= 0 && lastPointed_ >= 0)
            btnOkClick();
    });

    setTabOrder(edtName, lbThemes);
    setTabOrder(lbThemes, btnDelete);
    setTabOrder(btnDelete, btnOk);
    setTabOrder(btnOk, btnCancel);
    // Called here so the preview and the delete button start in the no-selection state, before any
    // list exists.
    SelectionChanged();
}

void TfrmChooseTheme::PlaceRowLabels() {
    // The row headings sit level with the chart's rows, whatever its size.
    const int offset = chtThemes->y() - loopLabels[0]->parentWidget()->y();
    const QRect axisRow = chtThemes->RowRect(1);
    // The column headings fill the space above row 1, and are at least 16 pixels high even when
    // the chart reports a smaller top.
    lblLoop->setGeometry(0, offset, lblLoop->parentWidget()->width(), std::max(axisRow.top(), 16));
    lblIsLamps->setGeometry(0, offset, lblIsLamps->parentWidget()->width(), std::max(axisRow.top(), 16));
    for (int n = 1; n <= 16; ++n) {
        const QRect r = chtThemes->RowRect(n);
        loopLabels[static_cast<std::size_t>(n - 1)]->setGeometry(
            0, offset + r.top(), loopLabels[0]->parentWidget()->width(), r.height());
        QCheckBox* box = cbControlLamps[static_cast<std::size_t>(n - 1)];
        const QSize hint = box->sizeHint();
        box->setGeometry((box->parentWidget()->width() - hint.width()) / 2,
                         offset + r.top() + (r.height() - hint.height()) / 2, hint.width(), hint.height());
    }
}

void TfrmChooseTheme::Prepare() {
    if (Tag == kChooseLoad) {
        setWindowTitle(QStringLiteral("载入方案"));
        btnOk->setText(QStringLiteral("载入"));
    } else if (Tag == kChooseSave) {
        setWindowTitle(QStringLiteral("保存方案"));
        btnOk->setText(QStringLiteral("保存"));
    } else {
        Fail("Unknown Choose Type.");
    }
    RefreshList();
    // The name last loaded or saved is offered again: selected when the library has it, typed otherwise.
    if (!ThemeName.empty()) {
        const QList<QListWidgetItem*> same = lbThemes->findItems(Q(ThemeName), Qt::MatchFixedString);
        if (!same.isEmpty())
            lbThemes->setCurrentItem(same.front());
        else
            edtName->setText(Q(ThemeName));
    } else if (Tag == kChooseSave) {
        // Nothing saved yet: no name is offered, so that Enter cannot overwrite the library's first theme.
        {
            // Signals are blocked so that clearing the selection does not reload; SelectionChanged
            // is then called directly to show the reset preview. The field is cleared last,
            // because the refresh before may have filled it with a listed theme's name.
            const QSignalBlocker block(lbThemes);
            lbThemes->setCurrentRow(-1);
        }
        SelectionChanged();
        edtName->clear();
    }
}

int TfrmChooseTheme::exec() {
    Prepare();
    PlaceRowLabels();
    return QDialog::exec();
}

void TfrmChooseTheme::RefreshList() {
    // The current row is kept across a reload; SelectionAfterRefresh maps it to a row for the new
    // item count.
    const int remembered = lbThemes->currentRow();
    std::vector<std::string> names;
    store_.ListThemes(names);
    const QSignalBlocker block(lbThemes);
    lbThemes->clear();
    for (const std::string& name : names)
        lbThemes->addItem(Q(name));
    lbThemes->setCurrentRow(SelectionAfterRefresh(remembered, lbThemes->count()));
    SelectionChanged();
}

void TfrmChooseTheme::SelectionChanged() {
    lblLastModifiedDate->clear();
    lblLastModifiedTime->clear();
    TTheme theme;
    // The preview starts from a reset theme, so having no selection shows the reset theme.
    ResetTheme(theme);
    const int row = lbThemes->currentRow();
    if (row >= 0) {
        const std::string name = lbThemes->item(row)->text().toStdString();
        TDateTime savedAt = 0;
        if (store_.LoadTheme(name, savedAt, theme)) {
            edtName->setText(Q(name));
            // "yyyy-mm-dd hh:nn:ss"
            const QStringList parts = Q(FormatDateTime(savedAt)).split(' ');
            lblLastModifiedDate->setText(parts.value(0));
            lblLastModifiedTime->setText(parts.value(1));
        } else {
            ResetTheme(theme);
        }
    }
    const TThemePreview preview = ThemePreview(theme);
    for (std::size_t i = 0; i < cbControlLamps.size(); ++i)
        cbControlLamps[i]->setChecked(preview.Lamps[i]);
    chtThemes->SetBars(preview.Bars);
    chtThemes->SetAxis(preview.AxisMin, preview.AxisMax);
    btnDelete->setEnabled(row >= 0);
}

void TfrmChooseTheme::btnOkClick() {
    std::vector<std::string> names;
    for (int i = 0; i < lbThemes->count(); ++i)
        names.push_back(lbThemes->item(i)->text().toStdString());
    const TChooseThemeOk ok = ChooseThemeOk(Tag, edtName->text().toStdString(), names);
    if (!ok.Name.empty())
        ThemeName = ok.Name;
    switch (ok.Action) {
    case TChooseThemeOk::Refuse:
        ShowWarning(ok.Text);
        return;
    case TChooseThemeOk::AskOverwrite:
        if (!AskConfirm(ok.Text, "是", "否", "请确认"))
            return;
        break;
    case TChooseThemeOk::Close:
        break;
    }
    accept();
}

void TfrmChooseTheme::btnDeleteClick() {
    const int row = lbThemes->currentRow();
    if (row < 0) {
        ShowWarning("请先选择要删除的方案.");
        return;
    }
    if (!AskConfirm("确认删除该方案?", "是", "否", "请确认"))
        return;
    try {
        // Both a false return and a thrown GeneralError are reported as errors, but only the throw
        // also reloads the list.
        if (!store_.DeleteTheme(lbThemes->item(row)->text().toStdString())) {
            ShowError("删除删除方案失败.");
            return;
        }
    } catch (const GeneralError& e) {
        // A library that cannot be written: the list stays as the file is.
        ShowError(e.what());
        RefreshList();
        return;
    }
    RefreshList();
    // After a delete, the selection moves to the row that SelectionAfterDelete picks for the
    // shorter list, with signals blocked and one explicit reload of the preview.
    const QSignalBlocker block(lbThemes);
    lbThemes->setCurrentRow(SelectionAfterDelete(row, lbThemes->count()));
    SelectionChanged();
}

bool TfrmChooseTheme::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lbThemes->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // Records the row under each press, or -1 on empty space; the event is still passed on, so
        // the list handles the press as usual.
        QListWidgetItem* item = lbThemes->itemAt(mouse->position().toPoint());
        lastPointed_ = item != nullptr ? lbThemes->row(item) : -1;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace brellis
