// The main window of the GPRS edition in remote mode over a register of its own, with the UDP server open on
// a free port of 127.0.0.1's, for the benchmarks that measure the real window (offscreen unless
// QT_QPA_PLATFORM says otherwise).
#pragma once

#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>

#include <memory>
#include <string>

#include "app/AppState.h"
#include "app/Editions.h"
#include "dialogs/DialogService.h"
#include "mainwindow/ufrmTest.h"
#include "stations/DataStoreIni.h"
#include "support/FreeUdpPort.h"
#include "support/TempDir.h"
#include "util/Paths.h"

namespace brellis {

struct RemoteWindow {
    test::TempDir dir;
    ScriptedDialogs dialogs;
    std::unique_ptr<TfrmTest> window;

    // Stations 1..stations named "控制柜N"; with terminalAddresses each has a learned address of its own on
    // loopback, so that no two stations' frames are the same command.
    RemoteWindow(int stations, bool terminalAddresses) {
        ApplyEdition(*FindEdition("brellis-gprs"));
        InitPaths(dir.path());
        window = std::make_unique<TfrmTest>();
        window->resize(1211, 616);
        window->show();
        while (!window->StartUpDone())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        window->findChild<QComboBox*>("cmbControlMode")->setCurrentIndex(1);
        TIDataTest& store = *window->State().Store;
        for (int n = 1; n <= stations; ++n) {
            store.AddStation("控制柜" + std::to_string(n), 2, 0xFFFF, "138" + std::to_string(10000000 + n),
                             n);
            if (terminalAddresses)
                store.SetStationIp(n, "127.0.0.1", 20000 + n);
        }
        window->RefreshStationList();
        dialogs.AnswerInput(std::to_string(test::FreeUdpPort()));
        window->findChild<QPushButton*>("btnOpenClose")->click();
    }
};

} // namespace brellis
