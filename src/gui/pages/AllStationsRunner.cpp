/*
 * Drives an AllStationsJob from a single-shot timer, so a run over the station list is cut into
 * short turns on the GUI thread. Start sizes the job from the host's station entries, remembers
 * the selected row and shows the panel. Each Turn asks the job for positions while the sender has
 * free task room, selects each one through the host, runs the work, then selects the remembered
 * row again. Finish is reached from Turn when the job is finished, or from Cancel; it stops the
 * timer, drops the job and the work, hides the panel and emits finished.
 */
#include "pages/AllStationsRunner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <exception>

#include "app/AppState.h"
#include "comm/uthrdSender.h"
#include "pages/Page.h"
#include "stations/DataStoreIni.h"

namespace brellis {

namespace {

// A turn hands over stations for at most this long, then lets the window breathe.
constexpr std::chrono::milliseconds kTurnBudget{15};
// How soon the next turn comes while the queue has room, and while it is full.
constexpr int kNextTurnMs = 0;
// Used when a turn handed over no station, so retries wait 250 ms instead of spinning on a full
// queue.
constexpr int kQueueFullWaitMs = 250;

} // namespace

AllStationsRunner::AllStationsRunner(PageHost& host, QWidget* panelParent)
    : QObject(panelParent), host_(host) {
    panel_ = new QWidget(panelParent);
    panel_->setObjectName("pnlAllStationsProgress");
    auto* row = new QHBoxLayout(panel_);
    row->setContentsMargins(0, 0, 0, 0);
    text_ = new QLabel(panel_);
    bar_ = new QProgressBar(panel_);
    bar_->setObjectName("gugAllStations");
    cancel_ = new QPushButton(QStringLiteral("取消"), panel_);
    cancel_->setObjectName("btnCancelAllStations");
    row->addWidget(text_);
    row->addWidget(bar_, 1);
    row->addWidget(cancel_);
    panel_->hide();
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] { Turn(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { Cancel(); });
}

AllStationsRunner::~AllStationsRunner() = default;

bool AllStationsRunner::Start(const std::string& text, std::size_t commandsPerStation, StationWork work) {
    if (job_)
        return false;
    const int count = static_cast<int>(host_.StationEntries().size());
    job_ = std::make_unique<AllStationsJob>(count, commandsPerStation);
    work_ = std::move(work);
    remembered_ = host_.SelectedStationIndex();
    text_->setText(QString::fromStdString(text));
    bar_->setRange(0, count);
    bar_->setValue(0);
    panel_->show();
    timer_->start(kNextTurnMs);
    return true;
}

void AllStationsRunner::Cancel() {
    if (!job_)
        return;
    job_->Cancel();
    Finish();
}

void AllStationsRunner::Turn() {
    if (!job_)
        return;
    const auto start = std::chrono::steady_clock::now();
    TIDataTest& store = *host_.State().Store;
    // Quiet mode and the all-stations flag are on only for the length of the loop. The catch below
    // keeps a throwing work call from skipping their reset.
    store.SetQuietHandOver(true);
    SetAllStationsHandOver(true);
    bool handed = false;
    // The budget is checked only before each station, so one slow work call can push a turn past
    // 15 ms; longestTurnMs_ records that.
    while (std::chrono::steady_clock::now() - start < kTurnBudget) {
        const std::optional<int> position = job_->Next(FreeTaskRoom());
        if (!position)
            break;
        handed = true;
        host_.SelectStationAt(*position);
        try {
            work_(*position);
        } catch (const std::exception& e) {
            // One station's failure does not stop the others.
            host_.AddMonitorLine(e.what());
        }
    }
    SetAllStationsHandOver(false);
    store.SetQuietHandOver(false);
    // The row is restored only if a station was selected during this turn.
    if (handed)
        host_.SelectStationAt(remembered_);
    bar_->setValue(job_->Done());
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (ms > longestTurnMs_)
        longestTurnMs_ = ms;
    if (job_->Finished())
        Finish();
    else
        timer_->start(handed ? kNextTurnMs : kQueueFullWaitMs);
}

// Reads Cancelled before the job is reset. Both callers check job_ first, so a job always exists
// here.
void AllStationsRunner::Finish() {
    timer_->stop();
    const bool cancelled = job_->Cancelled();
    job_.reset();
    work_ = {};
    panel_->hide();
    emit finished(cancelled);
}

} // namespace brellis
