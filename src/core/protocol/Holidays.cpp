/*
 * Keeps up to 32 holiday dates in fixed slots where 0 marks an empty slot, and compares dates by
 * month and day only. The constructor seeds the defaults dated in the current year. Add first asks
 * IndexOf for a slot with the same month and day, else takes the first empty slot. Nothing empties
 * a single slot, so filled slots stay packed at the front, which ToStrings and Encode rely on when
 * they read slots 1..Count. Decode clears the list, then feeds each BCD pair through Add.
 */
#include "protocol/Holidays.h"

#include <cstdio>

#include "util/Bcd.h"
#include "util/Clock.h"
#include "util/Error.h"

namespace brellis {

namespace {

// The holidays a new list starts with, month and day.
const char* const kDefaultHolidays[] = {"01-01", "03-08", "05-01", "05-02", "05-03", "06-01", "07-01",
                                        "08-01", "09-10", "10-01", "10-02", "10-03", "12-31"};

// Dates in a holiday reply carry no year; 2000 is a leap year, so February 29 is taken.
constexpr int kDecodeYear = 2000;

} // namespace

THolidaysList::THolidaysList() {
    const int year = DecodeDateTime(Now()).year;
    for (const char* text : kDefaultHolidays) {
        int month = 0;
        int day = 0;
        // Both numbers must be read; a text giving fewer is skipped, and Add folds any repeated
        // month and day into one slot.
        if (std::sscanf(text, "%d-%d", &month, &day) == 2)
            Add(EncodeDate(year, month, day));
    }
}

void THolidaysList::Clear() {
    dates_.fill(0);
}

int THolidaysList::Count() const {
    int n = 0;
    for (const TDateTime date : dates_)
        if (date != 0)
            ++n;
    return n;
}

TDateTime THolidaysList::Date(int i) const {
    // An out-of-range number gives 0, the same value an empty slot holds.
    return i >= 1 && i <= kCapacity ? dates_[static_cast<std::size_t>(i - 1)] : 0;
}

int THolidaysList::IndexOf(TDateTime date) const {
    const DateTimeParts wanted = DecodeDateTime(date);
    for (int i = 1; i <= kCapacity; ++i) {
        const TDateTime held = dates_[static_cast<std::size_t>(i - 1)];
        if (held == 0)
            continue;
        const DateTimeParts p = DecodeDateTime(held);
        // The year is ignored, so a date in 2000 matches the same month and day in any other year.
        if (p.month == wanted.month && p.day == wanted.day)
            return i;
    }
    return -1;
}

int THolidaysList::Add(TDateTime date) {
    const int found = IndexOf(date);
    if (found > 0)
        return found;
    for (int i = 1; i <= kCapacity; ++i) {
        TDateTime& slot = dates_[static_cast<std::size_t>(i - 1)];
        if (slot == 0) {
            slot = date;
            return i;
        }
    }
    return -1;
}

void THolidaysList::ToStrings(std::vector<std::string>& list) const {
    list.clear();
    const int n = Count();
    for (int i = 1; i <= n; ++i) {
        const DateTimeParts p = DecodeDateTime(Date(i));
        char text[16];
        std::snprintf(text, sizeof text, "%02d-%02d", p.month, p.day);
        list.emplace_back(text);
    }
}

Bytes THolidaysList::Encode() const {
    Bytes out;
    const int n = Count();
    for (int i = 1; i <= n; ++i) {
        const DateTimeParts p = DecodeDateTime(Date(i));
        out += static_cast<char>(IntToBcd(p.month));
        out += static_cast<char>(IntToBcd(p.day));
    }
    out += '\0';
    return out;
}

bool THolidaysList::Decode(const Bytes& bytes) {
    Clear();
    if (bytes.empty() || bytes.back() != '\0')
        Fail();
    // A valid payload is whole pairs plus the closing byte, so its size is odd: 5 bytes are two
    // pairs and 0x00, while 4 bytes would leave half a pair.
    if (bytes.size() % 2 == 0)
        return false;
    // The i + 1 < size bound stops before the closing byte; for 5 bytes, i takes 0 and 2.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const Bytes pair = bytes.substr(i, 2);
        TDateTime date = 0;
        if (!IsBcd(pair) ||
            !TryEncodeDate(kDecodeYear, BcdToInt(ByteAt(pair, 0)), BcdToInt(ByteAt(pair, 1)), date)) {
            Clear();
            return false;
        }
        // The result is ignored: a repeated month and day keeps its first slot, and -1 past the
        // 32nd slot drops the date.
        Add(date);
    }
    return true;
}

void THolidaysList::AssignTo(TPersistent& dest) const {
    // dynamic_cast also accepts classes derived from THolidaysList; any other destination goes to
    // the base class.
    if (auto* that = dynamic_cast<THolidaysList*>(&dest)) {
        that->dates_ = dates_;
        return;
    }
    TPersistent::AssignTo(dest);
}

} // namespace brellis
