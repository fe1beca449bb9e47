// The status table of all stations (remote mode): one row per registered station with the outcome of its
// last loop-status read, a single read of the selected station, and the cyclic reading that walks the
// stations one step at a time and starts a new sweep at the operator's interval.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>

#include "app/StatusTableRules.h"
#include "dialogs/ufrmHistory.h"
#include "pages/Page.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace brellis {

class StatusTablePage : public Page {
    Q_OBJECT

public:
    explicit StatusTablePage(PageHost& host, QWidget* parent = nullptr);

    std::vector<int> Items() const override { return {}; }

    QString ReadButtonName() const override { return QStringLiteral("btnReadStatus"); }
    void ShowReply(int /*item*/) override {}
    void ControlModeChanged(bool remote) override;
    void StationsChanged() override;
    void StationSelected(int position) override;

    // A loop-status read of the station (register number) ended; its decoded values are in the shared
    // data unless it timed out.
    void UpdateStatusTable(std::int32_t number, bool timedOut);
    // A command to the station (register number) got a reply that did not answer it; the row shows it in
    // its own tint, the selection stays where it is.
    void WrongReplyFrom(std::int32_t number);
    // The step timer's handler; the sender also runs it at once when a reply answers its command.
    void tmAutoReadStatusTimer();
    // Sets the step timer's interval and enables it (the sender's retry after an unrelated reply).
    void SetStatusTimer(int intervalMs);

    void btnReadStatusClick();
    void btnAutoReadStatusClick();
    void tmAutoReadAllStationsTimer();
    void lvAllStationsInfoMouseDown();
    // "导出...": the table's rows as a CSV file the operator chooses; false when nothing was written.
    bool btnExportClick();
    // "历史" (and a double click on a row): the selected station's history window; "告警": the alarm view.
    void btnHistoryClick();
    void btnAlarmsClick();

    const StatusCache& Cache() const { return cache_; }
    bool Cycling() const;
    // The row of the station at the list position; nullptr when it has none.
    QTreeWidgetItem* RowOfStation(int position) const;
    // The tooltip of a loop or input cell of the row: its number, state and (loops) its name in the register,
    // and the alarms the loop stands in.
    QString CellToolTip(const QTreeWidgetItem* row, int column, int cell) const;
    // Reads the active alarms from the station history, on a thread of its own: the loops they name (lit by
    // day, …) are framed in red, and alarms raised since the last look are said (monitor and tray). Runs at
    // most every 10 s while status reads come in.
    void RefreshLoopAlarms();
    bool LoopAlarmsLoading() const { return alarmQueries_.Busy(); }
    // The kinds of the active alarms of the station's loop (1..16), as words; empty: none.
    QString LoopAlarmText(std::int32_t number, int loop) const;

private:
    // While the table follows the stations panel (rebuilds, a selection made elsewhere), a change of its
    // current row is not the operator's pick.
    struct FollowPanel {
        explicit FollowPanel(StatusTablePage& page) : page_(page), was_(page.followingPanel_) {
            page.followingPanel_ = true;
        }
        ~FollowPanel() { page_.followingPanel_ = was_; }
        FollowPanel(const FollowPanel&) = delete;
        FollowPanel& operator=(const FollowPanel&) = delete;
        StatusTablePage& page_;
        bool was_;
    };

    void RebuildRows(bool withInfo);
    void ApplyFilter();
    void SetCyclingControlsEnabled(bool enabled);

    StatusCache cache_;
    bool followingPanel_ = false;
    std::vector<StatusRow> rows_;                 // by list position
    std::vector<QTreeWidgetItem*> rowOfPosition_; // the table's item of each list position
    QLabel* lblStatusSummary = nullptr;
    QLineEdit* edtStatusFilter = nullptr;
    QCheckBox* cbSelectAllStations = nullptr;
    QLineEdit* edtAutoReadStatus = nullptr;
    QLabel* lblAutoReadStatus = nullptr;
    QPushButton* btnAutoReadStatus = nullptr;
    QPushButton* btnReadStatus = nullptr;
    QPushButton* btnExportStatus = nullptr;
    QPushButton* btnHistory = nullptr;
    QPushButton* btnAlarms = nullptr;
    QTreeWidget* lvAllStationsInfo = nullptr;
    QTimer* tmAutoReadStatus = nullptr;
    QTimer* tmAutoReadAllStations = nullptr;
    // Per station: each loop's active alarm kinds.
    std::map<std::int32_t, std::array<QString, 16>> loopAlarms_;
    std::chrono::steady_clock::time_point loopAlarmsRead_{};
    std::int64_t lastAlarmId_ = -1;         // the newest alarm seen; -1 before the first look
    HistoryQueryRunner alarmQueries_{this}; // last: joined first
};

} // namespace brellis
