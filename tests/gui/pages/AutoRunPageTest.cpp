// The automatic-sending page in the GPRS edition's remote mode with two registered stations and the UDP
// server open: its settings controls, the user time table file opened safely, the run at the send moment
// with the day's times in place of sunset and sunrise, and the current theme sent to all at once.
#include <QCheckBox>
#include <QComboBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTimeEdit>

#include <arpa/inet.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "app/AutoRunRules.h"
#include "comm/uthrdSender.h"
#include "gui/mainwin/MainWindowFixture.h"
#include "pages/AllStationsRunner.h"
#include "pages/AutoRunPage.h"
#include "stations/DataStoreIni.h"
#include "stations/Station4Class.h"
#include "util/Clock.h"
#include "util/Gbk.h"

using namespace brellis;
using namespace brellis::test;

namespace {

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Loop 1 on at sunset and off at sunrise, or at fixed times.
TTheme LoopOneTheme(bool sun) {
    TTheme theme{};
    ResetTheme(theme);
    TOnceOnOffInfo& pair = theme[0].Pairs[0];
    pair.IsUsed = true;
    pair.LampsMode = kLampsAllOn;
    pair.OnTimeMode = sun ? kModeSun : kModeClock;
    pair.OffTimeMode = sun ? kModeSun : kModeClock;
    pair.OnTime = EncodeTime(19, 0);
    pair.OffTime = EncodeTime(5, 0);
    return theme;
}

class AutoRunPageTest : public MainWindowTest {
protected:
    void SetUp() override {
        StartGprsRemote({"东门", "西门"});
        ASSERT_TRUE(window->State().PortOpen);
        page = Find<AutoRunPage>("tsAutoRun");
        ASSERT_NE(page, nullptr);
        page->SetFileOpener([this](const std::string& path) {
            opened.push_back(path);
            return openerWorks;
        });
    }
    void TearDown() override {
        SetClock(nullptr);
        MainWindowTest::TearDown();
    }

    void WriteUserTimes(const std::string& text) {
        std::ofstream(window->State().Store->UserTimesPath(), std::ios::binary) << text;
    }
    bool MonitorHas(const std::string& line) const {
        return Find<QPlainTextEdit>("memMessages")->toPlainText().contains(QString::fromStdString(line));
    }
    int MonitorCount(const std::string& line) const {
        return static_cast<int>(
            Find<QPlainTextEdit>("memMessages")->toPlainText().count(QString::fromStdString(line)));
    }
    std::vector<std::string> Questions() const {
        std::vector<std::string> texts;
        for (const auto& shown : dialogs.Log())
            if (shown.kind == ScriptedDialogs::Shown::Confirm)
                texts.push_back(shown.text);
        return texts;
    }

