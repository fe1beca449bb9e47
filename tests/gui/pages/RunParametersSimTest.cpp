// The run-parameter and controller-status pages against rtu-sim on a pty, in a native-frame edition and a
// Modbus edition: everything "写入全部" writes comes back with "读取全部", "校时" shows the controller's
// clock, the restart flag moves the controller's last start, and the data-area clearing reaches it with the
// access code typed in lower case.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>

#include "gui/mainwin/MainWindowFixture.h"
#include "protocol/Rtu4Class.h"

using namespace brellis;
using namespace brellis::test;

namespace {

// Runs the two pages against the rtu-sim simulator in two editions, once per parameter pair of
// program and simulator edition. Each run starts its own simulator, then the program, and scripts
// the port dialog with the simulator's device path so the first command opens the connection. The
// tests then click write and read buttons and wait on the message monitor or on a control's text,
// since replies arrive while events are being processed. The restart and initialisation steps run
// only in the native serial edition.
struct SimEdition {
    const char* program;
    const char* sim;
};

// The program, the RTU address and the port answer are all set before any test clicks, so the
// first command finds the simulator.
class RunParametersSimTest : public MainWindowTest, public ::testing::WithParamInterface<SimEdition> {
protected:
    void SetUp() override {
        // The simulator starts first, and setup stops if it does not report ready, so its device
        // path exists when the port answer is built.
        sim = std::make_unique<Simulator>(std::vector<std::string>{"--edition", GetParam().sim, "--quiet"});
        ASSERT_TRUE(sim->Ready());
        Start(GetParam().program);
        ASSERT_TRUE(started);
        Find<QLineEdit>("edtRtuAddress")->setText("1");
        PortDialogValues port;
        port.PortName = sim->Path();
        // The queued port answer is used by the first command that opens the connection; later
        // commands find the port already open.
        dialogs.AnswerPortSettings(port);
    }
    void Click(const char* name) { Find<QPushButton>(name)->click(); }
    QString Monitor() const { return Find<QPlainTextEdit>("memMessages")->toPlainText(); }
    // Waits until the monitor holds `count` lines containing the text.
    bool WaitForLines(const QString& text, int count, int limitMs = 60000) {
        // QString::count counts every occurrence in the whole monitor text, so the wait ends once
        // the total reaches count.
        return WaitFor([&] { return Monitor().count(text) >= count; }, limitMs);
    }

    std::unique_ptr<Simulator> sim;
};

} // namespace

TEST_P(RunParametersSimTest, WriteAllThenReadAllGivesBackEveryValue) {
    // Sets a non-default value in each written field: perform mode 1, only Wednesday and Sunday,
    // corrections -15 and 20, light control with the "always" entry 1 and delay 25, and lux 40 and
    // 120.
    Find<QComboBox>("cmbPerformMode")->setCurrentIndex(1);
    for (const char* day :
         {"cbMonday", "cbTuesday", "cbWednesday", "cbThursday", "cbFriday", "cbSaturday", "cbSunday"})
        Find<QCheckBox>(day)->setChecked(false);
    Find<QCheckBox>("cbWednesday")->setChecked(true);
    Find<QCheckBox>("cbSunday")->setChecked(true);
    Find<QLineEdit>("edtStdOnCorrection")->setText("-15");
    Find<QLineEdit>("edtStdOffCorrection")->setText("20");
    Find<QComboBox>("cmbLightMeterControlByte")->setCurrentIndex(1);
    Find<QComboBox>("cmbLuxAlways")->setCurrentIndex(1);
    Find<QLineEdit>("edtLuxOnOffDt")->setText("25");
    Find<QLineEdit>("edtOnLux")->setText("40");
    Find<QLineEdit>("edtOffLux")->setText("120");
    Click("btnSendAllOptions");
    // The port is open straight after the click, because the scripted port dialog was answered
    // inside it.
    ASSERT_TRUE(window->State().PortOpen);
    // Waits for nine success lines, one for each item in the write sequence checked below.
    ASSERT_TRUE(WaitForLines(QStringLiteral("成功"), 9, 90000)) << Monitor().toStdString();

    // Forget what the page shows, then read everything back.
    Find<QComboBox>("cmbPerformMode")->setCurrentIndex(0);
    Find<QCheckBox>("cbWednesday")->setChecked(false);
    Find<QLineEdit>("edtStdOnCorrection")->setText("0");
    Find<QLineEdit>("edtStdOffCorrection")->setText("0");
    Find<QComboBox>("cmbLightMeterControlByte")->setCurrentIndex(0);
    Find<QLineEdit>("edtLuxOnOffDt")->setText("30");
    // The lux fields are cleared so the off-lux value reappearing shows that the read-back reached
    // the thresholds; the test waits on that.
    Find<QLineEdit>("edtOnLux")->clear();
    Find<QLineEdit>("edtOffLux")->clear();
    Click("btnReceiveAllOptions");
    ASSERT_TRUE(WaitFor([&] { return !Find<QLineEdit>("edtOffLux")->text().isEmpty(); }, 90000))
        << Monitor().toStdString();

    EXPECT_EQ(Find<QComboBox>("cmbPerformMode")->currentIndex(), 1);
    EXPECT_TRUE(Find<QCheckBox>("cbWednesday")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>("cbSunday")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>("cbMonday")->isChecked());
    EXPECT_EQ(Find<QLineEdit>("edtStdOnCorrection")->text(), "-15");
    EXPECT_EQ(Find<QLineEdit>("edtStdOffCorrection")->text(), "20");
    EXPECT_EQ(Find<QComboBox>("cmbLightMeterControlByte")->currentIndex(), 1);
    EXPECT_EQ(Find<QComboBox>("cmbLuxAlways")->currentIndex(), 1);
    EXPECT_EQ(Find<QLineEdit>("edtLuxOnOffDt")->text(), "25");
    EXPECT_EQ(Find<QLineEdit>("edtOnLux")->text(), "40");
    EXPECT_EQ(Find<QLineEdit>("edtOffLux")->text(), "120");
    // The page wrote no location here, so these values are whatever the simulator already holds.
    EXPECT_EQ(Find<QLabel>("lblRtuLongitudeValue")->text(), "103.39");
    EXPECT_EQ(Find<QLabel>("lblRtuLatitudeValue")->text(), "23.37");
    // The controller clock line must be a date and time followed by the weekday in parentheses.
    EXPECT_TRUE(Find<QLabel>("lblRtuClock")
                    ->text()
                    .contains(QRegularExpression(QStringLiteral(
                        "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\(星期[一二三四五六日]\\)$"))));
    EXPECT_TRUE(dialogs.Messages().empty());

    // Both sequences went out in their order.
    QStringList writes;
    QStringList reads;
    QStringList expectedWrites;
    QStringList expectedReads;
    // The nine item numbers set the order both the write lines and the read lines must follow.
    // Names come from TRtu4::ItemName, so the expected text follows the item catalogue.
    for (int item : {65, 66, 56, 57, 82, 97, 168, 169, 173}) {
        const QString name = QString::fromStdString(TRtu4::ItemName(item));
        expectedWrites << QStringLiteral("向Rtu(1)发出设置") + name + QStringLiteral("的命令...");
        expectedReads << QStringLiteral("读取Rtu(1)的") + name + "...";
    }
    // Only lines starting with the write or read prefix are collected; success lines and other
    // monitor text are ignored.
    for (const QString& line : Monitor().split('\n')) {
        if (line.startsWith(QStringLiteral("向")))
            writes << line;
        else if (line.startsWith(QStringLiteral("读取")))
            reads << line;
    }
    EXPECT_EQ(writes, expectedWrites);
    EXPECT_EQ(reads, expectedReads);
}

