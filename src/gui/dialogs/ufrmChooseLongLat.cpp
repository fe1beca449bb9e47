// The region dialog.
#include "dialogs/ufrmChooseLongLat.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/LocationRules.h"
#include "app/WindowState.h"
#include "dialogs/DialogService.h"
#include "dialogs/OkCancelRow.h"
#include "mainwindow/WindowStateQt.h"
#include "stations/DataStoreIni.h"
#include "util/Error.h"
#include "util/Paths.h"

namespace brellis {

namespace {

// Place items carry their region number in this role. Province items have none, so they read back
// 0, which is how a province is told from a place.
constexpr int kNumberRole = Qt::UserRole;

} // namespace

TfrmChooseLongLat::TfrmChooseLongLat(const TIDataTest& store, QWidget* parent)
    : QDialog(parent), store_(store) {
    setObjectName(QStringLiteral("frmChooseLongLat"));
    setWindowTitle(QStringLiteral("请选择您所在的地区"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    tvLongLat = new QTreeWidget(this);
    tvLongLat->setObjectName("tvLongLat");
    tvLongLat->setHeaderHidden(true);
    tvLongLat->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvLongLat->setAccessibleName(windowTitle());
    QBoxLayout* buttons = MakeOkCancelRow(this, btnOk, btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tvLongLat, 1);
    layout->addLayout(buttons);
    resize(320, 420);

    connect(btnOk, &QPushButton::clicked, this, &TfrmChooseLongLat::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Double-clicking a place acts as OK. Double-clicking a province (number 0) does nothing here,
    // so the tree's own expand or collapse is all that happens.
    connect(tvLongLat, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (item != nullptr && item->data(0, kNumberRole).toInt() != 0)
            btnOkClick();
    });
}

// Size and position are saved when the dialog is destroyed, whether it was accepted or cancelled.
TfrmChooseLongLat::~TfrmChooseLongLat() {
    SaveWindowState(this);
}

// The tree is cleared first, so a second Fill replaces its contents rather than adding to them.
// Reading and grouping share one try, so a failure in either shows the same error and leaves the
// tree empty.
bool TfrmChooseLongLat::Fill() {
    tvLongLat->clear();
    std::vector<std::string> lines;
    std::vector<RegionGroup> groups;
    try {
        store_.ListRegions(lines);
        groups = BuildRegionTree(lines);
    } catch (const std::exception&) {
        ShowError(kRegionDataError);
        return false;
    }
    for (const RegionGroup& group : groups) {
        auto* node = new QTreeWidgetItem(tvLongLat, {QString::fromStdString(group.Name)});
        for (const RegionPlace& place : group.Places) {
            auto* child = new QTreeWidgetItem(node, {QString::fromStdString(place.Text)});
            child->setData(0, kNumberRole, place.Number);
        }
    }
    return true;
}

int TfrmChooseLongLat::exec() {
    // A size the operator gave it is kept; before that it opens at its own size (320 x 420), not at the
    // defaults of an empty settings section.
    if (ReadWindowPlacement(SettingsFile(), WindowClassName(this)) != WindowPlacement{})
        RestoreWindowState(this);
    // The size the operator gave it is kept; the place is over the location dialog that opened it, where
    // the eye is, not the corner a first run (or another screen) left on file.
    if (QWidget* owner = parentWidget(); owner != nullptr) {
        const QRect frame = owner->window()->frameGeometry();
        move(frame.center() - QPoint(width() / 2, height() / 2));
    }
    // A table that does not read ends the dialog as rejected without showing it; Fill has already
    // shown the error.
    if (!Fill())
        return QDialog::Rejected;
    tvLongLat->setFocus();
    return QDialog::exec();
}

void TfrmChooseLongLat::btnOkClick() {
    const QList<QTreeWidgetItem*> selected = tvLongLat->selectedItems();
    if (selected.isEmpty())
        return;
    QTreeWidgetItem* item = selected.front();
    const int number = item->data(0, kNumberRole).toInt();
    // A province node is selected, so the operator is asked to pick a place under it.
    if (number == 0) {
        ShowWarning(kChooseChildNode);
        return;
    }
    double longitude = 0;
    double latitude = 0;
    // Longitude and Latitude change only when the store finds the number, so on cancel or failure
    // they keep their earlier values.
    if (!store_.GetRegionLongLat(number, longitude, latitude)) {
        ShowWarning(kRegionNotFound);
        return;
    }
    Longitude = longitude;
    Latitude = latitude;
    accept();
}

} // namespace brellis
