// The status table of all stations (remote mode): one row per registered station with the outcome of its
// last loop-status read, a single read of the selected station, and the cyclic reading that walks the
// stations one step at a time and starts a new sweep at the operator's interval.
#pragma once

#include <cstdint>

#include "app/StatusTableRules.h"
#include "pages/Page.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QTreeWidget;

namespace brellis {

class StatusTablePage : public Page {
    Q_OBJECT

public:
    explicit StatusTablePage(PageHost& host, QWidget* parent = nullptr);

    std::vector<int> Items() const override { return {}; }
    void ShowReply(int /*item*/) override {}
    void ControlModeChanged(bool remote) override;
    void StationsChanged() override;
    void StationSelected(int position) override;

    // A loop-status read of the station (register number) ended; its decoded values are in the shared
    // data unless it timed out.
    void UpdateStatusTable(std::int32_t number, bool timedOut);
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

private:
    void RebuildRows(bool withInfo);
    void SetCyclingControlsEnabled(bool enabled);

    StatusCache cache_;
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
};

} // namespace brellis