TEST_P(RunParametersSimTest, ClockHolidaysRestartAndClearReachTheController) {
    // Setting the clock refreshes the clock label; a year starting with "20" shows the
    // controller's reply has arrived.
    Click("btnSendRtuClock");
    ASSERT_TRUE(WaitFor([&] { return Find<QLabel>("lblRtuClock")->text().startsWith("20"); }, 30000))
        << Monitor().toStdString();
    // Only the date part is compared with the computer's clock, as the seconds can differ.
    const QString now = QDateTime::currentDateTime().toString("yyyy-MM-dd");
    EXPECT_TRUE(Find<QLabel>("lblRtuClock")->text().startsWith(now))
        << Find<QLabel>("lblRtuClock")->text().toStdString();

    auto* holidays = Find<QListWidget>("lbHolidaysList");
    holidays->clear();
    holidays->addItem("02-29");
    holidays->addItem("12-25");
    // The write and the read are queued one after the other without waiting; the list is cleared
    // between them, so two entries can come only from the reply.
    Click("btnSendHolidaysList");
    holidays->clear();
    Click("btnReceiveHolidaysList");
    ASSERT_TRUE(WaitFor([&] { return holidays->count() == 2; }, 30000)) << Monitor().toStdString();
    EXPECT_EQ(holidays->item(0)->text(), "02-29");
    EXPECT_EQ(holidays->item(1)->text(), "12-25");

    // Modbus frames carry the restart and initialisation flags at no register of their own, so only the
    // native frame reaches them.
    if (std::string(GetParam().sim) != "serial")
        return;
    auto* start = Find<QLineEdit>("edtStartTime");
    Click("btnReceiveStartTime");
    ASSERT_TRUE(WaitFor([&] { return !start->text().isEmpty(); }, 30000)) << Monitor().toStdString();
    // The start time read before the restart is kept, so the wait below ends only when the
    // controller reports a new one.
    const QString before = start->text();
    dialogs.AnswerConfirm(true);
    // The confirmation is answered "yes", so the reset flag is written; the next read must then
    // show a start time from today.
    Click("btnSendResetFlag");
    Click("btnReceiveStartTime");
    ASSERT_TRUE(WaitFor([&] { return start->text() != before; }, 30000)) << Monitor().toStdString();
    EXPECT_TRUE(start->text().startsWith(now));

    dialogs.AnswerInput(std::string("pqtz"));
    dialogs.AnswerConfirm(true);
    // Success lines are counted before the double click, so the clearing is judged by exactly one
    // more success.
    const int acks = Monitor().count(QStringLiteral("成功"));
    QTest::mouseDClick(Find<QLabel>("lblReset"), Qt::LeftButton);
    ASSERT_TRUE(WaitForLines(QStringLiteral("成功"), acks + 1, 30000)) << Monitor().toStdString();
    EXPECT_TRUE(dialogs.Messages().empty());
    // Every scripted answer was used: the code, the confirmation and the port answer.
    EXPECT_EQ(dialogs.Unanswered(), 0);
}

// The lambda names each instance after its simulator edition, so the two runs read as "serial" and
// "modbus".
INSTANTIATE_TEST_SUITE_P(Editions, RunParametersSimTest,
                         ::testing::Values(SimEdition{"brellis-serial", "serial"},
                                           SimEdition{"brellis-modbus", "modbus"}),
                         [](const auto& info) { return std::string(info.param.sim); });
