/*
 * Builds, compares and converts time tables and work tables. A theme time table holds three action
 * tables, and Encode and Decode map them to and from a payload led by three count bytes.
 * BuildTimeTable fills a local table from three themes: each used on/off pair becomes a switch-on
 * and a switch-off action merged into that theme's table. Each pair's switch-off refers back to
 * the index Merge gave its switch-on, and the next pair's switch-on refers back to that
 * switch-off. A work table keeps 17 optional entries of which only the leading valid run counts,
 * and a TRtu4 work table can be turned back into normal-table actions by comparing consecutive
 * loop states.
 */
#include "protocol/TimeTable.h"

#include <algorithm>
#include <type_traits>
#include <typeinfo>

#include "protocol/Framing.h"
#include "util/Hex.h"
#include "util/Log.h"
#include "util/Strings.h"

namespace brellis {

// ---- TRtuTimeTable --------------------------------------------------------------------------------------

bool TRtuTimeTable::SameHourMinute(TDateTime a, TDateTime b) const {
    // Dates and seconds are ignored, so 08:15:59 on one day matches 08:15:00 on another.
    const DateTimeParts x = DecodeDateTime(a);
    const DateTimeParts y = DecodeDateTime(b);
    return x.hour == y.hour && x.minute == y.minute;
}

bool TRtuTimeTable::SameMonthDayMinute(TDateTime a, TDateTime b) const {
    const DateTimeParts x = DecodeDateTime(a);
    const DateTimeParts y = DecodeDateTime(b);
    // Year and seconds are ignored, so the same minute of the same day in two different years
    // matches.
    return x.month == y.month && x.day == y.day && x.hour == y.hour && x.minute == y.minute;
}

void TRtuTimeTable::Clear() {
    updated_ = 0;
    currentDateTime_ = 0;
}

// ---- time tables ----------------------------------------------------------------------------------------

template <class TTable> void TThemeTimeTableOf<TTable>::Clear() {
    TRtuTimeTable::Clear();
    rtuWeek_ = 0;
    currentThemeId_ = 0;
    for (TTable& table : tables_)
        table.Clear();
}

template <class TTable> bool TThemeTimeTableOf<TTable>::Equals(const TRtuTimeTable& other) const {
    // Both sides must have the same dynamic class, so a TRtu4TimeTable never equals a
    // TRtu42TimeTable.
    if (typeid(other) != typeid(*this))
        return false;
    const auto& that = static_cast<const TThemeTimeTableOf&>(other);
    for (std::size_t i = 0; i < tables_.size(); ++i)
        if (!that.tables_[i].Equals(tables_[i]))
            return false;
    return true;
}

template <class TTable> Bytes TThemeTimeTableOf<TTable>::Encode() const {
    Bytes out;
    for (const TTable& table : tables_)
        out += static_cast<char>(table.Count());
    for (const TTable& table : tables_)
        out += table.Encode();
    return out;
}

template <class TTable> bool TThemeTimeTableOf<TTable>::Decode(const Bytes& bytes) {
    // The check returns before anything is cleared, so a payload too short to hold the counts
    // leaves the tables as they were.
    if (bytes.size() < 3)
        return false;
    for (TTable& table : tables_)
        table.Clear();
    const std::size_t size = TTable::Action::kSize;
    std::size_t offset = 3;
    for (std::size_t i = 0; i < tables_.size(); ++i) {
        // Each group wants its count times the action size but is cut to what remains, so offset
        // never passes the end. For example, counts 2, 1, 0 followed by 2·s + 1 data bytes give
        // groups of 2·s, 1 and 0 bytes, and Load decides whether a partial group is acceptable.
        const std::size_t wanted = static_cast<std::size_t>(ByteAt(bytes, i)) * size;
        const std::size_t length = std::min(wanted, bytes.size() - offset);
        // The tables were cleared at the start, so a failing group leaves the earlier tables
        // loaded and the later ones empty.
        if (!tables_[i].Load(bytes.substr(offset, length)))
            return false;
        offset += length;
    }
    return true;
}

template <class TTable> void TThemeTimeTableOf<TTable>::AssignTo(TPersistent& dest) const {
    if (typeid(dest) == typeid(*this)) {
        static_cast<TThemeTimeTableOf&>(dest) = *this;
        return;
    }
    TPersistent::AssignTo(dest);
}

template class TThemeTimeTableOf<TRtu4ActionTable>;
template class TThemeTimeTableOf<TRtu42ActionTable>;

// ---- MakeTimeTable --------------------------------------------------------------------------------------

namespace {

const char* const kThemeNames[3] = {"普通方案", "周末方案", "节日方案"};

// Why one side of a pair could not become an action; the action builder only says that it could not.
std::string PartProblem(bool switchOn, std::int32_t mode, int loop, int pair, int reference) {
    const std::string where =
        "回路 " + std::to_string(loop) + " 第" + std::to_string(pair) + "次" + (switchOn ? "开灯" : "关灯");
    // The checks run in order: mode out of range, a relative switch-on with no earlier switch-off,
    // then a reference out of range. When none of them applies, the cause reported is a loop the
    // controller lacks.
    if (mode < kModeSun || mode > kModeAfterSunrise)
        return where + ": " + kTimeModeError;
    // A reference below 1 on a switch-on means no earlier switch-off exists; BuildTimeTable passes
    // -1 for each loop's first pair.
    if (mode == kModeRelative && switchOn && reference < 1)
        return where + "的时间不能是\"距上次关灯\".";
    if (mode == kModeRelative && (reference < 1 || reference > kMaxReference))
        return where + "的相对时间要从第 " + std::to_string(reference) + " 个动作算起, 控制器只能从前 " +
               std::to_string(kMaxReference) + " 个动作算起.";
    return "控制器没有回路 " + std::to_string(loop) + ".";
}

template <class TTimeTable>
bool BuildTimeTable(const TTheme& normal, const TTheme& weekend, const TTheme& holiday, TTimeTable& out,
                    std::uint16_t loops, std::string* why) {
    using TAction = typename TTimeTable::ActionTable::Action;
    out.Clear();
    // Building into a local table keeps out cleared on any failure; only a complete build is
    // copied into it at the end.
    TTimeTable built;
    const TTheme* themes[3] = {&normal, &weekend, &holiday};
    for (int k = 0; k < 3; ++k) {
        auto& table = built.Table(k);
        const TTheme& theme = *themes[k];
        // fail fills in the reason, prefixed with the theme name, only when the caller supplied a
        // string, and always yields false, so each failure is a single return.
        auto fail = [&](const std::string& reason) {
            if (why != nullptr)
                *why = std::string(kThemeNames[k]) + "无法写入: " + reason;
            return false;
        };
        for (int n = 1; n <= kLoopsPerTheme; ++n) {
            const TOnOffInfo& loop = theme[static_cast<std::size_t>(n - 1)];
            // A loop is skipped when its bit in loops is clear or its first pair is unused. For
            // example, loops 0x0005 takes loops 1 and 3 only.
            if (((loops >> (n - 1)) & 1) == 0 || !loop.Pairs[0].IsUsed)
                continue;
            // -1 means no switch-off of this loop has been merged yet. The first pair's switch-on
            // receives it as its reference.
            int previous = -1;
            for (int i = 1; i <= kPairsPerLoop; ++i) {
                const TOnceOnOffInfo& pair = loop.Pairs[static_cast<std::size_t>(i - 1)];
                // Used pairs form a leading run: the first unused pair ends the loop, and any
                // pairs after it are ignored.
                if (!pair.IsUsed)
                    break;
                const std::string tooMany = "需要的动作超过 " + std::to_string(table.Capacity()) +
                                            " 个 (到回路 " + std::to_string(n) + " 第" + std::to_string(i) +
                                            "次为止).";
                TAction on;
                if (!on.SetFromOnPart(pair, n, previous))
                    return fail(PartProblem(true, pair.OnTimeMode, n, i, previous));
                // The index returned by Merge, whether for a new action or one shared with other
                // loops, is what the matching switch-off counts from. A negative index means the
                // table has no room.
                const int onIndex = table.Merge(on);
                if (onIndex < 0)
                    return fail(tooMany);
                TAction off;
                if (!off.SetFromOffPart(pair, n, onIndex))
                    return fail(PartProblem(false, pair.OffTimeMode, n, i, onIndex));
                // The switch-off's merged index becomes the reference for the next pair's
                // switch-on.
                previous = table.Merge(off);
                if (previous < 0)
                    return fail(tooMany);
            }
        }
    }
    out = built;
    return true;
}

template <class TTimeTable>
bool MakeTimeTableOf(const TTheme& normal, const TTheme& weekend, const TTheme& holiday, TTimeTable& out,
                     std::uint16_t loops, std::string* why = nullptr) {
    // The reason is dropped on this path; TimeTableProblem reruns the build to obtain it.
    if (BuildTimeTable(normal, weekend, holiday, out, loops, why))
        return true;
    LogError("Unable MakeTimeTable.", "");
    return false;
}

} // namespace

bool MakeTimeTable(const TTheme& normal, const TTheme& weekend, const TTheme& holiday, TRtu4TimeTable& out,
                   std::uint16_t loops) {
    return MakeTimeTableOf(normal, weekend, holiday, out, loops);
}

bool MakeTimeTable(const TTheme& normal, const TTheme& weekend, const TTheme& holiday, TRtu42TimeTable& out,
                   std::uint16_t loops) {
    return MakeTimeTableOf(normal, weekend, holiday, out, loops);
}

// ---- work-table entries ---------------------------------------------------------------------------------

template <int N> std::uint8_t TTimeStatusOf<N>::ByteAt(int i) const {
    // Index i is 1-based: ByteAt(2) is the minute byte, and ByteAt(0) or ByteAt(N + 1) give 0.
    return i >= 1 && i <= N ? bytes_[static_cast<std::size_t>(i - 1)] : 0;
}

template <int N> std::uint16_t TTimeStatusOf<N>::State() const {
    // A 3-byte entry has a single state byte. A 4-byte entry joins bytes 3 and 4 high byte first;
    // for example, 0x01 and 0x80 give 0x0180, meaning loops 9 and 8 are on.
    if constexpr (N == 3)
        return bytes_[2];
    else
        return static_cast<std::uint16_t>((bytes_[2] << 8) | bytes_[3]);
}

template <int N> bool TTimeStatusOf<N>::LoadBytes(const Bytes& bytes) {
    // Clearing first means a wrong length also leaves an empty entry. The invalid case clears
    // again so no partial bytes remain.
    Clear();
    if (bytes.size() != static_cast<std::size_t>(N))
        return false;
    // The qualified brellis::ByteAt reaches the free function over Bytes, which the member
    // ByteAt(int) would otherwise hide.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes_[i] = brellis::ByteAt(bytes, i);
    if (!IsValid()) {
        Clear();
        return false;
    }
    return true;
}

template <int N> Bytes TTimeStatusOf<N>::ToBytes() const {
    return Bytes(bytes_.begin(), bytes_.end());
}

template <int N> TDateTime TTimeStatusOf<N>::Time() const {
    TDateTime t = 0;
    if (!TryEncodeTime(Hour(), Minute(), 0, 0, t))
        return 0;
    return t;
}

template <int N> void TTimeStatusOf<N>::AssignTo(TPersistent& dest) const {
    if (typeid(dest) == typeid(*this)) {
        static_cast<TTimeStatusOf&>(dest).bytes_ = bytes_;
        return;
    }
    TPersistent::AssignTo(dest);
}

template class TTimeStatusOf<3>;
template class TTimeStatusOf<4>;

// ---- work tables ----------------------------------------------------------------------------------------

template <class TEntry> void TTimeStatusTableOf<TEntry>::Clear() {
    for (auto& slot : slots_)
        slot.reset();
}

template <class TEntry> int TTimeStatusTableOf<TEntry>::Count() const {
    int n = 0;
    for (const auto& slot : slots_) {
        // Counting stops at the first empty or invalid slot, so a gap hides every later entry. For
        // example, with slots 1, 2 and 4 filled the count is 2.
        if (!slot || !slot->IsValid())
            break;
        ++n;
    }
    return n;
}

template <class TEntry> const TEntry* TTimeStatusTableOf<TEntry>::GetEntry(int i) const {
    if (i < 1 || i > kCapacity)
        return nullptr;
    const auto& slot = slots_[static_cast<std::size_t>(i - 1)];
    // This looks at one slot alone, so slot 4 is returned even when slot 3 is empty and Count
    // stops before it.
    return slot && slot->IsValid() ? &*slot : nullptr;
}

template <class TEntry> Bytes TTimeStatusTableOf<TEntry>::Encode() const {
    const int n = Count();
    // The payload is one count byte, then for each entry its sequence number and bytes. For
    // example, two 3-byte entries encode to 1 + 2·4 = 9 bytes.
    Bytes out(1, static_cast<char>(n));
    for (int i = 1; i <= n; ++i) {
        out += static_cast<char>(i);
        out += slots_[static_cast<std::size_t>(i - 1)]->ToBytes();
    }
    return out;
}

template <class TEntry> bool TTimeStatusTableOf<TEntry>::Decode(const Bytes& bytes) {
    Clear();
    const std::size_t size = TEntry::kSize + 1; // with the sequence number
    Bytes data = bytes;
    // The pad byte is dropped only when the data is longer than its count needs, so an unpadded
    // payload stays intact. For example, count 2 needs 1 + 2·5 = 11 bytes, and 12 received bytes
    // become 11.
    if constexpr (std::is_same_v<TEntry, TRtu42TimeStatus>) {
        // Modbus registers are 16 bits wide: an odd payload arrives with one pad byte.
        if (CurrentFramingKind() == FramingKind::Modbus && !data.empty() &&
            data.size() > static_cast<std::size_t>(ByteAt(data, 0)) * size + 1)
            data.pop_back();
    }
    // A well-formed payload is 1 + count·size bytes, so its length mod size is 1. For example,
    // three 5-byte groups give 16 bytes.
    if (data.size() % size != 1)
        return false;
    const std::size_t count = ByteAt(data, 0);
    // The mod check alone would accept a count that disagrees with the length: count 2 with 16
    // bytes passes it but needs only 11.
    if (count * size + 1 != data.size() || count > static_cast<std::size_t>(kCapacity))
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        // Entry i starts after the count byte and its own sequence byte, at offset 2 + i·size.
        Bytes entryBytes = data.substr(1 + i * size + 1, size - 1);
        entryBytes[0] = static_cast<char>(ByteAt(entryBytes, 0) & 0x7F);
        TEntry entry;
        if (!entry.LoadBytes(entryBytes))
            return false;
        // Slots are filled in order, so entries loaded before a failing one form a leading run
        // that Count still sees.
        slots_[i] = entry;
    }
    return true;
}

