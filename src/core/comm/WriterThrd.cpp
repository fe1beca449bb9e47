#include "comm/WriterThrd.h"

#include <cerrno>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <system_error>
#include <unistd.h>

#include "comm/Connection.h"
#include "comm/SerialPort.h"
#include "comm/ThreadPacing.h"
#include "util/Clock.h"
#include "util/Log.h"

namespace brellis {

namespace {

constexpr std::chrono::milliseconds kSlotPause{100};
constexpr int kWriteWaitMs = 10;
constexpr long long kWriteMsPerByte = 10;
constexpr long long kWriteTimeoutBaseMs = 10000;

// The suspension outlives every writer object, so PutToSend on another thread never reaches a writer that
// is being destroyed. A resume that comes while the writer is busy is kept, so the writer cannot fall
// asleep on an entry queued between its last look at the lists and its suspension.
struct WriterWake {
    std::mutex mutex;
    std::condition_variable_any changed;
    bool resume = false;
};

WriterWake gWake;
std::atomic<bool> gWriterRunning{false};
std::unique_ptr<TthrdWriter> gWriter; // touched by the user-interface thread only

void ForgetResume() {
    std::lock_guard<std::mutex> lock(gWake.mutex);
    gWake.resume = false;
}

void Suspend(const std::stop_token& stop) {
    std::unique_lock<std::mutex> lock(gWake.mutex);
    gWake.changed.wait(lock, stop, [] { return gWake.resume; });
}

// Waits until PutToSend or StopWriter resumes the writer, or the duration has passed.
void AwaitResume(const std::stop_token& stop, std::chrono::milliseconds duration) {
    std::unique_lock<std::mutex> lock(gWake.mutex);
    gWake.changed.wait_for(lock, stop, duration, [] { return gWake.resume; });
}

} // namespace

long long WriteTimeoutMs(std::size_t size) {
    return kWriteMsPerByte * static_cast<long long>(size) + kWriteTimeoutBaseMs;
}

TthrdWriter::TthrdWriter(std::atomic<bool>& running) : running_(running) {
    const TDateTime dayAgo = Now() - 1;
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        PortSlot& s = PortSlots()[slot];
        s.LastWriteTime = dayAgo;
        s.Written = false;
        s.SetLastSent({});
    }
    thread_ = StartWorkerThread(running_, [this](std::stop_token stop) { Execute(stop); });
}

void TthrdWriter::Execute(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        try {
            ForgetResume();
            if (Connection().AtWireSpeed.load()) {
                ServeAtOnce(stop);
                continue;
            }
            int idle = 0;
            for (int slot = 1; slot <= kSlotCount; ++slot) {
                if (!PauseFor(stop, kSlotPause))
                    break;
                if (ServeSlot(slot, states_[static_cast<std::size_t>(slot - 1)]))
                    ++idle;
            }
            if (idle == kSlotCount && !stop.stop_requested())
                Suspend(stop);
        } catch (const std::exception& e) {
            LogError("TthrdWriter", e.what());
        }
    }
    running_ = false;
}

void TthrdWriter::ServeAtOnce(const std::stop_token& stop) {
    // Every slot without the pause between them, again at once while any open slot had something to write;
    // an entry queued meanwhile has already resumed the writer, so the wait below ends at once. The wait
    // stays bounded so that a slot that opens is noticed.
    bool busy = false;
    for (int slot = 1; slot <= kSlotCount && !stop.stop_requested(); ++slot) {
        const bool idle = ServeSlot(slot, states_[static_cast<std::size_t>(slot - 1)]);
        busy = busy || (!idle && PortSlots()[slot].IsOpen());
    }
    if (!busy && !stop.stop_requested())
        AwaitResume(stop, kSlotPause);
}

bool TthrdWriter::ServeSlot(int slot, SlotState& state) {
    PortSlot& s = PortSlots()[slot];
    const int fd = s.Handle.load();
    if (fd == kClosedHandle)
        return false;
    if (state.pending) {
        const TDateTime now = Now();
        if (now < state.taken)
            state.taken = now; // a clock set back restarts the wait rather than dropping the entry
        if (MillisecondsBetween(now, state.taken) > WriteTimeoutMs(state.buffer.size())) {
            WriteLog("系统", "写端口", "COM" + std::to_string(slot),
                     "超时, 放弃" + std::to_string(state.buffer.size()) + "字节");
            state.pending = false;
            state.buffer.clear();
            return false;
        }
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, kWriteWaitMs) > 0) {
            if ((p.revents & POLLOUT) != 0) {
                Write(slot, state);
            } else {
                // The device went away or failed: the entry is lost, as with any failed write.
                state.pending = false;
                state.buffer.clear();
            }
        }
        return false;
    }
    {
        const std::unique_lock<std::timed_mutex> lock = LockWithin(s.SendMutex, kListWait);
        if (!lock.owns_lock())
            return false;
        while (!s.SendList.empty() && s.SendList.front().empty())
            s.SendList.pop_front();
        if (s.SendList.empty())
            return true;
        state.buffer = std::move(s.SendList.front());
        s.SendList.pop_front();
    }
    state.taken = Now();
    Write(slot, state);
    return false;
}

void TthrdWriter::Write(int slot, SlotState& state) {
    PortSlot& s = PortSlots()[slot];
    const ssize_t n = ::write(s.Handle.load(), state.buffer.data(), state.buffer.size());
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        state.pending = true;
        return;
    }
    state.pending = false;
    if (n > 0) {
        const auto written = static_cast<std::size_t>(n);
        if (written < state.buffer.size())
            PutToSend(slot, state.buffer.substr(written), true);
        s.LastWriteTime = Now();
        s.Written = true;
    }
    // Anything else failed (a device that went away gives EIO): the entry is lost.
    state.buffer.clear();
}

bool StartWriter() {
    if (gWriter)
        return true;
    try {
        gWriter = std::make_unique<TthrdWriter>(gWriterRunning);
    } catch (const std::exception&) {
        WriteLog("系统", "启动线程", "写端口线程", "失败");
        return false;
    }
    return true;
}

void StopWriter(const std::function<void()>& pump) {
    if (!gWriter)
        return;
    gWriter->Terminate(); // also ends a suspension
    WaitUntilStopped(gWriterRunning, pump);
    gWriter.reset();
}

bool WriterRunning() {
    return gWriterRunning.load();
}

void ResumeWriter() {
    {
        std::lock_guard<std::mutex> lock(gWake.mutex);
        gWake.resume = true;
    }
    gWake.changed.notify_all();
}

} // namespace brellis
