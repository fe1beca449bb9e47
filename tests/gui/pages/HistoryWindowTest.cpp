// The history window and the alarm view on the offscreen platform, over a History.db prepared in the data
// folder: "历史" and a double click on a row of the status table open the station's history (contact strip,
// availability, commands, clock drift), its reads export as CSV, and "告警" lists the current alarms; and
// their pictures for the README.
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>

#include <algorithm>
#include <cstdlib>

#include "dialogs/ufrmHistory.h"
#include "gui/mainwin/MainWindowFixture.h"
#include "history/SqliteHistoryStore.h"
#include "pages/StatusTablePage.h"
#include "protocol/ItemCatalogue.h"
#include "util/Clock.h"
#include "util/IniFile.h"

using namespace brellis;
using namespace brellis::test;

namespace {

class HistoryWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        const TDateTime day = Today();
        const StationRef east{1, "东门", 1};
        const StationRef south{3, "南门", 3};
        auto store = SqliteHistoryStore::OpenForWriting(dir.path(), Now());
        store->Write({StatusRecord{day + 0.1, east, Outcome::Ok, 3, 0, false},
                      StatusRecord{day + 0.2, east, Outcome::Lost, 0, 0, false},
                      StatusRecord{day + 0.3, east, Outcome::Ok, 3, 0, false},
                      StatusRecord{day + 0.4, east, Outcome::Ok, 0, 0, false},
                      StatusRecord{day + 0.1, south, Outcome::Lost, 0, 0, false},
                      StatusRecord{day + 0.2, south, Outcome::Lost, 0, 0, false},
                      StatusRecord{day + 0.3, south, Outcome::Lost, 0, 0, false},
                      CommandRecord{day + 0.1, east, 113, false, "\x68", "\x68\x01", Outcome::Ok, ""},
                      CommandRecord{day + 0.2, east, 90, true, "\x68", "", Outcome::Lost, "主题 晚间A"},
                      ClockRecord{day + 0.3, east, 130}},
                     0, Now());
        store.reset();
        StartGprsRemote({"东门", "西门", "南门"});
        table = Find<QTreeWidget>("lvAllStationsInfo");
        ASSERT_EQ(table->topLevelItemCount(), 3);
    }

    TfrmHistory* HistoryWindow() const { return window->findChild<TfrmHistory*>("frmHistory"); }

    QTreeWidget* table = nullptr;
};

TEST_F(HistoryWindowTest, HistoryButtonAndDoubleClickOpenTheStationsHistory) {
    // A registered terminal's station carries a mark in the table, not in its history's title.
    table->topLevelItem(0)->setText(1, QStringLiteral("东门*"));
    table->setCurrentItem(table->topLevelItem(0));
    Find<QPushButton>("btnHistory")->click();
    TfrmHistory* history = HistoryWindow();
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(history->isVisible());
    // The query runs off the window's thread: the window is up before the answer.
    EXPECT_EQ(history->findChild<QLabel*>("lblAvailability")->text(), QStringLiteral("正在读取历史记录..."));
    ASSERT_TRUE(WaitFor([&] { return !history->Loading(); }));
    EXPECT_EQ(history->windowTitle(), QStringLiteral("历史 - 东门"));
    EXPECT_EQ(history->findChild<ContactStrip*>("pbContactStrip")->Reads(),
              (std::vector<Outcome>{Outcome::Ok, Outcome::Lost, Outcome::Ok, Outcome::Ok}));
    EXPECT_EQ(history->findChild<QLabel*>("lblAvailability")->text(),
              QStringLiteral("可用率: 75.0% (应答 3 / 读状态 4; 无应答 1, 回应错误 0)"));
    // Loops 1 and 2 burned an hour after each of the two answers that found them on.
    EXPECT_EQ(history->findChild<QLabel*>("lblBurning")->text(),
              QStringLiteral("亮灯小时: 回路1 2.0, 回路2 2.0"));
    const auto* commands = history->findChild<QTreeWidget*>("lvCommands");
    ASSERT_EQ(commands->topLevelItemCount(), 2);
    EXPECT_EQ(commands->topLevelItem(0)->text(1), QString::fromStdString(ItemName(113))); // not "113"
    // The reply's column is as wide as its text: it scrolls into view rather than being cut.
    EXPECT_GE(commands->columnWidth(6),
              commands->fontMetrics().horizontalAdvance(commands->topLevelItem(0)->text(6)));
    EXPECT_EQ(commands->topLevelItem(1)->text(3), QStringLiteral("失联"));
    EXPECT_EQ(commands->topLevelItem(1)->text(4), QStringLiteral("主题 晚间A"));
    const auto* clock = history->findChild<QTreeWidget*>("lvClockDrift");
    ASSERT_EQ(clock->topLevelItemCount(), 1);
    EXPECT_EQ(clock->topLevelItem(0)->text(1), QStringLiteral("130"));
    // A reversed period is refused with a word, not answered with an empty history.
    history->findChild<QDateEdit*>("dtpFrom")->setDate(QDate::currentDate().addDays(1));
    history->findChild<QDateEdit*>("dtpTo")->setDate(QDate::currentDate());
    history->btnQueryClick();
    EXPECT_FALSE(history->Loading());
    EXPECT_EQ(history->findChild<QLabel*>("lblAvailability")->text(),
              QStringLiteral("开始日期晚于结束日期."));
    EXPECT_EQ(commands->topLevelItemCount(), 2);
    history->close();
    ASSERT_TRUE(WaitFor([&] { return HistoryWindow() == nullptr; }));

    // The status table's tab in front, where the operator double-clicks.
    Find<QTabWidget>("pcMain")->setCurrentWidget(Find<QWidget>("tsStatusTab"));
    ASSERT_TRUE(WaitFor([&] { return table->isVisible(); }));
    const QRect south = table->visualItemRect(table->topLevelItem(2));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, south.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, south.center());
    ASSERT_TRUE(WaitFor([&] { return HistoryWindow() != nullptr && !HistoryWindow()->Loading(); }));
    EXPECT_EQ(HistoryWindow()->windowTitle(), QStringLiteral("历史 - 南门"));
    EXPECT_EQ(HistoryWindow()->findChild<QLabel*>("lblAvailability")->text(),
              QStringLiteral("可用率: 0.0% (应答 0 / 读状态 3; 无应答 3, 回应错误 0)"));
}

