// The GPRS channel: a UDP server on all local IPv4 addresses through which GPRS data terminals reach their
// controllers. Terminals register with their 11-digit device ID and carry scrambled controller frames in
// data datagrams; each datagram is handed to the user-interface thread, where udpServerUDPRead answers
// registrations and connection tests, learns the terminal's address in the store and puts each frame into
// slot 1's received list for the sender. Frames go back to a terminal as one data datagram.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "comm/TerminalClaims.h"
#include "comm/UiBridge.h"
#include "util/Bytes.h"

namespace brellis {

class TIDataTest;

// The fields of a received or command entry "ip:port:device:frame": the port is 0 when it is not a whole
// number; the frame is everything after the third ":" and may hold ":" itself.
std::string EntryIp(const Bytes& entry);
int EntryPort(const Bytes& entry);
std::string EntryDevice(const Bytes& entry);
Bytes EntryFrame(const Bytes& entry);

// A datagram is never longer than this.
inline constexpr std::size_t kMaxDatagram = 65536;

inline constexpr const char* kGprsTestText = "GPRS Test...";
inline constexpr const char* kGprsOkText = "GPRS Ok.";
inline constexpr const char* kGprsNotRegisteredText = "发送GPRS数据失败(对应的RTU尚未注册成功).";

// An IPv4 network of an allow-list; addresses in host order.
struct Ipv4Network {
    std::uint32_t Address = 0;
    std::uint32_t Mask = 0;

    bool Contains(std::uint32_t address) const { return (address & Mask) == Address; }
    bool operator==(const Ipv4Network&) const = default;
};

// "10.64.0.0/10, 192.168.1.7": networks in CIDR form, an address alone being a network of its own, with
// commas, semicolons or blanks between them. False, with the first entry that does not read, for a text
// that is not such a list; an empty text is an empty list.
bool ParseNetworks(const std::string& text, std::vector<Ipv4Network>& networks, std::string& bad);
// The operator's message for an allow-list entry that does not read; the server then does not start.
std::string AllowedNetworksErrorText(const std::string& bad);

// Datagrams the receive thread dropped before any other work, since the server started.
struct UdpDrops {
    std::uint64_t UnknownDevice = 0; // no station of the register has the device ID
    std::uint64_t Malformed = 0;     // neither a record of a terminal nor a connection test
    std::uint64_t NotAllowed = 0;    // from outside the allowed networks

    std::uint64_t Total() const { return UnknownDevice + Malformed + NotAllowed; }
};

// The line that reports the datagrams dropped since the last such line (at most one a minute).
std::string DroppedDatagramsText(const UdpDrops& drops);

// What the channel works with; the objects belong to the caller and outlive the server.
struct UdpContext {
    UiBridge* Bridge = nullptr;
    UiCallbacks Ui;
    TIDataTest* Store = nullptr;
    // Optional: told (on the user-interface thread) the number of the registered station whose terminal a
    // registration or data record came from at its proven address, or whose new address proved itself.
    std::function<void(std::int32_t stationNumber)> TerminalHeard;
    // Optional: told (on the user-interface thread) every move of a station's terminal address, every
    // new address refused and every device-ID conflict, with the line the data monitor shows for it.
    std::function<void(const ClaimEvent& event, const std::string& line)> AddressChanged;
    // Optional: takes the controller frames that terminals send (user-interface thread), in place of slot
    // 1's received list, where the sender looks for its replies: the terminal lanes match them by the
    // terminal they came from. Frames that answer the channel's own proof reads never come here.
    std::function<void(const TerminalAddress& from, const std::string& deviceId, const Bytes& frame)>
        FrameReceived;
    // The networks terminals may send from (the operator's APN ranges); empty: any.
    std::vector<Ipv4Network> AllowedNetworks;
};

// Binds the server to the port on every local IPv4 address ("127.0.0.1" and port 0 in tests: the system
// picks the port) and starts its receive thread. False, with the log line "StartUdpServer" and the reason,
// when the socket cannot be bound; true without change when a server runs.
bool StartUdpServer(int port, const UdpContext& context, const std::string& bindAddress = "0.0.0.0");
// Ends the receive thread, calling pump (may be empty) while it finishes, and closes the socket.
void StopUdpServer(const std::function<void()>& pump);
bool UdpServerRunning();
// The port the server is bound to; 0 without a server.
int UdpServerPort();
// The receive buffer of the server's socket as the system reports it (on Linux twice the size granted,
// which is at most net.core.rmem_max); 0 without a server.
int UdpReceiveBufferBytes();
// The datagrams dropped by the receive thread so far; all 0 without a server.
UdpDrops UdpDroppedDatagrams();

// The operator confirmed the station's terminal address after a device-ID conflict (user-interface thread):
// the claims against it are counted afresh. The register's hold is the caller's to clear.
void ConfirmTerminalAddress(std::int32_t stationNumber);

// The receive handler (user-interface thread): does nothing unless the control mode is remote.
void udpServerUDPRead(const Bytes& datagram, const std::string& peerIp, int peerPort);

// Sends the command entry "ip:port:device:frame" as one data datagram from the server's socket, the frame
// scrambled for the controller kind (user-interface thread). A failed send is told through show as
// "发送GPRS数据失败(<error code>).".
void SendGprsDatagram(const Bytes& entry, std::uint8_t kind,
                      const std::function<void(const std::string&)>& show);

} // namespace brellis
