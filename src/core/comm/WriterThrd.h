// The writer thread: takes entries from the slots' send lists and writes them to the devices, one entry per
// slot visit, a visit every 100 ms. A write the device takes only in part leaves the rest at the head of the
// list; an entry the device takes nothing of for 10 ms a byte plus 10 s is given up with a log line, so a
// stalled device cannot hold the entries behind it for ever. When every slot is open and has nothing to
// send it suspends itself until PutToSend or StopWriter. On the command line's fast path it writes an
// entry as soon as it is queued, without the pause between slots.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <stop_token>
#include <thread>

#include "comm/PortSlots.h"

namespace brellis {

// How long the writer keeps trying an entry of `size` bytes that the device does not take: 10 ms a byte
// plus 10 s, in ms.
long long WriteTimeoutMs(std::size_t size);

class TthrdWriter {
public:
    // Sets every slot's last-write time to a day before now, clears the written flags and the last-sent
    // texts, then starts the loop with the running flag (owned by the caller) set; the loop clears it when
    // it ends. Throws std::system_error when no thread can be created.
    explicit TthrdWriter(std::atomic<bool>& running);
    // Asks the loop to end and waits for it.
    ~TthrdWriter() = default;
    TthrdWriter(const TthrdWriter&) = delete;
    TthrdWriter& operator=(const TthrdWriter&) = delete;

    void Terminate() { thread_.request_stop(); }

private:
    struct SlotState {
        Bytes buffer;         // the entry being written
        bool pending = false; // the device would not take it yet: wait for room on the next visit
        TDateTime taken = 0;  // when the entry was taken from the send list
    };

    void Execute(const std::stop_token& stop);
    // One round of the fast path: every slot at once, then a wait for the next entry.
    void ServeAtOnce(const std::stop_token& stop);
    // One visit of a slot; true when the slot is open and had nothing to write.
    bool ServeSlot(int slot, SlotState& state);
    void Write(int slot, SlotState& state);

    std::array<SlotState, kSlotCount> states_;
    std::atomic<bool>& running_;
    std::jthread thread_; // last: starts once everything above is ready
};

// Creates the writer unless it exists; true when it exists afterwards. A thread that cannot be created
// gives the log line "系统 启动线程 写端口线程 失败".
bool StartWriter();
// Asks the writer to end, calls pump (may be empty) until its running flag is clear, then forgets it.
void StopWriter(const std::function<void()>& pump);
bool WriterRunning();
// Wakes a suspended writer; a writer that is not suspended goes round once more before it suspends.
void ResumeWriter();

} // namespace brellis
