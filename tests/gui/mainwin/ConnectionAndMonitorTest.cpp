// The connection against rtu-sim on a pty, a direct-cable clock read that reaches the monitor and the
// run-parameter page, the refusals of the open/close button, and the data monitor's own rules.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <netinet/in.h>
#include <sys/socket.h>

#include "comm/GprsChannel.h"
#include "comm/ReaderThrd.h"
#include "comm/WriterThrd.h"
#include "comm/uthrdSender.h"
#include "gui/mainwin/MainWindowFixture.h"
#include "widgets/DataMonitor.h"

using namespace brellis;
using namespace brellis::test;

namespace {

// Splitting empty text would give one empty string, so empty text is mapped to an empty list
// instead.
QStringList MonitorLines(const QPlainTextEdit* monitor) {
    return monitor->toPlainText().isEmpty() ? QStringList{} : monitor->toPlainText().split('\n');
}

} // namespace

TEST_F(MainWindowTest, CancelledPortDialogSendsNothingAndAnAcceptedOneReadsTheClock) {
    Simulator sim({"--edition", "serial", "--quiet"});
    ASSERT_TRUE(sim.Ready());
    Start("brellis-serial");
    ASSERT_TRUE(started);
    QLabel* clock = Find<QLabel>("lblRtuClock");
    QPlainTextEdit* monitor = Find<QPlainTextEdit>("memMessages");
    Find<QLineEdit>("edtRtuAddress")->setText("1");

    // A nullopt answer stands for the operator cancelling. The dialog still opens once, showing
    // the defaults COM1:, 1200 baud, 8 data bits, stop bits 0 and parity 0, and no port or sender
    // is started.
    dialogs.AnswerPortSettings(std::nullopt);
    Find<QPushButton>("btnReceiveRtuClock")->click();
    ASSERT_EQ(dialogs.Log().size(), 1u);
    EXPECT_EQ(dialogs.Log()[0].kind, ScriptedDialogs::Shown::PortSettings);
    const PortDialogValues shown = dialogs.Log()[0].port;
    EXPECT_EQ(shown.PortName, "COM1:");
    EXPECT_EQ(shown.BaudRate, 1200);
    EXPECT_EQ(shown.ByteSize, 8);
    EXPECT_EQ(shown.StopBits, 0);
    EXPECT_EQ(shown.Parity, 0);
    EXPECT_FALSE(window->State().PortOpen);
    EXPECT_FALSE(SenderRunning());
    EXPECT_EQ(Find<QPushButton>("btnOpenClose")->text(), QStringLiteral("打开"));

    // The accepted values start from what was shown and change only the path, to the simulator's
    // pty, and the baud rate, to 9600.
    PortDialogValues accepted = shown;
    accepted.PortName = sim.Path();
    accepted.BaudRate = 9600;
    dialogs.AnswerPortSettings(accepted);
    Find<QPushButton>("btnReceiveRtuClock")->click();
    // If opening fails, the first message raised is printed to explain why.
    ASSERT_TRUE(window->State().PortOpen) << (dialogs.Messages().empty() ? "" : dialogs.Messages()[0]);
    EXPECT_EQ(Find<QGroupBox>("gbPortSettings")->title(),
              QString::fromStdString(" 端口(" + sim.Path() + "): "));
    EXPECT_EQ(Find<QPushButton>("btnOpenClose")->text(), QStringLiteral("关闭"));
    EXPECT_EQ(window->State().Settings.BaudRate, 9600);

    // The clock label reads "(未知)" until a reply is decoded. The test waits up to 10000 ms,
    // printing the monitor on timeout.
    ASSERT_TRUE(WaitFor([&] { return clock->text() != QStringLiteral("(未知)"); }, 10000))
        << monitor->toPlainText().toStdString();
    // A decoded clock reads as date, time and a weekday in parentheses, for example "2024-03-09
    // 18:05:07 (星期六)".
    EXPECT_TRUE(clock->text().contains(QRegularExpression(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\(星期[一二三四五六日]\\)$"))))
        << clock->text().toStdString();
    EXPECT_TRUE(monitor->toPlainText().contains(QStringLiteral("收到了正确的RTU时钟数据")))
        << monitor->toPlainText().toStdString();
    // The reply's line keeps the frame behind it: its decoded view shows what the decoder took from it.
    QWidget* view = window->Monitor().ShowDecodedView(LastMonitorLineWith(QStringLiteral("收到了正确的RTU时钟数据")));
    // The decoded view opened from the reply's line shows a correct check and text that starts
    // with the clock reply.
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->findChild<QLabel*>("lblCheck")->text(), QStringLiteral("正确"));
    EXPECT_TRUE(view->findChild<QPlainTextEdit*>("memDecoded")
                    ->toPlainText()
                    .startsWith(QStringLiteral("正确的回应\nRTU时钟: ")));
    view->close();

    // The log is cleared so that Log()[0] is the notice raised by closing, not the earlier port
    // dialog.
    dialogs.Clear();
    Find<QPushButton>("btnOpenClose")->click();
    EXPECT_FALSE(window->State().PortOpen);
    EXPECT_FALSE(SenderRunning());
    EXPECT_FALSE(ReaderRunning());
    EXPECT_FALSE(WriterRunning());
    ASSERT_FALSE(dialogs.Log().empty());
    // Closing shows the busy notice "正在关闭 .. ." and has hidden it again by the time the click
    // returns.
    EXPECT_EQ(dialogs.Log()[0].kind, ScriptedDialogs::Shown::Busy);
    EXPECT_EQ(dialogs.Log()[0].text, "正在关闭 .. .");
    EXPECT_FALSE(IsBusyShown());
    EXPECT_EQ(Find<QGroupBox>("gbPortSettings")->title(), QStringLiteral(" 端口(尚未打开): "));
}

TEST_F(MainWindowTest, APortThatCannotBeOpenedIsToldAndLeavesNoThreads) {
    Start("brellis-modbus");
    ASSERT_TRUE(started);
    PortDialogValues values;
    // The name points inside the temporary directory where nothing exists, so opening fails.
    values.PortName = dir.File("no-such-device");
    dialogs.AnswerPortSettings(values);
    Find<QPushButton>("btnOpenClose")->click();
    // The failure is reported with the port's name, and no reader, writer or sender thread is left
    // running.
    EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{"不能打开端口: " + values.PortName + "."});
    EXPECT_FALSE(window->State().PortOpen);
    EXPECT_FALSE(ReaderRunning());
    EXPECT_FALSE(WriterRunning());
    EXPECT_FALSE(SenderRunning());

    // An empty port name is refused with a different message from a port that cannot be opened.
    values.PortName = "";
    dialogs.AnswerPortSettings(values);
    Find<QPushButton>("btnOpenClose")->click();
    EXPECT_EQ(dialogs.Messages().back(), "端口参数错误.");
}

TEST_F(MainWindowTest, InternalEditionOpensThePortDialogWithTheCurrentLineSettings) {
    Start("brellis-modbus-internal");
    ASSERT_TRUE(started);
    // In the internal edition, the dialog is prefilled from the current line settings (4800 baud,
    // parity 2) rather than from defaults.
    window->State().Settings.BaudRate = 4800;
    window->State().Settings.Parity = 2;
    dialogs.Clear();
    dialogs.AnswerPortSettings(std::nullopt);
    Find<QPushButton>("btnOpenClose")->click();
    ASSERT_EQ(dialogs.Log().size(), 1u);
    EXPECT_EQ(dialogs.Log()[0].port.BaudRate, 4800);
    EXPECT_EQ(dialogs.Log()[0].port.Parity, 2);
}

TEST_F(MainWindowTest, GprsRemoteModeAsksForTheUdpPortAndTheModeSwitchClosesTheServer) {
    Start("brellis-gprs");
    ASSERT_TRUE(started);
    // Control mode 1 opens a UDP server instead of a serial port, asking for the listening port
    // through an input box.
    Find<QComboBox>("cmbControlMode")->setCurrentIndex(1);

    dialogs.AnswerInput(std::string("abc"));
    Find<QPushButton>("btnOpenClose")->click();
    EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{"输入错误."});
    // Two entries are logged: the input box, then the message rejecting "abc".
    ASSERT_EQ(dialogs.Log().size(), 2u);
    EXPECT_EQ(dialogs.Log()[0].kind, ScriptedDialogs::Shown::InputBox);
    EXPECT_EQ(dialogs.Log()[0].caption, "准备启动UDP服务器");
    EXPECT_EQ(dialogs.Log()[0].text, "请输入监听端口号(1024-65535):");
    EXPECT_FALSE(window->State().PortOpen);

    // A port another socket holds cannot be bound.
    const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
    // The address is zero-initialised, so sin_port is 0 and bind picks a free port. getsockname
    // then reads back which one it chose.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
    const int busyPort = ntohs(address.sin_port);
    dialogs.Clear();
    dialogs.AnswerInput(std::to_string(busyPort));
    Find<QPushButton>("btnOpenClose")->click();
    // While the holder socket keeps the port bound, opening it fails with the port number in the
    // message.
    EXPECT_EQ(dialogs.Messages(), std::vector<std::string>{"不能打开端口" + std::to_string(busyPort) + "."});
    EXPECT_FALSE(window->State().PortOpen);
    EXPECT_FALSE(UdpServerRunning());
    ::close(holder);

    // After the holder is closed the same port binds. The sender runs, but no serial reader is
    // started.
    dialogs.AnswerInput(std::to_string(busyPort));
    Find<QPushButton>("btnOpenClose")->click();
    ASSERT_TRUE(window->State().PortOpen);
    EXPECT_TRUE(UdpServerRunning());
    EXPECT_TRUE(SenderRunning());
    EXPECT_FALSE(ReaderRunning());
    EXPECT_EQ(Find<QGroupBox>("gbPortSettings")->title(),
              QString::fromStdString(" 端口(" + std::to_string(busyPort) + "): "));

    // Switching back to mode 0 closes the server and the sender and resets the button to "打开".
    Find<QComboBox>("cmbControlMode")->setCurrentIndex(0);
    EXPECT_FALSE(window->State().PortOpen);
    EXPECT_FALSE(UdpServerRunning());
    EXPECT_FALSE(SenderRunning());
    EXPECT_EQ(Find<QPushButton>("btnOpenClose")->text(), QStringLiteral("打开"));
}

