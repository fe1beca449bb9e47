#include "comm/GprsChannel.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <stop_token>
#include <sys/socket.h>
#include <sys/uio.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "comm/Connection.h"
#include "comm/PortSlots.h"
#include "comm/TerminalClaims.h"
#include "comm/ThreadPacing.h"
#include "protocol/Framing.h"
#include "protocol/ItemCatalogue.h"
#include "protocol/Rtu4Class.h"
#include "protocol/Scramble.h"
#include "stations/DataStoreIni.h"
#include "util/Clock.h"
#include "util/DateTime.h"
#include "util/Log.h"
#include "util/Strings.h"

namespace brellis {

namespace {

// The receive thread wakes for datagrams and for a stop request; this only bounds a wait that nothing ends.
constexpr int kReceiveWaitMs = 1000;
// While addresses wait for their proof, their time-outs are looked at this often.
constexpr int kClaimLookMs = 250;
// Datagrams read in one wake at most, dropped ones included, so that a flood cannot hold the thread in one
// pass; and how many one call takes.
constexpr std::size_t kMaxReadsPerWake = 4096;
constexpr std::size_t kReceiveSlots = 16;
constexpr long long kReportGapMs = 60 * 1000;
constexpr std::size_t kRecordHeadSize = 4;
constexpr std::size_t kBatchSize = 64;
// Terminals that register at once must not be lost to a full socket buffer: 1000 registrations take about
// 1 MiB of buffer space in the kernel. The system caps the request at net.core.rmem_max.
constexpr int kReceiveBufferRequest = 4 * 1024 * 1024;
constexpr std::size_t kDeviceIdSize = 11;
constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kRegistrationSize = 22;
constexpr std::size_t kTestSize = 12;

// A terminal passes a controller's answer on in pieces when the serial line falls idle for a moment; the
// pieces of one terminal are put together again if they come within this time and fit in this many bytes.
constexpr long long kPieceMaxAgeMs = 1000;
constexpr std::size_t kPieceMaxBytes = 512;
// How many terminals may have a piece waiting at once; beyond that, new pieces are not kept.
constexpr std::size_t kPieceMaxTerminals = 4096;

const Bytes kRegistrationHead("{\x01\x00\x16", 4);
const Bytes kDataHead("{\x09\x00\x10", 4);
const Bytes kRegistrationAnswerHead("{\x81\x00\x10", 4);
const Bytes kDataOutHead("{\x89\x00\x10", 4);

void CheckClaims();

// The server socket and its receive thread, which hands each datagram to the user-interface thread.
class TUdpServer {
public:
    TUdpServer(int fd, int port, UdpContext context) : fd_(fd), port_(port), context_(std::move(context)) {
        thread_ = StartWorkerThread(running_, [this](std::stop_token stop) { Execute(stop); });
    }
    ~TUdpServer() {
        thread_.request_stop();
        if (thread_.joinable())
            thread_.join();
        ::close(fd_);
    }
    TUdpServer(const TUdpServer&) = delete;
    TUdpServer& operator=(const TUdpServer&) = delete;

    void Terminate() { thread_.request_stop(); }
    const std::atomic<bool>& Running() const { return running_; }
    int Port() const { return port_; }
    int ReceiveBufferBytes() const {
        int size = 0;
        socklen_t sizeSize = sizeof size;
        return ::getsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, &sizeSize) == 0 ? size : 0;
    }
    const UdpContext& Context() const { return context_; }

    // The start of a frame that a terminal's last data record ended with (user-interface thread); empty when
    // none is kept or it has grown too old. Taking it forgets it.
    Bytes TakePiece(const std::string& terminal) {
        const TDateTime now = Now();
        for (auto it = pieces_.begin(); it != pieces_.end();)
            it = PieceExpired(it->second, now) ? pieces_.erase(it) : std::next(it);
        const auto found = pieces_.find(terminal);
        if (found == pieces_.end())
            return {};
        Bytes piece = std::move(found->second.bytes);
        pieces_.erase(found);
        return piece;
    }
    void KeepPiece(const std::string& terminal, const Bytes& piece) {
        if (piece.size() > kPieceMaxBytes ||
            (pieces_.size() >= kPieceMaxTerminals && !pieces_.count(terminal)))
            return;
        pieces_[terminal] = Piece{piece, Now()};
    }

