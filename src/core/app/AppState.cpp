/*
 * Builds the run's state in a fixed order and tears it down again. Start-up reads the settings,
 * empties the themes, opens the store and installs it process-wide only once it reports a
 * connection, then computes the day's sun times from the stored place and builds the single test
 * station. Teardown saves the settings that changed since start-up. It then closes the connection
 * through the caller's callback before it uninstalls the store, and frees the state last.
 */
#include "app/AppState.h"

#include "app/RegionTable.h"
#include "comm/Connection.h"
#include "comm/PortSlots.h"
#include "protocol/DataStore.h"
#include "schedule/SunTable.h"
#include "stations/DataStoreIni.h"
#include "stations/Station4Class.h"
#include "util/Clock.h"
#include "util/Error.h"
#include "util/Paths.h"

namespace brellis {

AppState::AppState() = default;
AppState::~AppState() = default;

// Dereferences TestStation, so this holds only for a state InitGlobals has built, which always
// sets it.
TRtu42& AppState::CurrentRtu() const {
    return TestStation->CurrentRtu();
}

std::unique_ptr<AppState> InitGlobals(const std::string& settingsFile, const std::string& dataFolder) {
    auto state = std::make_unique<AppState>();
    state->SettingsFile = settingsFile;
    state->Settings = StartUpSettings(settingsFile);
    // This copy is the baseline DoneGlobals compares against, so only settings changed during the
    // run are written back.
    state->StartSettings = state->Settings;

    PortSlots().Reset();
    for (TTheme& theme : state->PageThemes)
        ResetTheme(theme);
    for (TTheme& theme : state->AutoRunThemes)
        ResetTheme(theme);

    InstallRegionTable(dataFolder, ShippedRegionTables(ProgramFolder()));
    // A store that throws while opening and one that opens but reports no connection both end in
    // the same general error.
    try {
        state->Store = std::make_unique<TIDataTest>(dataFolder);
    } catch (const std::exception&) {
        Fail(kStoreUnavailable);
    }
    if (!state->Store->IsConnected())
        Fail(kStoreUnavailable);
    // Installed only after the connection check, so the process-wide store is never one that
    // failed to connect.
    SetDataStore(state->Store.get());

    // The same day and zone as the sender's daily recomputation, so that opening a connection later does
    // not move the times.
    RecomputeSunTimes(SunWorkingDate(Now()), state->Settings.Longitude, state->Settings.Latitude,
                      state->Settings.TimeZone);

    TStationInfo info;
    info.StationNumber = 1;
    info.Name = kTestStationName;
    info.RtuAddress1 = 1;
    info.RtuAddress2 = 0;
    info.CommType = 0;
    info.FeatureByte = 4;
    state->TestStation = std::make_unique<TStation42Test>(info);
    // Loops are numbered from 1 to LoopCount; a number for which GetLoop gives null is skipped.
    for (int n = 1; n <= state->TestStation->LoopCount(); ++n)
        if (TLoop* loop = state->TestStation->GetLoop(n))
            loop->IsStreetLamp = false;
    state->Store->LoopNames().fill({});

    ApplyControlMode(kDirectCable);
    return state;
}

void DoneGlobals(std::unique_ptr<AppState> state, const std::function<void()>& closeConnection) {
    // A null state has nothing to save, and closeConnection is not run for it.
    if (!state)
        return;
    SaveChangedSettings(state->StartSettings, state->Settings, state->SettingsFile);
    // The connection is closed before the store is uninstalled and the state freed, so the threads
    // it stops no longer touch either.
    if (closeConnection)
        closeConnection();
    state->PortOpen = false;
    PortSlots().Reset();
    SetDataStore(nullptr);
    state.reset();
}

} // namespace brellis
