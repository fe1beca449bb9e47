/*
 * Shows, in remote mode, one row per station of the register: its list position, name,
 * communication state, the 16 output loops and 8 inputs as lit cells, and the last communication
 * info. Each reply, timeout or wrong reply goes into cache_ and the table is rebuilt from the
 * host's station entries, while the highlighted row and the host's selected station are kept in
 * step both ways; RebuildRows, StationSelected and UpdateStatusTable hold a FollowPanel while they
 * move the current item. Two timers drive cyclic reading: tmAutoReadStatus steps from station to
 * station reading loop inputs, and tmAutoReadAllStations fires once per sweep at the period typed
 * in seconds. Loop alarms come from the history database in a background query, at most once per
 * 10 seconds of updates, and mark cells, fill tooltips and announce new alarms.
 */
#include "pages/StatusTablePage.h"

#include <algorithm>

#include <QCheckBox>
#include <QDir>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/AppState.h"
#include "dialogs/DialogService.h"
#include "dialogs/ufrmHistory.h"
#include "history/SqliteHistoryStore.h"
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
#include "widgets/StateCells.h"

namespace brellis {

namespace {

const QString kStopCaption = QStringLiteral("停止");
// Both roles sit on column 0 only. The position feeds Host().SelectStationAt and RowOfStation; the
// register number keys loop alarms, loop names and the history window.
constexpr int kPositionRole = Qt::UserRole;   // on column 0: the list position of the row's station
constexpr int kNumberRole = Qt::UserRole + 1; // on column 0: its register number
// Indices into the header labels set below: 0 编号, 1 名称, 2 通讯, 3 输出, 4 输入, 5 通讯信息.
constexpr int kOutputsColumn = 3;
constexpr int kInputsColumn = 4;

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Sorted by the list position for "编号" (the number shown), else by the column's text, ties in list order.
class StatusItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // With sortColumn read from the tree (0 when detached), column 0 compares positions only; any
    // other column compares text first and falls back to position. Two "失联" rows at positions 5
    // and 2 therefore sort as 2, then 5.
    bool operator<(const QTreeWidgetItem& other) const override {
        const int column = treeWidget() != nullptr ? treeWidget()->sortColumn() : 0;
        const int mine = data(0, kPositionRole).toInt();
        const int theirs = other.data(0, kPositionRole).toInt();
        if (column > 0) {
            if (const int byText = QString::compare(text(column), other.text(column)); byText != 0)
                return byText < 0;
        }
        return mine < theirs;
    }
};

// The state of a row in words.
QString StateMeaning(StatusKind kind) {
    // Unread leaves the switch and takes the final return, as would any value not listed.
    switch (kind) {
    case StatusKind::Normal:
        return QStringLiteral("正常: 控制点回应了最近一次读取");
    case StatusKind::Lost:
        return QStringLiteral("失联: 控制点没有回应最近一次命令");
    case StatusKind::WrongReply:
        return QStringLiteral("回应错误: 控制点有回应, 但回应不是本命令的或无法解读");
    case StatusKind::Unread:
        break;
    }
    return QStringLiteral("未读: 本次运行中尚未读取");
}

QColor Blend(const QColor& base, const QColor& tint, double share) {
    return QColor::fromRgbF(static_cast<float>(base.redF() * (1 - share) + tint.redF() * share),
                            static_cast<float>(base.greenF() * (1 - share) + tint.greenF() * share),
                            static_cast<float>(base.blueF() * (1 - share) + tint.blueF() * share));
}

} // namespace

