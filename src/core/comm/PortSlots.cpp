/*
 * Implements the shared slot table: range-checked access, bounded locking of the lists, the locked
 * last-sent copy, resetting to a fresh start, the two process-wide singletons, and appending to a
 * received list followed by waking the sender.
 */
#include "comm/PortSlots.h"

#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>

#include "comm/ThreadPacing.h"
#include "util/Clock.h"

namespace brellis {

#if defined(__SANITIZE_THREAD__)
#define BRELLIS_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define BRELLIS_THREAD_SANITIZER 1
#endif
#endif

bool IsValidSlot(int slot) {
    return slot >= 1 && slot <= kSlotCount;
}

std::unique_lock<std::timed_mutex> LockWithin(std::timed_mutex& mutex, std::chrono::milliseconds wait) {
    std::unique_lock<std::timed_mutex> lock(mutex, std::defer_lock);
#ifdef BRELLIS_THREAD_SANITIZER
    // ThreadSanitizer does not see the pthread_mutex_clocklock behind try_lock_for and then reports every
    // list access as a race; polling try_lock keeps the same limit in a form it follows.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // Tries once a millisecond until the deadline. A wait of 0 still gets exactly one try.
    while (!lock.try_lock()) {
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
#else
    // The result is ignored here. The caller learns whether the lock was taken from owns_lock on
    // the returned lock.
    static_cast<void>(lock.try_lock_for(wait));
#endif
    return lock;
}

Bytes PortSlot::LastSent() const {
    std::lock_guard<std::mutex> lock(lastSentMutex_);
    return lastSent_;
}

void PortSlot::SetLastSent(const Bytes& entry) {
    std::lock_guard<std::mutex> lock(lastSentMutex_);
    lastSent_ = entry;
}

PortSlot& PortSlotTable::operator[](int slot) {
    if (!IsValidSlot(slot))
        throw std::out_of_range("port slot " + std::to_string(slot));
    // Slot numbers 1..6 map to array indices 0..5.
    return slots_[static_cast<std::size_t>(slot - 1)];
}

void PortSlotTable::Reset() {
    const TDateTime now = Now();
    for (PortSlot& s : slots_) {
        // Swaps in kClosedHandle and closes the old descriptor in one step, so no descriptor is
        // closed twice.
        const int fd = s.Handle.exchange(kClosedHandle);
        if (fd != kClosedHandle)
            ::close(fd);
        {
            std::lock_guard<std::timed_mutex> lock(s.ReceivedMutex);
            s.Received.clear();
        }
        {
            std::lock_guard<std::timed_mutex> lock(s.SendMutex);
            s.SendList.clear();
        }
        s.LastReceiveTime = now;
        s.LastWriteTime = now;
        s.Written = false;
        s.AwaitingReply = false;
        s.SendTime = now;
        s.SetLastSent({});
    }
}

PortSlotTable& PortSlots() {
    // Never destroyed: a worker thread still winding down at process exit must not find it gone.
    static PortSlotTable* const table = [] {
        auto* t = new PortSlotTable();
        // Resetting on creation gives time stamps of now rather than 0.
        t->Reset();
        return t;
    }();
    return *table;
}

WakeSignal& SenderWake() {
    // Never destroyed, for the same reason as the slot table.
    static WakeSignal* const signal = new WakeSignal();
    return *signal;
}

bool AddReceived(int slot, const Bytes& entry, std::chrono::milliseconds wait) {
    if (!IsValidSlot(slot))
        return false;
    PortSlot& s = PortSlots()[slot];
    {
        const std::unique_lock<std::timed_mutex> lock = LockWithin(s.ReceivedMutex, wait);
        if (!lock.owns_lock())
            return false;
        s.Received.push_back(entry);
        // For example, slot 3 already holding one entry grows to two and then drops the older one.
        // Slot 1 drops its oldest entry only past 500.
        const std::size_t keep = slot <= 2 ? kMaxReceivedEntries : 1;
        while (s.Received.size() > keep)
            s.Received.pop_front();
    }
    // Notified after the mutex is released, so a woken sender can take the list at once.
    SenderWake().Notify();
    return true;
}

} // namespace brellis
