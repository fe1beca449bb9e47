// The windows keep the station history: the status reads of the cyclic reading over three GPRS terminals
// played by rtu-sim (the third one silent) land in History.db with their outcomes, and the silent station
// alarms; a station whose terminal never registered is one "not sent" read a sweep; a history that cannot be
// opened is said once in the data monitor and the window works on.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <filesystem>

#include "comm/GprsChannel.h"
#include "gui/mainwin/MainWindowFixture.h"
#include "history/HistoryRecorder.h"
#include "history/SqliteHistoryStore.h"
#include "pages/StatusTablePage.h"
#include "stations/DataStoreIni.h"
#include "support/RtuSim.h"

using namespace brellis;
using namespace brellis::test;

namespace {

class HistoryRecordingTest : public MainWindowTest {
protected:
    QString Monitor() const { return Find<QPlainTextEdit>("memMessages")->toPlainText(); }
    QString Comm(int row) const { return Find<QTreeWidget>("lvAllStationsInfo")->topLevelItem(row)->text(2); }
    // The cyclic reading over all stations every 300 s, its first step taken at once.
    StatusTablePage* StartCycleOverAllStations() {
        auto* page = Find<StatusTablePage>("tsStatusTab");
        Find<QCheckBox>("cbSelectAllStations")->setChecked(true);
        Find<QLineEdit>("edtAutoReadStatus")->setText("300");
        window->SelectStationAt(-1);
        Find<QPushButton>("btnAutoReadStatus")->click();
        page->tmAutoReadStatusTimer();
        return page;
    }
};

TEST_F(HistoryRecordingTest, StatusReadsOfTheCyclicReadingAreRecordedAndTheSilentStationAlarms) {
    const int port = StartGprsRemote({"东门", "西门", "南门"});
    ASSERT_TRUE(window->State().PortOpen);
    ASSERT_TRUE(window->State().History);
    ASSERT_TRUE(StartThreeTerminals(port));

    auto* page = StartCycleOverAllStations();
    ASSERT_TRUE(WaitFor(
        [&] { return Comm(0) == QStringLiteral("正常") && Comm(1) == QStringLiteral("正常"); }, 40000))
        << Monitor().toStdString();
    page->tmAutoReadStatusTimer();
    ASSERT_TRUE(WaitFor([&] { return Comm(2) == QStringLiteral("失联"); }, 40000)) << Monitor().toStdString();
    Find<QPushButton>("btnAutoReadStatus")->click(); // stop the cycle

    // The row turns "失联" while the sender is still showing the time-out in the monitor; the read reaches
    // the history just after that.
    auto history = SqliteHistoryStore::OpenForReading(dir.path());
    std::vector<StatusRecord> south;
    ASSERT_TRUE(WaitFor(
        [&] {
            window->State().History->Flush();
            south = history->StatusReads({3, "", 0}, 0, 1e6);
            return !south.empty();
        },
        5000));
    const auto east = history->StatusReads({1, "", 0}, 0, 1e6);
    ASSERT_FALSE(east.empty());
    EXPECT_EQ(east.front().outcome, Outcome::Ok);
    EXPECT_EQ(east.front().station, (StationRef{1, "东门", 1}));
    EXPECT_EQ(south.front().outcome, Outcome::Lost);
    const auto alarms = history->Alarms(AlarmLimits{1, 120});
    ASSERT_FALSE(alarms.empty());
    EXPECT_EQ(alarms.front().station.number, 3);
    EXPECT_EQ(alarms.front().kind, AlarmKind::Lost);
    EXPECT_FALSE(Monitor().contains(QStringLiteral("历史记录")));
}

TEST_F(HistoryRecordingTest, AStationWhoseTerminalNeverRegisteredCountsOnceASweepAsNotSent) {
    const int port = StartGprsRemote({"东门", "西门"});
    ASSERT_TRUE(window->State().History);
    answering = std::make_unique<SimProcess>(GprsTerminalArgs(port, {1}), false);
    ASSERT_TRUE(WaitFor(
        [&] {
            TStationRecord record;
            return window->State().Store->GetStation(1, record) && !record.IpAddress.empty();
        },
        20000));
    window->RefreshStationList();

    auto* page = StartCycleOverAllStations();
    ASSERT_TRUE(WaitFor([&] { return Comm(0) == QStringLiteral("正常"); }, 20000)) << Monitor().toStdString();
    page->tmAutoReadStatusTimer();
    ASSERT_TRUE(WaitFor([&] { return Monitor().contains(QString::fromUtf8(kGprsNotRegisteredText)); }, 20000))
        << Monitor().toStdString();
    // Past the send time-out and a whole reply time-out: nothing may count the read a second time.
    WaitFor([] { return false; }, 20000);
    Find<QPushButton>("btnAutoReadStatus")->click(); // stop the cycle

    window->State().History->Flush();
    auto history = SqliteHistoryStore::OpenForReading(dir.path());
    const auto west = history->StatusReads({2, "", 0}, 0, 1e6);
    ASSERT_EQ(west.size(), 1u);
    EXPECT_EQ(west[0].outcome, Outcome::NotSent);
    EXPECT_EQ(history->Commands(StationRef{2, "", 0}, 0, 1e6).size(), 1u);
    EXPECT_EQ(history->StatusReads({1, "", 0}, 0, 1e6).size(), 1u);
}

TEST_F(HistoryRecordingTest, AHistoryThatCannotBeOpenedIsSaidOnceAndTheWindowWorksOn) {
    // A folder in the file's place: not even root can open it as a database.
    std::filesystem::create_directory(dir.File("History.db"));
    Start();
    ASSERT_TRUE(started);
    ASSERT_TRUE(WaitFor([&] { return Monitor().contains(QStringLiteral("历史记录已关闭: ")); }));
    window->State().History->Add(StatusRecord{});
    window->State().History->Flush();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(Monitor().count(QStringLiteral("历史记录已关闭: ")), 1) << Monitor().toStdString();
    EXPECT_TRUE(dialogs.Messages().empty());
}

} // namespace
