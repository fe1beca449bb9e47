// Switching actions and action tables: the controller keeps each theme as at most 15 actions, each one
// switching time with the mask of the loops it applies to. Themes are turned into action tables for
// writing and action tables back into themes for display and for checking what a controller sent.
// TRtu4 controllers use 4-byte actions with an 8-loop mask, TRtu42 controllers 5-byte actions with a
// 16-loop mask.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "protocol/DataStore.h"
#include "schedule/OnOffInfo.h"
#include "util/Bytes.h"
#include "util/DateTime.h"

namespace brellis {

// Time codes of an action (flags bits 6..4). Codes 0 and 1 carry hour and minute 0; code 3 is relative
// to another action of the same table, named by the reference bits.
inline constexpr int kCodeSunset = 0;
inline constexpr int kCodeSunrise = 1;
inline constexpr int kCodeClock = 2;
inline constexpr int kCodeAfterAction = 3;
inline constexpr int kCodeBeforeSunset = 4;
inline constexpr int kCodeAfterSunset = 5;
inline constexpr int kCodeBeforeSunrise = 6;
inline constexpr int kCodeAfterSunrise = 7;

// Flags byte: bit 7 switch-on, bits 6..4 time code, bit 3 energy saving, bits 2..0 reference.
inline constexpr std::uint8_t kFlagSwitchOn = 0x80;
inline constexpr std::uint8_t kFlagSaving = 0x08;
// The reference field holds an action number 1..7; nothing higher can be expressed.
inline constexpr int kMaxReference = 7;

// Hour value of an action or work-table entry whose hour byte is not a BCD hour 0..23.
inline constexpr int kInvalidHour = 25;

// Hour and minute bytes of actions and work-table entries: the hour is kInvalidHour unless the byte is a
// BCD hour 0..23; the minute is 0 unless the byte is BCD (values above 59 are kept, and are invalid).
int BcdHourOf(std::uint8_t value);
int BcdMinuteOf(std::uint8_t value);

// One switching action of a TRtu4 controller: flags, hour (BCD), minute (BCD), mask of loops 1..8. The
// bytes are also its wire form.
class TRtu4Action : public TPersistent {
public:
    static constexpr int kSize = 4;

    TRtu4Action() = default;
    // Loads the bytes when they are a valid action; otherwise the action stays clear.
    explicit TRtu4Action(const Bytes& bytes);

    virtual int Mask() const;
    virtual void SetMask(int mask);
    // Byte i (1-based) of the wire form; 0 outside the action.
    virtual std::uint8_t ByteAt(int i) const;
    virtual void Clear();
    // Takes exactly kSize bytes holding a valid hour and minute; anything else clears and fails.
    virtual bool LoadBytes(const Bytes& bytes);
    // The switch-on of a pair for loop 1..16. `previous` is the table number of the loop's previous
    // switch-off action (-1 before the first pair), which a relative on time refers to. False for a mode
    // the controller cannot express or a loop outside the mask.
    virtual bool SetFromOnPart(const TOnceOnOffInfo& pair, int loop, int previous);
    // The switch-off of a pair; `onIndex` is the table number of the pair's switch-on action.
    virtual bool SetFromOffPart(const TOnceOnOffInfo& pair, int loop, int onIndex);
    virtual bool SameAs(const TRtu4Action& other) const;

    virtual int Size() const { return kSize; }
    // The wire form: Size() bytes.
    Bytes ToBytes() const;

    std::uint8_t Flags() const { return bytes_[0]; }
    bool IsSwitchOn() const { return (bytes_[0] & kFlagSwitchOn) != 0; }
    int TimeCode() const { return (bytes_[0] >> 4) & 7; }
    bool IsSaving() const { return (bytes_[0] & kFlagSaving) != 0; }
    int Reference() const { return bytes_[0] & 7; }

