// The status table in the GPRS edition's remote mode with three registered stations and the UDP server
// open: the interval rule and the captions of the cyclic reading, a sweep that reads the stations in turn
// and idles on the last, the rows a reply or a time-out leave, and the sweep tick that neither piles up
// message boxes nor takes away the one station being followed.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "comm/uthrdSender.h"
#include "gui/mainwin/MainWindowFixture.h"
#include "pages/StatusTablePage.h"
#include "protocol/RtuData.h"
#include "stations/DataStoreIni.h"
#include "stations/Station4Class.h"

using namespace brellis;
using namespace brellis::test;

namespace {

class StatusTablePageTest : public MainWindowTest {
protected:
    void SetUp() override {
        std::vector<std::string> names;
        for (int n = 1; n <= stationCount; ++n)
            names.push_back(Name(n));
        StartGprsRemote(names);
        ASSERT_TRUE(window->State().PortOpen);
        page = Find<StatusTablePage>("tsStatusTab");
        ASSERT_NE(page, nullptr);
        table = Find<QTreeWidget>("lvAllStationsInfo");
    }

    static std::string Name(int n) { return std::to_string(n) + "号柜"; }
    int Selected() const { return window->SelectedStationIndex(); }
    QString Cell(int row, int column) const { return table->topLevelItem(row)->text(column); }
    bool MonitorHas(const std::string& line) const {
        return Find<QPlainTextEdit>("memMessages")->toPlainText().contains(QString::fromStdString(line));
    }
    void StartCycling(const char* interval = "300") {
        Find<QLineEdit>("edtAutoReadStatus")->setText(interval);
        Find<QPushButton>("btnAutoReadStatus")->click();
    }

    int stationCount = 3;
    StatusTablePage* page = nullptr;
    QTreeWidget* table = nullptr;
};

TEST_F(StatusTablePageTest, TheIntervalIsCheckedWhenCyclingStartsAndTheCaptionsFollowTheCycle) {
    QPushButton* button = Find<QPushButton>("btnAutoReadStatus");
    EXPECT_EQ(button->text(), QStringLiteral("循环读状态"));
    EXPECT_EQ(table->columnCount(), 6);
    EXPECT_EQ(table->headerItem()->text(5), QStringLiteral("通讯信息"));
    ASSERT_EQ(table->topLevelItemCount(), 3);
    EXPECT_EQ(Cell(2, 0), "3");
    EXPECT_EQ(Cell(2, 1), QString::fromStdString(Name(3)));

    StartCycling("200");
    EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{"时间间隔必须在300至1200秒之间."});
    EXPECT_FALSE(page->Cycling());
    EXPECT_EQ(button->text(), QStringLiteral("循环读状态"));

    StartCycling("1200");
    EXPECT_TRUE(page->Cycling());
    EXPECT_EQ(button->text(), QStringLiteral("停止"));
    EXPECT_FALSE(Find<QLineEdit>("edtAutoReadStatus")->isEnabled());
    EXPECT_FALSE(Find<QCheckBox>("cbSelectAllStations")->isEnabled());
    EXPECT_EQ(Find<QTimer>("tmAutoReadAllStations")->interval(), 1200000);

    button->click();
    EXPECT_FALSE(page->Cycling());
    EXPECT_EQ(button->text(), QStringLiteral("循环读取"));
    EXPECT_TRUE(Find<QLineEdit>("edtAutoReadStatus")->isEnabled());
    // Stopping the cycle leaves the sweep timer running.
    EXPECT_TRUE(Find<QTimer>("tmAutoReadAllStations")->isActive());
}

