// What every working page of the main window is: a widget that owns the controls of some controller items,
// fills them when a reply of one of those items has been decoded, and reaches the window only through the
// PageHost below (the shared state, the check before a command, the data monitor).
#pragma once

#include <QWidget>

#include <string>
#include <vector>

#include "app/StatusTableRules.h"

namespace brellis {

struct AppState;

// The main window's services a page may use.
class PageHost {
public:
    virtual ~PageHost() = default;
    virtual AppState& State() = 0;
    // The check before every controller command; false: the command is not built.
    virtual bool PrepareCommand() = 0;
    // Remote control mode (stations of the register) rather than the direct cable.
    virtual bool IsRemote() const = 0;
    virtual void AddMonitorLine(const std::string& text) = 0;
    // The station selected in the stations panel, 1-based; 0 when none is.
    virtual int SelectedStationNumber() const = 0;

    // The stations panel's list, for pages that walk the stations. Positions are 0-based.
    virtual std::vector<StationListEntry> StationEntries() const { return {}; }
    virtual int SelectedStationIndex() const { return -1; }
    // Selects the entry at the position (-1: none) and configures TestStation from it, as a click does.
    virtual void SelectStationAt(int /*position*/) {}
    // A new alarm in the station history: said in the data monitor and, where there is one, the tray.
    virtual void NotifyAlarm(const std::string& text) { AddMonitorLine(text); }
};

class Page : public QWidget {
    Q_OBJECT

public:
    Page(PageHost& host, QWidget* parent = nullptr) : QWidget(parent), host_(host) {}

    // The items whose decoded values this page shows.
    virtual std::vector<int> Items() const = 0;
    // A reply of one of Items() has been decoded into the shared data: show it.
    virtual void ShowReply(int item) = 0;
    // Called once the window's deferred start-up runs (message 1236), after the settings are in place.
    virtual void StartUp() {}
    // The control mode or the station list changed.
    virtual void ControlModeChanged(bool /*remote*/) {}
    // The station list was rebuilt (entries added, renamed, removed or re-marked).
    virtual void StationsChanged() {}
    // The station at the 0-based position (-1: none) became the selected one.
    virtual void StationSelected(int /*position*/) {}
    // objectName of the button that F5 presses on this page (its main read); empty: none.
    virtual QString ReadButtonName() const { return {}; }

protected:
    PageHost& Host() { return host_; }
    AppState& State() { return host_.State(); }

private:
    PageHost& host_;
};

} // namespace brellis
