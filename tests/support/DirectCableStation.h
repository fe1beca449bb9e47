// A station on the direct cable as a controller object sees it: one controller at address 1, every loop
// in use, no GPRS identity. For decoding and framing tests that need a controller without a register.
#pragma once

#include <string>
#include <utility>

#include "protocol/StationValues.h"

namespace brellis::test {

struct DirectCableStation : StationValues {
    explicit DirectCableStation(std::string stationName = "F") { name = std::move(stationName); }
};

} // namespace brellis::test