    // errno of the failure, 0 when the datagram went out.
    int SendTo(const std::string& ip, int port, const Bytes& bytes) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        if (port <= 0 || port > 65535 || ::inet_pton(AF_INET, ip.c_str(), &to.sin_addr) != 1)
            return EINVAL;
        const ssize_t n = ::sendto(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL,
                                   reinterpret_cast<const sockaddr*>(&to), sizeof to);
        return n < 0 ? errno : 0;
    }

private:
    struct Datagram {
        Bytes bytes;
        std::string peerIp;
        int peerPort = 0;
    };

    void Execute(const std::stop_token& stop) {
        const std::stop_callback wakeOnStop(stop, [this] { wake_.Wake(); });
        // Several datagrams are taken with one call: under a flood the calls, not the datagrams, cost.
        std::vector<char> buffers(kReceiveSlots * kMaxDatagram);
        std::array<mmsghdr, kReceiveSlots> messages{};
        std::array<iovec, kReceiveSlots> pieces{};
        std::array<sockaddr_in, kReceiveSlots> senders{};
        std::vector<Datagram> batch;
        while (!stop.stop_requested()) {
            try {
                ReportDrops();
                pollfd p[2] = {{fd_, POLLIN, 0}, {wake_.ReadEnd(), POLLIN, 0}};
                const bool claims = claimsOpen_.load();
                if (::poll(p, 2, claims ? kClaimLookMs : kReceiveWaitMs) <= 0) {
                    if (claims)
                        context_.Bridge->RunAndWait([] { CheckClaims(); });
                    continue;
                }
                if ((p[1].revents & POLLIN) != 0)
                    wake_.Drain();
                if ((p[0].revents & POLLIN) == 0)
                    continue;
                // What has come is handed over in one go, in arrival order: a burst of registrations then
                // costs one trip to the user-interface thread, not one per datagram. What no station of the
                // register can use is dropped here and only counted, so that a flood of it never reaches
                // the thread that paints.
                batch.clear();
                const std::shared_ptr<const TIDataTest::PhoneIndex> known = context_.Store->PhoneNumbers();
                std::array<std::uint64_t, 3> dropped{};
                for (std::size_t reads = 0; batch.size() < kBatchSize && reads < kMaxReadsPerWake;) {
                    for (std::size_t k = 0; k < kReceiveSlots; ++k) {
                        pieces[k] = iovec{buffers.data() + k * kMaxDatagram, kMaxDatagram};
                        messages[k].msg_hdr = msghdr{};
                        messages[k].msg_hdr.msg_name = &senders[k];
                        messages[k].msg_hdr.msg_namelen = sizeof senders[k];
                        messages[k].msg_hdr.msg_iov = &pieces[k];
                        messages[k].msg_hdr.msg_iovlen = 1;
                    }
                    const int got = ::recvmmsg(fd_, messages.data(), kReceiveSlots, MSG_DONTWAIT, nullptr);
                    if (got <= 0)
                        break;
                    const bool drained = static_cast<std::size_t>(got) < kReceiveSlots;
                    reads += static_cast<std::size_t>(got);
                    for (std::size_t k = 0; k < static_cast<std::size_t>(got); ++k) {
                        const sockaddr_in& from = senders[k];
                        const char* data = buffers.data() + k * kMaxDatagram;
                        const std::size_t size = messages[k].msg_len;
                        if (!Allowed(ntohl(from.sin_addr.s_addr))) {
                            ++dropped[kNotAllowed];
                            continue;
                        }
                        const int verdict = Screen(data, size, *known);
                        if (verdict != kPass) {
                            ++dropped[static_cast<std::size_t>(verdict)];
                            continue;
                        }
                        char ip[INET_ADDRSTRLEN] = {};
                        ::inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
                        batch.push_back({Bytes(data, size), ip, ntohs(from.sin_port)});
                    }
                    if (drained)
                        break;
                }
                for (std::size_t k = 0; k < dropped.size(); ++k)
                    if (dropped[k] != 0)
                        dropped_[k].fetch_add(dropped[k], std::memory_order_relaxed);
                if (batch.empty())
                    continue;
                context_.Bridge->RunAndWait([&] {
                    for (const Datagram& d : batch) {
                        try {
                            udpServerUDPRead(d.bytes, d.peerIp, d.peerPort);
                        } catch (const std::exception& e) {
                            LogError("udpServerUDPRead", e.what());
                        } catch (...) {
                            LogError("udpServerUDPRead", "unknown exception");
                        }
                    }
                    if (claimsOpen_.load())
                        CheckClaims();
                });
            } catch (const std::exception& e) {
                LogError("UdpServer", e.what());
            } catch (...) {
                LogError("UdpServer", "unknown exception");
            }
        }
        running_ = false;
    }

