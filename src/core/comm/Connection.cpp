#include "comm/Connection.h"

namespace brellis {

void ConnectionParameters::Reset() {
    ReplyTimeout = 5000;
    MinSendGap = 0;
    ControlMode = kDirectCable;
    GprsChannel = false;
    HexLines = false;
}

ConnectionParameters& Connection() {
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
    c.ReplyTimeout = remote ? (c.GprsChannel.load() ? 15000 : 8000) : 5000;
    c.MinSendGap = remote ? 3000 : 0;
}

} // namespace brellis
