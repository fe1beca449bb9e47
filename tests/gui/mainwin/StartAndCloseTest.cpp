// Start-up, shutdown, the editions' texts, the close query and the control-mode switch of the main window.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>

#include <filesystem>

#include "comm/Connection.h"
#include "gui/mainwin/MainWindowFixture.h"
#include "stations/DataStoreIni.h"
#include "stations/Station4Class.h"
#include "util/IniFile.h"

using namespace brellis;
using namespace brellis::test;

// The stored ControlMode 1 and AutoRun 1 must be overridden at start-up, and the station's stored
// IP address must be cleared.
TEST_F(MainWindowTest, StartsInDirectCableWithTheConnectionClosedWhateverWasStored) {
    TempDir scratch;
    // The edition and paths are set by hand, so SettingsPath() points into dir and the file can be
    // written before any window exists.
    ApplyEdition(*FindEdition("brellis-serial"));
    InitPaths(dir.path());
    IniFile(SettingsPath()).WriteString("System", "ControlMode", "1");
    IniFile(SettingsPath()).WriteString("System", "AutoRun", "1");
    IniFile(SettingsPath()).WriteString("System", "RtuAddress", "20");
    {
        TIDataTest store(dir.path());
        const std::int32_t n = store.AddStation("东门", 0, 0, "", 5);
        ASSERT_GT(n, 0);
        store.SetStationIp(n, "10.0.0.7", 4001);
    }

    Start();
    ASSERT_TRUE(started);
    // Index 0 even though the file said 1. The shutdown check below shows the override is also
    // written back.
    EXPECT_EQ(Find<QComboBox>("cmbControlMode")->currentIndex(), 0);
    EXPECT_EQ(Find<QStackedWidget>("nbStationSelection")->currentWidget()->objectName(), "pgRtuSelection");
    EXPECT_FALSE(Find<QCheckBox>("cbAutoRun")->isChecked());
    EXPECT_EQ(Find<QGroupBox>("gbPortSettings")->title(), QStringLiteral(" 端口(尚未打开): "));
    EXPECT_EQ(Find<QPushButton>("btnOpenClose")->text(), QStringLiteral("打开"));
    EXPECT_EQ(Find<QLineEdit>("edtRtuAddress")->text(), "20"); // decimal, as it is read back
    const QTabWidget* pages = Find<QTabWidget>("pcMain");
    EXPECT_FALSE(pages->isTabVisible(pages->indexOf(Find<QWidget>("tsAutoRun"))));
    EXPECT_FALSE(pages->isTabVisible(pages->indexOf(Find<QWidget>("tsStatusTab"))));
    QStringList pageNames;
    for (int i = 0; i < pages->count(); ++i) {
        pageNames << pages->widget(i)->objectName();
    }
    EXPECT_EQ(pageNames, (QStringList{"tsSetting", "tsOthers", "tsSetFixedTimer", "tsSetTempTimer",
                                      "tsAutoRun", "tsStatusTab"}));
    // 5000 ms is the direct-cable reply time-out. Remote mode uses 8000 or 15000 ms.
    EXPECT_EQ(Connection().ReplyTimeout.load(), 5000);
    EXPECT_EQ(Find<QLabel>("lblRtuLongitude")->text(), QStringLiteral("经度(-180-180):"));
    EXPECT_EQ(Find<QLabel>("lblLongLat")->text(), QStringLiteral("103.39E,  23.37N"));
    EXPECT_FALSE(Find<QPushButton>("btnReceiveRtuAddress")->isVisible());
    // Addresses the GPRS terminals last came from do not outlive a start.
    TStationRecord record;
    // The station added above is the first one, so it is numbered 1.
    ASSERT_TRUE(window->State().Store->GetStation(1, record));
    EXPECT_EQ(record.IpAddress, "");
    EXPECT_EQ(record.IpPort, 0);
    EXPECT_EQ(dialogs.Messages().size(), 0u);

    // The stored file holds every key after the start; the shutdown writes what changed in the run.
    EXPECT_EQ(IniFile(SettingsPath()).ReadString("System", "DefaultCommDevice", "missing"), "0");
    window->State().Settings.PortName = "/dev/ttyUSB3";
    // Destroying the window runs the shutdown that saves the settings. PortName was changed in
    // memory only, so finding it in the file proves the save.
    window.reset();
    EXPECT_EQ(IniFile(SettingsPath()).ReadString("System", "PortName", ""), "/dev/ttyUSB3");
    EXPECT_EQ(IniFile(SettingsPath()).ReadString("System", "ControlMode", ""), "0");
    // ControlMode and AutoRun read 0 because the start reset them, not because the test changed
    // them.
    EXPECT_EQ(IniFile(SettingsPath()).ReadString("System", "AutoRun", ""), "0");
}

