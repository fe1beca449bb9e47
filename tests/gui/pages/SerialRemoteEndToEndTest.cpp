// Remote mode over the serial line (brellis-serial): two stations of the register share one line, and the
// controller played by rtu-sim answers only the first one's address. The cyclic reading reads both in turn
// and marks only the one that never answers "失联"; a theme written to all stations from the schedule page
// is acknowledged for the first and timed out for the second, each outcome told for its own station and
// kept in the station history with the theme it carried.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "gui/mainwin/MainWindowFixture.h"
#include "history/HistoryRecorder.h"
#include "history/SqliteHistoryStore.h"
#include "pages/AllStationsRunner.h"
#include "pages/SchedulePage.h"
#include "pages/StatusTablePage.h"
#include "stations/DataStoreIni.h"
#include "support/RtuSim.h"
#include "support/SchedulePair.h"
#include "widgets/ThemeEditor.h"

using namespace brellis;
using namespace brellis::test;

namespace {

class SerialRemoteEndToEndTest : public MainWindowTest {
protected:
    void SetUp() override {
        Start("brellis-serial");
        ASSERT_TRUE(started);
        sim = std::make_unique<Simulator>(
            std::vector<std::string>{"--edition", "serial", "--address", "1", "--quiet"});
        ASSERT_TRUE(sim->Ready());
        Find<QComboBox>("cmbControlMode")->setCurrentIndex(1);
        TIDataTest& store = *window->State().Store;
        ASSERT_EQ(store.AddStation("东门", 0, 0xFFFF, "", 1), 1);
        ASSERT_EQ(store.AddStation("西门", 0, 0xFFFF, "", 2), 2);
        window->RefreshStationList();
        window->SelectStationAt(0);
        PortDialogValues values;
        values.PortName = sim->Path();
        values.BaudRate = 9600;
        dialogs.AnswerPortSettings(values);
        Find<QPushButton>("btnOpenClose")->click();
        ASSERT_TRUE(window->State().PortOpen);
        dialogs.Clear();
    }

    QString Monitor() const { return Find<QPlainTextEdit>("memMessages")->toPlainText(); }
    QString Comm(int row) const { return Find<QTreeWidget>("lvAllStationsInfo")->topLevelItem(row)->text(2); }

    std::unique_ptr<Simulator> sim;
};

TEST_F(SerialRemoteEndToEndTest, CyclingReadsBothStationsAndOnlyTheSilentAddressIsLost) {
    auto* page = Find<StatusTablePage>("tsStatusTab");
    Find<QCheckBox>("cbSelectAllStations")->setChecked(true);
    Find<QLineEdit>("edtAutoReadStatus")->setText("300");
    window->SelectStationAt(-1);
    Find<QPushButton>("btnAutoReadStatus")->click();
    page->tmAutoReadStatusTimer(); // the first step without waiting for the timer
    ASSERT_TRUE(WaitFor([&] { return Comm(0) == QStringLiteral("正常"); }, 40000)) << Monitor().toStdString();
    page->tmAutoReadStatusTimer(); // the second station's turn, should its step not have come yet
    ASSERT_TRUE(WaitFor([&] { return Comm(1) == QStringLiteral("失联"); }, 40000)) << Monitor().toStdString();
    EXPECT_EQ(Comm(0), QStringLiteral("正常"));
    ASSERT_TRUE(WaitFor([&] { return Monitor().contains(QStringLiteral("未收到回应.")); }));
    EXPECT_EQ(Monitor().count(QStringLiteral("未收到回应.")), 1) << Monitor().toStdString();
    EXPECT_TRUE(dialogs.Messages().empty());
}

TEST_F(SerialRemoteEndToEndTest, ThemeToAllStationsIsAcknowledgedForTheAnsweringOneAndTimedOutForTheOther) {
    auto* schedule = Find<SchedulePage>("tsSetFixedTimer");
    window->State().PageThemes[0][0].Pairs[0] = Pair(kModeSun, 0, kModeSun, 0);
    schedule->Editor()->Tabs()->setCurrentIndex(0);
    dialogs.AnswerConfirm(true);
    Find<QPushButton>("btnSendCurrentThemeToAll")->click();
    ASSERT_TRUE(WaitFor([&] { return !schedule->Runner().Running(); }, 10000));
    ASSERT_TRUE(WaitFor([&] { return Monitor().contains(QStringLiteral("未收到回应.")); }, 40000))
        << Monitor().toStdString();
    EXPECT_EQ(Monitor().count(QStringLiteral("未收到回应.")), 1) << Monitor().toStdString();
    // The acknowledgement is told for the station whose command it answers, never for the other one.
    EXPECT_TRUE(Monitor().contains(QStringLiteral("写入东门的"))) << Monitor().toStdString();
    EXPECT_FALSE(Monitor().contains(QStringLiteral("写入西门的"))) << Monitor().toStdString();

    // The audit trail: which theme went to which controller, and the write that did not arrive alarms.
    ASSERT_TRUE(window->State().History);
    // The sender hands the time-out to the history just after the monitor shows it.
    auto history = SqliteHistoryStore::OpenForReading(dir.path());
    ASSERT_TRUE(WaitFor([&] {
        window->State().History->Flush();
        return !history->Commands(StationRef{2, "", 0}, 0, 1e6).empty();
    }));
    const std::string theme = "普通方案 回路1: 日落开灯, 日出关闭. 回路2-16: 不开灯.";
    for (const auto& [number, outcome] : {std::pair{1, Outcome::Ok}, std::pair{2, Outcome::Lost}}) {
        const auto commands = history->Commands(StationRef{number, "", 0}, 0, 1e6);
        ASSERT_EQ(commands.size(), 1u) << number;
        EXPECT_TRUE(commands[0].write);
        EXPECT_EQ(commands[0].outcome, outcome) << number;
        EXPECT_EQ(commands[0].value, theme) << number;
    }
    const auto alarms = history->Alarms(AlarmLimits{3, 120});
    ASSERT_EQ(alarms.size(), 1u);
    EXPECT_EQ(alarms[0].station.number, 2);
    EXPECT_EQ(alarms[0].text, "写入未成功 (失联): " + theme);
}

} // namespace
