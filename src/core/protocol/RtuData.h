// The controller data decoded from replies, as the pages show it: one time table, work table, status and
// parameter set per controller generation. The application owns one set for the whole run and hands it to
// the decoders; each object keeps the last value received for each item, whichever controller sent it.
#pragma once

#include "protocol/RtuStatus.h"
#include "protocol/TimeTable.h"

namespace brellis {

struct RtuData {
    // Filled by TRtu4 controllers.
    TRtu4TimeTable Rtu4TimeTable;
    TRtu4TimeStatusTable Rtu4WorkTable;
    TRtu4Status Rtu4Status;
    TRtu4Parameters Rtu4Params;
    // Filled by TRtu42 controllers.
    TRtu42TimeTable Rtu42TimeTable;
    TRtu42TimeStatusTable Rtu42WorkTable;
    TRtu42Status Rtu42Status;
    TRtu4Parameters Rtu42Params;
};

} // namespace brellis