    enum { kPass = -1, kUnknownDevice = 0, kMalformed = 1, kNotAllowed = 2 };

    bool Allowed(std::uint32_t address) const {
        const std::vector<Ipv4Network>& networks = context_.AllowedNetworks;
        return networks.empty() || std::any_of(networks.begin(), networks.end(),
                                               [&](const Ipv4Network& n) { return n.Contains(address); });
    }

    // Whether a datagram is work for the user-interface thread: a connection test, or records that start
    // with the device ID of a registered station (the handler drops what follows an unknown one anyway).
    static int Screen(const char* data, std::size_t size, const TIDataTest::PhoneIndex& known) {
        if (size >= kTestSize && std::memcmp(data, kGprsTestText, kTestSize) == 0)
            return kPass;
        if (size <= kRecordHeadSize || (std::memcmp(data, kRegistrationHead.data(), kRecordHeadSize) != 0 &&
                                        std::memcmp(data, kDataHead.data(), kRecordHeadSize) != 0))
            return kMalformed;
        const std::string id =
            PadLeft(std::string(data + kRecordHeadSize, std::min(size - kRecordHeadSize, kDeviceIdSize)),
                    static_cast<int>(kDeviceIdSize), '0');
        return known.count(id) != 0 ? kPass : kUnknownDevice;
    }

    // One line at most a minute for what was dropped since the last one; the first at once.
    void ReportDrops() {
        UdpDrops total;
        total.UnknownDevice = dropped_[kUnknownDevice].load(std::memory_order_relaxed);
        total.Malformed = dropped_[kMalformed].load(std::memory_order_relaxed);
        total.NotAllowed = dropped_[kNotAllowed].load(std::memory_order_relaxed);
        if (total.Total() == reported_.Total())
            return;
        const TDateTime now = Now();
        if (lastReport_ != 0 && now >= lastReport_ && MillisecondsBetween(now, lastReport_) < kReportGapMs)
            return;
        const UdpDrops since{total.UnknownDevice - reported_.UnknownDevice,
                             total.Malformed - reported_.Malformed, total.NotAllowed - reported_.NotAllowed};
        reported_ = total;
        lastReport_ = now;
        const std::string line = DroppedDatagramsText(since);
        WriteLog("GPRS", "丢弃数据报", line, "");
        if (context_.Ui.AddMonitorLine)
            context_.Bridge->RunAndWait([&] { context_.Ui.AddMonitorLine(line); });
    }

public:
    UdpDrops Drops() const {
        return UdpDrops{dropped_[kUnknownDevice].load(), dropped_[kMalformed].load(),
                        dropped_[kNotAllowed].load()};
    }

private:
    struct Piece {
        Bytes bytes;
        TDateTime kept = 0;
    };
    static bool PieceExpired(const Piece& piece, TDateTime now) {
        return MillisecondsBetween(now, piece.kept) > kPieceMaxAgeMs || now < piece.kept;
    }

public:
    // Whether a registration of the terminal may be answered now: at most one answer a second per terminal,
    // so a datagram packed with registrations, or a flood of them with a forged sender, draws no flood of
    // answers. Registered terminals only come here, so the table stays as small as the register.
    bool MayAnswerRegistration(const std::string& deviceId, TDateTime now) {
        const auto last = answered_.find(deviceId);
        if (last != answered_.end() && now >= last->second &&
            MillisecondsBetween(now, last->second) < kRegistrationAnswerGapMs)
            return false;
        answered_[deviceId] = now;
        return true;
    }