TEST_F(HistoryWindowTest, ExportWritesThePeriodsReadsAsCsvWithAByteOrderMark) {
    table->setCurrentItem(table->topLevelItem(0));
    Find<QPushButton>("btnHistory")->click();
    ASSERT_NE(HistoryWindow(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return !HistoryWindow()->Loading(); }));
    dialogs.AnswerSaveFile(dir.File("east.csv"));
    ASSERT_TRUE(HistoryWindow()->btnExportCsvClick());
    const std::string csv = dir.Read("east.csv");
    EXPECT_EQ(csv.rfind("\xEF\xBB\xBF时间,结果,回路,输入,光照\r\n", 0), 0u) << csv;
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 5) << csv;
    EXPECT_NE(csv.find(",失联,0000,00,\r\n"), std::string::npos) << csv;
}

TEST_F(HistoryWindowTest, WithoutASelectedStationHistorySaysSoAndTheAlarmViewListsTheCurrentAlarms) {
    table->setCurrentItem(nullptr);
    Find<QPushButton>("btnHistory")->click();
    EXPECT_EQ(HistoryWindow(), nullptr);
    ASSERT_EQ(dialogs.Messages().size(), 1u);

    Find<QPushButton>("btnAlarms")->click();
    auto* alarms = window->findChild<TfrmAlarms*>("frmAlarms");
    ASSERT_NE(alarms, nullptr);
    EXPECT_EQ(alarms->findChild<QLabel*>("lblAlarmsState")->text(), QStringLiteral("正在读取告警..."));
    ASSERT_TRUE(WaitFor([&] { return !alarms->Loading(); }));
    const auto* list = alarms->findChild<QTreeWidget*>("lvAlarms");
    // The alarm log, newest first.
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("时钟")); // east's clock 130 s off
    EXPECT_EQ(list->topLevelItem(1)->text(2), QStringLiteral("写入")); // east's failed theme write
    EXPECT_EQ(list->topLevelItem(2)->text(1), QStringLiteral("南门")); // three reads without an answer
    EXPECT_EQ(list->topLevelItem(2)->text(8), QStringLiteral("连续 3 次读状态无应答"));
    EXPECT_EQ(list->topLevelItem(2)->text(6), QStringLiteral("活动"));
    EXPECT_EQ(list->topLevelItem(2)->text(7), QString());
    EXPECT_EQ(alarms->findChild<QLabel*>("lblAlarmsState")->text(), QStringLiteral("3 条告警, 3 条未确认"));

    // "刷新" twice while a query runs, then the view closed before the answers: nothing is shown into a
    // window that went.
    alarms->btnRefreshClick();
    alarms->btnRefreshClick();
    EXPECT_TRUE(alarms->Loading());
    delete alarms;
    QTest::qWait(300);
}

