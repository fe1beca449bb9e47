// The station history in the windows: one station's window (contact over the period as a strip, its
// availability, the commands with their outcomes, the clock drift, CSV export) and the alarm view. Both read
// History.db of the data folder with a connection of their own; the writer goes on meanwhile.
#pragma once

#include <QDialog>
#include <QWidget>

#include <vector>

#include "history/HistoryRecords.h"

class QDateEdit;
class QLabel;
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

class TfrmHistory : public QDialog {
    Q_OBJECT

public:
    // The history of the station (by its number; number 0 with the address) in the data folder.
    TfrmHistory(const StationRef& station, const std::string& dataFolder, QWidget* parent = nullptr);

    // Reads the period [dtpFrom, dtpTo] again.
    void btnQueryClick();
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
    QTreeWidget* lvCommands = nullptr;
    QTreeWidget* lvClockDrift = nullptr;
};

class TfrmAlarms : public QDialog {
    Q_OBJECT

public:
    TfrmAlarms(const std::string& dataFolder, const std::string& settingsFile, QWidget* parent = nullptr);
    void btnRefreshClick();

private:
    std::string dataFolder_;
    std::string settingsFile_;
    QLabel* lblAlarmsState = nullptr;
    QTreeWidget* lvAlarms = nullptr;
};

} // namespace brellis
