// The controller's holiday list (item 67): up to 32 dates of which only month and day count, sent as BCD
// month and day pairs closed by one 0x00 byte. The reply decoder fills one; the main window builds one
// for writing.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "protocol/DataStore.h"
#include "util/Bytes.h"
#include "util/DateTime.h"

namespace brellis {

class THolidaysList : public TIDataObj {
public:
    static constexpr int kCapacity = 32;

    // The 13 default holidays, dated in the current year.
    THolidaysList();

    void Clear();
    // The number of slots that hold a date.
    int Count() const;
    // The date in slot i (1..32); 0 for an empty slot or a number outside.
    TDateTime Date(int i) const;
    // The first slot holding the same month and day; -1 when none.
    int IndexOf(TDateTime date) const;
    // The slot of the date: the one already holding its month and day, else the first empty one; -1 when
    // all 32 are in use.
    int Add(TDateTime date);
    // Replaces the list's lines by one "mm-dd" per date.
    void ToStrings(std::vector<std::string>& list) const;
    // The item-67 payload.
    Bytes Encode() const;
    // Reads an item-67 payload, keeping each month and day once and dropping dates beyond the 32nd. An
    // empty payload or one not closed by 0x00 raises the general error; an even length, a byte that is not
    // BCD or a date that does not exist (February 29 is accepted) gives false. The list is empty unless
    // the result is true.
    bool Decode(const Bytes& bytes);

protected:
    // Copies the 32 slots into another THolidaysList.
    void AssignTo(TPersistent& dest) const override;

private:
    std::array<TDateTime, kCapacity> dates_{};
};

} // namespace brellis