    // kInvalidHour unless byte 1 is a BCD hour 0..23.
    int Hour() const;
    // 0 unless byte 2 is BCD; a BCD value above 59 is kept and makes the action invalid.
    int Minute() const;
    bool IsValid() const;
    // The time of day Hour:Minute:00; 0 for an invalid action.
    TDateTime Time() const;
    // Stores the hour and minute of t.
    void SetTime(TDateTime t);

protected:
    // Copies the bytes into another action of the same class.
    void AssignTo(TPersistent& dest) const override;
    bool SetFromPart(bool switchOn, std::int32_t mode, TDateTime time, bool saving, int loop, int reference);
    bool LoadExactly(const Bytes& bytes, int size);

    std::array<std::uint8_t, 5> bytes_{};
};

// One switching action of a TRtu42 controller: flags, hour, minute, mask of loops 9..16, mask of loops
// 1..8.
class TRtu42Action : public TRtu4Action {
public:
    static constexpr int kSize = 5;

    TRtu42Action() = default;
    explicit TRtu42Action(const Bytes& bytes);

    int Mask() const override;
    void SetMask(int mask) override;
    std::uint8_t ByteAt(int i) const override;
    bool LoadBytes(const Bytes& bytes) override;
    // Only another TRtu42Action with the same five bytes.
    bool SameAs(const TRtu4Action& other) const override;

    int Size() const override { return kSize; }
};

// The action table of one theme: 15 numbered slots (1..15), each empty or holding an action. Only the
// leading run of valid actions (Count) takes part in encoding, merging and conversion.
template <class TAction> class TActionTableOf : public TPersistent {
public:
    using Action = TAction;
    static constexpr int kCapacity = 15;

    int Capacity() const { return kCapacity; }

    // None for i outside 1..15 or an empty slot.
    TAction* GetAction(int i);
    const TAction* GetAction(int i) const;
    // Stores a copy into slot i (1..15); other numbers are ignored.
    void PutAction(int i, const TAction& action);
    int Count() const;
    // The first of actions 1..Count that switches the same way at the same time as `action` (for TRtu42,
    // also with the same energy saving); -1 when none.
    int Find(const TAction& action) const;
    // Adds the action's loops to an action that switches the same way, or appends a copy; the slot it
    // went to, or -1 when the table is full.
    int Merge(const TAction& action);
    // The wire forms of actions 1..Count.
    Bytes Encode() const;
    // The payload of a single-theme item (52, 53, 54): Count as one byte, then Encode.
    Bytes EncodeWithCount() const;
    // Replaces the table by the actions in `bytes`. False when the length is not a whole number of actions,
    // there are more than 15, an action is invalid (the table is then empty) or the actions do not read as
    // a theme (they then stay loaded). No bytes load an empty table.
    bool Load(const Bytes& bytes);
    // Reads the table as a theme, placing the actions in the night by today's sunset and sunrise and
    // pairing each loop's actions in the order of the night (a loop's last switch-off may come after noon).
    // False (with `out` reset) when a loop's actions do not alternate starting with a switch-on, a loop
    // needs a seventh pair, a sun code is on the wrong side, or a relative action does not refer to an
    // action before it.
    bool ToTheme(TTheme& out) const;
    // Every action 1..Count of this table has one the same in the other's slot.
    bool Equals(const TActionTableOf& other) const;
    // The check value of the current framing over Encode.
    virtual std::uint16_t Checksum() const;
    // Empties all 15 slots.
    void Clear();

protected:
    void AssignTo(TPersistent& dest) const override;

private:
    // Find among actions 1..n.
    int FindAmong(const TAction& action, int n) const;

    std::array<std::optional<TAction>, kCapacity> slots_{};
};

extern template class TActionTableOf<TRtu4Action>;
extern template class TActionTableOf<TRtu42Action>;

// Actions of TRtu4 controllers (loops 1..8).
class TRtu4ActionTable final : public TActionTableOf<TRtu4Action> {};

// Actions of TRtu42 controllers (loops 1..16). ToTheme reads every loop as a lamps schedule and takes each
// switch-on's energy saving into its pair; a loop whose pairs overlap in the night is read in table order.
class TRtu42ActionTable final : public TActionTableOf<TRtu42Action> {};

} // namespace brellis