StatusTablePage::StatusTablePage(PageHost& host, QWidget* parent) : Page(host, parent) {
    setObjectName("tsStatusTab");
    auto* page = new QVBoxLayout(this);
    auto* controls = new QHBoxLayout;
    cbSelectAllStations = new QCheckBox(QStringLiteral("全部站点"), this);
    cbSelectAllStations->setObjectName("cbSelectAllStations");
    // The sweep period in seconds. It is checked through SweepInterval when cycling starts and
    // again at every sweep.
    edtAutoReadStatus = new QLineEdit(QStringLiteral("600"), this);
    edtAutoReadStatus->setObjectName("edtAutoReadStatus");
    edtAutoReadStatus->setMaximumWidth(70);
    edtAutoReadStatus->setAccessibleName(QStringLiteral("循环读状态的间隔(秒)"));
    lblAutoReadStatus = new QLabel(QStringLiteral("秒"), this);
    lblAutoReadStatus->setObjectName("lblAutoReadStatus");
    // The buddy lets the label's mnemonic and accessibility point at the seconds field.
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

    // What the table holds at a glance, and the filter that narrows it to a few stations.
    auto* overview = new QHBoxLayout;
    lblStatusSummary = new QLabel(this);
    lblStatusSummary->setObjectName("lblStatusSummary");
    lblStatusSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    edtStatusFilter = new QLineEdit(this);
    edtStatusFilter->setObjectName("edtStatusFilter");
    edtStatusFilter->setClearButtonEnabled(true);
    edtStatusFilter->setPlaceholderText(QStringLiteral("筛选: 编号、名称或\"失联\" (Ctrl+F)"));
    edtStatusFilter->setAccessibleName(QStringLiteral("筛选状态表"));
    edtStatusFilter->setToolTip(QStringLiteral("只显示编号、站点名称或通讯状态含有这些字的行 (Ctrl+F)"));
    // Wide enough for the whole placeholder text plus 40 pixels.
    edtStatusFilter->setMinimumWidth(
        edtStatusFilter->fontMetrics().horizontalAdvance(edtStatusFilter->placeholderText()) + 40);
    overview->addWidget(lblStatusSummary, 1);
    overview->addWidget(edtStatusFilter);
    page->addLayout(overview);
    auto* findShortcut = new QShortcut(QKeySequence::Find, this);
    // Ctrl+F fires only while focus is inside this page, so the same key elsewhere is left alone.
    findShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(findShortcut, &QShortcut::activated, this, [this] {
        edtStatusFilter->setFocus(Qt::ShortcutFocusReason);
        edtStatusFilter->selectAll();
    });
    // Re-filters on every keystroke. ApplyFilter only hides or shows existing items and rebuilds
    // nothing.
    connect(edtStatusFilter, &QLineEdit::textChanged, this, [this] { ApplyFilter(); });

    lvAllStationsInfo = new QTreeWidget(this);
    lvAllStationsInfo->setObjectName("lvAllStationsInfo");
    lvAllStationsInfo->setRootIsDecorated(false);
    lvAllStationsInfo->setUniformRowHeights(true);
    lvAllStationsInfo->setSelectionMode(QAbstractItemView::SingleSelection);
    lvAllStationsInfo->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvAllStationsInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Sorted by any column with a click on its header ("通讯" brings the silent stations together).
    lvAllStationsInfo->setSortingEnabled(true);
    // The default order is column 0, that is, list position, through StatusItem's operator<.
    lvAllStationsInfo->sortByColumn(0, Qt::AscendingOrder);
    lvAllStationsInfo->header()->setStretchLastSection(true);
    // The 16 loops and 8 inputs as lit and dark cells; the digits stay the items' text.
    auto* cells = new StateCellsDelegate(
        [this](const QModelIndex& index, int cell) {
            // index.row() is taken as a top-level row, which holds because the tree has no child
            // items.
            const QTreeWidgetItem* row = lvAllStationsInfo->topLevelItem(index.row());
            return CellToolTip(row, index.column(), cell);
        },
        lvAllStationsInfo);
    // Only output cells are marked. The delegate's cell index is zero-based and loops are
    // one-based, hence cell + 1.
    cells->SetAlarmOf([this](const QModelIndex& index, int cell) {
        if (index.column() != kOutputsColumn)
            return false;
        const QTreeWidgetItem* row = lvAllStationsInfo->topLevelItem(index.row());
        return row != nullptr && !LoopAlarmText(row->data(0, kNumberRole).toInt(), cell + 1).isEmpty();
    });
    // The tinting delegate serves every column. The two set next replace it for the outputs and
    // inputs columns.
    lvAllStationsInfo->setItemDelegate(new TintedRowDelegate(lvAllStationsInfo));
    lvAllStationsInfo->setItemDelegateForColumn(kOutputsColumn, cells);
    lvAllStationsInfo->setItemDelegateForColumn(kInputsColumn, cells);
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
    // Each width is the classic value unless the font needs more. Column 2 fits the longer of the
    // two state words, column 3 fits 16 cells, and column 4 fits 8.
    const int widths[] = {
        40,
        120,
        std::max({40, metrics.horizontalAdvance(Q(kStatusLostText)) + margin,
                  metrics.horizontalAdvance(Q(kStatusWrongReplyText)) + margin}),
        std::max(120, StateCellsDelegate::WidthFor(16) + margin),
        std::max(70, StateCellsDelegate::WidthFor(8) + margin),
        std::max(180, metrics.horizontalAdvance(QStringLiteral("00-00 00:00:00 未收到回应")) + margin)};
    for (int c = 0; c < 6; ++c)
        lvAllStationsInfo->setColumnWidth(c, widths[c]);
    for (int c : {2, 3, 4})
        lvAllStationsInfo->headerItem()->setTextAlignment(c, Qt::AlignCenter);
    page->addWidget(lvAllStationsInfo, 1);

    tmAutoReadStatus = new QTimer(this);
    tmAutoReadStatus->setObjectName("tmAutoReadStatus");
    // The stepping timer restarts itself after each tick (see tmAutoReadStatusTimer).
    // SetStatusTimer can change this interval for later start() calls.
    tmAutoReadStatus->setInterval(kStatusStepMs);
    // No interval is set here; btnAutoReadStatusClick starts it with the typed period.
    tmAutoReadAllStations = new QTimer(this);
    tmAutoReadAllStations->setObjectName("tmAutoReadAllStations");

    setTabOrder(cbSelectAllStations, edtAutoReadStatus);
    setTabOrder(edtAutoReadStatus, btnAutoReadStatus);
    setTabOrder(btnAutoReadStatus, btnReadStatus);
    setTabOrder(btnReadStatus, btnExportStatus);
    // The buttons sit above the table: all of them come before it.
    setTabOrder(btnExportStatus, btnHistory);
    setTabOrder(btnHistory, btnAlarms);
    setTabOrder(btnAlarms, edtStatusFilter);
    setTabOrder(edtStatusFilter, lvAllStationsInfo);

    connect(btnReadStatus, &QPushButton::clicked, this, [this] { btnReadStatusClick(); });
    connect(btnExportStatus, &QPushButton::clicked, this, [this] { btnExportClick(); });
    connect(btnHistory, &QPushButton::clicked, this, [this] { btnHistoryClick(); });
    connect(btnAlarms, &QPushButton::clicked, this, [this] { btnAlarmsClick(); });
    // A double-click opens history for the current item, which the press has just selected.
    connect(lvAllStationsInfo, &QTreeWidget::itemDoubleClicked, this, [this] { btnHistoryClick(); });
    connect(btnAutoReadStatus, &QPushButton::clicked, this, [this] { btnAutoReadStatusClick(); });
    connect(tmAutoReadStatus, &QTimer::timeout, this, [this] { tmAutoReadStatusTimer(); });
    connect(tmAutoReadAllStations, &QTimer::timeout, this, [this] { tmAutoReadAllStationsTimer(); });
    // itemPressed also covers a click on the row that is already current, where currentItemChanged
    // does not fire.
    connect(lvAllStationsInfo, &QTreeWidget::itemPressed, this, [this] { lvAllStationsInfoMouseDown(); });
    // The highlighted row is the selected station, however it got there (mouse, arrows, Home/End, page
    // keys): a command must never go to a station other than the one the operator sees highlighted.
    connect(lvAllStationsInfo, &QTreeWidget::currentItemChanged, this, [this] {
        // Moves of the current item made while followingPanel_ is set are not sent back to the
        // host.
        if (!followingPanel_)
            lvAllStationsInfoMouseDown();
    });
}