TEST_F(StatusTablePageTest, ASweepOverAllStationsReadsEachInTurnAndIdlesOnTheLastUntilTheNextSweep) {
    Find<QCheckBox>("cbSelectAllStations")->setChecked(true);
    StartCycling();
    window->SelectStationAt(2);
    page->tmAutoReadAllStationsTimer(); // the sweep tick clears the selection of the last station
    EXPECT_EQ(Selected(), -1);

    for (int expected = 0; expected < 3; ++expected) {
        page->tmAutoReadStatusTimer();
        EXPECT_EQ(Selected(), expected);
        EXPECT_TRUE(page->Cycling());
    }
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(WaitFor([&] { return MonitorHas("读取" + Name(n) + "的回路输入状态.."); }, 15000)) << n;

    page->tmAutoReadStatusTimer(); // the sweep is finished: the cycle idles on the last station
    EXPECT_EQ(Selected(), 2);
    EXPECT_TRUE(page->Cycling());
    EXPECT_EQ(Find<QPushButton>("btnAutoReadStatus")->text(), QStringLiteral("停止"));
    page->tmAutoReadAllStationsTimer();
    page->tmAutoReadStatusTimer();
    EXPECT_EQ(Selected(), 0);
    EXPECT_TRUE(dialogs.Messages().empty());
}

TEST_F(StatusTablePageTest, RepliesAndTimeOutsFillTheRowOfTheirOwnStation) {
    RtuData& data = window->State().Data;
    ASSERT_TRUE(data.Rtu42Status.LoadBytes(Bytes("\x00\x01\x81\x00", 4)));
    data.Rtu42Params.SetLoopOutputs(0x81);
    const UiCallbacks ui = window->MakeUiCallbacks();

    ui.StationStatus(2, false);
    EXPECT_EQ(Selected(), 1);
    EXPECT_EQ(Cell(1, 2), QStringLiteral("正常"));
    EXPECT_EQ(Cell(1, 3), QStringLiteral("10000000 00000000"));
    EXPECT_EQ(Cell(1, 4), QStringLiteral("10000001"));
    EXPECT_TRUE(Cell(1, 5).endsWith(QStringLiteral(" 收到回应")));
    EXPECT_EQ(table->currentItem(), table->topLevelItem(1));

    ui.StationStatus(2, true);
    EXPECT_EQ(Cell(1, 2), QStringLiteral("失联"));
    EXPECT_TRUE(Cell(1, 3).isEmpty() && Cell(1, 4).isEmpty());
    EXPECT_TRUE(Cell(1, 5).endsWith(QStringLiteral(" 未收到回应")));

    // A station number without a row shows nowhere and the first station becomes the selected one.
    ui.StationStatus(0, false);
    ui.StationStatus(200, true);
    EXPECT_EQ(Selected(), 0);
    EXPECT_TRUE(Cell(0, 2).isEmpty());

    // The rows survive a refresh of the station list, without the information column.
    window->RefreshStationList();
    EXPECT_EQ(Cell(1, 2), QStringLiteral("失联"));
    EXPECT_TRUE(Cell(1, 5).isEmpty());

    // Picking a row selects its station.
    table->setCurrentItem(table->topLevelItem(2));
    page->lvAllStationsInfoMouseDown();
    EXPECT_EQ(Selected(), 2);
    EXPECT_EQ(window->State().TestStation->StationNumber(), 3);
}

TEST_F(StatusTablePageTest, TheRowTheKeyboardHighlightsIsTheStationTheReadGoesTo) {
    Find<QTabWidget>("pcMain")->setCurrentWidget(page);
    window->activateWindow();
    table->setFocus();
    window->SelectStationAt(0);
    ASSERT_EQ(table->currentItem(), table->topLevelItem(0));
    const struct {
        Qt::Key key;
        int row;
    } steps[] = {
        {Qt::Key_Down, 1}, {Qt::Key_End, 2}, {Qt::Key_Home, 0}, {Qt::Key_PageDown, 2}, {Qt::Key_Up, 1}};
    for (const auto& step : steps) {
        QTest::keyClick(table, step.key);
        EXPECT_EQ(table->indexOfTopLevelItem(table->currentItem()), step.row) << step.key;
        EXPECT_EQ(Selected(), step.row) << step.key;
        EXPECT_EQ(window->State().TestStation->StationNumber(), step.row + 1) << step.key;
    }
    // The read, by keyboard too, asks the highlighted station and no other.
    QPushButton* read = Find<QPushButton>("btnReadStatus");
    read->setFocus();
    QTest::keyClick(read, Qt::Key_Space);
    EXPECT_TRUE(WaitFor([&] { return MonitorHas("读取" + Name(2) + "的回路输入状态.."); }, 15000));
    EXPECT_FALSE(MonitorHas("读取" + Name(1) + "的回路输入状态.."));
    EXPECT_FALSE(MonitorHas("读取" + Name(3) + "的回路输入状态.."));
}

