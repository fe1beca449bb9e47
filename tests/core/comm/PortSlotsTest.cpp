// The bounds of the received and send lists, the head and tail of PutToSend, and a fresh table.
#include <gtest/gtest.h>

#include "CommFixture.h"

namespace brellis::test {
namespace {

using PortSlotsTest = CommTest;

// Slots 1 and 2 cap their received list at 500, so after 502 entries "0" and "1" are gone and "2"
// leads. Slots 3, 5 and 6 keep a single entry, so only "501" is left.
TEST_F(PortSlotsTest, SlotsOneAndTwoKeepTheNewest500EntriesTheOthersOnlyTheNewest) {
    for (int slot : {1, 2, 3, 5, 6}) {
        for (int i = 0; i < 502; ++i)
            ASSERT_TRUE(AddReceived(slot, std::to_string(i)));
        const std::vector<Bytes> received = ReceivedOf(slot);
        if (slot <= 2) {
            ASSERT_EQ(received.size(), 500u) << slot;
            EXPECT_EQ(received.front(), "2") << slot;
        } else {
            ASSERT_EQ(received.size(), 1u) << slot;
        }
        EXPECT_EQ(received.back(), "501") << slot;
    }
    // Slots 0 and 7 lie outside the table, so AddReceived refuses them instead of storing
    // anything.
    EXPECT_FALSE(AddReceived(0, "x"));
    EXPECT_FALSE(AddReceived(7, "x"));
}

TEST_F(PortSlotsTest, AReceivedListHeldElsewhereRefusesTheEntryAfterTheWait) {
    PortSlot& slot = PortSlots()[1];
    std::unique_lock<std::timed_mutex> held(slot.ReceivedMutex);
    bool added = true;
    // The 20 ms wait runs out while this thread holds ReceivedMutex. Joining before the checks
    // means `added` is read only after the other thread has written it.
    std::thread other([&] { added = AddReceived(1, "x", std::chrono::milliseconds(20)); });
    other.join();
    EXPECT_FALSE(added);
    EXPECT_TRUE(slot.Received.empty());
}

TEST_F(PortSlotsTest, PutToSendDropsTheOldestOfMoreThan300AndCanQueueAtTheHead) {
    PipeDevice device;
    device.InstallIn(2);
    for (int i = 0; i < 301; ++i)
        PutToSend(2, std::to_string(i), false);
    ASSERT_EQ(SendListOf(2).size(), 301u);
    // The limit only applies once more than 300 entries are waiting. This 302nd entry drops "0":
    // the size stays at 301 and "1" becomes the oldest.
    PutToSend(2, "tail", false);
    std::vector<Bytes> list = SendListOf(2);
    ASSERT_EQ(list.size(), 301u);
    EXPECT_EQ(list.front(), "1");
    EXPECT_EQ(list.back(), "tail");

    // With more than 300 waiting, even an entry for the head first costs the oldest its place.
    PutToSend(2, "head", true);
    // Putting "head" at the front still drops the oldest entry ("1"), so "2" follows right behind
    // it.
    list = SendListOf(2);
    ASSERT_EQ(list.size(), 301u);
    EXPECT_EQ(list[0], "head");
    EXPECT_EQ(list[1], "2");
}

TEST_F(PortSlotsTest, ResetClosesThePortsAndEmptiesEverything) {
    PipeDevice device;
    device.InstallIn(3);
    PutToSend(3, "x", false);
    ASSERT_TRUE(AddReceived(3, "y"));
    PortSlots()[3].Written = true;
    PortSlots()[3].AwaitingReply = true;
    PortSlots()[3].SetLastSent("z");
    // Moving the clock on makes the times Reset stamps with clock.Now() differ from the ones set
    // before it.
    clock.AdvanceMs(1000);

    PortSlots().Reset();
    PortSlot& slot = PortSlots()[3];
    EXPECT_FALSE(slot.IsOpen());
    EXPECT_TRUE(SendListOf(3).empty());
    EXPECT_TRUE(ReceivedOf(3).empty());
    EXPECT_FALSE(slot.Written.load());
    EXPECT_FALSE(slot.AwaitingReply.load());
    EXPECT_EQ(slot.LastSent(), "");
    EXPECT_EQ(slot.LastReceiveTime.load(), clock.Now());
    EXPECT_EQ(slot.LastWriteTime.load(), clock.Now());
    EXPECT_EQ(slot.SendTime.load(), clock.Now());
    // Indexing outside the range 1 to 6 throws std::out_of_range rather than returning a slot.
    EXPECT_THROW(PortSlots()[0], std::out_of_range);
    EXPECT_THROW(PortSlots()[7], std::out_of_range);
}

} // namespace
} // namespace brellis::test
