#include "protocol/Rtu4Action.h"

#include <algorithm>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "protocol/Rtu4Class.h"
#include "schedule/SunTable.h"
#include "util/Bcd.h"

namespace brellis {

namespace {

// A time so far before a sun time that it falls on the previous day: the difference wraps around midnight
// instead of going negative, which the date-time decoding would read as a different time of day.
TDateTime TimeBefore(TDateTime sunTime, TDateTime offset) {
    TDateTime value = sunTime - offset;
    if (value < 0)
        value += 1;
    return NightKey(value);
}

} // namespace

namespace {

// BcdToInt gives 0 exactly for the bytes that are not BCD and for 0x00 itself; this keeps the check of a
// single byte cheap, as it runs for every action each time a table is counted.
bool IsBcdByte(std::uint8_t value) {
    return value == 0 || BcdToInt(value) != 0;
}

} // namespace

int BcdHourOf(std::uint8_t value) {
    if (!IsBcdByte(value))
        return kInvalidHour;
    const int hour = BcdToInt(value);
    return hour <= 23 ? hour : kInvalidHour;
}

int BcdMinuteOf(std::uint8_t value) {
    return IsBcdByte(value) ? BcdToInt(value) : 0;
}

// ---- TRtu4Action ----------------------------------------------------------------------------------------

TRtu4Action::TRtu4Action(const Bytes& bytes) {
    LoadBytes(bytes);
}

int TRtu4Action::Mask() const {
    return bytes_[3];
}

void TRtu4Action::SetMask(int mask) {
    bytes_[3] = static_cast<std::uint8_t>(mask & 0xFF);
}

std::uint8_t TRtu4Action::ByteAt(int i) const {
    return i >= 1 && i <= kSize ? bytes_[static_cast<std::size_t>(i - 1)] : 0;
}

void TRtu4Action::Clear() {
    bytes_.fill(0);
}

bool TRtu4Action::LoadBytes(const Bytes& bytes) {
    return LoadExactly(bytes, kSize);
}

bool TRtu4Action::LoadExactly(const Bytes& bytes, int size) {
    Clear();
    if (bytes.size() != static_cast<std::size_t>(size))
        return false;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes_[i] = brellis::ByteAt(bytes, i);
    if (!IsValid()) {
        Clear();
        return false;
    }
    return true;
}

bool TRtu4Action::SetFromOnPart(const TOnceOnOffInfo& pair, int loop, int previous) {
    return SetFromPart(true, pair.OnTimeMode, pair.OnTime, pair.Saving, loop, previous);
}

bool TRtu4Action::SetFromOffPart(const TOnceOnOffInfo& pair, int loop, int onIndex) {
    return SetFromPart(false, pair.OffTimeMode, pair.OffTime, false, loop, onIndex);
}

bool TRtu4Action::SetFromPart(bool switchOn, std::int32_t mode, TDateTime time, bool saving, int loop,
                              int reference) {
    Clear();
    int code = 0;
    switch (mode) {
    case kModeSun:
        code = switchOn ? kCodeSunset : kCodeSunrise;
        break;
    case kModeClock:
        code = kCodeClock;
        SetTime(time);
        break;
    case kModeRelative:
        // The controller finds the action it counts from by a three-bit number; an action it cannot name
        // would make it count from the wrong one.
        if (reference < 1 || reference > kMaxReference)
            return false;
        code = kCodeAfterAction;
        SetTime(time);
        break;
    case kModeBeforeSunset:
    case kModeAfterSunset:
    case kModeBeforeSunrise:
    case kModeAfterSunrise:
        code = mode + 1;
        SetTime(time);
        break;
    default:
        return false;
    }
    std::uint8_t flags = static_cast<std::uint8_t>(code << 4);
    if (switchOn)
        flags |= kFlagSwitchOn;
    if (switchOn && saving)
        flags |= kFlagSaving;
    if (code == kCodeAfterAction)
        flags |= static_cast<std::uint8_t>(reference);
    bytes_[0] = flags;
    if (loop < 1 || loop > kLoopsPerTheme)
        return false;
    SetMask(1 << (loop - 1));
    return Mask() != 0;
}

bool TRtu4Action::SameAs(const TRtu4Action& other) const {
    for (int i = 1; i <= kSize; ++i)
        if (ByteAt(i) != other.ByteAt(i))
            return false;
    return true;
}

Bytes TRtu4Action::ToBytes() const {
    Bytes out;
    for (int i = 1; i <= Size(); ++i)
        out += static_cast<char>(ByteAt(i));
    return out;
}

int TRtu4Action::Hour() const {
    return BcdHourOf(bytes_[1]);
}

int TRtu4Action::Minute() const {
    return BcdMinuteOf(bytes_[2]);
}

bool TRtu4Action::IsValid() const {
    return Hour() <= 23 && Minute() <= 59;
}

TDateTime TRtu4Action::Time() const {
    TDateTime t = 0;
    if (!TryEncodeTime(Hour(), Minute(), 0, 0, t))
        return 0;
    return t;
}

void TRtu4Action::SetTime(TDateTime t) {
    const DateTimeParts parts = DecodeDateTime(t);
    if (parts.hour < 24)
        bytes_[1] = IntToBcd(parts.hour);
    if (parts.minute < 60)
        bytes_[2] = IntToBcd(parts.minute);
}

void TRtu4Action::AssignTo(TPersistent& dest) const {
    if (typeid(dest) == typeid(*this)) {
        static_cast<TRtu4Action&>(dest).bytes_ = bytes_;
        return;
    }
    TPersistent::AssignTo(dest);
}

// ---- TRtu42Action ---------------------------------------------------------------------------------------

TRtu42Action::TRtu42Action(const Bytes& bytes) {
    LoadBytes(bytes);
}

int TRtu42Action::Mask() const {
    return (bytes_[3] << 8) | bytes_[4];
}

void TRtu42Action::SetMask(int mask) {
    bytes_[3] = static_cast<std::uint8_t>((mask >> 8) & 0xFF);
    bytes_[4] = static_cast<std::uint8_t>(mask & 0xFF);
}

std::uint8_t TRtu42Action::ByteAt(int i) const {
    return i >= 1 && i <= kSize ? bytes_[static_cast<std::size_t>(i - 1)] : 0;
}

bool TRtu42Action::LoadBytes(const Bytes& bytes) {
    return LoadExactly(bytes, kSize);
}

bool TRtu42Action::SameAs(const TRtu4Action& other) const {
    if (dynamic_cast<const TRtu42Action*>(&other) == nullptr)
        return false;
    for (int i = 1; i <= kSize; ++i)
        if (ByteAt(i) != other.ByteAt(i))
            return false;
    return true;
}

// ---- action tables --------------------------------------------------------------------------------------

namespace {

// TRtu42 tables differ from TRtu4 tables in how they merge and how they read back as a theme.
template <class TAction> constexpr bool kSixteenLoops = std::is_same_v<TAction, TRtu42Action>;

// One loop's pairs from its actions taken in `order`: they must alternate, starting with a switch-on, in at
// most six pairs; the last switch-on may stay open. `sixteenLoops`: the controllers that keep each
// switch-on's energy saving, whose loops read as lamp schedules. False leaves `info` reset.
template <class TAction>
bool ReadLoop(const std::vector<TAction>& actions, const std::vector<std::size_t>& order, bool sixteenLoops,
              TOnOffInfo& info) {
    ResetLoop(info);
    info.IsStreetLamp = sixteenLoops;
    int p = 1;
    bool lastWasOff = true;
    for (std::size_t i : order) {
        const TAction& a = actions[i];
        if (p > kPairsPerLoop) {
            ResetLoop(info);
            return false;
        }
        TOnceOnOffInfo& pair = info.Pairs[static_cast<std::size_t>(p - 1)];
        const int code = a.TimeCode();
        if (a.IsSwitchOn()) {
            if (!lastWasOff || code == kCodeSunrise) {
                ResetLoop(info);
                return false;
            }
            pair.IsUsed = true;
            pair.OnTime = code == kCodeSunset ? 0 : a.Time();
            pair.OnTimeMode = code == kCodeSunset ? kModeSun : code - 1;
            if (sixteenLoops)
                pair.Saving = a.IsSaving();
        } else {
            if (lastWasOff || code == kCodeSunset) {
                ResetLoop(info);
                return false;
            }
            pair.OffTime = code == kCodeSunrise ? 0 : a.Time();
            pair.OffTimeMode = code == kCodeSunrise ? kModeSun : code - 1;
            ++p;
        }
        lastWasOff = !a.IsSwitchOn();
    }
    return true;
}

} // namespace

template <class TAction> TAction* TActionTableOf<TAction>::GetAction(int i) {
    if (i < 1 || i > kCapacity)
        return nullptr;
    auto& slot = slots_[static_cast<std::size_t>(i - 1)];
    return slot ? &*slot : nullptr;
}

template <class TAction> const TAction* TActionTableOf<TAction>::GetAction(int i) const {
    return const_cast<TActionTableOf*>(this)->GetAction(i);
}

template <class TAction> void TActionTableOf<TAction>::PutAction(int i, const TAction& action) {
    if (i < 1 || i > kCapacity)
        return;
    slots_[static_cast<std::size_t>(i - 1)] = action;
}

template <class TAction> int TActionTableOf<TAction>::Count() const {
    int n = 0;
    for (const auto& slot : slots_) {
        if (!slot || !slot->IsValid())
            break;
        ++n;
    }
    return n;
}

template <class TAction> int TActionTableOf<TAction>::Find(const TAction& action) const {
    return FindAmong(action, Count());
}

template <class TAction> int TActionTableOf<TAction>::FindAmong(const TAction& action, int n) const {
    const int hour = action.Hour();
    const int minute = action.Minute();
    for (int i = 1; i <= n; ++i) {
        const TAction& a = *slots_[static_cast<std::size_t>(i - 1)];
        // The flags settle most comparisons; the time is decoded only for actions that switch alike.
        if (a.IsSwitchOn() != action.IsSwitchOn() || a.TimeCode() != action.TimeCode() ||
            a.Reference() != action.Reference())
            continue;
        if (kSixteenLoops<TAction> && a.IsSaving() != action.IsSaving())
            continue;
        if (a.Hour() == hour && a.Minute() == minute)
            return i;
    }
    return -1;
}

template <class TAction> int TActionTableOf<TAction>::Merge(const TAction& action) {
    const int n = Count();
    const int found = FindAmong(action, n);
    if (found > 0) {
        TAction& a = *slots_[static_cast<std::size_t>(found - 1)];
        a.SetMask(a.Mask() | action.Mask());
        return found;
    }
    if (n + 1 > kCapacity)
        return -1;
    slots_[static_cast<std::size_t>(n)] = action;
    return n + 1;
}

template <class TAction> Bytes TActionTableOf<TAction>::Encode() const {
    Bytes out;
    const int n = Count();
    for (int i = 0; i < n; ++i)
        out += slots_[static_cast<std::size_t>(i)]->ToBytes();
    return out;
}

template <class TAction> Bytes TActionTableOf<TAction>::EncodeWithCount() const {
    // Appended rather than concatenated: GCC 12 warns falsely (-Wrestrict) about the operator+ form.
    Bytes out(1, static_cast<char>(Count()));
    out += Encode();
    return out;
}

template <class TAction> bool TActionTableOf<TAction>::Load(const Bytes& bytes) {
    Clear();
    const std::size_t size = TAction::kSize;
    if (bytes.size() % size != 0)
        return false;
    const std::size_t count = bytes.size() / size;
    if (count > static_cast<std::size_t>(kCapacity))
        return false;
    for (std::size_t j = 0; j < count; ++j) {
        TAction action;
        if (!action.LoadBytes(bytes.substr(j * size, size))) {
            Clear();
            return false;
        }
        slots_[j] = action;
    }
    TTheme scratch;
    return ToTheme(scratch);
}

template <class TAction> bool TActionTableOf<TAction>::ToTheme(TTheme& out) const {
    ResetTheme(out);
    const int n = Count();
    if (n == 0)
        return true;

    std::vector<TAction> actions;
    std::vector<TDateTime> t;
    actions.reserve(static_cast<std::size_t>(n));
    t.reserve(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) {
        const TAction& a = *slots_[static_cast<std::size_t>(i - 1)];
        TDateTime key = 0;
        switch (a.TimeCode()) {
        case kCodeSunset:
            key = NightKey(SunsetTime());
            break;
        case kCodeSunrise:
            key = NightKey(SunriseTime());
            break;
        case kCodeClock:
            key = NightKey(a.Time());
            break;
        case kCodeAfterAction: {
            // Only an action already resolved can be counted from.
            const int reference = a.Reference();
            if (reference < 1 || reference >= i)
                return false;
            key = NightKey(a.Time() + t[static_cast<std::size_t>(reference - 1)]);
            break;
        }
        case kCodeBeforeSunset:
            key = TimeBefore(SunsetTime(), a.Time());
            break;
        case kCodeAfterSunset:
            key = NightKey(a.Time() + SunsetTime());
            break;
        case kCodeBeforeSunrise:
            key = TimeBefore(SunriseTime(), a.Time());
            break;
        default: // kCodeAfterSunrise
            key = NightKey(a.Time() + SunriseTime());
            break;
        }
        actions.push_back(a);
        t.push_back(key);
    }

    // Table order, as the 16-loop controllers were long read: a switch-off that comes first while the table
    // ends with a switch-on belongs to a night that ends after noon.
    const auto count = static_cast<std::size_t>(n);
    std::vector<std::size_t> tableOrder(count);
    for (std::size_t i = 0; i < count; ++i)
        tableOrder[i] = i;
    if (count > 1 && !actions[0].IsSwitchOn() && actions[count - 1].IsSwitchOn() && t[0] < t[count - 1])
        std::rotate(tableOrder.begin(), tableOrder.begin() + 1, tableOrder.end());

    // `out` is still reset: build the theme in it, and reset it again on failure.
    for (int loop = 1; loop <= kLoopsPerTheme; ++loop) {
        std::vector<std::size_t> mine;
        for (std::size_t i = 0; i < count; ++i)
            if (((actions[i].Mask() >> (loop - 1)) & 1) != 0)
                mine.push_back(i);
        // A loop's switchings in the order of the night. The table order says nothing about it: one action
        // serves every loop that switches alike, so a loop's switch-off may sit in an action another loop
        // put there before this loop's switch-on was added. Equal times stay in table order, which puts a
        // switch-on relative to a switch-off behind it.
        std::vector<std::size_t> night = mine;
        std::stable_sort(night.begin(), night.end(),
                         [&t](std::size_t a, std::size_t b) { return t[a] < t[b]; });
        if (night.size() > 1 && !actions[night.front()].IsSwitchOn() && actions[night.back()].IsSwitchOn() &&
            t[night.front()] < t[night.back()])
            std::rotate(night.begin(), night.begin() + 1, night.end());

        TOnOffInfo& info = out[static_cast<std::size_t>(loop - 1)];
        if (ReadLoop(actions, night, kSixteenLoops<TAction>, info))
            continue;
        // Pairs that overlap in the night cannot be read in night order; such tables were read in table
        // order before and still are.
        std::vector<std::size_t> inTable;
        for (std::size_t i : tableOrder)
            if (((actions[i].Mask() >> (loop - 1)) & 1) != 0)
                inTable.push_back(i);
        if (!kSixteenLoops<TAction> || !ReadLoop(actions, inTable, true, info)) {
            ResetTheme(out);
            return false;
        }
    }
    return true;
}

template <class TAction> bool TActionTableOf<TAction>::Equals(const TActionTableOf& other) const {
    const int n = Count();
    for (int i = 1; i <= n; ++i) {
        const TAction* theirs = other.GetAction(i);
        if (theirs == nullptr || !GetAction(i)->SameAs(*theirs))
            return false;
    }
    return true;
}

template <class TAction> std::uint16_t TActionTableOf<TAction>::Checksum() const {
    return TRtu4::CalcCheck(Encode());
}

template <class TAction> void TActionTableOf<TAction>::Clear() {
    for (auto& slot : slots_)
        slot.reset();
}

template <class TAction> void TActionTableOf<TAction>::AssignTo(TPersistent& dest) const {
    if (typeid(dest) == typeid(*this)) {
        static_cast<TActionTableOf&>(dest).slots_ = slots_;
        return;
    }
    TPersistent::AssignTo(dest);
}

template class TActionTableOf<TRtu4Action>;
template class TActionTableOf<TRtu42Action>;

} // namespace brellis