bool StatusTablePage::Cycling() const {
    return tmAutoReadStatus->isActive();
}

// Rebuilds every item from StatusRows over the host's entries and cache_. Row i belongs to
// stations[i] and is kept in rowOfPosition_[i]. Rows are refilled rather than edited in place, so
// tints, roles and tooltips always match the current cache.
void StatusTablePage::RebuildRows(bool withInfo) {
    const std::vector<StationListEntry> stations = Host().StationEntries();
    rows_ = StatusRows(stations, cache_, withInfo);
    const FollowPanel follow(*this);
    lvAllStationsInfo->setUpdatesEnabled(false);
    lvAllStationsInfo->clear();
    rowOfPosition_.assign(rows_.size(), nullptr);
    // Tints that read in light and dark palettes alike: the base mixed with red for a silent station and with
    // amber for one that answered wrongly, the text greyed for one not read yet. The words ("失联",
    // "回应错误") stay, so colour is never the only sign.
    const QPalette palette = lvAllStationsInfo->palette();
    const QBrush lost(Blend(palette.color(QPalette::Base), QColor(230, 40, 40), 0.3));
    const QBrush wrong(Blend(palette.color(QPalette::Base), QColor(240, 170, 0), 0.35));
    const QBrush unread(palette.color(QPalette::Disabled, QPalette::Text));
    QFont bold = lvAllStationsInfo->font();
    bold.setBold(true);
    const QString filter = edtStatusFilter->text();
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(rows_.size()));
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const StatusRow& row = rows_[i];
        auto* item = new StatusItem;
        for (int c = 0; c < 6; ++c)
            item->setText(c, Q(row[static_cast<std::size_t>(c)]));
        for (int c : {2, 3, 4})
            item->setTextAlignment(c, Qt::AlignCenter);
        // The position is the index into rows_ and the station list, not the shown text.
        item->setData(0, kPositionRole, static_cast<int>(i));
        item->setData(0, kNumberRole, stations[i].Number);
        const StatusKind kind = KindOfRow(row);
        switch (kind) {
        case StatusKind::Lost:
        case StatusKind::WrongReply:
            for (int c = 0; c < 6; ++c)
                item->setBackground(c, kind == StatusKind::Lost ? lost : wrong);
            // Bold on the state column as well as the tint, so the word stands out.
            item->setFont(2, bold);
            break;
        case StatusKind::Unread:
            for (int c = 0; c < 6; ++c)
                item->setForeground(c, unread);
            break;
        case StatusKind::Normal:
            break;
        }
        // What the tint means, in words for the pointer and for a screen reader.
        const QString meaning = StateMeaning(kind);
        // The tooltip sits only on the state column, but every column gets the accessible
        // description.
        item->setToolTip(2, meaning);
        for (int c = 0; c < 6; ++c)
            item->setData(c, Qt::AccessibleDescriptionRole, meaning);
        rowOfPosition_[i] = item;
        items.append(item);
    }
    lvAllStationsInfo->addTopLevelItems(items);
    // New items start visible, so a blank filter needs no pass.
    if (!filter.trimmed().isEmpty())
        ApplyFilter();
    // The summary counts all rows, including rows the filter hides.
    lblStatusSummary->setText(Q(StatusSummaryText(CountStatus(rows_))));
    lvAllStationsInfo->setUpdatesEnabled(true);
}