TEST_F(MainWindowTest, WeekdayBoxesComeBackAtTheNextStart) {
    Start();
    ASSERT_TRUE(started);
    Find<QCheckBox>("cbSaturday")->setChecked(true);
    Find<QCheckBox>("cbSunday")->setChecked(true);
    window.reset();
    // The shutdown writes ControlMode even though this run never touched the mode combo.
    EXPECT_EQ(IniFile(SettingsPath()).ReadString("System", "ControlMode", "missing"), "0");

    // The second Start reads the file the first shutdown wrote, within the same dir.
    Start();
    ASSERT_TRUE(started);
    EXPECT_FALSE(Find<QCheckBox>("cbMonday")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>("cbSaturday")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>("cbSunday")->isChecked());
}

TEST_F(MainWindowTest, EachEditionHasItsTitleLabelNoticeAndCloseQuery) {
    struct Case {
        const char* edition;
        const char* caption;
        const char* phoneLabel;
        bool asks;
    };
    // Only the internal edition neither asks on close nor starts without a notice. The asks flag
    // drives both expectations.
    const Case cases[] = {
        {"brellis-gprs", "Orvane可编程照明智能控制器实用工具(Kestro系列16Bit-GPRS) 14.07.31",
         "设备ID :", true},
        {"brellis-serial", "Orvane可编程照明智能控制器实用工具(Kestro系列16Bit-串口遥控) 14.07.31",
         "SIM卡号:", true},
        {"brellis-modbus", "Orvane可编程照明智能控制器实用工具(Kestro系列16Bit-Modbus协议) 14.07.31",
         "SIM卡号:", true},
        {"brellis-modbus-internal",
         "Orvane可编程照明智能控制器实用工具(Kestro系列16Bit-Modbus协议) 14.07.31(内部使用版)",
         "SIM卡号:", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edition);
        // Clearing first keeps this edition's start-up notices apart from those of the previous
        // loop pass.
        dialogs.Clear();
        Start(c.edition);
        ASSERT_TRUE(started);
        EXPECT_EQ(window->windowTitle(), QString::fromUtf8(c.caption));
        // The application name comes from the edition table's title, not from the window caption.
        EXPECT_EQ(QApplication::applicationName(), QString::fromUtf8(FindEdition(c.edition)->title));
        EXPECT_EQ(Find<QLabel>("lblStationPhoneNumber")->text(), QString::fromUtf8(c.phoneLabel));
        const std::vector<std::string> notices = dialogs.Messages();
        EXPECT_EQ(notices,
                  c.asks ? std::vector<std::string>{} : std::vector<std::string>{"此版本为内部使用版."});

        dialogs.Clear();
        if (c.asks) {
            // AnswerConfirm sets up the answer for the next confirm shown, so close is refused and
            // the window stays.
            dialogs.AnswerConfirm(false);
            window->close();
            EXPECT_TRUE(window->isVisible()) << "\"否\" keeps the window";
            ASSERT_EQ(dialogs.Log().size(), 1u);
            EXPECT_EQ(dialogs.Log()[0].kind, ScriptedDialogs::Shown::Confirm);
            EXPECT_EQ(dialogs.Log()[0].text, "确认要退出系统吗?");
            EXPECT_EQ(dialogs.Log()[0].caption, "请确认");
            // The tray's exit entry asks the same question.
            dialogs.AnswerConfirm(false);
            window->findChild<QAction*>("piClose")->trigger();
            EXPECT_TRUE(window->isVisible());
            EXPECT_EQ(dialogs.Log().back().text, "确认要退出系统吗?");
            // This answer is used by the close after the if. For the internal edition no confirm
            // appears and none is set up, so Unanswered stays 0 in both cases.
            dialogs.AnswerConfirm(true);
        }
        window->close();
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(dialogs.Unanswered(), 0);
        window.reset();
    }
}

