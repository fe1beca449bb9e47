// The reader thread: waits in poll() for incoming bytes on the open slots, reads them 32 bytes a read, and
// cuts each slot's byte stream into entries for its received list. Slots 1 and 2 carry controller frames: an
// entry ends with 300 ms of silence, or at the start byte of the next frame when the bytes so far unscramble
// into a frame. On the command line's fast path an entry of slots 1 and 2 also ends as soon as it holds a
// whole reply with a right check.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <stop_token>
#include <thread>

#include "comm/PortSlots.h"
#include "comm/ThreadPacing.h"

namespace brellis {

// How long a slot has to stay quiet before the bytes collected so far become an entry.
inline constexpr long long kEntrySilenceMs = 300;
// The longest entry collected before it is handed over anyway (frames are at most a few hundred bytes).
inline constexpr std::size_t kMaxEntryBytes = 4096;

// The entry being collected on one slot and the slot's rules for ending it:
//   1, 2  before a start byte 0xFA, bytes that unscramble into a frame end the entry (as the frame);
//         otherwise entries end by silence, unscrambled when they are a scrambled frame. Cutting at the
//         reply's end, bytes that make up a whole reply by its header and check end the entry at once, as
//         silence would have handed them over.
//   3     entries end by silence
//   4     a line feed ends the entry, which is then thrown away
//   5     a line feed ends the entry
//   6     bytes are dropped
class SlotFraming {
public:
    // Takes a finished entry; false when it cannot now (the entry then stays collected and goes later).
    using HandOver = std::function<bool(const Bytes& entry)>;

    explicit SlotFraming(int slot) : slot_(slot) {}

    void Feed(const char* bytes, std::size_t count, const HandOver& handOver);
    // The slot has been quiet long enough: hand over what has been collected.
    void EndBySilence(const HandOver& handOver);
    bool EndsBySilence() const { return slot_ != 4; }
    void SetCutAtReplyEnd(bool cut) { cutAtReplyEnd_ = cut; }
    const Bytes& Collected() const { return accumulator_; }

private:
    // Replaces the collected bytes by the frame they unscramble into; true when that changed them.
    bool Unscramble();
    // The collected bytes are exactly one reply by its header, with a right check (unscrambled if need be).
    bool HoldsWholeReply();
    void HandOverCollected(const HandOver& handOver);

    int slot_;
    bool cutAtReplyEnd_ = false;
    Bytes accumulator_;
};

class TthrdReader {
public:
    // Starts the loop with the running flag (owned by the caller) set; the loop clears it when it ends.
    // Throws std::system_error when no thread can be created.
    explicit TthrdReader(std::atomic<bool>& running);
    // Asks the loop to end and waits for it.
    ~TthrdReader() = default;
    TthrdReader(const TthrdReader&) = delete;
    TthrdReader& operator=(const TthrdReader&) = delete;

    void Terminate() { thread_.request_stop(); }

private:
    struct SlotState {
        explicit SlotState(int slot) : framing(slot) {}
        SlotFraming framing;
        // A read failed (the device went away): the slot is left alone until then.
        std::chrono::steady_clock::time_point restUntil{};
    };

    void Execute(const std::stop_token& stop);
    void Pass();
    void WakeUp() { wake_.Wake(); }
    // One read of at most 32 bytes; true when it brought bytes.
    bool ReadSome(int slot, SlotState& state);

    std::array<SlotState, kSlotCount> states_{SlotState(1), SlotState(2), SlotState(3),
                                              SlotState(4), SlotState(5), SlotState(6)};
    WakePipe wake_;
    std::atomic<bool>& running_;
    std::jthread thread_; // last: starts once everything above is ready
};

// Creates the reader unless it exists; true when it exists afterwards. A thread that cannot be created
// gives the log line "系统 启动线程 读端口线程 失败".
bool StartReader();
// Asks the reader to end, calls pump (may be empty) until its running flag is clear, then forgets it.
void StopReader(const std::function<void()>& pump);
bool ReaderRunning();

} // namespace brellis
