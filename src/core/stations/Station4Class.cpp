// The station classes of 8- and 16-loop cabinets.
#include "stations/Station4Class.h"

#include <algorithm>
#include <memory>
#include <numeric>
#include <vector>

#include "protocol/ItemCatalogue.h"
#include "schedule/SunTable.h"
#include "util/Error.h"

namespace brellis {

namespace {

// Describes and polls 8- and 16-loop cabinets. For a loop, the station resolves each action of a
// controller's theme table to a night time, sorts the actions and reports the loop's first
// switch-on and switch-off. For polling, it steps through a fixed cycle of three items of the
// first controller. TStation4 and TStation42 build their loops through the protected constructor
// and then create their controller. TStation42's WithoutRtu constructor leaves the controller to
// TStation42Test, which keeps a raw pointer to the object it hands to rtu1_.
constexpr const char* kTimeModeFailure = "Error timemode.";

// The order in which a station's controller is polled.
constexpr int kPollCycle[] = {kItemRtuClock, kItemWorkTable, kItemLoopInputs};
constexpr int kPollCycleLength = 3;

// An offset before a sun time can reach back past midnight; the difference then belongs to the previous
// day rather than being a negative date-time, which would decode to a different time of day.
TDateTime NightBefore(TDateTime sunTime, TDateTime offset) {
    // When the offset reaches past the key, 1 is added so the value is not negative: a key of 0.1
    // with an offset of 0.25 gives -0.15, then 0.85.
    TDateTime value = NightKey(sunTime) - offset;
    if (value < 0)
        value += 1;
    return NightKey(value);
}

// The night value of each of actions 1..Count, in table order; a relative action is counted from an action
// resolved before it.
std::vector<TDateTime> NightTimes(const TRtu4ActionTable& table) {
    const int n = table.Count();
    std::vector<TDateTime> t;
    t.reserve(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) {
        const TRtu4Action& a = *table.GetAction(i);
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
            const int reference = a.Reference();
            // t holds only actions 1..i-1 so far, so a relative action may refer only to one of
            // those. Reference 0, its own number or a later one calls Fail.
            if (reference < 1 || reference >= i)
                Fail(kTimeModeFailure);
            key = NightKey(a.Time() + t[static_cast<std::size_t>(reference - 1)]);
            break;
        }
        case kCodeBeforeSunset:
            key = NightBefore(SunsetTime(), a.Time());
            break;
        case kCodeAfterSunset:
            key = NightKey(a.Time() + NightKey(SunsetTime()));
            break;
        case kCodeBeforeSunrise:
            key = NightBefore(SunriseTime(), a.Time());
            break;
        case kCodeAfterSunrise:
            key = NightKey(a.Time() + NightKey(SunriseTime()));
            break;
        default:
            Fail(kTimeModeFailure);
        }
        t.push_back(key);
    }
    return t;
}

} // namespace

TStation4::TStation4(const TStationInfo& info) : TStation4(info, 8) {
    // Runs after the delegating constructor has made the 8 loops; the controller gets this station
    // as the view it reads.
    rtu1_ = std::make_unique<TRtu4>(info.RtuAddress1, this, info.SimNumber);
}

TStation4::TStation4(const TStationInfo& info, int loopCount) : TStation(info) {
    MakeLoops(loopCount);
}

bool TStation4::HasOwnTimes() const {
    return true;
}

void TStation4::LoopTimesText(int n, const TRtuTimeTable* table, TLoopTimesTexts& texts) const {
    texts.fill({});
    const TLoop* loop = GetLoop(n);
    if (loop == nullptr || !loop->InUse)
        return;
    const auto* times = dynamic_cast<const TRtu4TimeTable*>(table);
    if (times == nullptr || times->CurrentThemeId() > kRunningHoliday)
        return;
    // texts[0] stays empty. The loop number goes through MapLoopNumber, which is the identity for
    // this class.
    ThemeTimesText(times->Table(times->CurrentThemeId()), MapLoopNumber(n), texts[1], texts[2]);
}

