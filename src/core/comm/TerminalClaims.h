// Who may speak for a station. A GPRS terminal tells its device ID in every datagram, and anybody can send
// that ID from anywhere, so a registration from an address the register does not hold for the station is
// only a claim: the station keeps its proven address until the claimed one proves itself by answering a
// clock read that the tool sends it at once (the right controller address, a valid frame answering the
// read), or until the proven address has stayed silent through the reply time-out and one more read.
// Nothing but these reads goes to a claimed address. Too many claims for one station within an hour, or a
// station moving back to an address it left within the hour, is a device-ID conflict or a forgery: the
// station then stays where it is until the operator confirms.
//
// The decisions only; the channel sends the reads, changes the register and tells the operator. Used on
// one thread (the one that handles datagrams).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "util/Bytes.h"
#include "util/DateTime.h"

namespace brellis {

struct TerminalAddress {
    std::string Ip;
    int Port = 0;

    bool Empty() const { return Ip.empty() || Port <= 0; }
    std::string Text() const { return Ip + ":" + std::to_string(Port); }
    bool operator==(const TerminalAddress&) const = default;
};

// What the register holds for the station a datagram names.
struct ClaimedStation {
    std::int32_t Number = 0;
    std::string Name;
    std::string DeviceId;
    std::int32_t RtuAddress = 0;
    TerminalAddress Proven; // empty before the first proof
    bool Held = false;      // AddressHeld in the register
};

struct ClaimEvent {
    enum class Kind {
        Probe,    // send the station's clock read to `To`
        Moved,    // the claim at `To` proved itself: the station's address is now `To` (`From` before)
        Refused,  // the claim at `To` answered wrongly, or the proven address answered: nothing changes
        Conflict, // device-ID conflict or forgery: hold the station on `From`
    };
    Kind What = Kind::Probe;
    std::int32_t Number = 0;
    std::string Name;
    std::string DeviceId;
    std::int32_t RtuAddress = 0;
    TerminalAddress From;
    TerminalAddress To;
    Bytes Probe; // the read to send (Kind::Probe)
};

class TerminalClaims {
public:
    // More claims than this for one station within an hour is a conflict.
    static constexpr int kMaxClaimsPerHour = 6;
    // Addresses one station may be claimed from at once; further claims wait until these are decided.
    static constexpr std::size_t kMaxOpenClaims = 4;
    // Reads sent to a silent claim (and to the proven address) before it is decided.
    static constexpr int kProbes = 2;

    enum class Registered {
        Proven,  // from the station's proven address
        Claimed, // a new claim: its reads are among the events
        Pending, // a claim already open for that address
        Held,    // the station is held: ignored
        Dropped, // too many claims open at once: ignored
        Conflict // the claim made it a conflict (see the events)
    };

    // The clock read that proves a claim for a controller at this address.
    static Bytes ProbeFor(std::int32_t rtuAddress);

    Registered OnRegistration(const ClaimedStation& station, const TerminalAddress& peer, TDateTime now,
                              std::vector<ClaimEvent>& events);
    // A whole frame in a data record naming the station, from peer. True when it answers a read of ours
    // (rightly or wrongly) and must not go on to the sender.
    bool OnFrame(const ClaimedStation& station, const TerminalAddress& peer, const Bytes& frame,
                 TDateTime now, std::vector<ClaimEvent>& events);
    // What falls due by time: reads sent again, claims decided by silence.
    void Tick(TDateTime now, long long replyTimeoutMs, std::vector<ClaimEvent>& events);
    // The operator confirmed the station's address: its record of claims starts afresh.
    void Confirm(std::int32_t number);

    // Claims still open, over all stations.
    std::size_t OpenClaims() const;
    bool HasOpenClaims() const { return open_ > 0; }

private:
    struct Claim {
        TerminalAddress At;
        TDateTime LastProbe = 0;
        int Probes = 1;
    };
    struct Left {
        TerminalAddress At;
        TDateTime Time = 0;
    };
    struct Watch {
        ClaimedStation Station;
        Bytes Probe;
        std::vector<Claim> Claims;
        bool ProvenHeard = false; // the proven address spoke since the first open claim
        std::deque<TDateTime> ClaimTimes;
        std::deque<Left> LeftAddresses; // proven addresses moved away from
    };

    Watch& WatchOf(const ClaimedStation& station);
    bool IsProbeAnswer(const Watch& watch, const Bytes& frame) const;
    void Prove(Watch& watch, std::size_t claim, TDateTime now, std::vector<ClaimEvent>& events);
    void RaiseConflict(Watch& watch, std::vector<ClaimEvent>& events);
    void Forget(Watch& watch, std::size_t claim);
    static ClaimEvent Event(const Watch& watch, ClaimEvent::Kind kind, const TerminalAddress& to);

    std::unordered_map<std::int32_t, Watch> watches_;
    std::size_t open_ = 0;
};

// The operator's lines.
std::string AddressMovedText(const std::string& station, const TerminalAddress& from,
                             const TerminalAddress& to);
std::string AddressConflictText(const std::string& station, const TerminalAddress& kept);
std::string AddressClaimText(const std::string& station, const TerminalAddress& claim);
std::string AddressRefusedText(const std::string& station, const TerminalAddress& claim);

} // namespace brellis