template <class TEntry> void TTimeStatusTableOf<TEntry>::AssignTo(TPersistent& dest) const {
    if (typeid(dest) == typeid(*this)) {
        auto& that = static_cast<TTimeStatusTableOf&>(dest);
        that.slots_ = slots_;
        that.updated_ = updated_;
        return;
    }
    TPersistent::AssignTo(dest);
}

template class TTimeStatusTableOf<TRtu4TimeStatus>;
template class TTimeStatusTableOf<TRtu42TimeStatus>;

bool TRtu4TimeStatusTable::ToTimeTable(TRtu4TimeTable& out) const {
    out.Clear();
    TRtu4ActionTable& table = out.NormalTable();
    std::uint8_t before = 0; // every loop is off before the night's first switching point
    const int n = Count();
    for (int i = 1; i <= n; ++i) {
        // GetEntry cannot return null here, because every slot up to Count holds a valid entry.
        const TRtu4TimeStatus& entry = *GetEntry(i);
        const auto after = static_cast<std::uint8_t>(entry.State());
        // Each entry yields up to two actions: a clock-time switch-on for loops that turned on and
        // a switch-off for loops that turned off. For example, before 0b0011 and after 0b0110 give
        // an on mask of 0b0100 and an off mask of 0b0001.
        const struct {
            std::uint8_t flags;
            std::uint8_t mask;
        } changes[] = {
            {static_cast<std::uint8_t>(kFlagSwitchOn | (kCodeClock << 4)),
             static_cast<std::uint8_t>(after & ~before)},
            {static_cast<std::uint8_t>(kCodeClock << 4), static_cast<std::uint8_t>(before & ~after)}};
        for (const auto& change : changes) {
            if (change.mask == 0)
                continue;
            // The action bytes are the flags, the entry's hour and minute bytes as stored, and the
            // loop mask.
            const Bytes bytes{static_cast<char>(change.flags), static_cast<char>(entry.ByteAt(1)),
                              static_cast<char>(entry.ByteAt(2)), static_cast<char>(change.mask)};
            if (table.Merge(TRtu4Action(bytes)) < 0) {
                out.Clear();
                return false;
            }
        }
        // The state carries over, so the next entry is compared with this one rather than with all
        // loops off.
        before = after;
    }
    return true;
}

