// The station history in the windows: one station's window (contact over the period as a strip, its
// availability, the commands with their outcomes, the clock drift, CSV export) and the alarm view. Both read
// History.db of the data folder with a connection of their own on a thread of their own: the window stays
// responsive (and the replies it hands on are taken in time) while a query runs, and its lists fill when the
// answer comes. The writer goes on meanwhile.
#pragma once

#include <QDialog>
#include <QWidget>

#include <functional>
#include <thread>
#include <vector>

#include "history/HistoryRecords.h"

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace brellis {

// One thin column per status read in time order: answered green, no answer red, a wrong reply orange.
class ContactStrip : public QWidget {
    Q_OBJECT

public:
    explicit ContactStrip(QWidget* parent = nullptr);
    void SetReads(std::vector<Outcome> outcomes);
    const std::vector<Outcome>& Reads() const { return outcomes_; }
    QSize sizeHint() const override { return {600, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<Outcome> outcomes_;
};

// One history query at a time off the window's thread; a query asked for while one runs follows it. The
// answer is shown on the window's thread; the thread is joined before its window goes, and an answer queued
// for a window that went is dropped.
class HistoryQueryRunner {
public:
    explicit HistoryQueryRunner(QObject* window) : window_(window) {}
    ~HistoryQueryRunner();
    HistoryQueryRunner(const HistoryQueryRunner&) = delete;
    HistoryQueryRunner& operator=(const HistoryQueryRunner&) = delete;

    // query runs on the worker and returns what is to be done on the window's thread.
    void Start(std::function<std::function<void()>()> query);
    // True from Start until the answer has been shown.
    bool Busy() const { return busy_; }

private:
    QObject* window_;
    bool busy_ = false;
    std::function<std::function<void()>()> next_;
    std::thread thread_;
};

class TfrmHistory : public QDialog {
    Q_OBJECT

public:
    // The history of the station (by its number; number 0 with the address) in the data folder.
    TfrmHistory(const StationRef& station, const std::string& dataFolder, QWidget* parent = nullptr);

    // Reads the period [dtpFrom, dtpTo] again, on the query thread.
    void btnQueryClick();
    // True while a query has not yet been shown.
    bool Loading() const { return queries_.Busy(); }
    // The period's status reads as a CSV file (UTF-8 with a byte-order mark); false when nothing was written.
    bool btnExportCsvClick();

private:
    StationRef station_;
    std::string dataFolder_;
    std::vector<StatusRecord> reads_;
    QDateEdit* dtpFrom = nullptr;
    QDateEdit* dtpTo = nullptr;
    QPushButton* btnQuery = nullptr;
    QPushButton* btnExportCsv = nullptr;
    ContactStrip* pbContactStrip = nullptr;
    QLabel* lblAvailability = nullptr;
    QLabel* lblBurning = nullptr;
    QTreeWidget* lvCommands = nullptr;
    QTreeWidget* lvClockDrift = nullptr;
    HistoryQueryRunner queries_{this}; // last: joined first
};

class TfrmAlarms : public QDialog {
    Q_OBJECT

public:
    TfrmAlarms(const std::string& dataFolder, const std::string& settingsFile, QWidget* parent = nullptr);
    // Reads the alarm log again (the active alarms and the ended ones not yet acknowledged), on the query
    // thread.
    void btnRefreshClick();
    // Acknowledges the selected alarms not yet acknowledged, with a note, under the operator's name from
    // the settings (asked for once); false when nothing was acknowledged or the operator cancelled.
    bool btnAcknowledgeClick();
    bool Loading() const { return queries_.Busy(); }

private:
    void ApplyFilter();
    void UpdateAcknowledgeButton();

    std::string dataFolder_;
    std::string settingsFile_;
    std::vector<AlarmEntry> alarms_; // as listed, row by row
    QLabel* lblAlarmsState = nullptr;
    QLineEdit* edtAlarmFilter = nullptr;
    QPushButton* btnAcknowledge = nullptr;
    QTreeWidget* lvAlarms = nullptr;
    HistoryQueryRunner queries_{this}; // last: joined first
};

} // namespace brellis
