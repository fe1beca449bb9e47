#include "comm/ReaderThrd.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <memory>
#include <poll.h>
#include <system_error>
#include <unistd.h>

#include "comm/Connection.h"
#include "comm/ThreadPacing.h"
#include "protocol/Framing.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/Scramble.h"
#include "util/Clock.h"
#include "util/Log.h"

namespace brellis {

namespace {

// How long poll() waits with nothing collected (to notice a slot that opened), and at most while bytes are
// collected (the silence is judged on the program's clock, which tests may move by hand).
constexpr long long kIdleWaitMs = 200;
constexpr long long kCollectingWaitMs = 20;
constexpr auto kFailedReadRest = std::chrono::milliseconds(100);
constexpr int kReadsPerPass = 8;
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
            if (cutAtReplyEnd_ && HoldsWholeReply())
                HandOverCollected(handOver);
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

bool SlotFraming::HoldsWholeReply() {
    const Framing& framing = CurrentFraming();
    if (framing.ReplySizeOf(accumulator_) != accumulator_.size())
        return false;
    // A reply that does not check waits for silence, so that what follows it stays in the same entry as
    // without the fast path.
    return Unscramble() || framing.IsCheckValid(accumulator_);
}

void SlotFraming::HandOverCollected(const HandOver& handOver) {
    if (slot_ == 4 || handOver(accumulator_))
        accumulator_.clear();
}

TthrdReader::TthrdReader(std::atomic<bool>& running) : running_(running) {
    thread_ = StartWorkerThread(running_, [this](std::stop_token stop) { Execute(stop); });
}

bool TthrdReader::ReadSome(int slot, SlotState& state) {
    PortSlot& s = PortSlots()[slot];
    char buffer[kReadSize];
    const ssize_t n = ::read(s.Handle.load(), buffer, sizeof buffer);
    if (n > 0) {
        state.framing.SetCutAtReplyEnd(Connection().AtWireSpeed.load());
        state.framing.Feed(buffer, static_cast<std::size_t>(n),
                           [slot](const Bytes& entry) { return AddReceived(slot, entry); });
        s.LastReceiveTime = Now();
        return true;
    }
    // Nothing there after all: wait for bytes again. Anything else (0 or EIO from a device that went away)
    // is a failed read; the slot rests for a while before it is tried again, so a dead device costs one
    // call per rest and no busy loop.
    if (!(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)))
        state.restUntil = std::chrono::steady_clock::now() + kFailedReadRest;
    return false;
}

void TthrdReader::Execute(const std::stop_token& stop) {
    // A stop request ends the wait in poll() at once.
    const std::stop_callback wakeOnStop(stop, [this] { WakeUp(); });
    while (!stop.stop_requested()) {
        try {
            Pass();
        } catch (const std::exception& e) {
            LogError("TthrdReader", e.what());
        }
    }
    running_ = false;
}

void TthrdReader::Pass() {
    // Wait in poll() for bytes on every open slot that is not resting. While a slot holds collected bytes the
    // wait ends in time for its silence cut; otherwise it ends after a while to notice slots that opened.
    std::array<pollfd, kSlotCount + 1> fds{};
    std::array<int, kSlotCount + 1> slotOf{};
    std::size_t count = 0;
    const auto steadyNow = std::chrono::steady_clock::now();
    long long waitMs = kIdleWaitMs;
    const TDateTime now = Now();
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        SlotState& state = states_[static_cast<std::size_t>(slot - 1)];
        const int fd = PortSlots()[slot].Handle.load();
        if (fd == kClosedHandle)
            continue;
        if (state.restUntil > steadyNow) {
            waitMs = std::min<long long>(
                waitMs, std::chrono::ceil<std::chrono::milliseconds>(state.restUntil - steadyNow).count());
        } else {
            fds[count] = pollfd{fd, POLLIN, 0};
            slotOf[count++] = slot;
        }
        if (state.framing.EndsBySilence() && !state.framing.Collected().empty()) {
            const TDateTime last = PortSlots()[slot].LastReceiveTime.load();
            const long long quiet = now >= last ? MillisecondsBetween(now, last) : 0;
            waitMs = std::min(waitMs, std::clamp(kEntrySilenceMs + 1 - quiet, 1LL, kCollectingWaitMs));
        }
    }
    fds[count] = pollfd{wake_.ReadEnd(), POLLIN, 0};
    const int ready = ::poll(fds.data(), count + 1, static_cast<int>(std::max(waitMs, 1LL)));
    if ((fds[count].revents & POLLIN) != 0)
        wake_.Drain();

    std::array<bool, kSlotCount> gotBytes{};
    if (ready > 0) {
        for (std::size_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0)
                continue;
            const int slot = slotOf[i];
            SlotState& state = states_[static_cast<std::size_t>(slot - 1)];
            if (!PortSlots()[slot].IsOpen())
                continue;
            // Bytes, or the device went away (POLLHUP, POLLERR): the read tells which. A slot with much to
            // read gets a few reads now and the rest on the next pass, so that no slot starves the others.
            for (int reads = 0; reads < kReadsPerPass && ReadSome(slot, state); ++reads)
                gotBytes[static_cast<std::size_t>(slot - 1)] = true;
            // A device that reports a hang-up or an error without giving bytes would end every wait at once.
            if (!gotBytes[static_cast<std::size_t>(slot - 1)] &&
                (fds[i].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
                state.restUntil = std::chrono::steady_clock::now() + kFailedReadRest;
        }
    }

    const TDateTime after = Now();
    for (int slot = 1; slot <= kSlotCount; ++slot) {
        SlotState& state = states_[static_cast<std::size_t>(slot - 1)];
        if (!state.framing.EndsBySilence() || !PortSlots()[slot].IsOpen() ||
            gotBytes[static_cast<std::size_t>(slot - 1)] || state.framing.Collected().empty())
            continue;
        const TDateTime last = PortSlots()[slot].LastReceiveTime.load();
        if (after >= last && MillisecondsBetween(after, last) <= kEntrySilenceMs)
            continue;
        state.framing.EndBySilence([slot](const Bytes& entry) { return AddReceived(slot, entry); });
    }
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
