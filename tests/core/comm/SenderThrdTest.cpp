// The task queue and the sender thread on the serial link: one task per frame, replies matched to the
// pending command and decoded, the operator's lines and the window messages, the send and reply
// time-outs, and a system clock that goes back. A pty plays the controller; the manual clock moves time.
#include <gtest/gtest.h>

#include "SenderFixture.h"
#include "util/Hex.h"
#include "util/Log.h"

namespace brellis::test {
namespace {

using namespace std::chrono_literals;

TDateTime MsAfter(TDateTime time, long long ms) {
    return time + static_cast<double>(ms) / static_cast<double>(kMsPerDay);
}

TTestTask Task(const Bytes& frame, int item = kItemOnCorrection) {
    TTestTask task;
    task.ItemId = item;
    task.Frame = frame;
    return task;
}

using Added = TaskQueue::AddResult;

TEST(TaskQueueTest, AFrameAlreadyQueuedIsNotQueuedAgainAndTheOldestGoFirst) {
    TaskQueue queue;
    EXPECT_EQ(queue.Add(Task("\xFA\x01")), Added::Queued);
    EXPECT_EQ(queue.Add(Task("\xFA\x02")), Added::Queued);
    EXPECT_EQ(queue.Add(Task("\xFA\x01", kItemOffCorrection)), Added::Duplicate);
    EXPECT_EQ(queue.Size(), 2u);
    EXPECT_EQ(TaskQueue::KeyOf("\xFA\x0b"), "FA0B");

    TTestTask taken;
    ASSERT_TRUE(queue.TakeOldest(taken, 50ms));
    EXPECT_EQ(taken.Frame, "\xFA\x01");
    EXPECT_EQ(taken.ItemId, kItemOnCorrection);
    // Once taken, the same frame may be queued again.
    EXPECT_EQ(queue.Add(Task("\xFA\x01")), Added::Queued);
}

TEST(TaskQueueTest, AFullQueueRefusesNewTasksAndKeepsTheQueuedOnes) {
    TaskQueue queue;
    for (std::size_t i = 0; i < kMaxTasks; ++i)
        ASSERT_EQ(queue.Add(Task(std::to_string(i))), Added::Queued);
    EXPECT_EQ(queue.Add(Task("one more")), Added::Full);
    EXPECT_EQ(queue.Size(), kMaxTasks);
    TTestTask taken;
    ASSERT_TRUE(queue.TakeOldest(taken, 50ms));
    EXPECT_EQ(taken.Frame, "0");
    EXPECT_EQ(queue.Add(Task("one more")), Added::Queued);
}

TEST(TaskQueueTest, TheOperatorsTasksGoBeforeTheAllStationsWorkStillWaiting) {
    TaskQueue queue;
    for (const char* frame : {"all 1", "all 2"}) {
        TTestTask task = Task(frame);
        task.AllStations = true;
        ASSERT_EQ(queue.Add(task), Added::Queued);
    }
    ASSERT_EQ(queue.Add(Task("operator 1")), Added::Queued);
    ASSERT_EQ(queue.Add(Task("operator 2")), Added::Queued);
    std::vector<Bytes> order;
    TTestTask taken;
    while (queue.TakeOldest(taken, 50ms))
        order.push_back(taken.Frame);
    EXPECT_EQ(order, (std::vector<Bytes>{"operator 1", "operator 2", "all 1", "all 2"}));
}

TEST(TaskQueueTest, ACopiedTaskCarriesEveryFieldAndAClearedOneIsEmptyAndWaits) {
    TTestTask task;
    task.ItemId = 7;
    task.Caption = "读取";
    task.Frame = "\xFA";
    task.IsWrite = true;
    task.WaitReply = false;
    task.AllStations = true;
    task.Station.Number = 3;
    task.Station.IpAddress = "10.0.0.3";
    TTestTask copy;
    copy.Assign(task);
    EXPECT_EQ(copy.ItemId, 7);
    EXPECT_EQ(copy.Caption, "读取");
    EXPECT_EQ(copy.Frame, "\xFA");
    EXPECT_TRUE(copy.IsWrite);
    EXPECT_FALSE(copy.WaitReply);
    EXPECT_TRUE(copy.AllStations);
    EXPECT_EQ(copy.Station.Number, 3);
    EXPECT_EQ(copy.Station.IpAddress, "10.0.0.3");
    copy.Clear();
    EXPECT_EQ(copy.ItemId, 0);
    EXPECT_TRUE(copy.Caption.empty() && copy.Frame.empty());
    EXPECT_FALSE(copy.IsWrite);
    EXPECT_TRUE(copy.WaitReply);
    EXPECT_FALSE(copy.AllStations);
    EXPECT_EQ(copy.Station.Number, 0);
}

TEST_F(SenderTest, TheSameReadTwiceBeforeItIsSentQueuesOneTask) {
    ASSERT_TRUE(StartSenderOnUi());
    HoldSending();
    Read(kItemOnCorrection);
    Read(kItemOnCorrection);
    Read(kItemOffCorrection);
    std::size_t queued = 0;
    OnUi([&] { queued = QueuedTasks(); });
    EXPECT_EQ(queued, 2u);
}

TEST_F(SenderTest, ACommandBeyondAFullQueueIsRefusedAndTheMonitorSaysSo) {
    ASSERT_TRUE(StartSenderOnUi());
    HoldSending();
    OnUi([&] {
        for (std::size_t i = 0; i < kMaxTasks; ++i)
            ASSERT_TRUE(AddTask(kItemOnCorrection, "c", "frame " + std::to_string(i), false, true));
        EXPECT_EQ(FreeTaskRoom(), 0u);
        EXPECT_FALSE(AddTask(kItemOnCorrection, "读取一号柜的开灯修正.", "late frame", false, true));
    });
    EXPECT_TRUE(ui.HasLine(QueueFullText("读取一号柜的开灯修正.")));
    EXPECT_EQ(QueuedTasks(), kMaxTasks);
}

// An operation over every station fills the queue only as far as FreeTaskRoom lets it: the operator's own
// command still finds room.
TEST_F(SenderTest, AnAllStationsHandOverLeavesRoomForTheOperatorsCommands) {
    ASSERT_TRUE(StartSenderOnUi());
    HoldSending();
    OnUi([&] {
        SetAllStationsHandOver(true);
        for (int i = 0; FreeTaskRoom() > 0; ++i)
            ASSERT_TRUE(AddTask(kItemOnCorrection, "c", "frame " + std::to_string(i), false, true));
        SetAllStationsHandOver(false);
        EXPECT_TRUE(AddTask(kItemOnCorrection, "读取一号柜的开灯修正.", "operator frame", false, true));
        EXPECT_EQ(FreeTaskRoom(), 0u); // the waiting command holds the runner back further
    });
    EXPECT_FALSE(ui.HasLine(QueueFullText("读取一号柜的开灯修正.")));
    EXPECT_EQ(QueuedTasks(), kMaxTasks - kOperatorRoom + 1);
}

TEST_F(SenderTest, WithoutASenderTheStoreDropsCommandsAndStoppingDiscardsTheQueue) {
    Read(kItemOnCorrection);
    EXPECT_EQ(QueuedTasks(), 0u);
    ASSERT_TRUE(StartSenderOnUi());
    HoldSending();
    Read(kItemOnCorrection);
    EXPECT_EQ(QueuedTasks(), 1u);
    OnUi([&] { StopSender([&] { ui.Pump(); }); });
    EXPECT_FALSE(SenderRunning());
    Read(kItemOnCorrection);
    ASSERT_TRUE(StartSenderOnUi());
    EXPECT_EQ(QueuedTasks(), 0u);
}

TEST_F(SenderTest, ADataReplyIsDecodedShownAndPosted) {
    PtyPair pty;
    OpenSerial(pty);
    Read(kItemOnCorrection);
    const Bytes request = RequestOnLine(pty);
    ASSERT_EQ(CurrentFraming().ItemOfFrame(request), kItemOnCorrection);
    ASSERT_TRUE(WaitForLine("读取一号柜的" + TRtu4::ItemName(kItemOnCorrection) + "..."));

    const Bytes reply = CurrentFraming().BuildReadFrame(1, kItemOnCorrection, "\x05");
    Answer(pty, reply);
    ASSERT_TRUE(WaitForLine("从一号柜收到了正确的" + TRtu4::ItemName(kItemOnCorrection) + "数据."));
    EXPECT_TRUE(ui.HasPost({WM_RTU_DATA, kItemOnCorrection, 0}));
    // The monitor keeps the frames behind the command's line and the reply's line.
    using FrameLine = FakeUi::FrameLine;
    EXPECT_EQ(ui.FrameLines(),
              (std::vector<FrameLine>{{"读取一号柜的" + TRtu4::ItemName(kItemOnCorrection) + "...", request,
                                       true, kItemOnCorrection},
                                      {"从一号柜收到了正确的" + TRtu4::ItemName(kItemOnCorrection) + "数据.",
                                       reply, false, kItemOnCorrection}}));
    EXPECT_FALSE(PortSlots()[1].AwaitingReply.load());
    int timerRuns = 0;
    OnUi([&] { timerRuns = ui.statusTimerRuns; });
    EXPECT_EQ(timerRuns, 1); // the reply answers the command: the status step runs at once
    EXPECT_EQ(data.Rtu42Params.OnCorrection(), 5);
}

TEST_F(SenderTest, AReplyForAnotherItemIsWrongDataAndTheCommandKeepsWaiting) {
    PtyPair pty;
    OpenSerial(pty);
    Read(kItemOnCorrection);
    ASSERT_FALSE(RequestOnLine(pty).empty());

    Answer(pty, CurrentFraming().BuildReadFrame(1, kItemOffCorrection, "\x05"));
    ASSERT_TRUE(WaitForLine("从一号柜收到了错误的数据."));
    EXPECT_TRUE(PortSlots()[1].AwaitingReply.load());
    EXPECT_TRUE(ui.Posts().empty());

    // The right reply still settles it.
    Answer(pty, CurrentFraming().BuildReadFrame(1, kItemOnCorrection, "\x05"));
    ASSERT_TRUE(WaitFor([&] { return ui.HasPost({WM_RTU_DATA, kItemOnCorrection, 0}); }));
}

TEST_F(SenderTest, AWriteAcknowledgementIsReportedWithoutADataMessage) {
    PtyPair pty;
    OpenSerial(pty);
    Issue([&] { station.CurrentRtu().WriteOnCorrection(5); });
    const Bytes request = RequestOnLine(pty);
    ASSERT_EQ(CurrentFraming().KindOfFrame(request), CurrentFraming().WriteKind());
    ASSERT_TRUE(WaitForLine("向一号柜发出设置" + TRtu4::ItemName(kItemOnCorrection) + "的命令..."));

    Answer(pty, CurrentFraming().BuildWriteFrame(1, kItemOnCorrection, ""));
    ASSERT_TRUE(WaitForLine("写入一号柜的" + TRtu4::ItemName(kItemOnCorrection) + "数据成功."));
    EXPECT_TRUE(ui.Posts().empty());
    EXPECT_FALSE(PortSlots()[1].AwaitingReply.load());
}

TEST_F(SenderTest, AReplyFromAnotherAddressIsReportedButNotDecoded) {
    PtyPair pty;
    OpenSerial(pty);
    Read(kItemOnCorrection);
    ASSERT_FALSE(RequestOnLine(pty).empty());
    Answer(pty, CurrentFraming().BuildReadFrame(0x1B, kItemOnCorrection, "\x05"));
    ASSERT_TRUE(WaitForLine("从地址1B收到了" + TRtu4::ItemName(kItemOnCorrection) + "数据."));
    EXPECT_TRUE(PortSlots()[1].AwaitingReply.load());
    EXPECT_NE(data.Rtu42Params.OnCorrection(), 5);
}

TEST_F(SenderTest, AnAddressReplyFromAnyAddressIsAcceptedOnTheDirectCable) {
    PtyPair pty;
    OpenSerial(pty);
    Read(kItemRtuAddress);
    ASSERT_FALSE(RequestOnLine(pty).empty());
    // While the command waits, only the addressed controller's reply answers it.
    Answer(pty, CurrentFraming().BuildReadFrame(7, kItemRtuAddress, "\x07"));
    ASSERT_TRUE(WaitForLine("从一号柜收到了错误的数据."));
    ASSERT_TRUE(WaitFor([] { return PortSlots()[1].Written.load(); }));
    clock.AdvanceMs(5001);
    ASSERT_TRUE(WaitForLine("未收到回应."));

    // A late one from a controller at another address is still decoded, told as a reply no command waited
    // for.
    Answer(pty, CurrentFraming().BuildReadFrame(7, kItemRtuAddress, "\x07"));
    ASSERT_TRUE(WaitForLine(UnawaitedReplyText("一号柜", TRtu4::ItemName(kItemRtuAddress), false)));
    EXPECT_TRUE(ui.HasPost({WM_RTU_DATA, kItemRtuAddress, 0}));
    EXPECT_EQ(data.Rtu42Params.ReportedAddress(), 7);
    // It does not answer the command sent, so the status step comes later instead of at once.
    int interval = 0, runs = 0;
    OnUi([&] {
        interval = ui.statusTimerInterval;
        runs = ui.statusTimerRuns;
    });
    EXPECT_EQ(interval, 12000);
    EXPECT_EQ(runs, 0);
}

TEST_F(SenderTest, TheInternalUseEditionShowsFramesAndRepliesAsHexadecimalLines) {
    SetCommEdition(false, true);
    PtyPair pty;
    OpenSerial(pty);
    Read(kItemOnCorrection);
    const Bytes request = RequestOnLine(pty);
    ASSERT_TRUE(WaitForLine(BytesToHex(request, true, 8)));
    const Bytes reply = CurrentFraming().BuildReadFrame(1, kItemOnCorrection, "\x05");
    Answer(pty, reply);
    EXPECT_TRUE(WaitForLine("从一号柜收到了正确的" + TRtu4::ItemName(kItemOnCorrection) + "数据.\r\n" +
                            BytesToHex(reply, true, 8)));
}

// The command line's fast path. The manual clock stands still, so the windows' one task a second would
// hold every task back: here the first goes out at once and the next as soon as its predecessor's reply
// is settled and the line has been quiet for the gap.
TEST_F(SenderTest, OnTheFastPathTheNextTaskFollowsTheReplyAfterTheQuietGapOnly) {
    Connection().AtWireSpeed = true;
    Connection().MinSendGap = 5;
    PtyPair pty;
    OpenSerial(pty);
    clock.AdvanceMs(5); // the fresh slot's time stamps are now: the line has been quiet since
    OnUi([&] {
        station.CurrentRtu().ReadItem(kItemOnCorrection);
        station.CurrentRtu().ReadItem(kItemOffCorrection);
    });
    ASSERT_EQ(CurrentFraming().ItemOfFrame(RequestOnLine(pty)), kItemOnCorrection);
    // No silence either: the whole reply ends its entry.
    const Bytes reply = CurrentFraming().BuildReadFrame(1, kItemOnCorrection, "\x05");
    ASSERT_TRUE(Feed(pty, 1, ScrambleFrame(reply, kDeviceTypeRtu42)));
    ASSERT_TRUE(WaitForLine("从一号柜收到了正确的" + TRtu4::ItemName(kItemOnCorrection) + "数据."));

    // The reply came this very ms: the next command waits for the gap.
    EXPECT_EQ(ReadBytes(pty.Master(), 1, 100ms), "");
    clock.AdvanceMs(5);
    EXPECT_EQ(CurrentFraming().ItemOfFrame(RequestOnLine(pty)), kItemOffCorrection);
}

TEST_F(SenderTest, ACommandNeverWrittenFailsAfterThreeSeconds) {
    // No port: nothing is written.
    ASSERT_TRUE(StartSenderOnUi());
    Read(kItemOnCorrection);
    ASSERT_TRUE(WaitFor([] { return PortSlots()[1].AwaitingReply.load(); }));
    const TDateTime sent = PortSlots()[1].SendTime.load();
    clock.Set(MsAfter(sent, 2900));
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(ui.HasLine("向一号柜发送命令失败."));
    clock.Set(MsAfter(sent, 3001));
    ASSERT_TRUE(WaitForLine("向一号柜发送命令失败."));
    EXPECT_FALSE(PortSlots()[1].AwaitingReply.load());
    EXPECT_TRUE(ui.Posts().empty());
}

TEST_F(SenderTest, ASilentControllerTimesOutWithTheLastItemInTheMessage) {
    PtyPair pty;
    OpenSerial(pty);
    Read(kItemOnCorrection);
    ASSERT_FALSE(RequestOnLine(pty).empty());
    ASSERT_TRUE(WaitFor([] { return PortSlots()[1].Written.load(); }));
    const TDateTime written = PortSlots()[1].LastWriteTime.load();
    clock.Set(MsAfter(written, 5000));
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(ui.HasLine("未收到回应."));
    clock.Set(MsAfter(written, 5001));
    ASSERT_TRUE(WaitForLine("未收到回应."));
    EXPECT_TRUE(ui.HasPost({WM_RTU_DATA, kItemOnCorrection, kTimeoutParam}));
    EXPECT_FALSE(PortSlots()[1].AwaitingReply.load());
}

TEST_F(SenderTest, TheClockSetBackIsLoggedAndEndsTheWait) {
    PtyPair pty;
    OpenSerial(pty);
    Read(kItemOnCorrection);
    ASSERT_FALSE(RequestOnLine(pty).empty());
    ASSERT_TRUE(WaitFor([] { return PortSlots()[1].Written.load(); }));
    const TDateTime before = clock.Now();
    clock.Set(before - EncodeTime(1, 0));
    ASSERT_TRUE(WaitForLine("未收到回应."));
    const std::string logFile = LogFileFor(logDir.File("Log"), clock.Now());
    // The old time is whatever the sender's last pass saw, at or before `before`; the new one is now.
    const std::string expected = " ==> " + FormatDateTime(clock.Now());
    EXPECT_TRUE(WaitFor([&] {
        const std::string log = ReadFile(logFile);
        const std::size_t at = log.find("System Timer error: ");
        return at != std::string::npos && log.find(expected, at) != std::string::npos;
    })) << ReadFile(logFile);
    const std::string log = ReadFile(logFile);
    const std::size_t at = log.find("System Timer error: ") + std::string("System Timer error: ").size();
    TDateTime old = 0;
    ASSERT_TRUE(TryParseDateTime(log.substr(at, 19), old));
    EXPECT_LE(old, before);
    EXPECT_GT(old, clock.Now());
}

TEST_F(SenderTest, AFailureInOnePassIsLoggedAndTheSenderGoesOn) {
    SenderContext context = Context();
    auto fails = std::make_shared<std::atomic<int>>(1);
    const auto show = context.Ui.AddMonitorLine;
    context.Ui.AddMonitorFrameLine = nullptr; // every line goes through the failing callback
    context.Ui.AddMonitorLine = [fails, show](const std::string& line) {
        if (fails->fetch_sub(1) > 0)
            throw std::runtime_error("monitor gone");
        show(line);
    };
    bool started = false;
    OnUi([&] { started = StartSender(context); });
    ASSERT_TRUE(started);
    PortSlots()[2].AwaitingReply = true;
    Read(kItemOnCorrection);
    const std::string logFile = LogFileFor(logDir.File("Log"), clock.Now());
    ASSERT_TRUE(WaitFor([&] { return ReadFile(logFile).find("Sender monitor gone") != std::string::npos; }));
    EXPECT_FALSE(PortSlots()[2].AwaitingReply.load());

    Read(kItemOffCorrection);
    EXPECT_TRUE(WaitForLine("读取一号柜的" + TRtu4::ItemName(kItemOffCorrection) + "..."));
}

TEST_F(SenderTest, AWaitOfTheLastConnectionNeitherFailsNorHoldsBackTheNextCommand) {
    PtyPair first;
    OpenSerial(first);
    Read(kItemOnCorrection);
    ASSERT_FALSE(RequestOnLine(first).empty());
    ASSERT_TRUE(PortSlots()[1].AwaitingReply.load());
    CloseSerial();
    EXPECT_FALSE(PortSlots()[1].AwaitingReply.load());

    // A wait left behind by a sender that ended in some other way does not hold the next one either.
    PortSlots()[1].AwaitingReply = true;
    PtyPair second;
    OpenSerial(second);
    Read(kItemOffCorrection);
    const Bytes request = RequestOnLine(second);
    ASSERT_EQ(CurrentFraming().ItemOfFrame(request), kItemOffCorrection);
    Answer(second, CurrentFraming().BuildReadFrame(1, kItemOffCorrection, "\x05"));
    EXPECT_TRUE(WaitForLine("从一号柜收到了正确的" + TRtu4::ItemName(kItemOffCorrection) + "数据."));
    EXPECT_FALSE(ui.HasLine("向一号柜发送命令失败."));
}

TEST_F(SenderTest, OpeningAConnectionKeepsTheSunTimesComputedAtStartUp) {
    // Start-up computed and remembered the working date in the stored zone.
    const TDateTime today = SunWorkingDate(clock.Now());
    ASSERT_TRUE(RecomputeSunTimes(today, 116.4, 39.9, 7));
    const TDateTime sunset = SunsetTime();
    const TDateTime sunrise = SunriseTime();

    // The sender is handed other values; it has passed CheckWorkingDate by the time a command fails.
    ASSERT_TRUE(StartSenderOnUi());
    Read(kItemOnCorrection);
    ASSERT_TRUE(WaitFor([] { return PortSlots()[1].AwaitingReply.load(); }));
    clock.AdvanceMs(3001);
    ASSERT_TRUE(WaitForLine("向一号柜发送命令失败."));
    EXPECT_EQ(SunsetTime(), sunset);
    EXPECT_EQ(SunriseTime(), sunrise);

    // The next working date follows the remembered place and zone.
    clock.Set(today + 1 + EncodeTime(12, 0));
    TDateTime nextSunset = 0, nextSunrise = 0;
    ASSERT_TRUE(CalcSunTimes(nextSunset, nextSunrise, 116.4, 39.9, today + 1, 7));
    EXPECT_TRUE(WaitFor([&] { return SunsetTime() == nextSunset && SunriseTime() == nextSunrise; }));
}

TEST_F(SenderTest, TheWorkingDateBeforeNoonIsTheDayBefore) {
    clock.Set(EncodeDate(2024, 6, 21) + EncodeTime(11, 0));
    ASSERT_TRUE(StartSenderOnUi());
    TDateTime sunset = 0, sunrise = 0;
    ASSERT_TRUE(CalcSunTimes(sunset, sunrise, 116.4, 39.9, EncodeDate(2024, 6, 20), 8));
    ASSERT_TRUE(WaitFor([&] { return SunsetTime() == sunset && SunriseTime() == sunrise; }));
    TDateTime nextSunset = 0, nextSunrise = 0;
    ASSERT_TRUE(CalcSunTimes(nextSunset, nextSunrise, 116.4, 39.9, EncodeDate(2024, 12, 21), 8));
    clock.Set(EncodeDate(2024, 12, 21) + EncodeTime(12, 0));
    EXPECT_TRUE(WaitFor([&] { return SunsetTime() == nextSunset && SunriseTime() == nextSunrise; }));
}

// The history hears of every command's end exactly once: the reply that answered it, or after the time-out
// the reply that did not fit (a late reply after the time-out is no second end).
TEST_F(SenderTest, EveryCommandEndsOnceForTheHistory) {
    std::mutex mutex;
    std::vector<SettledCommand> settled;
    PtyPair pty;
    ASSERT_TRUE(OpenPty(1, pty));
    ASSERT_TRUE(StartReader());
    ASSERT_TRUE(StartWriter());
    SenderContext context = Context();
    context.CommandSettled = [&](const SettledCommand& c) {
        std::lock_guard lock(mutex);
        settled.push_back(c);
    };
    bool started = false;
    OnUi([&] { started = StartSender(context); });
    ASSERT_TRUE(started);
    const auto count = [&] {
        std::lock_guard lock(mutex);
        return settled.size();
    };

    Read(kItemOnCorrection);
    const Bytes request = RequestOnLine(pty);
    const Bytes reply = CurrentFraming().BuildReadFrame(1, kItemOnCorrection, "\x05");
    Answer(pty, reply);
    ASSERT_TRUE(WaitFor([&] { return count() == 1; }));

    Read(kItemOffCorrection);
    ASSERT_FALSE(RequestOnLine(pty).empty());
    const Bytes other = CurrentFraming().BuildReadFrame(1, kItemOnCorrection, "\x06");
    Answer(pty, other);
    ASSERT_TRUE(WaitForLine("从一号柜收到了错误的数据."));
    ASSERT_TRUE(WaitFor([] { return PortSlots()[1].Written.load(); }));
    clock.Set(MsAfter(PortSlots()[1].LastWriteTime.load(), 5001));
    ASSERT_TRUE(WaitForLine("未收到回应."));
    ASSERT_TRUE(WaitFor([&] { return count() == 2; }));
    Answer(pty, CurrentFraming().BuildReadFrame(1, kItemOffCorrection, "\x07"));
    ASSERT_TRUE(WaitFor([&] { return ui.Lines().size() >= 5; }));

    std::lock_guard lock(mutex);
    ASSERT_EQ(settled.size(), 2u);
    EXPECT_EQ(settled[0].Station.Number, 1);
    EXPECT_EQ(settled[0].Item, kItemOnCorrection);
    EXPECT_FALSE(settled[0].IsWrite);
    EXPECT_EQ(settled[0].Frame, request);
    EXPECT_EQ(settled[0].Reply, reply);
    EXPECT_EQ(settled[0].Outcome, SettleOutcome::Answered);
    EXPECT_EQ(settled[1].Item, kItemOffCorrection);
    EXPECT_EQ(settled[1].Reply, other);
    EXPECT_EQ(settled[1].Outcome, SettleOutcome::WrongReply);
}

} // namespace
} // namespace brellis::test