std::string TRtu42TimeStatusTable::ToText() const {
    std::string text;
    const int n = Count();
    for (int i = 1; i <= n; ++i) {
        const TRtu42TimeStatus& entry = *GetEntry(i);
        text += PadLeft(std::to_string(i), 2, '0') + " " + FormatHourMinute(entry.Time()) + " " +
                Bits16Text(Reverse16(entry.State())) + "\r\n";
    }
    return text;
}

std::string TimeTableProblem(const TTheme& normal, const TTheme& weekend, const TTheme& holiday,
                             bool sixteenLoops, std::uint16_t loops) {
    // Runs the same build as MakeTimeTable into a throwaway table and keeps only the reason, so
    // nothing is written to the day log.
    std::string why;
    if (sixteenLoops) {
        TRtu42TimeTable table;
        BuildTimeTable(normal, weekend, holiday, table, loops, &why);
    } else {
        TRtu4TimeTable table;
        BuildTimeTable(normal, weekend, holiday, table, loops, &why);
    }
    return why;
}

int ActionsNeeded(const TTheme& theme, bool sixteenLoops) {
    // The given theme is built as the normal theme, with the other two reset by ResetTheme and all
    // loops included, and table 0's merged count is read back.
    TTheme empty;
    ResetTheme(empty);
    if (sixteenLoops) {
        TRtu42TimeTable table;
        return BuildTimeTable(theme, empty, empty, table, kAllLoops, nullptr) ? table.Table(0).Count() : -1;
    }
    TRtu4TimeTable table;
    return BuildTimeTable(theme, empty, empty, table, kAllLoops, nullptr) ? table.Table(0).Count() : -1;
}

} // namespace brellis