void TStation4::WorkTableTimesText(int n, const TIDataObj* workTable, TLoopTimesTexts& texts) const {
    texts.fill({});
    const auto* work = dynamic_cast<const TRtu4TimeStatusTable*>(workTable);
    if (work == nullptr)
        return;
    TRtu4TimeTable converted;
    // A work table that does not convert leaves the texts as cleared above.
    if (work->ToTimeTable(converted))
        LoopTimesText(n, &converted, texts);
}

bool TStation4::IsAmmeterIndex(std::int32_t /*index*/) const {
    return false;
}

bool TStation4::NextPollItem(const TPollSet& set, bool stop, std::int32_t& address, int& item,
                             std::string& itemName, std::int32_t previousAddress, int previousItem) const {
    const TRtu* rtu = GetRtu(1);
    if (rtu == nullptr)
        return false;
    int start = 0;
    // The cycle continues only after a poll of this same controller; after another address it
    // starts at the clock. For example, a previous work-table item starts the search at the loop
    // states, and when element 2 is clear it wraps round to the clock.
    if (rtu->Address() == previousAddress) {
        const int* end = kPollCycle + kPollCycleLength;
        const int* found = std::find(kPollCycle, end, previousItem);
        if (found != end)
            start = static_cast<int>(found - kPollCycle) + 1;
        else if (stop)
            return false;
    }
    for (int k = 0; k < kPollCycleLength; ++k) {
        const int candidate = kPollCycle[(start + k) % kPollCycleLength];
        // An item whose set element is clear is skipped; when both elements are clear no item is
        // chosen and the outputs stay untouched.
        if (!set.test(candidate == kItemLoopInputs ? 2 : 1))
            continue;
        address = rtu->Address();
        item = candidate;
        itemName = TRtu4::ItemName(candidate);
        return true;
    }
    return false;
}

int TStation4::MapLoopNumber(int n) const {
    return n;
}

void TStation4::ThemeTimesText(const TRtu4ActionTable& table, int loop, std::string& onText,
                               std::string& offText) {
    const std::vector<TDateTime> t = NightTimes(table);
    std::vector<int> order(t.size());
    std::iota(order.begin(), order.end(), 0);
    // The sort is stable, so actions with equal night times keep their table order, and the
    // earlier one becomes the first switch-on or switch-off.
    std::stable_sort(order.begin(), order.end(), [&t](int a, int b) {
        return t[static_cast<std::size_t>(a)] < t[static_cast<std::size_t>(b)];
    });

    std::string on;
    std::string off;
    bool moreOffs = false;
    if (loop >= 1 && loop <= kMaxLoops) {
        for (const int i : order) {
            // order holds 0-based indexes into t, while the table numbers its actions from 1.
            const TRtu4Action& a = *table.GetAction(i + 1);
            // Bit loop-1 of the action's mask selects the loop, so loop 3 reads bit 2.
            if (((a.Mask() >> (loop - 1)) & 1) == 0)
                continue;
            const std::string time = FormatHourMinute(t[static_cast<std::size_t>(i)]);
            if (a.IsSwitchOn()) {
                if (on.empty())
                    on = time;
            } else if (off.empty()) {
                off = time;
            } else {
                moreOffs = true;
            }
        }
    }
    onText = on;
    offText = moreOffs ? off + "*" : off;
}

TStation42::TStation42(const TStationInfo& info) : TStation4(info, 16) {
    rtu1_ = std::make_unique<TRtu42>(info.RtuAddress1, this, info.SimNumber);
}

// Leaves rtu1_ empty so that the derived class can build and keep its own controller object.
TStation42::TStation42(const TStationInfo& info, WithoutRtu) : TStation4(info, 16) {}

// The controller takes the SIM number as the station kept it.
TStation42Test::TStation42Test(const TStationInfo& info) : TStation42(info, WithoutRtu{}) {
    auto rtu = std::make_unique<TRtu42>(RtuAddress1(), this, SimNumber());
    // The raw pointer is taken before the move and stays valid while rtu1_ keeps this object.
    currentRtu_ = rtu.get();
    rtu1_ = std::move(rtu);
}

void TStation42Test::SetStationNumber(std::int32_t number) {
    stationNumber_ = number;
}

} // namespace brellis
