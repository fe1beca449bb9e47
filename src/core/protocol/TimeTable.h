// Time tables and work tables. A time table is the tool's picture of a controller's schedule: its three
// action tables (normal, weekend, holiday), its clock and weekday as last read and the theme it runs; the
// item-50 payload is its wire form, and MakeTimeTable builds one from three themes for writing. A work table
// is the controller's own list of switching points for the current night (item 59): up to 17 entries, each
// a time and the on/off state of every loop from then on.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "protocol/DataStore.h"
#include "protocol/Rtu4Action.h"
#include "schedule/OnOffInfo.h"
#include "util/Bytes.h"
#include "util/DateTime.h"

namespace brellis {

// Themes a controller runs, as CurrentThemeId holds them.
inline constexpr std::uint8_t kRunningNormal = 0;
inline constexpr std::uint8_t kRunningWeekend = 1;
inline constexpr std::uint8_t kRunningHoliday = 2;
inline constexpr std::uint8_t kRunningTemporary = 3;
inline constexpr std::uint8_t kRunningUnknown = 4;

class TRtuTimeTable : public TIDataObj {
public:
    // When a reply last changed the table; 0 until then.
    TDateTime Updated() const { return updated_; }
    void SetUpdated(TDateTime value) { updated_ = value; }
    // The controller's clock as last read; 0 when unknown.
    TDateTime CurrentDateTime() const { return currentDateTime_; }
    void SetCurrentDateTime(TDateTime value) { currentDateTime_ = value; }