// Bounded by both sizes, so in local mode, with both vectors cleared, this does nothing.
void StatusTablePage::ApplyFilter() {
    const std::string filter = edtStatusFilter->text().toStdString();
    for (std::size_t i = 0; i < rowOfPosition_.size() && i < rows_.size(); ++i)
        rowOfPosition_[i]->setHidden(!RowMatchesFilter(rows_[i], filter));
}

// Returns null for -1 (no selection) and for any position past the rows, so callers can pass the
// host's index unchecked.
QTreeWidgetItem* StatusTablePage::RowOfStation(int position) const {
    if (position < 0 || position >= static_cast<int>(rowOfPosition_.size()))
        return nullptr;
    return rowOfPosition_[static_cast<std::size_t>(position)];
}

QString StatusTablePage::CellToolTip(const QTreeWidgetItem* row, int column, int cell) const {
    if (row == nullptr || (column != kOutputsColumn && column != kInputsColumn))
        return {};
    // The digits of the cell text. A cell index outside them yields no tooltip.
    const QString states = StateCellsDelegate::StatesOf(row->text(column));
    if (cell < 0 || cell >= states.size())
        return {};
    const bool on = states[cell] == QLatin1Char('1');
    if (column == kInputsColumn)
        return QStringLiteral("输入 %1: %2")
            .arg(cell + 1)
            .arg(on ? QStringLiteral("1") : QStringLiteral("0"));
    QString tip =
        QStringLiteral("回路 %1: %2").arg(cell + 1).arg(on ? QStringLiteral("开") : QStringLiteral("关"));
    // The loop's name in the register, read without disturbing the names of the selected station.
    if (TIDataTest* store = const_cast<StatusTablePage*>(this)->State().Store.get(); store != nullptr) {
        auto& names = store->LoopNames();
        const auto kept = names;
        store->LoadLoopNames(row->data(0, kNumberRole).toInt());
        const std::string name = names[static_cast<std::size_t>(cell)];
        names = kept;
        if (!name.empty())
            tip += QStringLiteral(" (") + Q(name) + QStringLiteral(")");
    }
    const QString alarms = LoopAlarmText(row->data(0, kNumberRole).toInt(), cell + 1);
    if (!alarms.isEmpty())
        tip += QStringLiteral("; 告警: ") + alarms;
    return tip;
}

