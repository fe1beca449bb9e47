/*
 * Keeps one process-wide set of connection parameters, sets them for the chosen control mode, and
 * works out the quiet gap needed between frames.
 */
#include "comm/Connection.h"

#include <algorithm>

namespace brellis {

void ConnectionParameters::Reset() {
    ReplyTimeout = 5000;
    MinSendGap = 0;
    ControlMode = kDirectCable;
    GprsChannel = false;
    HexLines = false;
    AtWireSpeed = false;
}

ConnectionParameters& Connection() {
    // Built on first call and kept for the whole run.
    static ConnectionParameters parameters;
    return parameters;
}

void SetCommEdition(bool gprsChannel, bool hexLines) {
    Connection().GprsChannel = gprsChannel;
    Connection().HexLines = hexLines;
}

void ApplyControlMode(int mode) {
    ConnectionParameters& c = Connection();
    const bool remote = mode == kRemoteControl;
    c.ControlMode = remote ? kRemoteControl : kDirectCable;
    // GprsChannel is read at this moment, so SetCommEdition must run before this for the remote
    // time-out to match the edition.
    c.ReplyTimeout = remote ? (c.GprsChannel.load() ? 15000 : 8000) : 5000;
    c.MinSendGap = remote ? 3000 : 0;
}

int FrameGapMs(int baud) {
    constexpr long long kHalfBits = 77; // 3.5 characters of 11 bits, counted in half bits to stay whole
    constexpr long long kMinGapMs = 2;
    if (baud <= 0)
        return static_cast<int>(kMinGapMs);
    // Divides rounding up, e.g. 9600 baud: (77000+19199)/19200 = 5 ms; at 115200 it gives 1, which
    // the max raises to 2.
    const long long ms = (kHalfBits * 1000 + 2LL * baud - 1) / (2LL * baud);
    return static_cast<int>(std::max(ms, kMinGapMs));
}

} // namespace brellis
