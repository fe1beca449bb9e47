#include "comm/TerminalClaims.h"

#include <algorithm>

#include "protocol/Framing.h"
#include "protocol/ItemCatalogue.h"

namespace brellis {

namespace {

constexpr long long kHourMs = 3600LL * 1000;

bool Elapsed(TDateTime now, TDateTime since, long long limitMs) {
    return MillisecondsBetween(now, since) > limitMs || now < since;
}

} // namespace

Bytes TerminalClaims::ProbeFor(std::int32_t rtuAddress) {
    return CurrentFraming().BuildReadFrame(rtuAddress, kItemRtuClock, "");
}

TerminalClaims::Watch& TerminalClaims::WatchOf(const ClaimedStation& station) {
    Watch& watch = watches_[station.Number];
    // The register is the truth: a hand edit or a new proven address is taken as it comes.
    if (watch.Probe.empty() || watch.Station.RtuAddress != station.RtuAddress)
        watch.Probe = ProbeFor(station.RtuAddress);
    if (watch.Station.DeviceId != station.DeviceId || watch.Station.Proven != station.Proven) {
        open_ -= watch.Claims.size();
        watch.Claims.clear();
    }
    watch.Station = station;
    return watch;
}

ClaimEvent TerminalClaims::Event(const Watch& watch, ClaimEvent::Kind kind, const TerminalAddress& to) {
    ClaimEvent event;
    event.What = kind;
    event.Number = watch.Station.Number;
    event.Name = watch.Station.Name;
    event.DeviceId = watch.Station.DeviceId;
    event.RtuAddress = watch.Station.RtuAddress;
    event.From = watch.Station.Proven;
    event.To = to;
    if (kind == ClaimEvent::Kind::Probe)
        event.Probe = watch.Probe;
    return event;
}

TerminalClaims::Registered TerminalClaims::OnRegistration(const ClaimedStation& station,
                                                          const TerminalAddress& peer, TDateTime now,
                                                          std::vector<ClaimEvent>& events) {
    if (!station.Proven.Empty() && peer == station.Proven) {
        const auto known = watches_.find(station.Number);
        if (known != watches_.end() && !known->second.Claims.empty())
            known->second.ProvenHeard = true;
        return Registered::Proven;
    }
    if (station.Held)
        return Registered::Held;
    Watch& watch = WatchOf(station);
    if (std::any_of(watch.Claims.begin(), watch.Claims.end(), [&](const Claim& c) { return c.At == peer; }))
        return Registered::Pending;
    while (!watch.ClaimTimes.empty() && Elapsed(now, watch.ClaimTimes.front(), kHourMs))
        watch.ClaimTimes.pop_front();
    // Every new address counts, also one that must wait for the open claims to be decided.
    watch.ClaimTimes.push_back(now);
    if (watch.ClaimTimes.size() > static_cast<std::size_t>(kMaxClaimsPerHour)) {
        RaiseConflict(watch, events);
        return Registered::Conflict;
    }
    if (watch.Claims.size() >= kMaxOpenClaims)
        return Registered::Dropped;
    if (watch.Claims.empty())
        watch.ProvenHeard = false;
    watch.Claims.push_back(Claim{peer, now, 1});
    ++open_;
    events.push_back(Event(watch, ClaimEvent::Kind::Probe, peer));
    // The proven address is asked as well: whether it is still there decides a claim that stays silent.
    if (watch.Claims.size() == 1 && !station.Proven.Empty())
        events.push_back(Event(watch, ClaimEvent::Kind::Probe, station.Proven));
    return Registered::Claimed;
}

bool TerminalClaims::IsProbeAnswer(const Watch& watch, const Bytes& frame) const {
    const Framing& framing = CurrentFraming();
    return framing.IsReplyTo(watch.Probe, frame) && framing.IsDataReply(frame) &&
           framing.AddressOfFrame(frame) == static_cast<std::uint8_t>(watch.Station.RtuAddress);
}

bool TerminalClaims::OnFrame(const ClaimedStation& station, const TerminalAddress& peer, const Bytes& frame,
                             TDateTime now, std::vector<ClaimEvent>& events) {
    const auto found = watches_.find(station.Number);
    if (found == watches_.end() || found->second.Claims.empty())
        return false;
    Watch& watch = WatchOf(station);
    if (watch.Claims.empty())
        return false;
    if (!station.Proven.Empty() && peer == station.Proven) {
        watch.ProvenHeard = true;
        // The answer to our own read is ours; anything else the station says goes on as usual.
        return IsProbeAnswer(watch, frame);
    }
    const auto claim =
        std::find_if(watch.Claims.begin(), watch.Claims.end(), [&](const Claim& c) { return c.At == peer; });
    if (claim == watch.Claims.end())
        return false;
    const std::size_t index = static_cast<std::size_t>(claim - watch.Claims.begin());
    if (IsProbeAnswer(watch, frame)) {
        Prove(watch, index, now, events);
        return true;
    }
    // A controller never acknowledges a write nobody sent, nor answers a clock read with anything but its
    // own clock: whoever does is not the station's terminal. Other reports go on as from any address the
    // station does not have (shown, never taken for the station's answer).
    const Framing& framing = CurrentFraming();
    if (framing.IsDataReply(frame) && framing.ItemOfFrame(frame) != kItemRtuClock &&
        framing.AddressOfFrame(frame) == static_cast<std::uint8_t>(watch.Station.RtuAddress))
        return false;
    events.push_back(Event(watch, ClaimEvent::Kind::Refused, claim->At));
    Forget(watch, index);
    return true;
}

void TerminalClaims::Prove(Watch& watch, std::size_t claim, TDateTime now, std::vector<ClaimEvent>& events) {
    const TerminalAddress to = watch.Claims[claim].At;
    while (!watch.LeftAddresses.empty() && Elapsed(now, watch.LeftAddresses.front().Time, kHourMs))
        watch.LeftAddresses.pop_front();
    // Back to an address left within the hour: two terminals take turns with one device ID.
    if (std::any_of(watch.LeftAddresses.begin(), watch.LeftAddresses.end(),
                    [&](const Left& left) { return left.At == to; })) {
        RaiseConflict(watch, events);
        return;
    }
    events.push_back(Event(watch, ClaimEvent::Kind::Moved, to));
    if (!watch.Station.Proven.Empty())
        watch.LeftAddresses.push_back(Left{watch.Station.Proven, now});
    watch.Station.Proven = to;
    open_ -= watch.Claims.size();
    watch.Claims.clear();
}

void TerminalClaims::RaiseConflict(Watch& watch, std::vector<ClaimEvent>& events) {
    events.push_back(Event(watch, ClaimEvent::Kind::Conflict, {}));
    watch.Station.Held = true;
    open_ -= watch.Claims.size();
    watch.Claims.clear();
}

void TerminalClaims::Forget(Watch& watch, std::size_t claim) {
    watch.Claims.erase(watch.Claims.begin() + static_cast<std::ptrdiff_t>(claim));
    --open_;
}

void TerminalClaims::Tick(TDateTime now, long long replyTimeoutMs, std::vector<ClaimEvent>& events) {
    if (open_ == 0)
        return;
    for (auto& [number, watch] : watches_) {
        if (watch.Claims.empty())
            continue;
        bool probedProven = false;
        for (std::size_t i = 0; i < watch.Claims.size();) {
            Claim& claim = watch.Claims[i];
            if (!Elapsed(now, claim.LastProbe, replyTimeoutMs)) {
                ++i;
                continue;
            }
            if (claim.Probes < kProbes) {
                ++claim.Probes;
                claim.LastProbe = now;
                events.push_back(Event(watch, ClaimEvent::Kind::Probe, claim.At));
                if (!probedProven && !watch.Station.Proven.Empty() && !watch.ProvenHeard) {
                    events.push_back(Event(watch, ClaimEvent::Kind::Probe, watch.Station.Proven));
                    probedProven = true;
                }
                ++i;
                continue;
            }
            // Silent through a read and one more. The proven address that answered meanwhile stays; one
            // that did not is given up for the claim, unless several addresses claim the station at once.
            if (watch.ProvenHeard) {
                events.push_back(Event(watch, ClaimEvent::Kind::Refused, claim.At));
                Forget(watch, i);
                continue;
            }
            if (watch.Claims.size() > 1) {
                RaiseConflict(watch, events);
                break;
            }
            Prove(watch, i, now, events);
            break;
        }
    }
}

void TerminalClaims::Confirm(std::int32_t number) {
    const auto found = watches_.find(number);
    if (found == watches_.end())
        return;
    open_ -= found->second.Claims.size();
    watches_.erase(found);
}

std::size_t TerminalClaims::OpenClaims() const {
    return open_;
}

std::string AddressMovedText(const std::string& station, const TerminalAddress& from,
                             const TerminalAddress& to) {
    return "控制点" + station + "的地址由" + from.Text() + "变为" + to.Text() + ".";
}

std::string AddressConflictText(const std::string& station, const TerminalAddress& kept) {
    return "控制点" + station + "设备ID冲突或被仿冒, 地址" +
           (kept.Empty() ? std::string("未变") : "保持为" + kept.Text()) + ", 等待操作员确认.";
}

std::string AddressClaimText(const std::string& station, const TerminalAddress& claim) {
    return "控制点" + station + "从新地址" + claim.Text() + "注册, 正在核实.";
}

std::string AddressRefusedText(const std::string& station, const TerminalAddress& claim) {
    return "控制点" + station + "的新地址" + claim.Text() + "未通过核实, 地址不变.";
}

} // namespace brellis
