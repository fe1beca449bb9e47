#include "pages/StatusTablePage.h"

#include <algorithm>

#include <QCheckBox>
#include <QDir>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/AppState.h"
#include "dialogs/DialogService.h"
#include "dialogs/ufrmHistory.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/Rtu4Class.h"
#include "protocol/RtuData.h"
#include "stations/DataStoreIni.h"
#include "stations/Station4Class.h"
#include "util/Clock.h"
#include "util/Csv.h"
#include "util/Error.h"
#include "util/IniFile.h"
#include "util/Paths.h"

namespace brellis {

namespace {

const QString kStopCaption = QStringLiteral("停止");

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

StatusTablePage::StatusTablePage(PageHost& host, QWidget* parent) : Page(host, parent) {
    setObjectName("tsStatusTab");
    auto* page = new QVBoxLayout(this);
    auto* controls = new QHBoxLayout;
    cbSelectAllStations = new QCheckBox(QStringLiteral("全部站点"), this);
    cbSelectAllStations->setObjectName("cbSelectAllStations");
    edtAutoReadStatus = new QLineEdit(QStringLiteral("600"), this);
    edtAutoReadStatus->setObjectName("edtAutoReadStatus");
    edtAutoReadStatus->setMaximumWidth(70);
    edtAutoReadStatus->setAccessibleName(QStringLiteral("循环读状态的间隔(秒)"));
    lblAutoReadStatus = new QLabel(QStringLiteral("秒"), this);
    lblAutoReadStatus->setObjectName("lblAutoReadStatus");
    lblAutoReadStatus->setBuddy(edtAutoReadStatus);
    btnAutoReadStatus = new QPushButton(QStringLiteral("循环读状态"), this);
    btnAutoReadStatus->setObjectName("btnAutoReadStatus");
    btnReadStatus = new QPushButton(QStringLiteral("读当前站回路状态"), this);
    btnReadStatus->setObjectName("btnReadStatus");
    controls->addWidget(cbSelectAllStations);
    controls->addWidget(edtAutoReadStatus);
    controls->addWidget(lblAutoReadStatus);
    controls->addWidget(btnAutoReadStatus);
    btnExportStatus = new QPushButton(QStringLiteral("导出..."), this);
    btnExportStatus->setObjectName("btnExportStatus");
    btnExportStatus->setToolTip(QStringLiteral("把状态表保存为 CSV 文件(电子表格程序可直接打开)"));
    controls->addStretch(1);
    controls->addWidget(btnReadStatus);
    controls->addWidget(btnExportStatus);
    btnHistory = new QPushButton(QStringLiteral("历史"), this);
    btnHistory->setObjectName("btnHistory");
    btnAlarms = new QPushButton(QStringLiteral("告警"), this);
    btnAlarms->setObjectName("btnAlarms");
    controls->addWidget(btnHistory);
    controls->addWidget(btnAlarms);
    page->addLayout(controls);

    lvAllStationsInfo = new QTreeWidget(this);
    lvAllStationsInfo->setObjectName("lvAllStationsInfo");
    lvAllStationsInfo->setRootIsDecorated(false);
    lvAllStationsInfo->setUniformRowHeights(true);
    lvAllStationsInfo->setSelectionMode(QAbstractItemView::SingleSelection);
    lvAllStationsInfo->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvAllStationsInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvAllStationsInfo->header()->setSectionsClickable(false);
    lvAllStationsInfo->header()->setStretchLastSection(true);
    // Grid lines, as a report list shows them; a style sheet on items needs the selection colours too.
    lvAllStationsInfo->setStyleSheet(QStringLiteral(
        "QTreeView::item { border-right: 1px solid #d8d8d8; border-bottom: 1px solid #d8d8d8; }"
        "QTreeView::item:selected { background: palette(highlight); color: palette(highlighted-text); }"));
    lvAllStationsInfo->setHeaderLabels({QStringLiteral("编号"), QStringLiteral("站点名称"),
                                        QStringLiteral("通讯"), QStringLiteral("输出状态"),
                                        QStringLiteral("输入状态"), QStringLiteral("通讯信息")});
    // The widths of the classic layout, widened where this font needs more for the whole state text.
    const QFontMetrics metrics(lvAllStationsInfo->font());
    const int margin = 16;
    const int widths[] = {
        40,
        120,
        std::max(40, metrics.horizontalAdvance(QStringLiteral("失联")) + margin),
        std::max(120, metrics.horizontalAdvance(QStringLiteral("00000000 00000000")) + margin),
        std::max(70, metrics.horizontalAdvance(QStringLiteral("00000000")) + margin),
        std::max(180, metrics.horizontalAdvance(QStringLiteral("00-00 00:00:00 未收到回应")) + margin)};
    for (int c = 0; c < 6; ++c)
        lvAllStationsInfo->setColumnWidth(c, widths[c]);
    for (int c : {2, 3, 4})
        lvAllStationsInfo->headerItem()->setTextAlignment(c, Qt::AlignCenter);
    page->addWidget(lvAllStationsInfo, 1);

    tmAutoReadStatus = new QTimer(this);
    tmAutoReadStatus->setObjectName("tmAutoReadStatus");
    tmAutoReadStatus->setInterval(kStatusStepMs);
    tmAutoReadAllStations = new QTimer(this);
    tmAutoReadAllStations->setObjectName("tmAutoReadAllStations");

    setTabOrder(cbSelectAllStations, edtAutoReadStatus);
    setTabOrder(edtAutoReadStatus, btnAutoReadStatus);
    setTabOrder(btnAutoReadStatus, btnReadStatus);
    setTabOrder(btnReadStatus, btnExportStatus);
    setTabOrder(btnExportStatus, lvAllStationsInfo);

    connect(btnReadStatus, &QPushButton::clicked, this, [this] { btnReadStatusClick(); });
    connect(btnExportStatus, &QPushButton::clicked, this, [this] { btnExportClick(); });
    connect(btnHistory, &QPushButton::clicked, this, [this] { btnHistoryClick(); });
    connect(btnAlarms, &QPushButton::clicked, this, [this] { btnAlarmsClick(); });
    connect(lvAllStationsInfo, &QTreeWidget::itemDoubleClicked, this, [this] { btnHistoryClick(); });
    connect(btnAutoReadStatus, &QPushButton::clicked, this, [this] { btnAutoReadStatusClick(); });
    connect(tmAutoReadStatus, &QTimer::timeout, this, [this] { tmAutoReadStatusTimer(); });
    connect(tmAutoReadAllStations, &QTimer::timeout, this, [this] { tmAutoReadAllStationsTimer(); });
    connect(lvAllStationsInfo, &QTreeWidget::itemPressed, this, [this] { lvAllStationsInfoMouseDown(); });
    // The keyboard picks a row as the mouse does.
    connect(lvAllStationsInfo, &QTreeWidget::itemActivated, this, [this] { lvAllStationsInfoMouseDown(); });
}

bool StatusTablePage::Cycling() const {
    return tmAutoReadStatus->isActive();
}

void StatusTablePage::RebuildRows(bool withInfo) {
    const std::vector<StatusRow> rows = StatusRows(Host().StationEntries(), cache_, withInfo);
    lvAllStationsInfo->setUpdatesEnabled(false);
    lvAllStationsInfo->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(rows.size()));
    for (const StatusRow& row : rows) {
        auto* item = new QTreeWidgetItem;
        for (int c = 0; c < 6; ++c)
            item->setText(c, Q(row[static_cast<std::size_t>(c)]));
        for (int c : {2, 3, 4})
            item->setTextAlignment(c, Qt::AlignCenter);
        items.append(item);
    }
    lvAllStationsInfo->addTopLevelItems(items);
    lvAllStationsInfo->setUpdatesEnabled(true);
}

void StatusTablePage::ControlModeChanged(bool remote) {
    lvAllStationsInfo->setVisible(remote);
    btnReadStatus->setVisible(remote);
    btnExportStatus->setVisible(remote);
    cbSelectAllStations->setVisible(remote);
    StationsChanged();
}

void StatusTablePage::StationsChanged() {
    if (Host().IsRemote())
        RebuildRows(false);
    else
        lvAllStationsInfo->clear();
    StationSelected(Host().SelectedStationIndex());
}

void StatusTablePage::StationSelected(int position) {
    if (position >= 0 && position < lvAllStationsInfo->topLevelItemCount())
        lvAllStationsInfo->setCurrentItem(lvAllStationsInfo->topLevelItem(position));
}

void StatusTablePage::UpdateStatusTable(std::int32_t number, bool timedOut) {
    if (!Host().IsRemote()) {
        lvAllStationsInfo->clear();
        lvAllStationsInfo->hide();
        Host().SelectStationAt(Host().SelectedStationIndex());
        return;
    }
    lvAllStationsInfo->show();
    const std::vector<StationListEntry> stations = Host().StationEntries();
    int row = -1;
    for (std::size_t i = 0; i < stations.size(); ++i)
        if (stations[i].Number == number)
            row = static_cast<int>(i);

    const TDateTime now = Now();
    if (timedOut || number < 1) {
        cache_.RecordTimeout(number, now);
    } else {
        const RtuData& d = State().Data;
        cache_.RecordReply(number, d.Rtu42Status.LoopInputs(),
                           static_cast<std::uint8_t>(d.Rtu42Params.LoopOutputs() & 0xFF), now);
    }
    RebuildRows(true);
    const int selected = row >= 0 ? row : (stations.empty() ? -1 : 0);
    if (row >= 0 && row < lvAllStationsInfo->topLevelItemCount()) {
        QTreeWidgetItem* item = lvAllStationsInfo->topLevelItem(row);
        lvAllStationsInfo->setCurrentItem(item);
        lvAllStationsInfo->scrollToItem(item);
    }
    Host().SelectStationAt(selected);
}

void StatusTablePage::btnReadStatusClick() {
    if (!Host().PrepareCommand())
        return;
    State().TestStation->CurrentRtu().ReadItem(kItemLoopInputs);
}

void StatusTablePage::SetCyclingControlsEnabled(bool enabled) {
    edtAutoReadStatus->setEnabled(enabled);
    lblAutoReadStatus->setEnabled(enabled);
    cbSelectAllStations->setEnabled(enabled);
}

void StatusTablePage::btnAutoReadStatusClick() {
    if (!tmAutoReadAllStations->isActive()) {
        const std::optional<int> seconds =
            SweepInterval(edtAutoReadStatus->text().toStdString(), Host().IsRemote());
        if (!seconds) {
            ShowWarning(SweepIntervalMessage(Host().IsRemote()));
            return;
        }
        tmAutoReadAllStations->start(*seconds * 1000);
    }
    if (tmAutoReadStatus->isActive()) {
        tmAutoReadStatus->stop();
        SetCyclingControlsEnabled(true);
    } else {
        tmAutoReadStatus->start(kStatusStepMs);
        SetCyclingControlsEnabled(false);
    }
    btnAutoReadStatus->setText(tmAutoReadStatus->isActive() ? kStopCaption : QStringLiteral("循环读取"));
}

void StatusTablePage::tmAutoReadStatusTimer() {
    tmAutoReadStatus->stop();
    if (btnAutoReadStatus->text() != kStopCaption)
        return;
    const bool all = cbSelectAllStations->isChecked();
    const StatusStep step =
        NextStatusStep(all, Host().SelectedStationIndex(), static_cast<int>(Host().StationEntries().size()));
    if (step.SweepFinished) {
        // Idle on the last station until the sweep timer starts the next sweep.
        btnAutoReadStatusClick();
        tmAutoReadStatus->start();
        return;
    }
    if (all)
        Host().SelectStationAt(step.Position);
    struct Reselect {
        StatusTablePage& page;
        int position;
        ~Reselect() {
            page.Host().SelectStationAt(position);
            page.tmAutoReadStatus->start();
        }
    } reselect{*this, step.Position};
    btnReadStatusClick();
}

void StatusTablePage::SetStatusTimer(int intervalMs) {
    tmAutoReadStatus->start(intervalMs);
}

void StatusTablePage::tmAutoReadAllStationsTimer() {
    tmAutoReadAllStations->stop();
    const bool remote = Host().IsRemote();
    const std::optional<int> seconds = SweepInterval(edtAutoReadStatus->text().toStdString(), remote);
    if (!seconds) {
        // Nobody may be at the desk: a line in the monitor instead of boxes piling up; the old period stays.
        Host().AddMonitorLine("循环读状态: " + SweepIntervalMessage(remote));
    } else {
        tmAutoReadAllStations->setInterval(*seconds * 1000);
        const int count = static_cast<int>(Host().StationEntries().size());
        if (SweepClearsSelection(cbSelectAllStations->isChecked(), Host().SelectedStationIndex(), count))
            Host().SelectStationAt(-1);
    }
    tmAutoReadAllStations->start();
}

void StatusTablePage::lvAllStationsInfoMouseDown() {
    QTreeWidgetItem* item = lvAllStationsInfo->currentItem();
    if (item == nullptr)
        return;
    Host().SelectStationAt(lvAllStationsInfo->indexOfTopLevelItem(item));
}

bool StatusTablePage::btnExportClick() {
    std::string path = QDir::homePath().toStdString() + "/" + StatusExportFileName(Now());
    if (!ChooseSaveFile("导出遥控状态表", "CSV 文件 (*.csv);;所有文件 (*)", path))
        return false;
    const int columns = lvAllStationsInfo->columnCount();
    std::vector<std::string> header;
    for (int c = 0; c < columns; ++c)
        header.push_back(lvAllStationsInfo->headerItem()->text(c).toStdString());
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < lvAllStationsInfo->topLevelItemCount(); ++r) {
        const QTreeWidgetItem* item = lvAllStationsInfo->topLevelItem(r);
        std::vector<std::string> row;
        for (int c = 0; c < columns; ++c)
            row.push_back(item->text(c).toStdString());
        rows.push_back(std::move(row));
    }
    try {
        WriteWholeFile(path, CsvFile(header, rows));
    } catch (const GeneralError& e) {
        ShowError(e.what());
        return false;
    }
    return true;
}

void StatusTablePage::btnHistoryClick() {
    const QTreeWidgetItem* row = lvAllStationsInfo->currentItem();
    if (row == nullptr) {
        ShowMessage("请先在状态表中选择一个站点.");
        return;
    }
    // The register's name: the row's carries the mark of a station that answered.
    StationRef station{row->text(0).toInt(), row->text(1).toStdString(), 0};
    if (TStationRecord record; State().Store->GetStation(station.number, record))
        station.name = record.Name;
    auto* window = new TfrmHistory(station, DataFolder(), this);
    window->setWindowFlag(Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

void StatusTablePage::btnAlarmsClick() {
    auto* window = new TfrmAlarms(DataFolder(), SettingsFile(), this);
    window->setWindowFlag(Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

} // namespace brellis
