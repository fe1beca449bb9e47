// The station history window and the alarm view.
#include "dialogs/ufrmHistory.h"

#include <QDateEdit>
#include <QDir>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <fstream>
#include <utility>

#include "app/HistoryView.h"
#include "dialogs/DialogService.h"
#include "history/SqliteHistoryStore.h"
#include "util/Clock.h"
#include "util/Csv.h"
#include "util/IniFile.h"
#include "util/Strings.h"

namespace brellis {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Makes a flat, read-only list whose header captions come from columns in order.
QTreeWidget* NewList(const char* name, const std::vector<std::string>& columns, QWidget* parent) {
    auto* list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QStringList labels;
    for (const std::string& c : columns)
        labels << Q(c);
    list->setHeaderLabels(labels);
    return list;
}

// Updates are held off while the list is cleared and refilled, so it repaints once instead of once
// per item. Each cell's text is also its tooltip, so a text the column cuts can still be read. A
// row shorter than the header leaves its last cells empty.
void Fill(QTreeWidget* list, const TextRows& rows) {
    list->setUpdatesEnabled(false);
    list->clear();
    QList<QTreeWidgetItem*> items;
    for (const auto& row : rows) {
        auto* item = new QTreeWidgetItem;
        for (std::size_t c = 0; c < row.size(); ++c) {
            item->setText(static_cast<int>(c), Q(row[c]));
            item->setToolTip(static_cast<int>(c), Q(row[c]));
        }
        items.append(item);
    }
    list->addTopLevelItems(items);
    // Every column as wide as its texts (the frames' hexadecimal included): what the window's width does
    // not show scrolls into view instead of being cut; the last column takes any width left over. Only the
    // longest text of a column is measured (a wide character counting twice): measuring every item of a
    // long period would hold the window for a tenth of a second.
    const QFontMetrics metrics = list->fontMetrics();
    // The padding added to a measured text is twice the style's focus-frame margin plus 12 pixels.
    const int margin = 2 * list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 12;
    for (int c = 0; c < list->columnCount(); ++c) {
        const auto weight = [](const std::string& text) {
            std::size_t w = 0;
            // For example, "ab" weighs 2. "时间" is six UTF-8 bytes with two lead bytes, so it
            // weighs 4.
            for (const char ch : text) // a lead byte of UTF-8: one for ASCII, two for the rest
                if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80)
                    w += static_cast<unsigned char>(ch) < 0x80 ? 1 : 2;
            return w;
        };
        const std::string* longest = nullptr;
        std::size_t most = 0;
        for (const auto& row : rows)
            if (static_cast<std::size_t>(c) < row.size())
                if (const std::size_t w = weight(row[c]); longest == nullptr || w > most) {
                    longest = &row[c];
                    most = w;
                }
        // The header's own hint is the lowest width allowed, so a caption is never cut by short
        // cell texts.
        int width = list->header()->sectionSizeHint(c);
        if (longest != nullptr)
            width = std::max(width, metrics.horizontalAdvance(Q(*longest)) + margin);
        list->setColumnWidth(c, width);
    }
    list->setUpdatesEnabled(true);
}

// Only the date is kept; the time of day is dropped.
QDate ToQDate(TDateTime value) {
    const DateTimeParts p = DecodeDateTime(value);
    return {p.year, p.month, p.day};
}

TDateTime FromQDate(const QDate& date) {
    TDateTime out = 0;
    TryEncodeDate(date.year(), date.month(), date.day(), out);
    return out;
}

} // namespace

// The worker captures this, so it must end before the runner's members go.
HistoryQueryRunner::~HistoryQueryRunner() {
    if (thread_.joinable())
        thread_.join();
}

// Runs on the window's thread only: from the window's slots, and again from the answer posted
// back. While a query runs, a new one replaces any that is already waiting. Three clicks during
// one query therefore start just one more query, the third.
void HistoryQueryRunner::Start(std::function<std::function<void()>()> query) {
    if (busy_) {
        next_ = std::move(query); // the latest wish wins
        return;
    }
    // busy_ is set before the old thread is joined, so Busy() reads true for the whole span from
    // here to the answer.
    busy_ = true;
    // The previous thread has posted its answer and is ending (or has ended).
    if (thread_.joinable())
        thread_.join();
    // The worker only runs the query. The answer goes to window_ by a queued call, so show() and
    // everything it touches run on the window's thread.
    thread_ = std::thread([this, query = std::move(query)] {
        std::function<void()> show = query();
        QMetaObject::invokeMethod(
            window_,
            [this, show = std::move(show)] {
                show();
                // busy_ is cleared only after show(). A Start called inside show() is therefore
                // stored in next_ and started here.
                busy_ = false;
                // std::exchange empties next_ before the call, so the query started here is not
                // also kept as the next one.
                if (next_)
                    Start(std::exchange(next_, nullptr));
            },
            Qt::QueuedConnection);
    });
}

