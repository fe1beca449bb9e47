// Runs an operation over every station of the list (a theme written to all, the automatic sending) without
// freezing the window: each turn of the event loop selects a few stations in turn, lets the operation queue
// their commands while the command queue has room for them, and gives the window back; a progress panel
// shows how far it got and can cancel the rest. The selected station is the same before and after a turn.
//
// Usage: place ProgressPanel() in the page's layout, then
//   runner.Start("正在写入...", commandsPerStation, [&](int position) { /* TestStation is that station */ });
#pragma once

#include <QObject>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "app/AllStationsJob.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QWidget;

namespace brellis {

class PageHost;

class AllStationsRunner : public QObject {
    Q_OBJECT

public:
    using StationWork = std::function<void(int position)>;

    AllStationsRunner(PageHost& host, QWidget* panelParent);
    ~AllStationsRunner() override;

    // The panel with the text, the progress bar and the cancel button; hidden while nothing runs.
    QWidget* ProgressPanel() const { return panel_; }

    // Starts over every station of the list; work runs once per station with TestStation configured for it
    // and queues at most commandsPerStation commands. False when a run is going on already.
    bool Start(const std::string& text, std::size_t commandsPerStation, StationWork work);
    void Cancel();
    bool Running() const { return job_ != nullptr; }
    // One turn now (the timer calls it; tests and benchmarks may too).
    void Turn();
    // The longest turn so far, in milliseconds: how long the window was held at most.
    double LongestTurnMs() const { return longestTurnMs_; }

signals:
    void finished(bool cancelled);

private:
    void Finish();

    PageHost& host_;
    std::unique_ptr<AllStationsJob> job_;
    StationWork work_;
    int remembered_ = -1;
    double longestTurnMs_ = 0;
    QTimer* timer_ = nullptr;
    QWidget* panel_ = nullptr;
    QLabel* text_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace brellis
