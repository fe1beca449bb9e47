// The reader cutting a pty's byte stream into received entries: by silence, at the start of the next
// scrambled frame, by line feeds on the slots that use them, and into a bounded list.
#include <gtest/gtest.h>

#include "CommFixture.h"
#include "comm/Connection.h"
#include "protocol/ItemCatalogue.h"
#include "util/Hex.h"

namespace brellis::test {
namespace {

using namespace std::chrono_literals;

class ReaderTest : public CommTest {
protected:
    // Each test starts with slot 1 open on a pty and the reader already running. Tests that need
    // other slots open them themselves.
    void SetUp() override {
        CommTest::SetUp();
        ASSERT_TRUE(OpenPty(1, pty));
        ASSERT_TRUE(StartReader());
    }
    void TearDown() override {
        CommTest::TearDown();
        // Resetting the connection after the base teardown keeps flags such as AtWireSpeed from
        // carrying over into the next test.
        Connection().Reset();
    }

    static const Framing& Native() { return FramingOf(FramingKind::Native); }
    static Bytes Scrambled(const Bytes& frame) { return ScrambleFrame(frame, 3); }

    PtyPair pty;
    // readVersion is built with 2 as its first argument where the clock frames use 1, so the
    // frames differ beyond their item.
    const Bytes readClock = Native().BuildReadFrame(1, kItemRtuClock, {});
    const Bytes writeClock =
        Native().BuildWriteFrame(1, kItemRtuClock, HexToBytes("20 14 07 31 18 45 59 04"));
    const Bytes readVersion = Native().BuildReadFrame(2, kItemVersion, {});
};

TEST_F(ReaderTest, PartsOfAFrameWithGapsUnder300msBecomeOneEntry) {
    // The pieces arrive at 0, 250 and 500 ms by the manual clock. Each gap stays under
    // kEntrySilenceMs, so they all belong to one frame.
    const Bytes wire = Scrambled(writeClock);
    // If scrambling left the bytes unchanged, the final comparison could not show that the entry
    // was unscrambled.
    ASSERT_NE(wire, writeClock);
    ASSERT_TRUE(Feed(pty, 1, wire.substr(0, 4)));
    clock.AdvanceMs(250);
    ASSERT_TRUE(Feed(pty, 1, wire.substr(4, 5)));
    clock.AdvanceMs(250);
    ASSERT_TRUE(Feed(pty, 1, wire.substr(9)));
    clock.AdvanceMs(kEntrySilenceMs); // exactly the limit: still part of the frame
    // The real sleep only gives the reader thread time to make passes. Silence is judged by the
    // manual clock, which is still exactly at the limit here.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(ReceivedOf(1).empty());

    clock.AdvanceMs(1);
    ASSERT_TRUE(WaitFor([] { return !ReceivedOf(1).empty(); }));
    // A scrambled frame ended by silence is handed on unscrambled.
    EXPECT_EQ(ReceivedOf(1), std::vector<Bytes>{writeClock});
}

// Each half ends in its own silence, so each becomes a separate entry. Unscrambled bytes are
// handed on as they came.
TEST_F(ReaderTest, AGapOver300msSplitsTheBytes) {
    ASSERT_TRUE(Feed(pty, 1, writeClock.substr(0, 6)));
    Silence();
    ASSERT_TRUE(WaitFor([] { return ReceivedOf(1).size() == 1; }));
    ASSERT_TRUE(Feed(pty, 1, writeClock.substr(6)));
    Silence();
    ASSERT_TRUE(WaitFor([] { return ReceivedOf(1).size() == 2; }));
    EXPECT_EQ(ReceivedOf(1), (std::vector<Bytes>{writeClock.substr(0, 6), writeClock.substr(6)}));
}

// Unscrambled frames are not split where one frame meets the next. With no silence between them,
// all three frames end up in a single entry.
TEST_F(ReaderTest, PlainFramesBackToBackBecomeOneEntry) {
    ASSERT_TRUE(Feed(pty, 1, readClock + writeClock + readVersion));
    Silence();
    ASSERT_TRUE(WaitFor([] { return !ReceivedOf(1).empty(); }));
    EXPECT_EQ(ReceivedOf(1), std::vector<Bytes>{readClock + writeClock + readVersion});
}

TEST_F(ReaderTest, ScrambledFramesAreSplitAtTheNextStartByte) {
    ASSERT_TRUE(Feed(pty, 1, Scrambled(readClock) + Scrambled(writeClock) + Scrambled(readVersion)));
    // The first two end where the next one starts, without waiting for silence.
    ASSERT_TRUE(WaitFor([] { return ReceivedOf(1).size() == 2; }));
    EXPECT_EQ(ReceivedOf(1), (std::vector<Bytes>{readClock, writeClock}));
    Silence();
    ASSERT_TRUE(WaitFor([] { return ReceivedOf(1).size() == 3; }));
    EXPECT_EQ(ReceivedOf(1).back(), readVersion);
}

// With one or two bytes in front, the start byte does not split the stream. The whole run becomes
// one entry and stays scrambled, for example FA followed by the scrambled frame.
TEST_F(ReaderTest, OneOrTwoBytesBeforeAStartByteAreNotSplitOff) {
    for (const Bytes& prefix : {Bytes("\xFA"), Bytes("\xFA\x01")}) {
        ASSERT_TRUE(Feed(pty, 1, prefix + Scrambled(readClock)));
        Silence();
        ASSERT_TRUE(WaitFor([&] { return !ReceivedOf(1).empty() && ReceivedOf(1).back() != readVersion; }));
        EXPECT_EQ(ReceivedOf(1).back(), prefix + Scrambled(readClock)) << BytesToHex(prefix);
        // After this, the newest entry is readVersion, so the wait on the next round passes only
        // once that round's own entry has arrived.
        ASSERT_TRUE(AddReceived(1, readVersion)); // marks the end of this round
    }
}

// The list is already full with 500 entries. The reader's entry is the 501st, so "entry 0" is
// dropped, the size stays at 500 and "entry 1" leads.
TEST_F(ReaderTest, The501stEntryPushesOutTheOldest) {
    for (int i = 0; i < 500; ++i)
        ASSERT_TRUE(AddReceived(1, "entry " + std::to_string(i)));
    ASSERT_TRUE(Feed(pty, 1, readClock));
    Silence();
    ASSERT_TRUE(WaitFor([&] { return ReceivedOf(1).back() == readClock; }));
    const std::vector<Bytes> received = ReceivedOf(1);
    EXPECT_EQ(received.size(), 500u);
    EXPECT_EQ(received.front(), "entry 1");
}

TEST_F(ReaderTest, AnEntryWaitsWhileItsListIsBusyAndIsHandedOverOnce) {
    ASSERT_TRUE(Feed(pty, 1, readClock));
    PortSlot& slot = PortSlots()[1];
    {
        std::lock_guard<std::timed_mutex> busy(slot.ReceivedMutex);
        Silence();
        // While the mutex is held, the reader cannot hand over the finished entry and has to keep
        // it for a later pass.
        std::this_thread::sleep_for(400ms); // a few passes that find the list taken
        EXPECT_TRUE(slot.Received.empty());
    }
    ASSERT_TRUE(WaitFor([] { return !ReceivedOf(1).empty(); }));
    // The extra wait shows that later passes do not add the same entry a second time.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(ReceivedOf(1), std::vector<Bytes>{readClock});
}

// Every slot gets the same "ab\ncd". Slot 5 cuts after the line feed and keeps it. Slot 4 drops
// its line. Slots 3 and 6 hold nothing until silence.
TEST_F(ReaderTest, EachSlotCutsItsBytesByItsOwnRule) {
    PtyPair slot3, slot4, slot5, slot6;
    ASSERT_TRUE(OpenPty(3, slot3));
    ASSERT_TRUE(OpenPty(4, slot4));
    ASSERT_TRUE(OpenPty(5, slot5));
    ASSERT_TRUE(OpenPty(6, slot6));
    ASSERT_TRUE(Feed(slot3, 3, "ab\ncd"));
    ASSERT_TRUE(Feed(slot4, 4, "ab\ncd"));
    ASSERT_TRUE(Feed(slot5, 5, "ab\ncd"));
    ASSERT_TRUE(Feed(slot6, 6, "ab\ncd"));
    // Line feeds end entries on slots 4 (where they are thrown away) and 5.
    EXPECT_EQ(ReceivedOf(5), std::vector<Bytes>{"ab\n"});
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(ReceivedOf(3).empty());
    EXPECT_TRUE(ReceivedOf(4).empty());

    // Silence ends entries everywhere but on slot 4; slots 3, 5 and 6 keep only the newest entry.
    Silence();
    // After silence, slot 3 receives all of "ab\ncd" as one entry. On slot 5, "cd" replaces "ab\n"
    // because that slot keeps only its newest entry.
    ASSERT_TRUE(WaitFor([] { return !ReceivedOf(3).empty() && ReceivedOf(5) == std::vector<Bytes>{"cd"}; }));
    EXPECT_EQ(ReceivedOf(3), std::vector<Bytes>{"ab\ncd"});
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(ReceivedOf(4).empty());
    EXPECT_TRUE(ReceivedOf(6).empty());
}

TEST_F(ReaderTest, RealTimeGapsJoinOrSplitAroundThe300msSilence) {
    // With the real clock in place, only actual time between writes decides where entries are cut.
    SetClock(nullptr);
    WriteBytes(pty.Master(), readClock.substr(0, 3));
    // A 60 ms pause is far below the silence limit, so both parts join into readClock.
    std::this_thread::sleep_for(60ms);
    WriteBytes(pty.Master(), readClock.substr(3));
    ASSERT_TRUE(WaitFor([] { return ReceivedOf(1).size() == 1; }));
    EXPECT_EQ(ReceivedOf(1).front(), readClock);

    WriteBytes(pty.Master(), readVersion.substr(0, 3));
    // A 700 ms pause is well past the limit, so readVersion ends up split into two entries after 3
    // bytes.
    std::this_thread::sleep_for(700ms);
    WriteBytes(pty.Master(), readVersion.substr(3));
    ASSERT_TRUE(WaitFor([] { return ReceivedOf(1).size() == 3; }));
    EXPECT_EQ(ReceivedOf(1),
              (std::vector<Bytes>{readClock, readVersion.substr(0, 3), readVersion.substr(3)}));
}

TEST_F(ReaderTest, StartingTwiceKeepsOneReaderAndStopEndsIt) {
    // Starting a reader that is already running reports success and leaves a single reader in
    // place.
    EXPECT_TRUE(StartReader());
    EXPECT_TRUE(ReaderRunning());
    StopReader({});
    EXPECT_FALSE(ReaderRunning());
    // A second stop on a reader that has already stopped is expected to return normally.
    StopReader({});
    // A stopped reader takes nothing more from the line.
    WriteBytes(pty.Master(), readClock);
    Silence();
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(ReceivedOf(1).empty());
}

// The command line's fast path: a whole reply with a right check ends its entry at once, without the
// clock moving on; everything else still ends by silence.
TEST_F(ReaderTest, OnTheFastPathAWholeReplyEndsItsEntryWithoutSilence) {
    // AtWireSpeed turns on the fast path. The scrambled reply is fed in two pieces, and its entry
    // arrives unscrambled without any call to Silence().
    Connection().AtWireSpeed = true;
    const Bytes reply = Native().BuildReadFrame(1, kItemRtuClock, HexToBytes("20 24 03 01 12 00 00 05"));
    ASSERT_TRUE(Feed(pty, 1, Scrambled(reply).substr(0, 6)));
    ASSERT_TRUE(Feed(pty, 1, Scrambled(reply).substr(6)));
    ASSERT_TRUE(WaitFor([] { return !ReceivedOf(1).empty(); }));
    EXPECT_EQ(ReceivedOf(1), std::vector<Bytes>{reply});

    // Five bytes of an unscrambled frame do not make a whole reply. They stay collected for 100 ms
    // and become an entry only after silence.
    ASSERT_TRUE(Feed(pty, 1, readClock.substr(0, 5)));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(ReceivedOf(1).size(), 1u);
    Silence();
    ASSERT_TRUE(WaitFor([] { return ReceivedOf(1).size() == 2; }));
    EXPECT_EQ(ReceivedOf(1).back(), readClock.substr(0, 5));
}

// Whatever the fast path cuts, the entries are the ones silence would have made; it only hands them over
// sooner, and only when the header tells the reply's size and the check is right.
TEST(SlotFramingFastPath, EntriesAreThoseOfSilenceHandedOverAsSoonAsTheReplyIsWhole) {
    // Every case is scrambled and checked under the default key.
    const ScopedScrambleKey key(kDefaultScrambleKey);
    const NativeFraming native;
    const ModbusFraming modbus;
    const Bytes clock = native.BuildReadFrame(1, kItemRtuClock, HexToBytes("20 24 03 01 12 00 00 05"));
    const Bytes ack = native.BuildWriteFrame(1, kItemOnCorrection, {});
    const Bytes modbusData = HexToBytes("01 03 08 20 24 03 01 12 00 00 05 00 00");
    const Bytes modbusAck = HexToBytes("01 10 03 28 00 01 00 00");
    const Bytes modbusRefusal = HexToBytes("01 83 02 00 00");
    // The last two bytes of each Modbus sample are replaced by the check that ModbusFraming
    // computes for the bytes in front of them.
    const auto withCheck = [&](Bytes frame) {
        frame.resize(frame.size() - 2);
        modbus.AppendCheck(frame);
        return frame;
    };
    // Flipping every bit of the last byte makes the check fail while leaving the length unchanged.
    const auto spoiled = [](Bytes frame) {
        frame.back() = static_cast<char>(frame.back() ^ 0xFF);
        return frame;
    };
    const Bytes noise = HexToBytes("13 37 00 C4 5E 81");
    struct Case {
        const char* what;
        FramingKind framing;
        Bytes wire;
        bool early;
    };
    // `early` states whether the fast cutter hands over an entry before any silence. The
    // wrong-check, noise and half-reply cases (9 of 13 bytes) must wait for silence.
    const Case cases[] = {
        {"scrambled data reply", FramingKind::Native, ScrambleFrame(clock, 11), true},
        {"plain acknowledgement", FramingKind::Native, ack, true},
        {"Modbus data reply", FramingKind::Modbus, withCheck(modbusData), true},
        {"Modbus acknowledgement", FramingKind::Modbus, withCheck(modbusAck), true},
        {"Modbus refusal", FramingKind::Modbus, withCheck(modbusRefusal), true},
        {"wrong check", FramingKind::Native, spoiled(ScrambleFrame(clock, 11)), false},
        {"Modbus wrong check", FramingKind::Modbus, spoiled(withCheck(modbusData)), false},
        {"noise in front", FramingKind::Native, noise + ScrambleFrame(clock, 11), false},
        {"Modbus noise in front", FramingKind::Modbus, noise + withCheck(modbusData), false},
        {"half a reply", FramingKind::Modbus, withCheck(modbusData).substr(0, 9), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScopedFraming framing(c.framing);
        // Both cutters see the same bytes. Only `fast` cuts at the end of a reply, and `paced`
        // relies on silence alone.
        SlotFraming fast(1);
        SlotFraming paced(1);
        fast.SetCutAtReplyEnd(true);
        std::vector<Bytes> fastEntries;
        std::vector<Bytes> pacedEntries;
        const auto into = [](std::vector<Bytes>& entries) {
            return [&entries](const Bytes& e) {
                entries.push_back(e);
                return true;
            };
        };
        // A byte a read, the way a slow line brings them.
        for (const char b : c.wire) {
            fast.Feed(&b, 1, into(fastEntries));
            paced.Feed(&b, 1, into(pacedEntries));
        }
        EXPECT_EQ(!fastEntries.empty(), c.early);
        // The reader ends an entry by silence only when it has collected something.
        if (!fast.Collected().empty())
            fast.EndBySilence(into(fastEntries));
        paced.EndBySilence(into(pacedEntries));
        // Once silence has ended both streams, the two entry lists must match, whether the fast
        // cutter handed its entry over early or not.
        EXPECT_EQ(fastEntries, pacedEntries);
    }
}

TEST(SlotFramingLimit, ALineThatNeverFallsQuietIsCutIntoBoundedEntries) {
    for (int slot : {1, 3, 5}) {
        SlotFraming cutter(slot);
        std::vector<Bytes> entries;
        // The stream is 3 × kMaxEntryBytes + 7 bytes with no silence, fed in reads of 32 bytes. It
        // must come out as three full entries, with 7 bytes left collected.
        const Bytes noise(3 * kMaxEntryBytes + 7, '\x11');
        for (std::size_t at = 0; at < noise.size(); at += 32)
            cutter.Feed(noise.data() + at, std::min<std::size_t>(32, noise.size() - at), [&](const Bytes& e) {
                entries.push_back(e);
                return true;
            });
        ASSERT_EQ(entries.size(), 3u) << slot;
        for (const Bytes& e : entries)
            EXPECT_EQ(e.size(), kMaxEntryBytes);
        EXPECT_EQ(cutter.Collected().size(), 7u);
    }
}

} // namespace
} // namespace brellis::test