ContactStrip::ContactStrip(QWidget* parent) : QWidget(parent) {
    setObjectName("pbContactStrip");
    setMinimumHeight(20);
    setAccessibleName(QStringLiteral("联络情况"));
}

void ContactStrip::SetReads(std::vector<Outcome> outcomes) {
    outcomes_ = std::move(outcomes);
    update();
}

// Example: 1000 reads on a strip 200 pixels wide give perColumn 5, 200 columns and columnWidth 1,
// so column c covers reads 5c to 5c+4. Fifty reads on 200 pixels give perColumn 0.25, raised to 1,
// so there are 50 columns, each a 4-pixel band for one read.
void ContactStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    if (outcomes_.empty())
        return;
    // Many reads share a pixel column: the column shows the worst of them, so a short loss stays visible.
    const int width = std::max(1, this->width());
    const double perColumn = static_cast<double>(outcomes_.size()) / width;
    const int columns = std::min<int>(width, static_cast<int>(outcomes_.size()));
    const double columnWidth = static_cast<double>(width) / columns;
    for (int c = 0; c < columns; ++c) {
        const auto first = static_cast<std::size_t>(c * std::max(1.0, perColumn));
        const auto last =
            std::min(outcomes_.size(), static_cast<std::size_t>((c + 1) * std::max(1.0, perColumn)));
        // Worst first: no answer, never sent, a wrong reply, answered.
        const auto rank = [](Outcome o) {
            return o == Outcome::Lost ? 3 : o == Outcome::NotSent ? 2 : o == Outcome::Wrong ? 1 : 0;
        };
        Outcome worst = Outcome::Ok;
        for (std::size_t i = first; i < last; ++i)
            if (rank(outcomes_[i]) > rank(worst))
                worst = outcomes_[i];
        // Green for answered, red for no answer, grey for never sent and orange for a wrong reply.
        const QColor colour = worst == Outcome::Ok        ? QColor(0x2e, 0xa0, 0x43)
                              : worst == Outcome::Lost    ? QColor(0xd0, 0x30, 0x30)
                              : worst == Outcome::NotSent ? QColor(0x90, 0x90, 0x90)
                                                          : QColor(0xe0, 0x90, 0x20);
        // Each band is at least one pixel wide, so no column is skipped when columnWidth rounds
        // below one.
        painter.fillRect(QRectF(c * columnWidth, 0, std::max(1.0, columnWidth), height()), colour);
    }
}

TfrmHistory::TfrmHistory(const StationRef& station, const std::string& dataFolder, QWidget* parent)
    : QDialog(parent), station_(station), dataFolder_(dataFolder) {
    setObjectName("frmHistory");
    // A station without a name is titled by its address instead, as "历史 - 地址 12".
    setWindowTitle(
        Q("历史 - " + (station.name.empty() ? "地址 " + std::to_string(station.address) : station.name)));
    auto* layout = new QVBoxLayout(this);

    auto* period = new QHBoxLayout;
    // The default period is the last seven days, today included.
    dtpFrom = new QDateEdit(ToQDate(IncDay(Today(), -6)), this);
    dtpFrom->setObjectName("dtpFrom");
    dtpFrom->setCalendarPopup(true);
    dtpTo = new QDateEdit(ToQDate(Today()), this);
    dtpTo->setObjectName("dtpTo");
    dtpTo->setCalendarPopup(true);
    for (QDateEdit* edit : {dtpFrom, dtpTo})
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    auto* lblFrom = new QLabel(QStringLiteral("从(&F):"), this);
    lblFrom->setBuddy(dtpFrom);
    auto* lblTo = new QLabel(QStringLiteral("到(&T):"), this);
    lblTo->setBuddy(dtpTo);
    btnQuery = new QPushButton(QStringLiteral("查询"), this);
    btnQuery->setObjectName("btnQuery");
    btnExportCsv = new QPushButton(QStringLiteral("导出..."), this);
    btnExportCsv->setObjectName("btnExportCsv");
    period->addWidget(lblFrom);
    period->addWidget(dtpFrom);
    period->addWidget(lblTo);
    period->addWidget(dtpTo);
    period->addWidget(btnQuery);
    period->addStretch(1);
    period->addWidget(btnExportCsv);
    layout->addLayout(period);

    pbContactStrip = new ContactStrip(this);
    layout->addWidget(pbContactStrip);
    lblAvailability = new QLabel(this);
    lblAvailability->setObjectName("lblAvailability");
    layout->addWidget(lblAvailability);
    lblBurning = new QLabel(this);
    lblBurning->setObjectName("lblBurning");
    lblBurning->setWordWrap(true);
    lblBurning->setToolTip(
        QStringLiteral("每个回路在所选时间内的亮灯小时 (每次应答的回路状态保持到下一次读状态, 最多一小时)"));
    layout->addWidget(lblBurning);

    auto* lists = new QSplitter(Qt::Vertical, this);
    lvCommands = NewList("lvCommands", CommandColumns(), lists);
    lvClockDrift = NewList("lvClockDrift", ClockColumns(), lists);
    lists->addWidget(lvCommands);
    lists->addWidget(lvClockDrift);
    layout->addWidget(lists, 1);
    resize(760, 520);

    connect(btnQuery, &QPushButton::clicked, this, [this] { btnQueryClick(); });
    connect(btnExportCsv, &QPushButton::clicked, this, [this] { btnExportCsvClick(); });
    // The window starts its first query as soon as it is built.
    btnQueryClick();
}