    TerminalClaims& Claims() { return claims_; }
    // Set on the user-interface thread after each pass: the receive thread then looks at the claims'
    // time-outs even while no datagram comes.
    void NoteOpenClaims() { claimsOpen_ = claims_.HasOpenClaims(); }

private:
    static constexpr long long kRegistrationAnswerGapMs = 1000;

    int fd_;
    int port_;
    UdpContext context_;
    std::map<std::string, Piece> pieces_;       // by terminal "ip:port:device"; user-interface thread only
    std::map<std::string, TDateTime> answered_; // last registration answer by device; user-interface thread
    TerminalClaims claims_;                     // user-interface thread
    std::atomic<bool> claimsOpen_{false};
    std::atomic<std::uint64_t> dropped_[3] = {}; // by kUnknownDevice, kMalformed, kNotAllowed
    UdpDrops reported_;                          // receive thread
    TDateTime lastReport_ = 0;                   // receive thread
    WakePipe wake_;
    std::atomic<bool> running_{false};
    std::jthread thread_; // last: starts once everything above is ready
};

std::unique_ptr<TUdpServer> gServer; // touched by the user-interface thread only

enum class FrameFound { Whole, Partial, None };

// The frame in a data record's content: whatever comes before its 0xFA start byte is skipped; the length
// byte says where it ends. `used` is how much of the content the frame and the bytes before it take.
FrameFound FindFrame(const Bytes& content, Bytes& frame, std::size_t& used) {
    const std::size_t start = content.find('\xFA');
    if (start == Bytes::npos)
        return FrameFound::None;
    const Bytes rest = content.substr(start);
    const std::size_t size = rest.size() < 5 ? 0 : static_cast<std::size_t>(ByteAt(rest, 3)) + 4;
    if (size == 0 || rest.size() < size) {
        frame = rest;
        used = content.size();
        return FrameFound::Partial;
    }
    frame = UnscrambleFrame(rest.substr(0, size));
    used = start + size;
    return CurrentFraming().ItemOfFrame(frame) == kNoItem ? FrameFound::None : FrameFound::Whole;
}

} // namespace

std::string EntryIp(const Bytes& entry) {
    return GetField(entry, 1, ':');
}

int EntryPort(const Bytes& entry) {
    long long value = 0;
    if (!TryParseInt(GetField(entry, 2, ':'), value) || value < 0 || value > 0x7FFFFFFF)
        return 0;
    return static_cast<int>(value);
}

std::string EntryDevice(const Bytes& entry) {
    return GetField(entry, 3, ':');
}

Bytes EntryFrame(const Bytes& entry) {
    return RestFrom(entry, 4, ':');
}

bool StartUdpServer(int port, const UdpContext& context, const std::string& bindAddress) {
    if (gServer)
        return true;
    const auto fail = [](const std::string& reason) {
        LogError("StartUdpServer", reason);
        return false;
    };
    if (context.Bridge == nullptr || context.Store == nullptr)
        return fail("no user-interface bridge or store");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (port < 0 || port > 65535 || ::inet_pton(AF_INET, bindAddress.c_str(), &address.sin_addr) != 1)
        return fail("Invalid port " + std::to_string(port));
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail(std::strerror(errno));
    // A smaller buffer than asked for still works; it only drops more of a burst.
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kReceiveBufferRequest, sizeof kReceiveBufferRequest);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(std::strerror(error));
    }
    sockaddr_in bound{};
    socklen_t boundSize = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundSize);
    try {
        gServer = std::make_unique<TUdpServer>(fd, ntohs(bound.sin_port), context);
    } catch (const std::exception& e) {
        ::close(fd);
        return fail(e.what());
    }
    return true;
}

void StopUdpServer(const std::function<void()>& pump) {
    if (!gServer)
        return;
    gServer->Terminate();
    WaitUntilStopped(gServer->Running(), pump);
    gServer.reset();
}

bool UdpServerRunning() {
    return gServer != nullptr;
}

int UdpServerPort() {
    return gServer ? gServer->Port() : 0;
}

int UdpReceiveBufferBytes() {
    return gServer ? gServer->ReceiveBufferBytes() : 0;
}

UdpDrops UdpDroppedDatagrams() {
    return gServer ? gServer->Drops() : UdpDrops{};
}