TEST_F(MainWindowTest, MonitorIsClearedByTheFiveHundredFirstLineAndDoubleClickTogglesOtherTerminals) {
    Start("brellis-serial");
    ASSERT_TRUE(started);
    QPlainTextEdit* monitor = Find<QPlainTextEdit>("memMessages");
    EXPECT_TRUE(MonitorLines(monitor).isEmpty());
    for (int i = 1; i <= 498; ++i)
        window->AddMonitorLine("line " + std::to_string(i));
    window->AddMonitorLine("two\r\nlines");
    EXPECT_EQ(MonitorLines(monitor).size(), 500);
    EXPECT_EQ(MonitorLines(monitor).back(), "lines");
    window->AddMonitorLine("line 501");
    EXPECT_EQ(MonitorLines(monitor), QStringList{"line 501"});

    // Showing other terminals starts on. Each double-click toggles it and appends a notice saying
    // which state it is now in.
    EXPECT_TRUE(window->ShowOtherTerminals());
    QTest::mouseDClick(monitor->viewport(), Qt::LeftButton);
    EXPECT_FALSE(window->ShowOtherTerminals());
    EXPECT_EQ(MonitorLines(monitor).back(), QStringLiteral("其它终端信息显示已关闭."));
    QTest::mouseDClick(monitor->viewport(), Qt::LeftButton);
    EXPECT_TRUE(window->ShowOtherTerminals());
    EXPECT_EQ(MonitorLines(monitor).back(), QStringLiteral("其它终端信息显示已打开."));

    // The clear button empties the monitor, and lines added afterwards start from an empty
    // monitor.
    Find<QPushButton>("btnClearMessages")->click();
    EXPECT_TRUE(MonitorLines(monitor).isEmpty());
    window->AddMonitorLine("after");
    EXPECT_EQ(MonitorLines(monitor), QStringList{"after"});
}