    AutoRunPage* page = nullptr;
    std::vector<std::string> opened;
    bool openerWorks = true;
    ManualClock clock{EncodeDate(2026, 3, 21) + EncodeTime(8, 0)};
};

TEST_F(AutoRunPageTest, TheSettingsControlsKeepTheSettingsAndShowTheSendControlsOnlyWhileOn) {
    QCheckBox* box = Find<QCheckBox>("cbAutoRun");
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(Find<QWidget>("pnlAutoRunTime")->isVisibleTo(page));
    EXPECT_FALSE(Find<QTabBar>("tcAutoRunThemes")->isVisibleTo(page));
    box->click();
    EXPECT_TRUE(window->State().Settings.AutoRun);
    EXPECT_TRUE(Find<QWidget>("pnlAutoRunTime")->isVisibleTo(page));
    EXPECT_TRUE(Find<QTabBar>("tcAutoRunThemes")->isVisibleTo(page));
    Find<QComboBox>("cmbAutoRunTimeMode")->setCurrentIndex(3);
    EXPECT_EQ(window->State().Settings.AutoRunTimeMode, 3);
    Find<QTimeEdit>("dtpAutoRunTime")->setTime(QTime(18, 45));
    EXPECT_EQ(FormatTime(window->State().Settings.AutoRunTime), "18:45:00");

    // Once per send moment, when the clock passes it, however often the timer asks after it.
    SetClock(&clock);
    clock.Set(EncodeDate(2026, 3, 18) + EncodeTime(18, 44, 59)); // a Wednesday
    EXPECT_FALSE(page->SendDue(Now()));
    clock.Set(EncodeDate(2026, 3, 18) + EncodeTime(18, 45, 1));
    EXPECT_TRUE(page->SendDue(Now()));
    EXPECT_FALSE(page->SendDue(Now()));
    EXPECT_FALSE(MonitorHas(AutoSendLateLine(EncodeTime(18, 45))));
    // A window blocked over next week's moment sends it late and says so.
    clock.Set(EncodeDate(2026, 3, 25) + EncodeTime(18, 44));
    EXPECT_FALSE(page->SendDue(Now()));
    clock.Set(EncodeDate(2026, 3, 25) + EncodeTime(18, 50));
    EXPECT_TRUE(page->SendDue(Now()));
    EXPECT_TRUE(MonitorHas(AutoSendLateLine(EncodeTime(18, 45))));
}

TEST_F(AutoRunPageTest, TheTimeTableIsCreatedOnceWithItsHeaderAndOpenedWithoutAShell) {
    const std::string path = window->State().Store->UserTimesPath();
    ::unlink(path.c_str());
    Find<QPushButton>("btnAutoRunStdTimeTable")->click();
    EXPECT_EQ(FileText(path), Utf8ToGbk(kUserTimesHeader) + "\r\n");
    EXPECT_EQ(opened, std::vector<std::string>{path});

    WriteUserTimes("[Items]\r\n03-21=18:30-06:00\r\n");
    Find<QPushButton>("btnAutoRunStdTimeTable")->click();
    EXPECT_EQ(FileText(path), "[Items]\r\n03-21=18:30-06:00\r\n");
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_TRUE(dialogs.Messages().empty());

    // An editor that does not start is told; when xdg-open itself is missing, with the package to install.
    openerWorks = false;
    const std::string oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    const std::string withOpener = dir.path() + "/with-opener";
    std::filesystem::create_directories(withOpener);
    std::ofstream(withOpener + "/xdg-open") << "#!/bin/sh\nexit 1\n";
    std::filesystem::permissions(withOpener + "/xdg-open", std::filesystem::perms::owner_all);
    setenv("PATH", withOpener.c_str(), 1);
    Find<QPushButton>("btnAutoRunStdTimeTable")->click();
    setenv("PATH", (dir.path() + "/empty").c_str(), 1);
    Find<QPushButton>("btnAutoRunStdTimeTable")->click();
    setenv("PATH", oldPath.c_str(), 1);
    const std::string message = "不能启动文本编辑器打开\"" + path + "\".";
    EXPECT_EQ(dialogs.Messages(),
              (std::vector<std::string>{message, message + " 系统中没有 xdg-open, 请安装软件包 xdg-utils."}));
}

TEST_F(AutoRunPageTest, TheRunWritesTheReplacedThemesOfEveryStationAndReselectsTheStationBefore) {
    SetClock(&clock);
    WriteUserTimes("[Items]\r\n03-21=18:30-06:00\r\n");
    auto& themes = window->State().AutoRunThemes;
    themes[0] = LoopOneTheme(false); // fixed times only: nothing to replace
    themes[2] = LoopOneTheme(true);  // the weekend theme stays empty
    window->SelectStationAt(1);

    page->AutoSendUserTimes();
    ASSERT_TRUE(WaitFor([&] { return !page->Runner().Running(); }));
    for (const char* name : {"东门", "西门"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(MonitorHas(std::string("准备向\"") + name + "\"自动发送自定义的开关灯时刻."));
        EXPECT_TRUE(MonitorHas(std::string("准备向\"") + name + "\"发送已更新了开关灯时刻的节日方案."));
        EXPECT_FALSE(MonitorHas(std::string("准备向\"") + name + "\"发送已更新了开关灯时刻的普通方案."));
    }
    EXPECT_EQ(MonitorCount("普通方案中没有需要更换的日落和日出时刻, 自动发送已取消."), 2);
    EXPECT_FALSE(MonitorHas("周末方案"));
    EXPECT_EQ(window->SelectedStationIndex(), 1);
    EXPECT_TRUE(dialogs.Messages().empty());

    // No entry for the day: one monitor line, nothing sent.
    clock.Set(EncodeDate(2026, 3, 22) + EncodeTime(8, 0));
    page->AutoSendUserTimes();
    EXPECT_TRUE(MonitorHas(kNoUserTimesLine));
    EXPECT_FALSE(page->Runner().Running());
}

TEST_F(AutoRunPageTest, SendingAtOnceAsksTheTabsQuestionsAndQueuesTheWriteForEveryStation) {
    SetClock(&clock);
    page->btnAutoRunSendCurrentThemeToAllClick();
    EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{kNoUserTimesMessage});

    WriteUserTimes("[Items]\r\n03-21=18:30-06:00\r\n");
    window->State().AutoRunThemes[2] = LoopOneTheme(true);
    Find<QTabBar>("tcAutoRunThemes")->setCurrentIndex(2);
    dialogs.Clear();
    dialogs.AnswerConfirm(true);
    page->btnAutoRunSendCurrentThemeToAllClick();
    EXPECT_EQ(Questions(), SendNowQuestions(2, false));
    ASSERT_TRUE(WaitFor([&] { return !page->Runner().Running(); }));
    // Both stations' writes were handed to the queue (the sender may have taken them since: a station
    // that never registered fails at once, so the queue itself proves nothing on a slow machine).
    auto* progress = page->Runner().ProgressPanel()->findChild<QProgressBar*>();
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->value(), 2);
    EXPECT_EQ(progress->maximum(), 2);

    // The day's run that comes while the hand-over still goes on follows it instead of being lost.
    dialogs.Clear();
    dialogs.AnswerConfirm(true);
    page->btnAutoRunSendCurrentThemeToAllClick();
    ASSERT_TRUE(page->Runner().Running());
    page->AutoSendUserTimes();
    EXPECT_TRUE(MonitorHas(kAutoSendQueuedLine));
    ASSERT_TRUE(WaitFor([&] { return MonitorHas("准备向\"西门\"发送已更新了开关灯时刻的节日方案."); }));
    ASSERT_TRUE(WaitFor([&] { return !page->Runner().Running(); }));

    // An empty normal theme: the warning too, and "否" ends it.
    Find<QTabBar>("tcAutoRunThemes")->setCurrentIndex(0);
    dialogs.Clear();
    dialogs.AnswerConfirm(true);
    dialogs.AnswerConfirm(false);
    page->btnAutoRunSendCurrentThemeToAllClick();
    EXPECT_EQ(Questions(), SendNowQuestions(0, true));
    EXPECT_FALSE(page->Runner().Running());
}

} // namespace
