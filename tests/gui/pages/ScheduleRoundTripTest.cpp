// The three themes written together and read back together through rtu-sim, in a native-frame and a
// Modbus edition, and the loop mode dialog's own controls.
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimeEdit>

#include "dialogs/ChooseLoopModeFrm.h"
#include "gui/mainwin/MainWindowFixture.h"
#include "pages/SchedulePage.h"
#include "support/SchedulePair.h"
#include "widgets/ThemeEditor.h"

using namespace brellis;
using namespace brellis::test;

namespace {

// One edition per case: the program the window runs and the rtu-sim edition that answers it, with
// allAtOnce choosing between the single all-themes buttons and the per-tab buttons.
struct EditionCase {
    const char* program;
    const char* sim;
    bool allAtOnce; // "写入全部" / "读取全部", else each tab's "写入" / "读取"
};

// Each EditionCase runs the same round trip, with the main-window fixture and the edition
// parameter together.
class ThemesRoundTrip : public MainWindowTest, public ::testing::WithParamInterface<EditionCase> {};

TEST_P(ThemesRoundTrip, ThreeThemesWrittenAndReadBackAreTheSame) {
    // The simulator is asserted ready before the window starts, because its Path() is the port
    // name given in the port dialog below.
    Simulator sim({"--edition", GetParam().sim, "--quiet"});
    ASSERT_TRUE(sim.Ready());
    Start(GetParam().program);
    ASSERT_TRUE(started);
    auto* page = window->findChild<SchedulePage*>();
    auto& themes = window->State().PageThemes;
    // Each of the three themes gets one used pair on a different loop, each with a different mix
    // of on and off modes, so a swap between themes or loops shows up as a mismatch.
    themes[0][0].Pairs[0] = Pair(kModeSun, 0, kModeClock, EncodeTime(23, 30));
    themes[1][5].Pairs[0] = Pair(kModeAfterSunset, EncodeTime(0, 15), kModeSun, 0);
    themes[2][15].Pairs[0] = Pair(kModeClock, EncodeTime(19, 0), kModeBeforeSunrise, EncodeTime(0, 30));
    // A copy of every theme as written, needed because the same themes are reset and then filled
    // again by the read.
    const auto written = themes;

    PortDialogValues values;
    values.PortName = sim.Path();
    values.BaudRate = 9600;
    // The queued answer to the port settings dialog lets the first press open the simulator's port
    // without a user.
    dialogs.AnswerPortSettings(values);
    Find<QLineEdit>("edtRtuAddress")->setText("1");
    // The per-tab button acts on the current tab, so tabs 0 to 2 are each made current before
    // their click.
    auto press = [&](const char* all, const char* one) {
        if (GetParam().allAtOnce) {
            page->findChild<QPushButton*>(all)->click();
            return;
        }
        for (int tab = 0; tab < 3; ++tab) {
            page->Editor()->Tabs()->setCurrentIndex(tab);
            page->findChild<QPushButton*>(one)->click();
        }
    };
    press("btnSendFixedTimer", "btnSendCurrentTheme");
    // If the port did not open, the first message the dialogs were asked to show is printed as the
    // reason.
    ASSERT_TRUE(window->State().PortOpen) << (dialogs.Messages().empty() ? "" : dialogs.Messages()[0]);
    // After the reset, a pair that reads back as used can only have come from the simulator.
    for (auto& theme : themes)
        ResetTheme(theme);
    press("btnReceiveFixedTimer", "btnReceiveCurrentTheme");
    // The read is taken as finished when theme 2's loop 15 is used again; after 30000 ms the
    // monitor text is printed instead.
    ASSERT_TRUE(WaitFor([&] { return themes[2][15].Pairs[0].IsUsed; }, 30000))
        << Find<QPlainTextEdit>("memMessages")->toPlainText().toStdString();
    for (std::size_t k = 0; k < 3; ++k)
        for (std::size_t n = 0; n < 16; ++n) {
            const TOnceOnOffInfo& a = written[k][n].Pairs[0];
            const TOnceOnOffInfo& b = themes[k][n].Pairs[0];
            // IsUsed is asserted for every loop, so loops left unused must also read back unused;
            // only used pairs have their modes and times compared.
            ASSERT_EQ(a.IsUsed, b.IsUsed) << k << " " << n;
            if (!a.IsUsed)
                continue;
            EXPECT_EQ(a.OnTimeMode, b.OnTimeMode) << k << " " << n;
            EXPECT_EQ(a.OffTimeMode, b.OffTimeMode) << k << " " << n;
            // Times are compared through TimeOfDay within 1e-6, not exactly.
            EXPECT_NEAR(TimeOfDay(a.OnTime), TimeOfDay(b.OnTime), 1e-6) << k << " " << n;
            EXPECT_NEAR(TimeOfDay(a.OffTime), TimeOfDay(b.OffTime), 1e-6) << k << " " << n;
        }
    EXPECT_TRUE(dialogs.Messages().empty());
}

// The last argument names each instance after its sim edition, "serial" or "modbus".
INSTANTIATE_TEST_SUITE_P(Editions, ThemesRoundTrip,
                         ::testing::Values(EditionCase{"brellis-serial", "serial", true},
                                           EditionCase{"brellis-modbus", "modbus", false}),
                         [](const auto& info) { return std::string(info.param.sim); });

// ---- The loop mode dialog's controls

class LoopModeDialogTest : public MainWindowTest {
protected:
    void SetUp() override {
        Start("brellis-serial");
        ASSERT_TRUE(started);
    }
};

TEST_F(LoopModeDialogTest, NoOnALaterTabShortensTheTabsAndMidnightSurvivesOk) {
    TfrmChooseLoopMode dialog;
    ResetLoop(dialog.Value);
    // Six pairs, 18:00 to 18:30 for the first up to 23:00 to 23:30 for the sixth.
    for (int i = 0; i < 6; ++i)
        dialog.Value.Pairs[i] = Pair(kModeClock, EncodeTime(18 + i, 0), kModeClock, EncodeTime(18 + i, 30));
    dialog.Value.Pairs[0].OffTime = 0; // off at midnight
    dialog.Prepare();
    // One tab for each of the six used pairs.
    EXPECT_EQ(dialog.tcLoopMode->count(), 6);
    EXPECT_TRUE(dialog.onRadios[kModeClock]->isChecked());
    EXPECT_EQ(dialog.offPickers[kModeClock]->time(), QTime(0, 0));
    EXPECT_FALSE(dialog.onRadios[kModeRelative]->isEnabled()); // not on the first tab

    // Tab 3 holds the fourth pair, 21:00 to 21:30.
    dialog.tcLoopMode->setCurrentIndex(3);
    EXPECT_EQ(dialog.lblYesNo->text(), QStringLiteral("是否启用: "));
    dialog.rbNo->click();
    // Answering No on tab 3 removes that pair and the pairs after it: 3 used pairs remain, shown
    // on 4 tabs.
    EXPECT_EQ(dialog.tcLoopMode->count(), 4);
    EXPECT_EQ(UsedPairCount(dialog.WorkingCopy()), 3);
    EXPECT_FALSE(dialog.pnlTimes->isVisibleTo(&dialog));

    dialog.btnOk->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // OK keeps the midnight off time as clock mode with time 0.
    EXPECT_EQ(dialog.Value.Pairs[0].OffTimeMode, kModeClock);
    EXPECT_EQ(dialog.Value.Pairs[0].OffTime, 0);
    EXPECT_EQ(UsedPairCount(dialog.Value), 3);
}

TEST_F(LoopModeDialogTest, RelativeFirstPairOpensAtSunsetAndPickersEditTheWorkingCopy) {
    TfrmChooseLoopMode dialog;
    dialog.Value.Pairs[0] = Pair(kModeRelative, EncodeTime(1, 0), kModeClock, EncodeTime(23, 0));
    dialog.Prepare();
    // The relative first pair is shown with sunset checked, and the working copy's on time is set
    // to 0.
    EXPECT_TRUE(dialog.onRadios[kModeSun]->isChecked());
    EXPECT_EQ(dialog.WorkingCopy().Pairs[0].OnTime, 0);

    dialog.onRadios[kModeAfterSunset]->click();
    dialog.onPickers[kModeAfterSunset]->setTime(QTime(0, 20));
    EXPECT_EQ(dialog.WorkingCopy().Pairs[0].OnTimeMode, kModeAfterSunset);
    EXPECT_EQ(dialog.lblLoopModeString->text(), QStringLiteral("日落后20分钟开灯, 23:00关闭. "));
    // Once after-sunset is chosen, the clock picker is disabled.
    EXPECT_FALSE(dialog.onPickers[kModeClock]->isEnabled());

    dialog.btnCancel->click();
    EXPECT_EQ(dialog.Value.Pairs[0].OnTimeMode, kModeRelative); // cancel leaves Value alone
}

} // namespace
