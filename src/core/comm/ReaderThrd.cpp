#include "comm/ReaderThrd.h"

#include <cerrno>
#include <exception>
#include <memory>
#include <poll.h>
#include <system_error>
#include <unistd.h>

#include "comm/ThreadPacing.h"
#include "protocol/Framing.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/Scramble.h"
#include "util/Clock.h"
#include "util/Log.h"

namespace brellis {

namespace {

constexpr std::chrono::milliseconds kPause{10};
constexpr int kReadWaitMs = 10;
constexpr std::size_t kReadSize = 32;
constexpr char kStartByte = static_cast<char>(0xFA);
constexpr char kLineFeed = '\n';

std::atomic<bool> gReaderRunning{false};
std::unique_ptr<TthrdReader> gReader; // touched by the user-interface thread only

} // namespace

void SlotFraming::Feed(const char* bytes, std::size_t count, const HandOver& handOver) {
    for (std::size_t i = 0; i < count; ++i) {
        const char b = bytes[i];
        switch (slot_) {
        case 1:
        case 2:
            // A scrambled frame is known complete only when the next one starts. One or two bytes are never
            // a frame, and a plain frame does not unscramble, so it waits for silence.
            if (b == kStartByte && accumulator_.size() > 2 && Unscramble())
                HandOverCollected(handOver);
            accumulator_ += b;
            break;
        case 3:
            accumulator_ += b;
            break;
        case 4:
        case 5:
            accumulator_ += b;
            if (b == kLineFeed)
                HandOverCollected(handOver);
            break;
        default:
            break;
        }
        // A line that never falls quiet must not grow one entry without bound; no frame comes near this.
        if (accumulator_.size() >= kMaxEntryBytes)
            HandOverCollected(handOver);
    }
}

void SlotFraming::EndBySilence(const HandOver& handOver) {
    if ((slot_ == 1 || slot_ == 2) && accumulator_.size() > 2)
        Unscramble();
    HandOverCollected(handOver);
}

bool SlotFraming::Unscramble() {
    if (accumulator_.size() <= 4)
        return false;
    Bytes frame = UnscrambleFrame(accumulator_);
    if (frame == accumulator_ || CurrentFraming().ItemOfFrame(frame) == kNoItem)
        return false;
    accumulator_ = std::move(frame);
    return true;
}

void SlotFraming::HandOverCollected(const HandOver& handOver) {
    if (slot_ == 4 || handOver(accumulator_))
        accumulator_.clear();
}

TthrdReader::TthrdReader(std::atomic<bool>& running) : running_(running) {
    running_ = true;
    try {
        thread_ = std::jthread([this](std::stop_token stop) { Execute(stop); });
    } catch (...) {
        running_ = false;
        throw;
    }
}

bool TthrdReader::ReadSome(int slot, SlotState& state) {
    PortSlot& s = PortSlots()[slot];
    char buffer[kReadSize];
    const ssize_t n = ::read(s.Handle.load(), buffer, sizeof buffer);
    if (n > 0) {
        state.framing.Feed(buffer, static_cast<std::size_t>(n),
                           [slot](const Bytes& entry) { return AddReceived(slot, entry); });
        s.LastReceiveTime = Now();
        return true;
    }
    // Nothing there yet: collect later. Anything else (0 or EIO from a device that went away) is a failed
    // read; the next pass tries again, so a dead device costs one call per pass and no busy loop.
    state.pending = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    return false;
}

void TthrdReader::Execute(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        try {
            if (!PauseFor(stop, kPause))
                break;
            std::array<bool, kSlotCount> gotBytes{};

            for (int slot = 1; slot <= kSlotCount; ++slot) {
                if (!PauseFor(stop, kPause))
                    break;
                SlotState& state = states_[static_cast<std::size_t>(slot - 1)];
                if (!PortSlots()[slot].IsOpen() || state.pending)
                    continue;
                gotBytes[static_cast<std::size_t>(slot - 1)] = ReadSome(slot, state);
            }

            for (int slot = 1; slot <= kSlotCount; ++slot) {
                if (!PauseFor(stop, kPause))
                    break;
                SlotState& state = states_[static_cast<std::size_t>(slot - 1)];
                if (!state.pending)
                    continue;
                const int fd = PortSlots()[slot].Handle.load();
                if (fd == kClosedHandle) {
                    state.pending = false;
                    continue;
                }
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, kReadWaitMs) <= 0)
                    continue; // still waiting
                // Bytes, or the device went away (POLLHUP, POLLERR): either way this wait is over.
                if ((p.revents & POLLIN) != 0 && ReadSome(slot, state))
                    gotBytes[static_cast<std::size_t>(slot - 1)] = true;
                state.pending = false;
            }

            const TDateTime now = Now();
            for (int slot = 1; slot <= kSlotCount; ++slot) {
                SlotState& state = states_[static_cast<std::size_t>(slot - 1)];
                if (!state.framing.EndsBySilence() || !PortSlots()[slot].IsOpen() ||
                    gotBytes[static_cast<std::size_t>(slot - 1)] || state.framing.Collected().empty())
                    continue;
                const TDateTime last = PortSlots()[slot].LastReceiveTime.load();
                if (now >= last && MillisecondsBetween(now, last) <= kEntrySilenceMs)
                    continue;
                state.framing.EndBySilence([slot](const Bytes& entry) { return AddReceived(slot, entry); });
            }
        } catch (const std::exception& e) {
            LogError("TthrdReader", e.what());
        }
    }
    running_ = false;
}

bool StartReader() {
    if (gReader)
        return true;
    try {
        gReader = std::make_unique<TthrdReader>(gReaderRunning);
    } catch (const std::exception&) {
        WriteLog("系统", "启动线程", "读端口线程", "失败");
        return false;
    }
    return true;
}

void StopReader(const std::function<void()>& pump) {
    if (!gReader)
        return;
    gReader->Terminate();
    WaitUntilStopped(gReaderRunning, pump);
    gReader.reset();
}

bool ReaderRunning() {
    return gReaderRunning.load();
}

} // namespace brellis