TEST_F(StatusTablePageTest, SummaryTintsCellsFilterAndSortingShowTheSilentStationsAtAGlance) {
    TIDataTest& store = *window->State().Store;
    store.LoadLoopNames(1);
    store.LoopNames()[0] = "主干道";
    ASSERT_TRUE(store.SaveLoopName(1, 1));
    window->SelectStationAt(2);
    const auto namesOfSelected = store.LoopNames();
    RtuData& data = window->State().Data;
    ASSERT_TRUE(data.Rtu42Status.LoadBytes(Bytes("\x00\x01\x81\x00", 4)));
    data.Rtu42Params.SetLoopOutputs(0x81);
    const UiCallbacks ui = window->MakeUiCallbacks();
    ui.StationStatus(1, false);
    ui.StationStatus(2, true);

    auto* summary = Find<QLabel>("lblStatusSummary");
    EXPECT_EQ(summary->text(), QStringLiteral("共 3 个控制点: 正常 1, 失联 1, 未读 1"));
    // A silent station's row is tinted and still says so in words; one not read yet is greyed.
    const QTreeWidgetItem* answered = table->topLevelItem(0);
    const QTreeWidgetItem* lost = table->topLevelItem(1);
    const QTreeWidgetItem* unread = table->topLevelItem(2);
    EXPECT_EQ(answered->background(0).style(), Qt::NoBrush);
    EXPECT_NE(lost->background(0).style(), Qt::NoBrush);
    EXPECT_GT(lost->background(0).color().red(), lost->background(0).color().green());
    EXPECT_EQ(lost->text(2), QStringLiteral("失联"));
    {
        // And the tint is what the operator sees, under the grid lines' style (on a row not selected).
        window->SelectStationAt(0);
        const QImage shot = table->viewport()->grab().toImage();
        const int x = table->header()->sectionPosition(1) + table->header()->sectionSize(1) - 4;
        const QColor seen = shot.pixelColor(x, table->visualItemRect(lost).center().y());
        const QColor plain = shot.pixelColor(x, table->visualItemRect(unread).center().y());
        EXPECT_GT(seen.red(), seen.green() + 30) << seen.name().toStdString();
        EXPECT_LT(std::abs(plain.red() - plain.green()), 10) << plain.name().toStdString();
        window->SelectStationAt(1);
    }
    EXPECT_EQ(unread->foreground(1).color(), table->palette().color(QPalette::Disabled, QPalette::Text));
    // The cells keep the digits as their text; each cell's tooltip names its loop from the register,
    // without disturbing the names of the station selected in the panel.
    EXPECT_EQ(answered->text(3), QStringLiteral("10000000 00000000"));
    EXPECT_EQ(page->CellToolTip(answered, 3, 0), QStringLiteral("回路 1: 开 (主干道)"));
    EXPECT_EQ(page->CellToolTip(answered, 3, 9).left(8), QStringLiteral("回路 10: 关"));
    EXPECT_EQ(page->CellToolTip(answered, 4, 7), QStringLiteral("输入 8: 1"));
    EXPECT_TRUE(page->CellToolTip(lost, 3, 0).isEmpty());
    EXPECT_EQ(store.LoopNames(), namesOfSelected);

    // "Show me the silent ones": Ctrl+F and the word.
    Find<QTabWidget>("pcMain")->setCurrentWidget(page);
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    table->setFocus();
    QTest::keyClick(table, Qt::Key_F, Qt::ControlModifier);
    auto* filter = Find<QLineEdit>("edtStatusFilter");
    ASSERT_TRUE(filter->hasFocus());
    QInputMethodEvent typed; // Chinese comes from the input method
    typed.setCommitString(QStringLiteral("失联"));
    QCoreApplication::sendEvent(filter, &typed);
    EXPECT_TRUE(answered->isHidden());
    EXPECT_FALSE(lost->isHidden());
    EXPECT_TRUE(unread->isHidden());
    // A reply keeps the filter; clearing it shows every row again.
    ui.StationStatus(3, false);
    EXPECT_EQ(summary->text(), QStringLiteral("共 3 个控制点: 正常 2, 失联 1, 未读 0"));
    int shown = 0;
    for (int r = 0; r < table->topLevelItemCount(); ++r)
        shown += table->topLevelItem(r)->isHidden() ? 0 : 1;
    EXPECT_EQ(shown, 1);
    filter->clear();

    // Sorted by "通讯", the silent station comes first; the rows still pick their own stations.
    table->sortByColumn(2, Qt::AscendingOrder);
    EXPECT_EQ(table->topLevelItem(0)->text(1), QString::fromStdString(Name(2)));
    table->setCurrentItem(table->topLevelItem(0));
    EXPECT_EQ(Selected(), 1);
    table->setCurrentItem(table->topLevelItem(2));
    EXPECT_EQ(Selected(), 2);
    table->sortByColumn(0, Qt::AscendingOrder);
    EXPECT_EQ(table->topLevelItem(0)->text(1), QString::fromStdString(Name(1)));
}

