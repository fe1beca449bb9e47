// The main window under test: a data folder of its own, the edition chosen by the test, questions
// answered by the scripted dialog service, and rtu-sim on a pty as the controller when a test needs one.
#pragma once

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/Editions.h"
#include "dialogs/DialogService.h"
#include "mainwindow/ufrmTest.h"
#include "stations/DataStoreIni.h"
#include "support/FreeUdpPort.h"
#include "support/RtuSim.h"
#include "support/TempDir.h"
#include "util/Paths.h"

namespace brellis::test {

// Processes events until the condition holds or limitMs has passed; the condition's last value.
inline bool WaitFor(const std::function<bool()>& condition, int limitMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end)
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class MainWindowTest : public ::testing::Test {
protected:
    void TearDown() override {
        window.reset();
        ApplyEdition(*FindEdition("brellis-serial"));
    }

    // Builds the window of the edition over the data folder, shows it and lets the deferred start-up run.
    void Start(const char* edition = "brellis-serial") {
        ApplyEdition(*FindEdition(edition));
        InitPaths(dir.path());
        window = std::make_unique<TfrmTest>();
        if (window->StartFailed())
            return;
        window->show();
        started = WaitFor([&] { return window->StartUpDone(); });
    }

    // The GPRS edition in remote mode with the stations registered under numbers 1, 2, ... (device IDs
    // 1380000000N) and the UDP server open on a free port of 127.0.0.1's; the port.
    int StartGprsRemote(const std::vector<std::string>& names) {
        Start("brellis-gprs");
        EXPECT_TRUE(started);
        if (!started)
            return 0;
        Find<QComboBox>("cmbControlMode")->setCurrentIndex(1);
        TIDataTest& store = *window->State().Store;
        for (int n = 1; n <= static_cast<int>(names.size()); ++n)
            EXPECT_EQ(store.AddStation(names[n - 1], 2, 0xFFFF, "1380000000" + std::to_string(n), n), n);
        window->RefreshStationList();
        const int port = FreeUdpPort();
        dialogs.AnswerInput(std::to_string(port));
        Find<QPushButton>("btnOpenClose")->click();
        EXPECT_TRUE(window->State().PortOpen);
        dialogs.Clear();
        return port;
    }

    // rtu-sim plays the terminals of stations 1 and 2 and a silent one for station 3 (as StartGprsRemote
    // registers them), all sending to the port; true once all three have registered, with the addresses
    // learnt shown in the station fields. The answering ones prove their address at once; the silent one is
    // taken after the reply time-out and one more read (about 30 s).
    bool StartThreeTerminals(int port) {
        answering = std::make_unique<SimProcess>(GprsTerminalArgs(port, {1, 2}), false);
        silent = std::make_unique<SimProcess>(GprsTerminalArgs(port, {3}, true), false);
        TIDataTest& store = *window->State().Store;
        const bool registered = WaitFor(
            [&] {
                for (int n = 1; n <= 3; ++n) {
                    TStationRecord record;
                    if (!store.GetStation(n, record) || record.IpAddress.empty())
                        return false;
                }
                return true;
            },
            45000);
        window->RefreshStationList();
        return registered;
    }

    // The settings file of this test program in the data folder.
    std::string SettingsPath() const { return SettingsFile(); }

    template <class T> T* Find(const char* name) const { return window->findChild<T*>(name); }

    // The last line of the data monitor that holds the text; -1 when none does.
    int LastMonitorLineWith(const QString& text) const {
        const QTextDocument* lines = Find<QPlainTextEdit>("memMessages")->document();
        for (int i = lines->blockCount() - 1; i >= 0; --i)
            if (lines->findBlockByNumber(i).text().contains(text))
                return i;
        return -1;
    }

    TempDir dir;
    ScriptedDialogs dialogs;
    std::unique_ptr<TfrmTest> window;
    bool started = false;
    std::unique_ptr<SimProcess> answering; // StartThreeTerminals' terminals
    std::unique_ptr<SimProcess> silent;
};

} // namespace brellis::test