// Returns empty for a station with no alarms and for a loop outside 1..16.
QString StatusTablePage::LoopAlarmText(std::int32_t number, int loop) const {
    const auto station = loopAlarms_.find(number);
    if (station == loopAlarms_.end() || loop < 1 || loop > 16)
        return {};
    return station->second[static_cast<std::size_t>(loop - 1)];
}

void StatusTablePage::RefreshLoopAlarms() {
    // Stamped before the query starts, so UpdateStatusTable does not start another within 10
    // seconds even if this one is slow.
    loopAlarmsRead_ = std::chrono::steady_clock::now();
    // The work lambda reads only its copies of folder and seen; this is used only in the function
    // it returns, which applies the results to the page.
    alarmQueries_.Start([folder = DataFolder(), seen = lastAlarmId_, this]() -> std::function<void()> {
        std::map<std::int32_t, std::array<QString, 16>> alarms;
        std::vector<std::string> raised; // active, unacknowledged and newer than the last look
        std::int64_t newest = seen;
        try {
            for (const AlarmEntry& a : SqliteHistoryStore::OpenForReading(folder)->AlarmLog({})) {
                newest = std::max(newest, a.id);
                // Only alarms above the last seen id count as news, and none while seen is
                // negative. If seen was -1 and the first look finds nothing, newest becomes 0, so
                // an active, unacknowledged alarm with id 7 on the next look is raised.
                if (seen >= 0 && a.id > seen && a.Active() && !a.acknowledged)
                    raised.push_back("新告警: " + a.station.name + " " + AlarmKindText(a.kind) + ": " +
                                     a.detail);
                // Bit n of loops is loop n + 1: loops = 0b101 marks loops 1 and 3 with this
                // alarm's kind.
                if (a.Active() && a.loops != 0)
                    for (int n = 0; n < 16; ++n)
                        if (a.loops & (1u << n)) {
                            QString& kinds = alarms[a.station.number][static_cast<std::size_t>(n)];
                            const QString kind = Q(AlarmKindText(a.kind));
                            // A loop with several alarms of one kind lists that kind once;
                            // different kinds are joined with ", ".
                            if (!kinds.split(QStringLiteral(", ")).contains(kind))
                                kinds += (kinds.isEmpty() ? QString() : QStringLiteral(", ")) + kind;
                        }
            }
            // The alarms there are at the first look are no news.
            newest = std::max<std::int64_t>(newest, 0);
        } catch (const std::exception&) {
            // No history (yet), or one that cannot be read: no loop is marked; the alarm view says why.
        }
        // Replaces the whole alarm map, so cleared alarms disappear. The viewport repaint makes
        // the delegates ask LoopAlarmText again.
        return [this, alarms = std::move(alarms), raised = std::move(raised), newest]() mutable {
            loopAlarms_ = std::move(alarms);
            lastAlarmId_ = newest;
            lvAllStationsInfo->viewport()->update();
            // A handful said one by one; a flood as one line with the count.
            if (raised.size() > 3)
                Host().NotifyAlarm("新告警: " + std::to_string(raised.size()) + " 条, 见\"告警\"");
            else
                for (const std::string& line : raised)
                    Host().NotifyAlarm(line);
        };
    });
}

