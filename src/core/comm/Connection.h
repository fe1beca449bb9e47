// The connection parameters that the open/close and control-mode handlers set and the sender reads: the
// reply time-out, the quiet gap before a command, the control mode, and the two edition switches the
// communication layer acts on (the GPRS channel and the hexadecimal lines of the internal-use edition).
#pragma once

#include <atomic>

namespace brellis {

inline constexpr int kDirectCable = 0;
inline constexpr int kRemoteControl = 1;

struct ConnectionParameters {
    std::atomic<int> ReplyTimeout{5000}; // ms from the completed write
    std::atomic<int> MinSendGap{0};      // ms of quiet on the slot before a command goes out
    std::atomic<int> ControlMode{kDirectCable};
    // Edition switches, set once at start-up.
    std::atomic<bool> GprsChannel{false};
    std::atomic<bool> HexLines{false};
    // The command line's fast path; the windows never set it. An entry ends as soon as it holds a whole
    // reply with a right check (silence still ends one whose size cannot be told), the writer writes an
    // entry as soon as it is queued, and the sender sends its next task as soon as the last one is settled
    // and the line has been quiet for MinSendGap, instead of one task a second.
    std::atomic<bool> AtWireSpeed{false};

    bool IsRemote() const { return ControlMode.load() == kRemoteControl; }
    // Direct cable, connection values of direct cable, edition switches and the fast path off.
    void Reset();
};

// The process-wide parameters; they exist for the whole run.
ConnectionParameters& Connection();

// The edition's switches: the GPRS channel, and the frames and replies shown as hexadecimal lines.
void SetCommEdition(bool gprsChannel, bool hexLines);

// Control mode with its reply time-out and quiet gap: direct cable 5000 ms and no gap; remote 3000 ms of
// gap and 15000 ms to wait over GPRS, 8000 ms over the serial remote link.
void ApplyControlMode(int mode);

// The quiet a controller needs between the end of one frame and the start of the next on a line of this
// many bits a second: three and a half characters of 11 bits, rounded up to whole ms and at least 2 ms
// (the time stamps the gap is judged by are whole ms).
int FrameGapMs(int baud);

} // namespace brellis
