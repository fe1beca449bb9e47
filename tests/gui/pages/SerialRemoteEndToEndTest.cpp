// Remote mode over the serial line (brellis-serial): two stations of the register share one line, and the
// controller played by rtu-sim answers only the first one's address. The cyclic reading reads both in turn
// and marks only the one that never answers "失联"; a theme written to all stations from the schedule page
// is acknowledged for the first and timed out for the second, each outcome told for its own station and
// kept in the station history with the theme it carried.
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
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
        sim = std::make_unique<Simulator>(SimArgs());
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

    virtual std::vector<std::string> SimArgs() const {
        return {"--edition", "serial", "--address", "1", "--quiet"};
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

// The controller answers every command with another item's reply: it is there, but its states are not known.
class WrongReplyEndToEndTest : public SerialRemoteEndToEndTest {
protected:
    std::vector<std::string> SimArgs() const override {
        return {"--edition", "serial", "--address", "1", "--wrong-item", "--quiet"};
    }
};

TEST_F(WrongReplyEndToEndTest, AWrongReplyHasItsOwnStateTintAndWordsApartFromASilentStation) {
    TIDataTest& store = *window->State().Store;
    ASSERT_EQ(store.AddStation("南门", 0, 0xFFFF, "", 3), 3);
    window->RefreshStationList();
    window->SelectStationAt(0);
    Find<QPushButton>("btnReadStatus")->click();
    ASSERT_TRUE(WaitFor([&] { return Comm(0) == QStringLiteral("回应错误"); }, 40000))
        << Monitor().toStdString();
    // The silent one as the time-out leaves it (that path runs for real in the test above).
    window->MakeUiCallbacks().StationStatus(2, true);
    ASSERT_EQ(Comm(1), QStringLiteral("失联"));

    auto* table = Find<QTreeWidget>("lvAllStationsInfo");
    const QTreeWidgetItem* wrong = table->topLevelItem(0);
    const QTreeWidgetItem* lost = table->topLevelItem(1);
    EXPECT_TRUE(wrong->text(5).endsWith(QStringLiteral(" 收到错误的回应"))) << wrong->text(5).toStdString();
    EXPECT_TRUE(wrong->text(3).isEmpty() && wrong->text(4).isEmpty());
    EXPECT_EQ(Find<QLabel>("lblStatusSummary")->text(),
              QStringLiteral("共 3 个控制点: 正常 0, 失联 1, 未读 1, 回应错误 1"));
    // In words for the pointer and the screen reader, each state its own.
    EXPECT_TRUE(wrong->toolTip(2).startsWith(QStringLiteral("回应错误: ")))
        << wrong->toolTip(2).toStdString();
    EXPECT_TRUE(lost->toolTip(2).startsWith(QStringLiteral("失联: "))) << lost->toolTip(2).toStdString();
    EXPECT_EQ(wrong->data(1, Qt::AccessibleDescriptionRole).toString(), wrong->toolTip(2));
    EXPECT_EQ(lost->data(1, Qt::AccessibleDescriptionRole).toString(), lost->toolTip(2));
    EXPECT_TRUE(table->topLevelItem(2)->toolTip(2).startsWith(QStringLiteral("未读: ")));

    // The tint the operator sees (both rows unselected): amber for the wrong reply, red for the silent one.
    window->SelectStationAt(2);
    const QImage shot = table->viewport()->grab().toImage();
    const int x = table->header()->sectionPosition(1) + table->header()->sectionSize(1) - 4;
    const QColor amber = shot.pixelColor(x, table->visualItemRect(wrong).center().y());
    const QColor red = shot.pixelColor(x, table->visualItemRect(lost).center().y());
    EXPECT_GT(amber.red(), amber.blue() + 30) << amber.name().toStdString();
    EXPECT_GT(amber.green(), amber.blue() + 30) << amber.name().toStdString();
    EXPECT_GT(red.red(), red.green() + 30) << red.name().toStdString();
    EXPECT_GT(amber.green(), red.green() + 30)
        << amber.name().toStdString() << " " << red.name().toStdString();

    // Its own word in the filter too.
    Find<QLineEdit>("edtStatusFilter")->setText(QStringLiteral("错误"));
    EXPECT_FALSE(wrong->isHidden());
    EXPECT_TRUE(lost->isHidden());
    EXPECT_TRUE(dialogs.Messages().empty());
}

} // namespace
