// What the request, decode and port commands share: reading an item number, running an item's value writer
// on a controller, and today's sun times that theme conversions read.
#pragma once

#include <string>

#include "Cli.h"

namespace brellis {
class TRtu4;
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

} // namespace brellis::cli
