// The run-time state the main window owns for the whole run: the settings, the connection flag, the store,
// the one station (TestStation) with its controller object (CurrentRtu), the decoded controller data and
// the three themes of the schedule page. InitGlobals builds it at the window's creation, DoneGlobals saves
// the settings and lets it go at the window's end.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "app/Settings.h"
#include "protocol/RtuData.h"
#include "schedule/OnOffInfo.h"
#include "util/DateTime.h"

namespace brellis {

class TIDataTest;
class TStation42Test;
class TRtu42;
class HistoryRecorder;

inline constexpr const char* kStoreUnavailable = "无法连接到数据库, 请检查后再试.";
inline constexpr const char* kTestStationName = "测试站点";

struct AppState {
    AppState();
    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    std::string SettingsFile;
    SystemSettings Settings;
    SystemSettings StartSettings; // as the run started: shutdown writes only what changed since
    bool PortOpen = false;
    std::unique_ptr<TIDataTest> Store;
    std::unique_ptr<TStation42Test> TestStation;
    RtuData Data;
    // Normal, weekend and holiday theme of the schedule page.
    std::array<TTheme, 3> PageThemes{};
    // The automatic sending's own normal, weekend and holiday themes: empty at every start, never stored.
    std::array<TTheme, 3> AutoRunThemes{};
    // The station history's writer, opened by the window on the data folder; empty while none is kept.
    // Shared with the sender's hook, so the last commands are written even if the sender outlives it.
    std::shared_ptr<HistoryRecorder> History;

    TRtu42& CurrentRtu() const;
};

// Reads the settings and writes them straight back, resets the port slots and the connection values
// (direct cable), clears the page themes, opens the store in the data folder (raising the general error
// "无法连接到数据库, 请检查后再试." when it cannot be used) and installs it as the process-wide store,
// computes the sunset and sunrise of today's working date at the stored place in the stored time zone
// (RecomputeSunTimes, which also remembers that day for the sender), and builds TestStation
// "测试站点" with the street-lamp flags of its loops cleared.
std::unique_ptr<AppState> InitGlobals(const std::string& settingsFile, const std::string& dataFolder);

// Saves the settings, runs closeConnection (which must stop every thread that uses the state), resets the
// port slots, uninstalls the store and frees the state.
void DoneGlobals(std::unique_ptr<AppState> state, const std::function<void()>& closeConnection);

} // namespace brellis