// The end is the day after dtpTo, so the last day counts whole. From the 1st to the 7th gives
// [1st, 8th).
void TfrmHistory::btnQueryClick() {
    const TDateTime from = FromQDate(dtpFrom->date());
    const TDateTime to = IncDay(FromQDate(dtpTo->date()), 1);
    // A reversed period only shows the message; no query starts and the lists keep what they
    // showed.
    if (dtpFrom->date() > dtpTo->date()) {
        lblAvailability->setText(QStringLiteral("开始日期晚于结束日期."));
        return;
    }
    lblAvailability->setText(QStringLiteral("正在读取历史记录..."));
    // The station and folder are captured by value so the worker reads no member. this is used
    // only inside the lambda it returns, which runs on the window's thread.
    queries_.Start([this, station = station_, folder = dataFolder_, from, to]() -> std::function<void()> {
        // Runs on the query thread: it touches nothing of the window until the answer is shown.
        std::vector<StatusRecord> reads;
        std::vector<CommandRecord> commands;
        std::vector<ClockRecord> clocks;
        std::vector<LoopBurning> burning;
        std::string problem;
        // Any std::exception ends the reading there. What was read before it is still shown: if
        // Commands throws, the status reads stay and the other lists come out empty.
        try {
            auto store = SqliteHistoryStore::OpenForReading(folder);
            reads = store->StatusReads(station, from, to);
            commands = store->Commands(station, from, to);
            clocks = store->ClockReads(station, from, to);
            // The burning hours take the last day itself rather than the exclusive end used by the
            // other reads.
            burning = store->BurningHours(station, from, IncDay(to, -1));
        } catch (const std::exception& e) {
            problem = e.what();
        }
        // Row texts are built on the worker; the returned lambda only sets widgets and reads_.
        return [this, reads = std::move(reads), commands = CommandRowsOf(commands),
                clocks = ClockRowsOf(clocks), burning = BurningText(burning), problem]() mutable {
            lblBurning->setText(Q(burning));
            reads_ = std::move(reads);
            std::vector<Outcome> outcomes;
            outcomes.reserve(reads_.size());
            for (const StatusRecord& r : reads_)
                outcomes.push_back(r.outcome);
            pbContactStrip->SetReads(std::move(outcomes));
            // A read error replaces the availability text.
            lblAvailability->setText(Q(problem.empty() ? AvailabilityText(reads_) : problem));
            Fill(lvCommands, commands);
            Fill(lvClockDrift, clocks);
        };
    });
}

// The proposed file lies in the home folder, named after the station number and the current time;
// ChooseSaveFile may change the path. What is written is reads_ from the last answer shown, not
// the dates now in the edits.
bool TfrmHistory::btnExportCsvClick() {
    std::string path = QDir::homePath().toStdString() + "/历史" + std::to_string(station_.number) + "-" +
                       FormatDateCompact(Now()) + ".csv";
    if (!ChooseSaveFile("导出历史记录", "CSV 文件 (*.csv);;所有文件 (*)", path))
        return false;
    // Binary mode writes the bytes CsvFile produces unchanged, and trunc replaces any older file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << CsvFile(StatusColumns(), SpreadsheetSafe(StatusRowsOf(reads_)));
    out.close();
    // The stream is closed before the check, so a failure while flushing on close is reported too.
    if (!out) {
        ShowError("不能写入文件: " + path);
        return false;
    }
    return true;
}

