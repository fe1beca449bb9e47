// The remote pages against three GPRS terminals played by rtu-sim on 127.0.0.1 (the third one silent): the
// cyclic reading over all stations reads each in turn, follows an answering station at once and marks the
// silent one "失联"; writing a theme to all stations reaches every terminal, and each reply is matched to its
// own station, so no answered command is reported as unanswered.
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTreeWidget>

#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "gui/mainwin/MainWindowFixture.h"
#include "pages/AllStationsRunner.h"
#include "pages/AutoRunPage.h"
#include "pages/StatusTablePage.h"
#include "stations/DataStoreIni.h"
#include "support/RtuSim.h"
#include "util/Clock.h"

using namespace brellis;
using namespace brellis::test;

namespace {

class RemoteEndToEndTest : public MainWindowTest {
protected:
    void SetUp() override {
        const int port = StartGprsRemote({names[0], names[1], names[2]});
        ASSERT_TRUE(window->State().PortOpen);
        ASSERT_TRUE(StartThreeTerminals(port));
        dialogs.Clear();
    }

    QString Monitor() const { return Find<QPlainTextEdit>("memMessages")->toPlainText(); }
    QString Comm(int row) const { return Find<QTreeWidget>("lvAllStationsInfo")->topLevelItem(row)->text(2); }

    const std::string names[3] = {"东门", "西门", "南门"};
};

TEST_F(RemoteEndToEndTest, CyclingOverAllStationsReadsEachAndTheSilentOneIsLost) {
    auto* page = Find<StatusTablePage>("tsStatusTab");
    Find<QCheckBox>("cbSelectAllStations")->setChecked(true);
    Find<QLineEdit>("edtAutoReadStatus")->setText("300");
    window->SelectStationAt(-1);
    Find<QPushButton>("btnAutoReadStatus")->click();
    page->tmAutoReadStatusTimer(); // the first step without waiting 12 s; answers bring the next at once
    ASSERT_TRUE(WaitFor(
        [&] { return Comm(0) == QStringLiteral("正常") && Comm(1) == QStringLiteral("正常"); }, 40000))
        << Monitor().toStdString();
    page->tmAutoReadStatusTimer(); // the silent station's turn, should its step not have come yet
    ASSERT_TRUE(WaitFor([&] { return Comm(2) == QStringLiteral("失联"); }, 40000)) << Monitor().toStdString();
    ASSERT_TRUE(WaitFor([&] { return Monitor().contains(QStringLiteral("未收到回应.")); }));
    EXPECT_EQ(Monitor().count(QStringLiteral("未收到回应.")), 1) << Monitor().toStdString();
    EXPECT_TRUE(dialogs.Messages().empty());
}

TEST_F(RemoteEndToEndTest, SendingTheThemeToAllStationsReachesEveryAnsweringTerminal) {
    std::ofstream(window->State().Store->UserTimesPath(), std::ios::binary)
        << "[Items]\r\n"
        << FormatDateTime(Now()).substr(5, 5) << "=18:30-06:00\r\n";
    TTheme& theme = window->State().AutoRunThemes[0];
    theme[0].Pairs[0].IsUsed = true;
    theme[0].Pairs[0].LampsMode = kLampsAllOn;
    theme[0].Pairs[0].OnTimeMode = kModeSun;
    theme[0].Pairs[0].OffTimeMode = kModeSun;
    auto* page = Find<AutoRunPage>("tsAutoRun");
    dialogs.AnswerConfirm(true);
    page->btnAutoRunSendCurrentThemeToAllClick();
    ASSERT_TRUE(WaitFor([&] { return !page->Runner().Running(); }));
    for (int n = 0; n < 2; ++n)
        EXPECT_TRUE(WaitFor(
            [&] { return Monitor().contains(QString::fromStdString("写入" + names[n] + "的")); }, 40000))
            << Monitor().toStdString();
    ASSERT_TRUE(WaitFor([&] { return Monitor().contains(QStringLiteral("未收到回应.")); }, 40000));
    EXPECT_EQ(Monitor().count(QStringLiteral("未收到回应.")), 1) << Monitor().toStdString();
}

TEST_F(RemoteEndToEndTest, SettingAStationsClockReadsItBack) {
    window->SelectStationAt(0);
    auto* clock = Find<QLabel>("lblRtuClock");
    clock->setText(QStringLiteral("(未知)"));
    Find<QPushButton>("btnSendRtuClock")->click();
    const QString today = QDateTime::currentDateTime().toString("yyyy-MM-dd");
    EXPECT_TRUE(WaitFor([&] { return clock->text().startsWith(today); }, 40000)) << Monitor().toStdString();
    EXPECT_TRUE(dialogs.Messages().empty());
}

} // namespace