// In local mode the table, summary, filter, read, export and all-stations controls hide; the
// cycling button, the seconds field, history and alarms stay.
void StatusTablePage::ControlModeChanged(bool remote) {
    lvAllStationsInfo->setVisible(remote);
    lblStatusSummary->setVisible(remote);
    edtStatusFilter->setVisible(remote);
    btnReadStatus->setVisible(remote);
    btnExportStatus->setVisible(remote);
    cbSelectAllStations->setVisible(remote);
    StationsChanged();
}

// A remote rebuild here passes false for withInfo; only the update paths pass true.
void StatusTablePage::StationsChanged() {
    if (Host().IsRemote()) {
        RebuildRows(false);
    } else {
        const FollowPanel follow(*this);
        lvAllStationsInfo->clear();
        rows_.clear();
        rowOfPosition_.clear();
    }
    StationSelected(Host().SelectedStationIndex());
}

void StatusTablePage::StationSelected(int position) {
    const FollowPanel follow(*this);
    if (QTreeWidgetItem* item = RowOfStation(position))
        lvAllStationsInfo->setCurrentItem(item);
}

// Called after a status read or a timeout. A reply stores the loop inputs of Rtu42Status and the
// low byte of Rtu42Params' loop outputs for that number. A number below 1 is recorded as a timeout
// too.
void StatusTablePage::UpdateStatusTable(std::int32_t number, bool timedOut) {
    if (!Host().IsRemote()) {
        {
            const FollowPanel follow(*this);
            lvAllStationsInfo->clear();
            rows_.clear();
            rowOfPosition_.clear();
        }
        lvAllStationsInfo->hide();
        Host().SelectStationAt(Host().SelectedStationIndex());
        return;
    }
    lvAllStationsInfo->show();
    const std::vector<StationListEntry> stations = Host().StationEntries();
    int row = -1;
    // No break: if a number appears twice, the last position wins.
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
    // The loops' alarms follow the reads the writers judge, a few seconds behind at most.
    if (std::chrono::steady_clock::now() - loopAlarmsRead_ >= std::chrono::seconds(10))
        RefreshLoopAlarms();
    // An unknown number selects position 0, or -1 for an empty list, without moving the current
    // item: RowOfStation(-1) is null.
    const int selected = row >= 0 ? row : (stations.empty() ? -1 : 0);
    if (QTreeWidgetItem* item = RowOfStation(row)) {
        const FollowPanel follow(*this);
        lvAllStationsInfo->setCurrentItem(item);
        lvAllStationsInfo->scrollToItem(item);
    }
    Host().SelectStationAt(selected);
}