TEST_F(StatusTablePageTest, TheSweepTickKeepsTheFollowedStationAndReportsABadIntervalInTheMonitor) {
    StartCycling(); // "全部站点" unticked: the cycle follows the selected station
    window->SelectStationAt(2);
    page->tmAutoReadAllStationsTimer();
    EXPECT_EQ(Selected(), 2);
    page->tmAutoReadStatusTimer();
    EXPECT_EQ(Selected(), 2);
    EXPECT_TRUE(dialogs.Messages().empty());

    Find<QLineEdit>("edtAutoReadStatus")->setText("abc");
    page->tmAutoReadAllStationsTimer();
    EXPECT_TRUE(dialogs.Messages().empty());
    EXPECT_TRUE(MonitorHas("时间间隔必须在300至1200秒之间."));
    EXPECT_EQ(Find<QTimer>("tmAutoReadAllStations")->interval(), 300000);
    EXPECT_TRUE(Find<QTimer>("tmAutoReadAllStations")->isActive());
}

} // namespace

TEST_F(StatusTablePageTest, TheTableIsExportedAsCsvThatSpreadsheetProgramsOpen) {
    ASSERT_EQ(window->State().Store->AddStation("东门,北", 2, 0xFFFF, "13800000004", 4), 4);
    window->RefreshStationList();
    page->UpdateStatusTable(1, true);
    ASSERT_EQ(table->topLevelItemCount(), 4);
    EXPECT_EQ(Cell(0, 2), QStringLiteral("失联"));

    dialogs.AnswerSaveFile(std::nullopt);
    EXPECT_FALSE(page->btnExportClick());
    ASSERT_EQ(dialogs.Log().size(), 1u);
    EXPECT_TRUE(QString::fromStdString(dialogs.Log()[0].text)
                    .contains(QRegularExpression(QStringLiteral("/遥控状态表-\\d{8}-\\d{6}\\.csv$"))))
        << dialogs.Log()[0].text;

    dialogs.AnswerSaveFile(dir.File("状态表.csv"));
    Find<QPushButton>("btnExportStatus")->click();
    const std::string csv = dir.Read("状态表.csv");
    ASSERT_EQ(csv.rfind("\xEF\xBB\xBF", 0), 0u); // the byte-order mark
    const QStringList lines = QString::fromStdString(csv.substr(3)).split("\r\n");
    ASSERT_EQ(lines.size(), 6); // the header, four rows and the empty rest after the last row's end
    EXPECT_EQ(lines[0], QStringLiteral("编号,站点名称,通讯,输出状态,输入状态,通讯信息"));
    EXPECT_EQ(lines[1], "1," + Cell(0, 1) + QStringLiteral(",失联,,,") + Cell(0, 5));
    EXPECT_EQ(lines[4], QStringLiteral("4,\"东门,北\",,,,"));
    EXPECT_EQ(lines[5], "");
    EXPECT_TRUE(dialogs.Messages().empty());

    // A place that cannot take the file is told, and nothing is left there.
    dialogs.AnswerSaveFile(dir.File("no-such-folder/状态表.csv"));
    EXPECT_FALSE(page->btnExportClick());
    ASSERT_EQ(dialogs.Messages().size(), 1u);
    EXPECT_EQ(dialogs.Messages()[0].rfind("无法写入文件", 0), 0u) << dialogs.Messages()[0];
}
