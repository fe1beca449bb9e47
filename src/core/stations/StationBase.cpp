// Stations, loops and lamp masks.
#include "stations/StationBase.h"

#include <utility>

#include "util/Clock.h"
#include "util/Strings.h"

namespace brellis {

namespace {

// Keeps a cabinet's loops, lamp masks and record fields, and relays temporary switching orders to
// its controller objects. TLoop holds one loop's per-phase values and packs its ammeter indexes
// into one decimal number and back. TLoops owns up to 16 loops and copies them deeply, and
// TLampsMask answers masks only for a station with lamps. A derived station's constructor runs
// TStation's constructor, then MakeLoops, then creates its controllers. Those controllers read the
// station through its view until the destructor resets them.
const char kPhaseLetters[kPhaseCount] = {'A', 'B', 'C'};

bool ValidPhase(int phase) {
    return phase >= 1 && phase <= kPhaseCount;
}

} // namespace

// ---- TLoop -------------------------------------------------------------------------------------------

TLoop::TLoop(const TLoopInfo& info)
    : Memo(info.Memo), InUse(info.InUse), KindId(info.KindId), IsStreetLamp(info.IsStreetLamp),
      IRate(info.IRate), RateCurrent(info.RateCurrent), WattMeter(info.WattMeter), PhaseUsed(info.PhaseUsed),
      AmpIndexOfPhase(info.AmpIndexOfPhase), ZeroI(info.ZeroI), LCUAddress(info.LCUAddress) {}

TLoopInfo TLoop::ToInfo() const {
    TLoopInfo info;
    info.Memo = Memo;
    info.InUse = InUse;
    info.KindId = KindId;
    info.IsStreetLamp = IsStreetLamp;
    info.IRate = IRate;
    info.RateCurrent = RateCurrent;
    info.WattMeter = WattMeter;
    info.PhaseUsed = PhaseUsed;
    info.AmpIndexOfPhase = AmpIndexOfPhase;
    info.ZeroI = ZeroI;
    info.LCUAddress = LCUAddress;
    return info;
}

void TLoop::SetAmpIndexes(std::int32_t number) {
    // A sign is not a digit: a negative number never matches the phases.
    if (number < 0)
        return;
    const std::string digits = std::to_string(number);
    // Example: with phases A and C used, number 47 gives the digits "47", two digits for two used
    // phases, so A gets 4, B gets 0 and C gets 7. Number 470 has three digits and changes nothing.
    int used = 0;
    for (const bool u : PhaseUsed)
        used += u ? 1 : 0;
    if (static_cast<int>(digits.size()) != used)
        return;
    std::size_t next = 0;
    for (int i = 0; i < kPhaseCount; ++i)
        AmpIndexOfPhase[i] = PhaseUsed[i] ? digits[next++] - '0' : 0;
}

std::int32_t TLoop::AmpIndexNumber() const {
    // Each nonzero index adds all of its digits, so {4, 0, 7} gives "47" and 47, while indexes 12
    // and 3 give "123".
    std::string digits;
    for (const std::int32_t index : AmpIndexOfPhase)
        if (index != 0)
            digits += std::to_string(index);
    long long value = 0;
    // Three indexes can join into more digits than a 32-bit number holds; such a value gives 0, as
    // do no digits at all.
    if (digits.empty() || !TryParseInt(digits, value) || value < INT32_MIN || value > INT32_MAX)
        return 0;
    return static_cast<std::int32_t>(value);
}

std::string TLoop::PhaseLetters() const {
    std::string letters;
    for (int i = 0; i < kPhaseCount; ++i)
        if (PhaseUsed[i])
            letters += kPhaseLetters[i];
    return letters;
}

bool TLoop::HasPhase(int phase) const {
    return ValidPhase(phase) && PhaseUsed[phase - 1];
}

std::int32_t TLoop::GetAmpIndex(int phase) const {
    return ValidPhase(phase) ? AmpIndexOfPhase[phase - 1] : 0;
}

void TLoop::AssignTo(TPersistent& dest) const {
    // A whole-loop copy of every field; any other destination goes to the base class.
    if (auto* loop = dynamic_cast<TLoop*>(&dest)) {
        *loop = *this;
        return;
    }
    TPersistent::AssignTo(dest);
}

// ---- TLoops ------------------------------------------------------------------------------------------

TLoops::TLoops(const TStation& station) : station_(station) {}

TLoop* TLoops::GetLoop(int n) const {
    return n >= 1 && n <= kMaxLoops ? loops_[n - 1].get() : nullptr;
}

void TLoops::SetLoop(int n, std::unique_ptr<TLoop> loop) {
    if (n >= 1 && n <= kMaxLoops)
        loops_[n - 1] = std::move(loop);
}

void TLoops::AssignTo(TPersistent& dest) const {
    auto* loops = dynamic_cast<TLoops*>(&dest);
    if (loops == nullptr) {
        TPersistent::AssignTo(dest);
        return;
    }
    if (loops == this)
        return;
    // Each present loop becomes a new copy, so the two TLoops never share a loop, and empty slots
    // stay empty.
    for (int i = 0; i < kMaxLoops; ++i)
        loops->loops_[i] = loops_[i] ? std::make_unique<TLoop>(*loops_[i]) : nullptr;
}

// ---- TLampsMask --------------------------------------------------------------------------------------

TLampsMask::TLampsMask(const TStation& station) : station_(station) {}

std::string TLampsMask::GetMask(int mode) const {
    if (station_.LampCount() == 0 || mode < 1 || mode > kLampsModeCount)
        return {};
    return masks_[mode - 1];
}

void TLampsMask::AssignTo(TPersistent& dest) const {
    auto* masks = dynamic_cast<TLampsMask*>(&dest);
    if (masks == nullptr) {
        TPersistent::AssignTo(dest);
        return;
    }
    if (masks->station_.LampCount() != 0)
        masks->masks_ = masks_;
}

// ---- TStation ----------------------------------------------------------------------------------------

TStation::TStation(const TStationInfo& info)
    : stationNumber_(info.StationNumber), kind_(info.Kind), name_(info.Name), rtuAddress1_(info.RtuAddress1),
      rtuAddress2_(info.RtuAddress2), commType_(info.CommType), phoneNumber_(info.PhoneNumber),
      featureByte_(info.FeatureByte), masks_(std::make_unique<TLampsMask>(*this)) {
    // Goes through the setter so the digits rule holds from construction on; a rejected number
    // leaves simNumber_ empty.
    SetSimNumber(info.SimNumber);
}

// The controller objects go first: they look at the station until they are gone.
TStation::~TStation() {
    // Members are destroyed in reverse order of declaration, so rtu1_ and rtu2_ would otherwise go
    // after the name, addresses and loops they may still read. Resetting them here destroys them
    // while all those fields still exist.
    rtu2_.reset();
    rtu1_.reset();
}

void TStation::MakeLoops(int loopCount) {
    // loopCount_ keeps the given number even above 16, while only slots 1..16 can be filled;
    // GetLoop checks both limits.
    loopCount_ = loopCount;
    loops_ = std::make_unique<TLoops>(*this);
    for (int n = 1; n <= loopCount && n <= kMaxLoops; ++n)
        loops_->SetLoop(n, std::make_unique<TLoop>());
}

std::string TStation::GetLampsMask(int mode, TDateTime /*time*/) const {
    return masks_->GetMask(mode);
}

bool TStation::IsSpecialKind() const {
    return kind_ == 3 || kind_ == 5 || kind_ == 6;
}

bool TStation::LoopHasAmmeter(int n) const {
    const TLoop* loop = GetLoop(n);
    if (loop == nullptr)
        return false;
    // The check goes through the virtual IsAmmeterIndex; TStation4 answers false for every index,
    // so its loops never report an ammeter.
    for (const std::int32_t index : loop->AmpIndexOfPhase)
        if (IsAmmeterIndex(index))
            return true;
    return false;
}

bool TStation::FirstRtuSupportsQuery() const {
    return rtu1_ && rtu1_->SupportsQuery(1);
}

bool TStation::HasOwnTimes() const {
    return false;
}

void TStation::WorkTableTimesText(int /*n*/, const TIDataObj* /*workTable*/, TLoopTimesTexts& texts) const {
    texts.fill({});
}

bool TStation::IsAmmeterIndex(std::int32_t index) const {
    return index >= 4 && index <= 8;
}

bool TStation::TempSwitchByEntries(const TTurnOnEntries& entries) {
    TTempTheme theme;
    // Bit n-1 marks loop n, so entries 1 and 3 set give LoopMask 5.
    for (int n = 1; n <= kMaxLoops; ++n)
        if (entries[static_cast<std::size_t>(n - 1)].TurnOn != 0)
            theme.LoopMask |= 1u << (n - 1);
    theme.Start = Now() - EncodeTime(0, 2);
    SendTempTheme(theme);
    return true;
}

bool TStation::TempSwitchByFlags(const TLoopFlags& flags) {
    TTempTheme theme;
    for (int n = 1; n <= kMaxLoops; ++n)
        if (flags[static_cast<std::size_t>(n - 1)] != 0)
            theme.LoopMask |= 1u << (n - 1);
    theme.Start = Now();
    SendTempTheme(theme);
    return true;
}

void TStation::ForwardToRtu(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
    if (rtu1_)
        rtu1_->AcceptForward(a, b, c, d);
}

void TStation::SendTempTheme(const TTempTheme& theme) {
    // Controllers 1 and 2 are handled in turn and a missing one is skipped, so a station with only
    // the first controller sends one order.
    for (int index = 1; index <= 2; ++index) {
        TRtu* rtu = GetRtu(index);
        if (rtu == nullptr)
            continue;
        rtu->WriteTempTheme(theme);
        if (kind_ != 3) {
            const TDateTime now = Now();
            rtu->QueueReads(false, true, now, now + EncodeTime(0, 20), false);
        }
    }
}

void TStation::SetName(const std::string& name) {
    name_ = name;
}

void TStation::SetCommType(std::uint8_t commType) {
    commType_ = commType;
}

void TStation::SetRtuAddress(int index, std::int32_t address) {
    if (index == 1)
        rtuAddress1_ = address;
    else if (index == 2)
        rtuAddress2_ = address;
    else
        return;
    // An index other than 1 or 2 has already returned, so only a controller object in a real slot
    // is told.
    if (TRtu* rtu = GetRtu(index))
        rtu->SetAddress(address);
}

void TStation::SetSimNumber(const std::string& simNumber) {
    // An empty string is accepted and clears the number.
    if (simNumber.empty() || IsDigits(simNumber))
        simNumber_ = simNumber;
}

void TStation::SetPhoneNumber(const std::string& phoneNumber) {
    phoneNumber_ = phoneNumber;
}

void TStation::SetIpAddress(const std::string& ipAddress) {
    ipAddress_ = ipAddress;
}

void TStation::SetIpPort(std::int32_t ipPort) {
    ipPort_ = ipPort;
}

void TStation::SetStreetLampMask(std::uint16_t mask) {
    // Every loop the station has is written, so a clear bit also clears IsStreetLamp. Mask 0x0003
    // marks loops 1 and 2 and clears the rest; bits above the loop count are ignored because
    // GetLoop returns null.
    for (int n = 1; n <= kMaxLoops; ++n)
        if (TLoop* loop = GetLoop(n))
            loop->IsStreetLamp = ((mask >> (n - 1)) & 1) != 0;
}

TLoop* TStation::GetLoop(int n) const {
    // loops_ is null until MakeLoops has run, so a station still under construction has no loops.
    if (!loops_ || n < 1 || n > loopCount_ || n > kMaxLoops)
        return nullptr;
    return loops_->GetLoop(n);
}

bool TStation::HasLoop(int n) const {
    return GetLoop(n) != nullptr;
}

TRtu* TStation::GetRtu(int index) const {
    if (index == 1)
        return rtu1_.get();
    if (index == 2)
        return rtu2_.get();
    return nullptr;
}

std::int32_t TStation::GetRtuAddress(int index) const {
    if (index == 1)
        return rtuAddress1_;
    if (index == 2)
        return rtuAddress2_;
    return 0;
}

int TStation::RtuCount() const {
    // Counts the controller objects present, not the addresses: a nonzero RtuAddress2 without an
    // object adds nothing.
    return (rtu1_ ? 1 : 0) + (rtu2_ ? 1 : 0);
}

std::uint16_t TStation::LoopsInUse() const {
    std::uint16_t mask = 0;
    // All 16 numbers are tried, and those past the loop count give null and stay 0, so an 8-loop
    // station never sets the upper byte. Loops 1 and 3 in use give 0x0005.
    for (int n = 1; n <= 16; ++n) {
        const TLoop* loop = GetLoop(n);
        if (loop != nullptr && loop->InUse)
            mask = static_cast<std::uint16_t>(mask | (1u << (n - 1)));
    }
    return mask;
}

} // namespace brellis