std::string DroppedDatagramsText(const UdpDrops& drops) {
    return "丢弃了" + std::to_string(drops.Total()) + "个数据报(未知设备ID " +
           std::to_string(drops.UnknownDevice) + "个, 格式不符 " + std::to_string(drops.Malformed) +
           "个, 来自允许的网络以外 " + std::to_string(drops.NotAllowed) + "个).";
}

std::string AllowedNetworksErrorText(const std::string& bad) {
    return "设置AllowedNetworks中的\"" + bad + "\"不是IPv4网络(例如 10.64.0.0/10).";
}

bool ParseNetworks(const std::string& text, std::vector<Ipv4Network>& networks, std::string& bad) {
    networks.clear();
    bad.clear();
    std::string entry;
    const auto take = [&]() {
        if (entry.empty())
            return true;
        const std::size_t slash = entry.find('/');
        const std::string address = entry.substr(0, slash);
        long long bits = 32;
        in_addr parsed{};
        if (::inet_pton(AF_INET, address.c_str(), &parsed) != 1 ||
            (slash != std::string::npos &&
             (!TryParseInt(entry.substr(slash + 1), bits) || bits < 0 || bits > 32))) {
            bad = entry;
            return false;
        }
        const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
        networks.push_back(Ipv4Network{ntohl(parsed.s_addr) & mask, mask});
        entry.clear();
        return true;
    };
    for (const char c : text) {
        if (c == ',' || c == ';' || c == ' ' || c == '\t') {
            if (!take())
                return false;
        } else {
            entry += c;
        }
    }
    return take();
}

namespace {

ClaimedStation ClaimedOf(const TStationRecord& record) {
    ClaimedStation station;
    station.Number = record.Number;
    station.Name = record.Name;
    station.DeviceId = record.PhoneNumber;
    station.RtuAddress = record.RtuAddress;
    station.Proven = TerminalAddress{record.IpAddress, record.IpPort};
    station.Held = record.AddressHeld;
    return station;
}

// Carries out what the claims decided (user-interface thread).
void Act(const std::vector<ClaimEvent>& events) {
    const UdpContext& context = gServer->Context();
    const auto tell = [&](const ClaimEvent& event, const std::string& line) {
        if (context.Ui.AddMonitorLine)
            context.Ui.AddMonitorLine(line);
        WriteLog("GPRS", "终端地址", line, "");
        if (context.AddressChanged)
            context.AddressChanged(event, line);
    };
    for (const ClaimEvent& event : events) {
        switch (event.What) {
        case ClaimEvent::Kind::Probe:
            gServer->SendTo(event.To.Ip, event.To.Port,
                            kDataOutHead + event.DeviceId + "{" +
                                ScrambleFrame(event.Probe, kDeviceTypeRtu42));
            break;
        case ClaimEvent::Kind::Moved:
            if (!context.Store->SetStationIp(event.Number, event.To.Ip, event.To.Port))
                break;
            if (context.Ui.SetEntryText)
                context.Ui.SetEntryText(event.Number, event.Name + "*");
            if (context.Ui.IsSelectedStation && context.Ui.IsSelectedStation(event.Number) &&
                context.Ui.RunStationSelection)
                context.Ui.RunStationSelection();
            tell(event, event.From.Empty() ? "控制点" + event.Name + "注册成功."
                                           : AddressMovedText(event.Name, event.From, event.To));
            if (context.TerminalHeard)
                context.TerminalHeard(event.Number);
            break;
        case ClaimEvent::Kind::Refused:
            tell(event, AddressRefusedText(event.Name, event.To));
            break;
        case ClaimEvent::Kind::Conflict:
            context.Store->SetAddressHeld(event.Number, true);
            tell(event, AddressConflictText(event.Name, event.From));
            break;
        }
    }
}

void CheckClaims() {
    if (!gServer)
        return;
    std::vector<ClaimEvent> events;
    gServer->Claims().Tick(Now(), Connection().ReplyTimeout.load(), events);
    Act(events);
    gServer->NoteOpenClaims();
}

} // namespace

void ConfirmTerminalAddress(std::int32_t stationNumber) {
    if (gServer)
        gServer->Claims().Confirm(stationNumber);
}

