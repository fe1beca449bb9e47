// How worker threads reach the user-interface thread: work that must run there (and that the worker waits
// for), window messages posted to the main window, and the handful of station-list and timer actions that
// the sender and the UDP channel ask of the windows. The GUI implements the bridge on its event loop; tests
// and the command-line tool bring their own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "util/Bytes.h"

namespace brellis {

// Messages to the main window.
enum WindowMessage : int {
    WM_RTU_DATA = 1235,         // wParam item (255 or last item on a time-out), lParam 0 data, -1 time-out
    WM_DEFERRED_START = 1236,   // the window finishes its start-up
    WM_STATUS_UPDATE = 1237,    // status-table step; its handler is called directly
    WM_STATION_ANSWERED = 1238, // wParam station number, lParam 1 heard from, 0 a frame went to it
    WM_AUTO_SEND_DUE = 1239,    // the daily sending of the operator's on/off times is due
};

// Item carried by a time-out message in the GPRS edition.
inline constexpr std::intptr_t kTimeoutItemGprs = 255;
inline constexpr std::intptr_t kTimeoutParam = -1;

class UiBridge {
public:
    virtual ~UiBridge() = default;
    virtual void RunAndWait(std::function<void()> work) = 0; // runs on the UI thread, in order
    virtual void Post(int message, std::intptr_t wParam, std::intptr_t lParam) = 0; // no wait
};

// The window actions the communication layer needs. Every callback runs on the user-interface thread
// (workers call them through UiBridge::RunAndWait). A missing callback is skipped.
struct UiCallbacks {
    // Adds one line to the data monitor.
    std::function<void(const std::string& line)> AddMonitorLine;
    // Adds the lines that report a command sent (sent true) or a reply received, with the frame behind them
    // and its item (a Modbus reply does not name its own). Without it, AddMonitorLine shows the lines.
    std::function<void(const std::string& lines, const Bytes& frame, bool sent, int item)> AddMonitorFrameLine;
    // Number of entries in the station list.
    std::function<int()> StationCount;
    // Selects the entry at the 0-based position.
    std::function<void(int position)> SelectEntry;
    // Appends "*" to the text of the entry at the 0-based position unless it already holds one.
    std::function<void(int position)> MarkEntry;
    // Removes every "*" from the selected entry's text.
    std::function<void()> UnmarkSelected;
    // Sets the text of the entry that carries the station number.
    std::function<void(std::int32_t number, const std::string& text)> SetEntryText;
    // The selected entry's station number (list position + 1), 0 when nothing is selected.
    std::function<std::int32_t()> SelectedStationNumber;
    // Whether the entry carrying this station number is the selected one.
    std::function<bool(std::int32_t number)> IsSelectedStation;
    // The station-selection handler: configures TestStation from the selected entry.
    std::function<void()> RunStationSelection;
    // The status timer's handler, run now.
    std::function<void()> RunStatusTimerNow;
    // Sets the status timer's interval and enables it.
    std::function<void(int intervalMs)> SetStatusTimer;
    // The 0-based list position of the entry carrying the station number, -1 when none does.
    std::function<int(std::int32_t number)> PositionOfStation;
    // Removes every "*" from the text of the entry at the 0-based position.
    std::function<void(int position)> UnmarkEntry;
    // A loop-status read of the station (register number) ended: decoded into the shared data, or timed
    // out. Run before the window message of the reply is posted.
    std::function<void(std::int32_t number, bool timedOut)> StationStatus;
};

} // namespace brellis
