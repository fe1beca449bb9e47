// Schedule, work-table and holiday payloads come from controllers: loading and decoding them must take any
// bytes in either framing without crashing, keep every table within its capacity, and give back exactly
// what it accepted.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "protocol/Framing.h"
#include "protocol/Holidays.h"
#include "protocol/Rtu4Action.h"
#include "protocol/TimeTable.h"
#include "schedule/SunTable.h"
#include "util/DateTime.h"
#include "util/Error.h"

using namespace brellis;

namespace {

// Aborting on a failed property makes the fuzzer keep the input that caused it as a crash.
void Check(bool condition) {
    if (!condition)
        std::abort();
}

// Loads any bytes and checks that the table stays within kCapacity, and that an accepted table
// encodes back to exactly its input and also reads as a theme.
template <class TTable> void ExerciseActionTable(const Bytes& bytes) {
    TTable table;
    const bool loaded = table.Load(bytes);
    Check(table.Count() <= TTable::kCapacity);
    // An accepted table is every byte it was given. A refused one is empty, or holds every action when
    // only their reading as a theme failed.
    const Bytes encoded = table.Encode();
    // A refused load may keep nothing or keep all the actions, but never a partial or altered
    // encoding.
    Check(encoded.empty() || encoded == bytes);
    Check(!loaded || encoded == bytes);
    TTheme theme;
    const bool read = table.ToTheme(theme);
    // Only one direction is checked: ToTheme may fail on a table that loaded, but a loaded table
    // must read.
    Check(!loaded || read);
    // The checksum is not compared with anything; the call only runs it over whatever state the
    // load left.
    table.Checksum();
}

template <class TTimeTable> void ExerciseTimeTable(const Bytes& bytes) {
    TTimeTable table;
    const bool decoded = table.Decode(bytes);
    const Bytes encoded = table.Encode();
    // Even after a refused decode, the table still encodes to at least three bytes.
    Check(encoded.size() >= 3);
    if (decoded) {
        TTimeTable again;
        // The round trip starts from the encoding, not the input, so a decode that accepts bytes
        // it would write differently still passes. The second encoding must then match the first.
        Check(again.Decode(encoded));
        Check(again.Encode() == encoded);
    }
    // Every theme from kThemeNormal to kThemeHoliday inclusive is converted; only a crash counts
    // here.
    for (int theme = kThemeNormal; theme <= kThemeHoliday; ++theme) {
        TTheme out;
        table.Table(theme).ToTheme(out);
    }
}

template <class TWorkTable> void ExerciseWorkTable(const Bytes& bytes) {
    TWorkTable table;
    const bool decoded = table.Decode(bytes);
    Check(table.Count() <= TWorkTable::kCapacity);
    const Bytes encoded = table.Encode();
    if (decoded) {
        TWorkTable again;
        Check(again.Decode(encoded));
        Check(again.Encode() == encoded);
    }
    // The indices run two past the last slot, so GetEntry must answer null, not fail, outside the
    // table. Any entry it does return must be valid and have an hour from 0 to 23.
    for (int i = 0; i <= TWorkTable::kCapacity + 1; ++i)
        if (const auto* entry = table.GetEntry(i))
            Check(entry->IsValid() && entry->Hour() <= 23);
}

void ExerciseHolidays(const Bytes& bytes) {
    THolidaysList list;
    bool decoded = false;
    try {
        decoded = list.Decode(bytes);
    } catch (const GeneralError&) {
        // Decode may throw only on empty input or input whose last byte is not NUL, and the list
        // must then be empty.
        Check(bytes.empty() || bytes.back() != '\0');
        Check(list.Count() == 0);
        return;
    }
    Check(list.Count() <= THolidaysList::kCapacity);
    if (decoded) {
        THolidaysList again;
        Check(again.Decode(list.Encode()));
        Check(again.Encode() == list.Encode());
    } else {
        // A refusal without a throw also leaves the list empty.
        Check(list.Count() == 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The static initialiser sets the sun times once per process, before the first input, so every
    // input is decoded against the same sunset 18:41 and sunrise 6:09.
    static const bool sunTimes = [] {
        SetSunsetTime(EncodeTime(18, 41));
        SetSunriseTime(EncodeTime(6, 9));
        return true;
    }();
    (void)sunTimes;
    const Bytes bytes(reinterpret_cast<const char*>(data), size);
    // Each input goes through every exercise twice, once under each framing, which the
    // ScopedFraming holds for that pass.
    for (FramingKind kind : {FramingKind::Native, FramingKind::Modbus}) {
        ScopedFraming framing(kind);
        ExerciseActionTable<TRtu4ActionTable>(bytes);
        ExerciseActionTable<TRtu42ActionTable>(bytes);
        ExerciseTimeTable<TRtu4TimeTable>(bytes);
        ExerciseTimeTable<TRtu42TimeTable>(bytes);
        ExerciseWorkTable<TRtu4TimeStatusTable>(bytes);
        ExerciseWorkTable<TRtu42TimeStatusTable>(bytes);
        ExerciseHolidays(bytes);
    }
    return 0;
}