void udpServerUDPRead(const Bytes& datagram, const std::string& peerIp, int peerPort) {
    if (!gServer || !Connection().IsRemote())
        return;
    const UdpContext& context = gServer->Context();
    const auto show = [&](const std::string& line) {
        if (context.Ui.AddMonitorLine)
            context.Ui.AddMonitorLine(line);
    };
    const std::string peer = peerIp + ":" + std::to_string(peerPort);
    const TerminalAddress from{peerIp, peerPort};
    std::vector<ClaimEvent> events;

    Bytes d = datagram;
    if (StartsWith(d, kGprsTestText)) {
        gServer->SendTo(peerIp, peerPort, kGprsOkText);
        show("收到来自" + peer + "的通讯测试信息.");
        d.erase(0, kTestSize);
    }
    // Each pass takes at least a whole header off the datagram, so the loop ends with it.
    while (StartsWith(d, kRegistrationHead) || StartsWith(d, kDataHead)) {
        const bool registration = StartsWith(d, kRegistrationHead);
        const std::string id = PadLeft(d.substr(4, kDeviceIdSize), static_cast<int>(kDeviceIdSize), '0');
        TStationRecord station;
        if (!context.Store->FindStationByPhone(id, station))
            break;
        const ClaimedStation claimed = ClaimedOf(station);
        // Only a registration may move a station, and only once the new address has proved itself.
        const bool proven = !claimed.Proven.Empty() && claimed.Proven == from;
        if (registration) {
            const TerminalClaims::Registered r =
                gServer->Claims().OnRegistration(claimed, from, Now(), events);
            if (r == TerminalClaims::Registered::Claimed)
                show(AddressClaimText(station.Name, from));
            if (proven && context.TerminalHeard)
                context.TerminalHeard(station.Number);
            if (gServer->MayAnswerRegistration(id, Now()))
                gServer->SendTo(peerIp, peerPort, kRegistrationAnswerHead + id + "{");
            d.erase(0, kRegistrationSize);
            continue;
        }
        if (proven && context.TerminalHeard)
            context.TerminalHeard(station.Number);
        d.erase(0, kHeaderSize);
        const std::string terminal = peer + ":" + id;
        const Bytes piece = gServer->TakePiece(terminal);
        Bytes f;
        std::size_t used = 0;
        FrameFound found = FrameFound::None;
        if (!piece.empty()) {
            found = FindFrame(piece + d, f, used);
            if (found == FrameFound::Whole)
                d = piece + d;
        }
        if (found != FrameFound::Whole) {
            // A piece that does not complete into a frame with this record is stale when the record holds
            // a frame of its own.
            Bytes alone;
            std::size_t aloneUsed = 0;
            const FrameFound own = FindFrame(d, alone, aloneUsed);
            if (own == FrameFound::Whole || found != FrameFound::Partial) {
                found = own;
                f = std::move(alone);
                used = aloneUsed;
            }
        }
        if (found == FrameFound::Partial)
            gServer->KeepPiece(terminal, f);
        if (found != FrameFound::Whole)
            break;
        // The answers to the reads that prove a new address are the channel's own.
        if (!gServer->Claims().OnFrame(claimed, from, f, Now(), events)) {
            if (context.FrameReceived)
                context.FrameReceived(from, id, f);
            else
                AddReceived(1, peer + ":" + id + ":" + f);
        }
        d.erase(0, used);
    }
    if (!events.empty()) {
        Act(events);
        gServer->NoteOpenClaims();
    }
}

void SendGprsDatagram(const Bytes& entry, std::uint8_t kind,
                      const std::function<void(const std::string&)>& show) {
    const std::string ip = EntryIp(entry);
    const int port = EntryPort(entry);
    if (ip.empty() || port <= 0)
        return;
    const std::string id = EntryDevice(entry);
    const Bytes frame = ScrambleFrame(EntryFrame(entry), kind);
    const int error = gServer ? gServer->SendTo(ip, port, kDataOutHead + id + "{" + frame) : EBADF;
    const std::string status = error == 0 ? "" : "发送GPRS数据失败(" + std::to_string(error) + ").";
    if (!status.empty() && show)
        show(status);
}

} // namespace brellis