    virtual std::string TextOf() const = 0;
    virtual TDateTime BaseTime() const { return 0; }
    // Equal to the minute in the time of day.
    virtual bool SameHourMinute(TDateTime a, TDateTime b) const;
    // Equal to the minute in month, day and time of day.
    virtual bool SameMonthDayMinute(TDateTime a, TDateTime b) const;
    virtual void Clear();
    virtual bool Equals(const TRtuTimeTable& other) const = 0;

private:
    TDateTime updated_ = 0;
    TDateTime currentDateTime_ = 0;
};

// The time table of one controller generation, on its own action tables.
template <class TTable> class TThemeTimeTableOf : public TRtuTimeTable {
public:
    using ActionTable = TTable;

    TThemeTimeTableOf() { Clear(); }

    // The controller's weekday as last read, 1 Monday .. 7 Sunday.
    std::int32_t RtuWeek() const { return rtuWeek_; }
    void SetRtuWeek(std::int32_t value) { rtuWeek_ = value; }
    // One of the kRunning* values.
    std::uint8_t CurrentThemeId() const { return currentThemeId_; }
    void SetCurrentThemeId(std::uint8_t value) { currentThemeId_ = value; }

    std::string TextOf() const override { return {}; }
    // Also the weekday, the running theme and the three action tables.
    void Clear() override;
    // The other is a table of the same class, and this one's three action tables each hold the actions of
    // the other's (the other's actions are the ones looked for, as its action tables' Equals does).
    bool Equals(const TRtuTimeTable& other) const override;

    TTable& NormalTable() { return tables_[kThemeNormal]; }
    TTable& WeekendTable() { return tables_[kThemeWeekend]; }
    TTable& HolidayTable() { return tables_[kThemeHoliday]; }
    const TTable& NormalTable() const { return tables_[kThemeNormal]; }
    const TTable& WeekendTable() const { return tables_[kThemeWeekend]; }
    const TTable& HolidayTable() const { return tables_[kThemeHoliday]; }
    // By kThemeNormal, kThemeWeekend or kThemeHoliday.
    TTable& Table(int theme) { return tables_.at(static_cast<std::size_t>(theme)); }
    const TTable& Table(int theme) const { return tables_.at(static_cast<std::size_t>(theme)); }

    // The item-50 payload: the three action counts, then the three tables' actions, normal first.
    Bytes Encode() const;
    // Reads an item-50 payload into three new action tables, loading each group from as many of its bytes
    // as are present and stopping at the first that does not load. False for fewer than 3 bytes.
    bool Decode(const Bytes& bytes);

protected:
    // Copies every field and the three action tables into a table of the same class.
    void AssignTo(TPersistent& dest) const override;

private:
    std::int32_t rtuWeek_ = 0;
    std::uint8_t currentThemeId_ = 0;
    std::array<TTable, 3> tables_{};
};

extern template class TThemeTimeTableOf<TRtu4ActionTable>;
extern template class TThemeTimeTableOf<TRtu42ActionTable>;

class TRtu4TimeTable final : public TThemeTimeTableOf<TRtu4ActionTable> {};
class TRtu42TimeTable final : public TThemeTimeTableOf<TRtu42ActionTable> {};

// Loops whose schedules become actions, bit n - 1 for loop n: the loops the station has and uses.
inline constexpr std::uint16_t kAllLoops = 0xFFFF;

// Turns three themes into the action tables a controller keeps. Actions that switch the same way at the
// same time are merged into one for all their loops. Fails, writing "Unable MakeTimeTable." to the day log
// and leaving `out` cleared, when a pair cannot be expressed as actions (a relative first switch-on, an
// unknown time mode, a loop the actions cannot hold, a relative action referring beyond action 7) or a
// theme needs more than 15 actions.
bool MakeTimeTable(const TTheme& normal, const TTheme& weekend, const TTheme& holiday, TRtu4TimeTable& out,
                   std::uint16_t loops = kAllLoops);
bool MakeTimeTable(const TTheme& normal, const TTheme& weekend, const TTheme& holiday, TRtu42TimeTable& out,
                   std::uint16_t loops = kAllLoops);
// Why MakeTimeTable refuses these themes, in words for the operator, naming the theme, the loop and the pair:
// a time mode it cannot express, a relative time counting from beyond action 7, a loop the controller does
// not have or more actions than a table holds. Empty when the themes can be written.
std::string TimeTableProblem(const TTheme& normal, const TTheme& weekend, const TTheme& holiday,
                             bool sixteenLoops, std::uint16_t loops = kAllLoops);
// The actions one theme takes in a controller's table after merging; -1 when it cannot be built at all.
int ActionsNeeded(const TTheme& theme, bool sixteenLoops);

// One work-table entry: hour (BCD), minute (BCD), then the loop state bytes, high byte first (bit n - 1
// set when loop n is on).
template <int N> class TTimeStatusOf : public TPersistent {
public:
    static constexpr int kSize = N;

    // Byte i (1-based); 0 outside the entry.
    std::uint8_t ByteAt(int i) const;
    std::uint16_t State() const;
    void Clear() { bytes_.fill(0); }
    // Takes exactly kSize bytes with a valid hour and minute; anything else clears and fails.
    bool LoadBytes(const Bytes& bytes);
    Bytes ToBytes() const;

    int Hour() const { return BcdHourOf(bytes_[0]); }
    int Minute() const { return BcdMinuteOf(bytes_[1]); }
    bool IsValid() const { return Hour() <= 23 && Minute() <= 59; }
    // Hour:Minute as a time of day; 0 when the entry is not valid.
    TDateTime Time() const;

protected:
    void AssignTo(TPersistent& dest) const override;

private:
    std::array<std::uint8_t, N> bytes_{};
};

extern template class TTimeStatusOf<3>;
extern template class TTimeStatusOf<4>;

// Loops 1..8 in one state byte.
class TRtu4TimeStatus final : public TTimeStatusOf<3> {};
// Loops 9..16, then loops 1..8.
class TRtu42TimeStatus final : public TTimeStatusOf<4> {};

// A controller's work table: 17 numbered slots (1..17), each empty or holding an entry; only the leading run
// of valid entries counts.
template <class TEntry> class TTimeStatusTableOf : public TIDataObj {
public:
    static constexpr int kCapacity = 17;

    void Clear();
    int Count() const;
    // The entry in slot i (1..17) when it is valid, else none.
    const TEntry* GetEntry(int i) const;
    // The item-59 payload of entries 1..Count, numbered 1..Count.
    Bytes Encode() const;
    // Reads an item-59 payload: the entry count, then per entry a sequence number (not checked) and the
    // entry, bit 7 of its hour byte ignored. False when the length does not fit the count or the count is
    // above 17 (the table is then empty), or at the first invalid entry (the entries before it stay). In the
    // Modbus framing a TRtu42 work table comes with one pad byte, which is dropped.
    bool Decode(const Bytes& bytes);
    TDateTime Updated() const { return updated_; }
    void SetUpdated(TDateTime value) { updated_ = value; }

protected:
    // Copies the 17 slots and Updated into a table of the same class.
    void AssignTo(TPersistent& dest) const override;

    std::array<std::optional<TEntry>, kCapacity> slots_{};

private:
    TDateTime updated_ = 0;
};

extern template class TTimeStatusTableOf<TRtu4TimeStatus>;
extern template class TTimeStatusTableOf<TRtu42TimeStatus>;

class TRtu4TimeStatusTable final : public TTimeStatusTableOf<TRtu4TimeStatus> {
public:
    // The switching points of loops 1..8 as the actions of a normal table (each loop off before the first
    // entry): a clock-time switch-on where a loop comes on and a switch-off where it goes off. False when
    // they need more than 15 actions; `out` is cleared first in any case.
    bool ToTimeTable(TRtu4TimeTable& out) const;
};

class TRtu42TimeStatusTable final : public TTimeStatusTableOf<TRtu42TimeStatus> {
public:
    // One line per entry: its number as two digits, its time "hh:nn" and the states of loops 1..8 and
    // 9..16 as '1'/'0', separated by blanks, each line ended by CR LF.
    std::string ToText() const;
};

} // namespace brellis