// The store's own refusal is covered with the shared state; here the data folder vanished, so the
// settings file cannot be written either, and that is what the operator is told.
TEST_F(MainWindowTest, AFailedStartIsToldAndTheWindowReportsIt) {
    TempDir gone;
    const std::string folder = gone.File("data");
    std::filesystem::create_directory(folder);
    ApplyEdition(*FindEdition("brellis-serial"));
    InitPaths(folder);
    // The folder is removed after InitPaths has taken it, so the window's start-up finds it gone.
    std::filesystem::remove_all(folder);
    // The window is built directly rather than through Start, and StartFailed reports that its
    // start-up did not complete.
    window = std::make_unique<TfrmTest>();
    EXPECT_TRUE(window->StartFailed());
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    // The one message shown must name the settings file that could not be written.
    EXPECT_NE(dialogs.Messages()[0].find(SettingsFile()), std::string::npos) << dialogs.Messages()[0];
    window->close();
    window.reset(); // nothing to save or close
}

// Each edition is switched to remote and back. The expected timeouts, comm type and visible fields
// all follow from the gprs flag.
TEST_F(MainWindowTest, ControlModeSwitchShowsTheEditionsStationFieldsAndTimeouts) {
    for (const char* edition : {"brellis-gprs", "brellis-serial"}) {
        SCOPED_TRACE(edition);
        Start(edition);
        ASSERT_TRUE(started);
        const bool gprs = std::string(edition) == "brellis-gprs";
        Find<QComboBox>("cmbControlMode")->setCurrentIndex(1);
        EXPECT_EQ(Find<QStackedWidget>("nbStationSelection")->currentWidget()->objectName(),
                  "pgStationSelection");
        const QTabWidget* pages = Find<QTabWidget>("pcMain");
        EXPECT_TRUE(pages->isTabVisible(pages->indexOf(Find<QWidget>("tsStatusTab"))));
        // isVisibleTo(window) tests visibility relative to the window, so the result does not
        // depend on whether the window itself is shown.
        EXPECT_EQ(Find<QWidget>("edtStationPhoneNumber")->isVisibleTo(window.get()), gprs);
        EXPECT_EQ(Find<QWidget>("edtIpAddress")->isVisibleTo(window.get()), gprs);
        EXPECT_EQ(Find<QLabel>("lblStationPhoneNumber")->text().isEmpty(), !gprs);
        // Remote mode uses 15000 ms for GPRS and 8000 ms for serial, with a 3000 ms minimum gap
        // between sends either way.
        EXPECT_EQ(Connection().ReplyTimeout.load(), gprs ? 15000 : 8000);
        EXPECT_EQ(Connection().MinSendGap.load(), 3000);
        // CommType and DefaultCommDevice both become 2 for GPRS and 0 for serial.
        EXPECT_EQ(window->State().TestStation->CommType(), gprs ? 2 : 0);
        EXPECT_EQ(window->State().Settings.DefaultCommDevice, gprs ? 2 : 0);

        Find<QComboBox>("cmbControlMode")->setCurrentIndex(0);
        EXPECT_EQ(Find<QStackedWidget>("nbStationSelection")->currentWidget()->objectName(),
                  "pgRtuSelection");
        // Going back to direct cable restores the 5000 ms time-out, drops the send gap to 0 and
        // puts station number 1 back on the test station.
        EXPECT_EQ(Connection().ReplyTimeout.load(), 5000);
        EXPECT_EQ(Connection().MinSendGap.load(), 0);
        EXPECT_EQ(window->State().TestStation->StationNumber(), 1);
        window.reset();
    }
}
