// The six port slots that the reader, the writer, the sender and the UDP channel share: per slot the
// device handle, the received and send lists with their own mutexes, and the time stamps and flags by which
// the threads pace each other. Only slot 1 is ever opened; the other five exist in every table and loop.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>

#include "util/Bytes.h"
#include "util/DateTime.h"

namespace brellis {

inline constexpr int kSlotCount = 6;
inline constexpr int kClosedHandle = -1;
// Slots 1 and 2 keep this many received entries; 3, 5 and 6 only the newest.
inline constexpr std::size_t kMaxReceivedEntries = 500;
// A send list holding more than this many entries loses its oldest before a new one goes in.
inline constexpr std::size_t kMaxSendEntries = 300;
// How long the reader and the sender wait for a list's mutex before trying again on a later pass.
inline constexpr std::chrono::milliseconds kListWait{50};

bool IsValidSlot(int slot);

// Takes the mutex if it comes free within the wait; the returned lock owns it only then. Every bounded wait
// for a list goes through here.
std::unique_lock<std::timed_mutex> LockWithin(std::timed_mutex& mutex, std::chrono::milliseconds wait);

// One slot. The lists are touched only while their own mutex is held, and no code holds two mutexes at
// once. The time stamps and flags are single values without a lock; a reader of them tolerates a value that
// is one pass old.
struct PortSlot {
    // The open device's file descriptor, kClosedHandle when closed.
    std::atomic<int> Handle{kClosedHandle};
    bool IsOpen() const { return Handle.load() != kClosedHandle; }

    std::timed_mutex ReceivedMutex;
    std::deque<Bytes> Received; // oldest first; guarded by ReceivedMutex
    std::atomic<TDateTime> LastReceiveTime{0};

    std::timed_mutex SendMutex;
    std::deque<Bytes> SendList; // oldest first; guarded by SendMutex
    std::atomic<TDateTime> LastWriteTime{0};
    // Set with LastWriteTime when a write put at least one byte out; the sender clears it for a new command.
    std::atomic<bool> Written{false};

    // The sender's state for the slot.
    std::atomic<bool> AwaitingReply{false};
    std::atomic<TDateTime> SendTime{0};
    // The last command entry handed to the slot. Takes a lock of its own for the copy: never call these while
    // holding a list mutex.
    Bytes LastSent() const;
    void SetLastSent(const Bytes& entry);

private:
    mutable std::mutex lastSentMutex_;
    Bytes lastSent_;
};

// The table of the six slots, numbered 1..6.
class PortSlotTable {
public:
    // Throws std::out_of_range for a number outside 1..6.
    PortSlot& operator[](int slot);

    // Back to the state of a fresh start: every port closed, lists and last-sent texts empty, flags clear,
    // time stamps now. Only while no thread uses the slots (before the threads start, after they stop).
    void Reset();

private:
    std::array<PortSlot, kSlotCount> slots_;
};

// The process-wide table. It exists for the whole run, so a thread never sees it go away; InitGlobals,
// DoneGlobals and test fixtures reset it.
PortSlotTable& PortSlots();

// Notified whenever an entry goes into a received list or a task into the sender's queue; the sender waits
// on it between passes.
class WakeSignal;
WakeSignal& SenderWake();

// Appends an entry to a slot's received list, waiting at most `wait` for the list's mutex (false when not
// obtained or not a slot). Slots 1 and 2 keep the newest 500 entries, the others only the newest one.
bool AddReceived(int slot, const Bytes& entry, std::chrono::milliseconds wait = kListWait);

} // namespace brellis