TfrmAlarms::TfrmAlarms(const std::string& dataFolder, const std::string& settingsFile, QWidget* parent)
    : QDialog(parent), dataFolder_(dataFolder), settingsFile_(settingsFile) {
    setObjectName("frmAlarms");
    setWindowTitle(QStringLiteral("告警"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    lblAlarmsState = new QLabel(this);
    lblAlarmsState->setObjectName("lblAlarmsState");
    edtAlarmFilter = new QLineEdit(this);
    edtAlarmFilter->setObjectName("edtAlarmFilter");
    edtAlarmFilter->setPlaceholderText(QStringLiteral("筛选: 站点或告警 (Ctrl+F)"));
    edtAlarmFilter->setAccessibleName(QStringLiteral("筛选告警"));
    edtAlarmFilter->setClearButtonEnabled(true);
    // The edit is kept wide enough for its placeholder, plus 40 pixels for the clear button and
    // frame.
    edtAlarmFilter->setMinimumWidth(
        edtAlarmFilter->fontMetrics().horizontalAdvance(edtAlarmFilter->placeholderText()) + 40);
    btnAcknowledge = new QPushButton(QStringLiteral("确认..."), this);
    btnAcknowledge->setObjectName("btnAcknowledge");
    btnAcknowledge->setToolTip(QStringLiteral("确认所选的告警, 记下操作员、时间和备注"));
    // The button stays disabled until the selection holds an alarm not yet acknowledged.
    btnAcknowledge->setEnabled(false);
    auto* btnRefresh = new QPushButton(QStringLiteral("刷新"), this);
    btnRefresh->setObjectName("btnRefresh");
    top->addWidget(lblAlarmsState, 1);
    top->addWidget(edtAlarmFilter);
    top->addWidget(btnAcknowledge);
    top->addWidget(btnRefresh);
    layout->addLayout(top);
    lvAlarms = NewList("lvAlarms", AlarmColumns(), this);
    lvAlarms->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvAlarms->setAccessibleName(QStringLiteral("告警列表"));
    layout->addWidget(lvAlarms, 1);
    resize(860, 400);
    connect(btnRefresh, &QPushButton::clicked, this, [this] { btnRefreshClick(); });
    connect(btnAcknowledge, &QPushButton::clicked, this, [this] { btnAcknowledgeClick(); });
    connect(edtAlarmFilter, &QLineEdit::textChanged, this, [this] { ApplyFilter(); });
    connect(lvAlarms, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateAcknowledgeButton(); });
    auto* find = new QShortcut(QKeySequence::Find, this);
    // The Find key (Ctrl+F) moves the caret to the filter.
    connect(find, &QShortcut::activated, edtAlarmFilter, [this] { edtAlarmFilter->setFocus(); });
    btnRefreshClick();
}

void TfrmAlarms::btnRefreshClick() {
    lblAlarmsState->setText(QStringLiteral("正在读取告警..."));
    queries_.Start([this, folder = dataFolder_]() -> std::function<void()> {
        std::vector<AlarmEntry> alarms;
        std::string state;
        try {
            alarms = SqliteHistoryStore::OpenForReading(folder)->AlarmLog({});
            // The count feeds a state line such as "12 条告警, 3 条未确认".
            const auto waiting = std::count_if(alarms.begin(), alarms.end(),
                                               [](const AlarmEntry& a) { return !a.acknowledged; });
            state = alarms.empty()
                        ? "没有告警"
                        : std::to_string(alarms.size()) + " 条告警, " + std::to_string(waiting) + " 条未确认";
        } catch (const std::exception& e) {
            state = e.what();
        }
        return [this, state, rows = AlarmRowsOf(alarms, Now()), alarms = std::move(alarms)]() mutable {
            lblAlarmsState->setText(Q(state));
            alarms_ = std::move(alarms);
            Fill(lvAlarms, rows);
            // Active alarms nobody has taken on stand out; the word in the state column says it too.
            for (int i = 0; i < lvAlarms->topLevelItemCount(); ++i)
                if (alarms_[static_cast<std::size_t>(i)].Active() &&
                    !alarms_[static_cast<std::size_t>(i)].acknowledged) {
                    QFont bold = lvAlarms->font();
                    bold.setBold(true);
                    for (int c = 0; c < lvAlarms->columnCount(); ++c)
                        lvAlarms->topLevelItem(i)->setFont(c, bold);
                }
            // Times and numbers whole; the longer texts as far as the window allows.
            for (int c = 0; c < lvAlarms->columnCount(); ++c)
                lvAlarms->resizeColumnToContents(c);
            ApplyFilter();
            UpdateAcknowledgeButton();
        };
    });
}

// A row stays visible when any of its columns contains the trimmed text, ignoring case. An empty
// filter shows every row. Hidden rows can stay selected.
void TfrmAlarms::ApplyFilter() {
    const QString text = edtAlarmFilter->text().trimmed();
    for (int i = 0; i < lvAlarms->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lvAlarms->topLevelItem(i);
        bool shown = text.isEmpty();
        for (int c = 0; !shown && c < lvAlarms->columnCount(); ++c)
            shown = item->text(c).contains(text, Qt::CaseInsensitive);
        item->setHidden(!shown);
    }
}

// The button is enabled only while a selected row is still unacknowledged and no query is running.
void TfrmAlarms::UpdateAcknowledgeButton() {
    bool any = false;
    for (QTreeWidgetItem* item : lvAlarms->selectedItems()) {
        const int row = lvAlarms->indexOfTopLevelItem(item);
        any = any || (row >= 0 && static_cast<std::size_t>(row) < alarms_.size() &&
                      !alarms_[static_cast<std::size_t>(row)].acknowledged);
    }
    btnAcknowledge->setEnabled(any && !queries_.Busy());
}

// Only rows that are selected, visible under the filter and not yet acknowledged are sent.
bool TfrmAlarms::btnAcknowledgeClick() {
    std::vector<std::int64_t> ids;
    for (QTreeWidgetItem* item : lvAlarms->selectedItems()) {
        const int row = lvAlarms->indexOfTopLevelItem(item);
        if (row >= 0 && static_cast<std::size_t>(row) < alarms_.size() && !item->isHidden() &&
            !alarms_[static_cast<std::size_t>(row)].acknowledged)
            ids.push_back(alarms_[static_cast<std::size_t>(row)].id);
    }
    if (ids.empty())
        return false;
    // Who acknowledges is kept in the settings: asked the first time only.
    std::string name;
    try {
        // The name is read from key Operator of section History in the settings file.
        name = Trim(IniFile(settingsFile_).ReadString("History", "Operator", ""));
    } catch (const std::exception&) {
        // An unreadable settings file: the name is asked for.
    }
    if (name.empty()) {
        // A cancel, or a name of blanks only, ends here with false; nothing is written or
        // acknowledged.
        if (!InputString("确认告警", "操作员姓名:", name, 0, false) || Trim(name).empty())
            return false;
        name = Trim(name);
        try {
            IniFile(settingsFile_).WriteString("History", "Operator", name);
        } catch (const std::exception& e) {
            ShowWarning(std::string("操作员姓名未能保存: ") + e.what());
        }
    }
    std::string note;
    // The note may be empty. The prompt names the count and the operator, as "确认 3 条告警 (name),
    // 备注:".
    if (!InputString("确认告警", "确认 " + std::to_string(ids.size()) + " 条告警 (" + name + "), 备注:", note,
                     0, true))
        return false;
    lblAlarmsState->setText(QStringLiteral("正在确认告警..."));
    // The button stays off while the write runs, so the same alarms cannot be sent twice.
    btnAcknowledge->setEnabled(false);
    queries_.Start([this, folder = dataFolder_, ids, name, note]() -> std::function<void()> {
        std::string problem;
        try {
            // refused holds the ids that could not be acknowledged; only their count is reported.
            const auto refused =
                SqliteHistoryStore::OpenForWriting(folder, Now())->Acknowledge(ids, name, note, Now());
            if (!refused.empty())
                problem = std::to_string(refused.size()) + " 条告警已由别人确认";
        } catch (const std::exception& e) {
            problem = std::string("告警未能确认: ") + e.what();
        }
        return [this, problem] {
            // The refresh is asked for while the runner is still busy with this answer, so it
            // waits in next_ and starts as soon as this answer returns. The warning shows
            // meanwhile.
            btnRefreshClick();
            if (!problem.empty())
                ShowWarning(problem);
        };
    });
    return true;
}

} // namespace brellis