TEST_F(HistoryWindowTest, TheStatusTableMarksTheLoopsOfActiveAlarmsAndSaysTheNewOnes) {
    // The first look finds the alarms there are: no news.
    auto* page = Find<StatusTablePage>("tsStatusTab");
    page->RefreshLoopAlarms();
    ASSERT_TRUE(WaitFor([&] { return !page->LoopAlarmsLoading(); }));
    const auto monitor = [&] { return Find<QPlainTextEdit>("memMessages")->toPlainText(); };
    EXPECT_FALSE(monitor().contains(QStringLiteral("新告警")));
    {
        // Another writer (the collector, say) found loop 3 of 东门 lit at noon twice.
        auto store = SqliteHistoryStore::OpenForWriting(dir.path(), Now());
        store->SetPlace({116.4, 39.9, 8});
        const StationRef east{1, "东门", 1};
        const TDateTime noon = EncodeDate(2026, 6, 21) + 0.5;
        store->Write({StatusRecord{noon, east, Outcome::Ok, 0x0004, 0, false},
                      StatusRecord{noon + 300 / 86400.0, east, Outcome::Ok, 0x0004, 0, false}},
                     0, Now());
    }
    page->RefreshLoopAlarms();
    ASSERT_TRUE(WaitFor([&] { return !page->LoopAlarmsLoading(); }));
    EXPECT_EQ(page->LoopAlarmText(1, 3), QStringLiteral("白天亮灯"));
    EXPECT_TRUE(page->LoopAlarmText(1, 1).isEmpty());
    EXPECT_TRUE(page->LoopAlarmText(3, 3).isEmpty()); // 南门's alarm names no loop
    EXPECT_EQ(monitor().count(QStringLiteral("新告警")), 1) << monitor().toStdString();
    EXPECT_TRUE(monitor().contains(QStringLiteral("新告警: 东门 白天亮灯: 回路3 在白天亮灯")));
    // Said once: the next look finds nothing new.
    page->RefreshLoopAlarms();
    ASSERT_TRUE(WaitFor([&] { return !page->LoopAlarmsLoading(); }));
    EXPECT_EQ(monitor().count(QStringLiteral("新告警")), 1);
}

TEST_F(HistoryWindowTest, SelectedAlarmsAreAcknowledgedUnderTheOperatorsNameAskedOnce) {
    Find<QPushButton>("btnAlarms")->click();
    auto* alarms = window->findChild<TfrmAlarms*>("frmAlarms");
    ASSERT_NE(alarms, nullptr);
    ASSERT_TRUE(WaitFor([&] { return !alarms->Loading(); }));
    auto* list = alarms->findChild<QTreeWidget*>("lvAlarms");
    auto* acknowledge = alarms->findChild<QPushButton*>("btnAcknowledge");
    EXPECT_FALSE(acknowledge->isEnabled()); // nothing selected

    // The filter keeps east's two alarms; both selected and acknowledged together.
    alarms->findChild<QLineEdit*>("edtAlarmFilter")->setText(QStringLiteral("东门"));
    EXPECT_TRUE(list->topLevelItem(2)->isHidden());
    list->selectAll();
    EXPECT_TRUE(acknowledge->isEnabled());
    dialogs.AnswerInput(std::string("王工"));
    dialogs.AnswerInput(std::string("已派人检查"));
    ASSERT_TRUE(alarms->btnAcknowledgeClick());
    ASSERT_TRUE(
        WaitFor([&] { return !alarms->Loading() && list->topLevelItem(0)->text(7).startsWith("王工 "); }));
    EXPECT_TRUE(list->topLevelItem(1)->text(7).endsWith(QStringLiteral(": 已派人检查")));
    EXPECT_EQ(list->topLevelItem(2)->text(7), QString()); // hidden by the filter: not acknowledged
    EXPECT_EQ(alarms->findChild<QLabel*>("lblAlarmsState")->text(), QStringLiteral("3 条告警, 1 条未确认"));
    EXPECT_EQ(IniFile(SettingsPath()).ReadString("History", "Operator", ""), "王工");

    // The next time only the note is asked for; a cancelled note acknowledges nothing.
    alarms->findChild<QLineEdit*>("edtAlarmFilter")->clear();
    list->clearSelection();
    list->topLevelItem(2)->setSelected(true);
    dialogs.AnswerInput(std::nullopt);
    EXPECT_FALSE(alarms->btnAcknowledgeClick());
    dialogs.AnswerInput(std::string(""));
    ASSERT_TRUE(alarms->btnAcknowledgeClick());
    ASSERT_TRUE(WaitFor([&] { return !alarms->Loading() && !list->topLevelItem(2)->text(7).isEmpty(); }));
    const auto log = SqliteHistoryStore::OpenForReading(dir.path())->AlarmLog({});
    ASSERT_EQ(log.size(), 3u);
    for (const AlarmEntry& a : log)
        EXPECT_EQ(a.acknowledgedBy, "王工");
    EXPECT_TRUE(dialogs.Messages().empty());
}

} // namespace

