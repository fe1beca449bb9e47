// A date-time for tests, written as its calendar fields.
#pragma once

#include "util/DateTime.h"

namespace brellis::test {

inline TDateTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return EncodeDate(year, month, day) + EncodeTime(hour, minute, second);
}

} // namespace brellis::test
