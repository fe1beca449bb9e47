// A station on the direct cable as a controller object sees it: one controller at address 1, every loop
// in use, no GPRS identity. For decoding and framing tests that need a controller without a register.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "protocol/DataStore.h"

namespace brellis::test {

class DirectCableStation : public RtuStationView {
public:
    explicit DirectCableStation(std::string name = "F") : name_(std::move(name)) {}

    std::string Name() const override { return name_; }
    std::int32_t RtuAddress1() const override { return 1; }
    std::int32_t RtuAddress2() const override { return 0; }
    int RtuCount() const override { return 1; }
    std::uint8_t CommType() const override { return 0; }
    std::string SimNumber() const override { return {}; }
    std::string PhoneNumber() const override { return {}; }
    std::string IpAddress() const override { return {}; }
    std::int32_t IpPort() const override { return 0; }
    std::uint16_t LoopsInUse() const override { return 0xFFFF; }

private:
    std::string name_;
};

} // namespace brellis::test
