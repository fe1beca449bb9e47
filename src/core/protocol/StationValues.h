// A station as plain values: what a controller object reads of its station, set field by field. For
// callers without a station register: the command-line tool on the direct cable, and tests. The defaults
// are one controller at address 1 on the direct cable with every loop in use.
#pragma once

#include <cstdint>
#include <string>

#include "protocol/DataStore.h"

namespace brellis {

struct StationValues : RtuStationView {
    std::string name;
    std::int32_t address1 = 1;
    std::int32_t address2 = 0;
    int rtuCount = 1;
    std::uint8_t commType = 0;
    std::string simNumber;
    std::string phoneNumber;
    std::string ipAddress;
    std::int32_t ipPort = 0;
    std::uint16_t loopsInUse = 0xFFFF;

    std::string Name() const override { return name; }
    std::int32_t RtuAddress1() const override { return address1; }
    std::int32_t RtuAddress2() const override { return address2; }
    int RtuCount() const override { return rtuCount; }
    std::uint8_t CommType() const override { return commType; }
    std::string SimNumber() const override { return simNumber; }
    std::string PhoneNumber() const override { return phoneNumber; }
    std::string IpAddress() const override { return ipAddress; }
    std::int32_t IpPort() const override { return ipPort; }
    std::uint16_t LoopsInUse() const override { return loopsInUse; }
};

} // namespace brellis
