// What the request, decode and port commands share: reading an item number, running an item's value writer
// on a controller, and the decoded fields of a generation as decode prints them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Cli.h"

namespace brellis {
class TRtu4;
struct RtuData;
} // namespace brellis

namespace brellis::cli {

// An item number 0..255; UsageError otherwise.
int ParseItem(const std::string& text);

// Runs the item's value writer on the value text: items 50, 52, 53 and 54 take themes of the library in the
// data folder. UsageError for text the tool cannot read or an item without a writer; the writer itself
// refuses values out of its range (GeneralError).
void WriteItemValue(const Context& ctx, TRtu4& rtu, int item, const std::string& value);

// Today's sunset and sunrise at the default place, which theme conversions read.
void SetTodaysSunTimes();

// One decoded field of a generation's objects: its lines as printed, and a change to a fresh set's value.
struct Field {
    std::function<std::vector<std::string>(RtuData&)> print;
    std::function<void(RtuData&)> disturb;
};

// Every field the decoders of a generation (4 or 42) write, in the order they are printed.
std::vector<Field> FieldsOf(int generation);

} // namespace brellis::cli