// Ignored for numbers below 1 and in local mode, where no table is kept.
void StatusTablePage::WrongReplyFrom(std::int32_t number) {
    if (number < 1 || !Host().IsRemote())
        return;
    cache_.RecordWrongReply(number, Now());
    RebuildRows(true);
    StationSelected(Host().SelectedStationIndex());
}

// If PrepareCommand fails, nothing is sent.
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

// The interval is checked only when the sweep timer is not already running. Stopping the cycle
// stops only the stepping timer; the sweep timer keeps running.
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
    // The caption doubles as the cycle's state: tmAutoReadStatusTimer checks for kStopCaption.
    btnAutoReadStatus->setText(tmAutoReadStatus->isActive() ? kStopCaption : QStringLiteral("循环读取"));
}

void StatusTablePage::tmAutoReadStatusTimer() {
    // Stopped first, so a tick never overlaps the read it starts. Each exit path restarts it
    // itself.
    tmAutoReadStatus->stop();
    // Quits if the cycle was stopped after the last start.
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
    // Only the all-stations mode moves the selection before the read.
    if (all)
        Host().SelectStationAt(step.Position);
    // The destructor runs however btnReadStatusClick leaves, including an exception or a failed
    // PrepareCommand: it reselects the step's position and restarts the stepping timer.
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

// QTimer::start(int) also sets the interval, so later plain start() calls keep this period.
void StatusTablePage::SetStatusTimer(int intervalMs) {
    tmAutoReadStatus->start(intervalMs);
}

void StatusTablePage::tmAutoReadAllStationsTimer() {
    tmAutoReadAllStations->stop();
    const bool remote = Host().IsRemote();
    // Read again at every sweep, so an edited period takes effect from the next one.
    const std::optional<int> seconds = SweepInterval(edtAutoReadStatus->text().toStdString(), remote);
    if (!seconds) {
        // Nobody may be at the desk: a line in the monitor instead of boxes piling up; the old period stays.
        Host().AddMonitorLine("循环读状态: " + SweepIntervalMessage(remote));
    } else {
        tmAutoReadAllStations->setInterval(*seconds * 1000);
        const int count = static_cast<int>(Host().StationEntries().size());
        // When SweepClearsSelection agrees, the host's selection is set to -1.
        if (SweepClearsSelection(cbSelectAllStations->isChecked(), Host().SelectedStationIndex(), count))
            Host().SelectStationAt(-1);
    }
    // Restarted in every case, so a bad entry never ends the sweeps.
    tmAutoReadAllStations->start();
}

void StatusTablePage::lvAllStationsInfoMouseDown() {
    QTreeWidgetItem* item = lvAllStationsInfo->currentItem();
    if (item == nullptr)
        return;
    // Selects by list position, not by the register number.
    Host().SelectStationAt(item->data(0, kPositionRole).toInt());
}

// Writes the header and every top-level item's text in the current sort order, including rows the
// filter hides. Returns false when the operator cancels or the write fails.
bool StatusTablePage::btnExportClick() {
    // The default name goes in the home folder; ChooseSaveFile gets the path to offer and may
    // change it.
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
        // Only GeneralError is caught and shown; other exceptions pass to the caller.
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
    // The station's register number (the row's "编号" is its place in the list).
    StationRef station{row->data(0, kNumberRole).toInt(), row->text(1).toStdString(), 0};
    if (TStationRecord record; State().Store->GetStation(station.number, record))
        station.name = record.Name;
    // A top-level window owned by the page and deleted when closed, so several can be open at
    // once.
    auto* window = new TfrmHistory(station, DataFolder(), this);
    window->setWindowFlag(Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

void StatusTablePage::btnAlarmsClick() {
    // Opened with the data folder and the settings file, with the same ownership and deletion on
    // close as the history window.
    auto* window = new TfrmAlarms(DataFolder(), SettingsFile(), this);
    window->setWindowFlag(Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}

} // namespace brellis
