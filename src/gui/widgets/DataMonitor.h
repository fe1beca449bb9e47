// The data monitor: the visible lines of the traffic (never more than 500: the 501st clears them), the
// history behind them that clearing never touches, time stamps on new lines, saving the history, the daily
// traffic log, and the decoded view of the frame behind a line ("解析" on its context menu).
#pragma once

#include <QGroupBox>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/MonitorHistory.h"

class QCheckBox;
class QPlainTextEdit;
class QPoint;
class QPushButton;

namespace brellis {

class DataMonitor : public QGroupBox {
    Q_OBJECT

public:
    explicit DataMonitor(QWidget* parent = nullptr);
    ~DataMonitor() override;

    // Adds the text; every line break (CR LF, LF or CR) starts a new line.
    void AddText(const std::string& text);
    // Adds the lines that report a command sent or a reply received; the first of them keeps the frame.
    void AddFrameText(const std::string& text, const Bytes& frame, bool sent, int item);

    void SetTimeStamps(bool on);
    bool TimeStamps() const;
    // Starts the daily traffic log in the folder; an empty folder stops it.
    void SetTrafficLogFolder(const std::string& folder);

    // Empties the visible lines; the history keeps them.
    void ClearView();
    // Asks for a file and writes the history to it; false when nothing was written.
    bool SaveHistory();

    const MonitorHistory& History() const { return history_; }
    int VisibleLines() const { return static_cast<int>(visible_.size()); }
    // The history entry behind a visible line (0-based), nullptr when it has none or has been dropped.
    const MonitorEntry* EntryOfLine(int line) const;
    // Opens the decoded view of the frame behind a visible line; nullptr when there is no frame.
    QWidget* ShowDecodedView(int line);

    QPlainTextEdit* View() const { return memMessages; }

signals:
    // A double click on the lines (the main window toggles the other terminals' lines with it).
    void LinesDoubleClicked();
    void TimeStampsChanged(bool on);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void AddLines(const std::string& text, const Bytes* frame, bool sent, int item);
    void AddLine(MonitorEntry entry);
    void ShowContextMenu(const QPoint& pos);

    MonitorHistory history_;
    std::vector<std::uint64_t> visible_; // the history serial number of each visible line
    std::unique_ptr<TrafficLog> trafficLog_;
    bool caretPending_ = false;
    QPlainTextEdit* memMessages = nullptr;
    QCheckBox* chkShowTime = nullptr;
    QPushButton* btnSaveMessages = nullptr;
    QPushButton* btnClearMessages = nullptr;
};

} // namespace brellis