namespace {

// Pictures of the history window and the alarm view for the README, taken only when BRELLIS_SCREENSHOT_DIR
// names a folder: the demo's three GPRS stations after a day of sweeps every five minutes, the third one
// silent since noon.
class HistoryScreenshots : public MainWindowTest {
protected:
    void SetUp() override {
        const char* out = std::getenv("BRELLIS_SCREENSHOT_DIR");
        if (out == nullptr || *out == '\0')
            GTEST_SKIP() << "BRELLIS_SCREENSHOT_DIR is not set";
        folder = out;
        const TDateTime start = IncDay(Today(), -1);
        const StationRef stations[] = {{1, "东门配电柜", 1}, {2, "西湖路二号柜", 2}, {3, "火车站广场", 3}};
        std::vector<HistoryRecord> rows;
        for (int n = 0; n < 2 * 288; ++n) {
            const TDateTime t = start + n * 300.0 / 86400.0;
            const bool dark = n % 288 < 80 || n % 288 > 220;
            rows.emplace_back(StatusRecord{t, stations[0], n % 97 == 13 ? Outcome::Lost : Outcome::Ok,
                                           dark ? 0x00FF : 0, 0x01, dark});
            rows.emplace_back(StatusRecord{t, stations[1], Outcome::Ok, dark ? 0x000F : 0, 0x01, dark});
            rows.emplace_back(StatusRecord{t, stations[2], n < 432 ? Outcome::Ok : Outcome::Lost,
                                           dark ? 0x0003 : 0, 0, dark});
        }
        rows.emplace_back(CommandRecord{start + 0.4, stations[0], 82, true, "\x68", "\x68", Outcome::Ok,
                                        "时钟 " + FormatDateTime(start + 0.4)});
        rows.emplace_back(
            CommandRecord{start + 0.5, stations[0], 90, true, "\x68", "\x68", Outcome::Ok, "主题1 晚间A"});
        rows.emplace_back(
            CommandRecord{start + 1.55, stations[2], 90, true, "\x68", "", Outcome::Lost, "主题1 晚间A"});
        for (int h = 0; h < 48; h += 6)
            rows.emplace_back(ClockRecord{start + h / 24.0, stations[1], 20.0 + h * 3.5});
        auto store = SqliteHistoryStore::OpenForWriting(dir.path(), Now());
        store->Write(rows, 0, Now());
        store.reset();
        StartGprsRemote({"东门配电柜", "西湖路二号柜", "火车站广场"});
    }
    void Save(QWidget* w, const std::string& name) {
        w->resize(900, 560);
        QCoreApplication::processEvents();
        const std::string path = folder + "/" + name + ".png";
        ASSERT_TRUE(w->grab().save(QString::fromStdString(path))) << path;
    }
    std::string folder;
};

TEST_F(HistoryScreenshots, HistoryWindowAndAlarmView) {
    auto* table = Find<QTreeWidget>("lvAllStationsInfo");
    table->setCurrentItem(table->topLevelItem(2));
    Find<QPushButton>("btnHistory")->click();
    auto* history = window->findChild<TfrmHistory*>("frmHistory");
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(WaitFor([&] { return !history->Loading(); }));
    Save(history, "history-window");
    Find<QPushButton>("btnAlarms")->click();
    auto* alarms = window->findChild<TfrmAlarms*>("frmAlarms");
    ASSERT_NE(alarms, nullptr);
    ASSERT_TRUE(WaitFor([&] { return !alarms->Loading(); }));
    Save(alarms, "alarm-view");
}

} // namespace
