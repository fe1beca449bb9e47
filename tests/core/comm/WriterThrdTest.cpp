// The writer taking entries from the send lists: writes that fall short, empty entries, the time stamps it
// leaves for the sender, and its suspension when every slot is idle. Pipes stand in for devices, so a
// write can be made to fall short by leaving the pipe full.
#include <gtest/gtest.h>

#include "CommFixture.h"
#include "util/Gbk.h"

namespace brellis::test {
namespace {

using namespace std::chrono_literals;

using WriterTest = CommTest;

TEST_F(WriterTest, StartingResetsTheWriteStampsFlagsAndLastSentTexts) {
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        PortSlots()[slot].Written = true;
        PortSlots()[slot].SetLastSent("old");
    }
    ASSERT_TRUE(StartWriter());
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        EXPECT_EQ(PortSlots()[slot].LastWriteTime.load(), clock.Now() - 1) << slot;
        EXPECT_FALSE(PortSlots()[slot].Written.load()) << slot;
        EXPECT_EQ(PortSlots()[slot].LastSent(), "") << slot;
    }
}

TEST_F(WriterTest, AShortWriteQueuesTheRestAtTheHeadAheadOfLaterEntries) {
    PipeDevice device(4096);
    device.InstallIn(1);
    const Bytes big(5000, 'a');
    PutToSend(1, big, false);
    PutToSend(1, "bbb", false);
    ASSERT_TRUE(StartWriter());

    // The pipe takes 4096 bytes; the rest waits in front of the entry queued before the write.
    ASSERT_TRUE(WaitFor([] { return SendListOf(1).size() == 2 && SendListOf(1).front().size() == 904; }));
    EXPECT_EQ(SendListOf(1), (std::vector<Bytes>{Bytes(904, 'a'), "bbb"}));
    EXPECT_TRUE(PortSlots()[1].Written.load());
    EXPECT_EQ(PortSlots()[1].LastWriteTime.load(), clock.Now());

    EXPECT_EQ(ReadBytes(device.ReadEnd(), 5003, 5000ms), big + "bbb");
    EXPECT_TRUE(SendListOf(1).empty());
}

TEST_F(WriterTest, AnEntryTheDeviceDoesNotTakeIsGivenUpAfterItsTimeOutWithALogLine) {
    PipeDevice device(4096);
    device.InstallIn(1);
    PutToSend(1, Bytes(4096 + 100, 'a'), false);
    PutToSend(1, "next", false);
    ASSERT_TRUE(StartWriter());
    // The pipe is full: the last 100 bytes go back to the head of the list once the first 4096 are out
    // ("Written"), and the writer's next visit takes them and waits with them, "next" behind them. (While the
    // first entry is being written the list already reads {"next"}: that moment is not the one looked for.)
    ASSERT_TRUE(WaitFor([] { return PortSlots()[1].Written.load(); }));
    ASSERT_TRUE(WaitFor([] { return SendListOf(1) == std::vector<Bytes>{"next"}; }));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(SendListOf(1), std::vector<Bytes>{"next"});

    EXPECT_EQ(WriteTimeoutMs(100), 11000);
    clock.AdvanceMs(11000);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(SendListOf(1), std::vector<Bytes>{"next"}); // not before its time
    clock.AdvanceMs(1);
    ASSERT_TRUE(WaitFor([] { return SendListOf(1).empty(); }));

    // What the device takes afterwards is the next entry, not the rest of the one given up.
    EXPECT_EQ(ReadBytes(device.ReadEnd(), 4096 + 4, 5000ms), Bytes(4096, 'a') + "next");
    EXPECT_NE(GbkToUtf8(logDir.Read("Log/Sr20240301.txt")).find("系统 写端口 COM1 超时, 放弃100字节"),
              std::string::npos);
}

TEST_F(WriterTest, EmptyEntriesAreSkippedWithoutWriting) {
    PipeDevice device;
    device.InstallIn(1);
    PutToSend(1, "", false);
    ASSERT_TRUE(StartWriter());
    ASSERT_TRUE(WaitFor([] { return SendListOf(1).empty(); }));
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(PortSlots()[1].Written.load());
    EXPECT_EQ(device.Pending(), 0);

    PutToSend(1, "", false);
    PutToSend(1, "", false);
    PutToSend(1, "x", false);
    EXPECT_EQ(ReadBytes(device.ReadEnd(), 1), "x");
    ASSERT_TRUE(WaitFor([] { return PortSlots()[1].Written.load(); }));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(device.Pending(), 0);
    EXPECT_TRUE(SendListOf(1).empty());
}

TEST_F(WriterTest, EntriesGoOutInOrderOnePerVisit) {
    PipeDevice device;
    device.InstallIn(1);
    ASSERT_TRUE(StartWriter());
    for (const char* entry : {"one ", "two ", "three"})
        PutToSend(1, entry, false);
    PutToSend(1, "zero ", true);
    EXPECT_EQ(ReadBytes(device.ReadEnd(), 18, 5000ms), "zero one two three");
}

TEST_F(WriterTest, AnIdleWriterWakesForPutToSendAndStopsWhileSuspended) {
    // With all six slots open and nothing to send the writer suspends itself after one round.
    std::vector<std::unique_ptr<PipeDevice>> devices;
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        devices.push_back(std::make_unique<PipeDevice>());
        devices.back()->InstallIn(slot);
    }
    ASSERT_TRUE(StartWriter());
    std::this_thread::sleep_for(900ms);
    PutToSend(6, "wake", false);
    EXPECT_EQ(ReadBytes(devices[5]->ReadEnd(), 4, 2000ms), "wake");

    std::this_thread::sleep_for(900ms);
    const auto before = std::chrono::steady_clock::now();
    StopWriter({});
    EXPECT_LT(std::chrono::steady_clock::now() - before, 500ms);
    EXPECT_FALSE(WriterRunning());
}

} // namespace
} // namespace brellis::test
