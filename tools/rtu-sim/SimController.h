// The simulated 16-loop controller: every data item of the catalogue with its current value, and the
// answer a controller gives to one checked request frame in either framing. No I/O happens here; the link
// around it finds frames in the byte stream and puts the answers on the line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "protocol/Framing.h"
#include "protocol/Holidays.h"
#include "protocol/TimeTable.h"
#include "util/Bytes.h"
#include "util/DateTime.h"

namespace brellis::rtusim {

// The text item 144 answers with.
inline constexpr const char* kSimVersionText = "rtu-sim 16 loops";

class SimController {
public:
    SimController(FramingKind framing, int address);

    int Address() const { return address_; }
    FramingKind Kind() const { return framing_; }

    // The answer to one request whose check has been verified (native frames unscrambled): a data reply,
    // an acknowledgement, or nothing for frames addressed to another controller and for broadcasts. A
    // write that does not fit the item is not acknowledged: the native frame has no way to refuse, the
    // Modbus frame answers with an exception (illegal data value), as it does for a register that carries
    // no item (illegal data address). With wrongItem the answer is the one for a different item.
    std::optional<Bytes> Handle(const Bytes& frame, bool wrongItem = false);

    // The data-reply payload of an item in the native layout; nullopt for an id outside the catalogue.
    std::optional<Bytes> ReadPayload(int item) const;
    // Stores a written payload in the native layout; false (nothing stored) when it does not fit the item
    // or the item cannot be written.
    bool Write(int item, const Bytes& payload);

    // The controller's clock: the system clock moved by whatever the last clock write asked for.
    TDateTime ClockNow() const;

private:
    std::optional<Bytes> HandleNative(const Bytes& frame, bool wrongItem);
    std::optional<Bytes> HandleModbus(const Bytes& frame, bool wrongItem);
    Bytes ModbusReadPayload(int item) const;
    int RunningTheme() const;
    std::uint16_t LoopOutputs() const;

    FramingKind framing_;
    int address_;
    std::int64_t clockOffsetMs_ = 0;
    TDateTime lastStart_;
    TRtu42TimeTable themes_;
    THolidaysList holidays_;
    std::int8_t onCorrection_ = 0;
    std::int8_t offCorrection_ = 0;
    std::uint8_t runMode_ = 4;
    std::uint8_t weekendDays_ = 0x60; // Saturday and Sunday
    std::uint8_t lightControl_ = 0;
    std::uint16_t alwaysOffLoops_ = 0;
    std::uint16_t tempOnLoops_ = 0;
    std::int16_t longitude_ = 11640; // hundredths of a degree
    std::int16_t latitude_ = 3990;
    std::uint16_t onThreshold_ = 30;
    std::uint16_t offThreshold_ = 60;
    std::int8_t onAngle_ = 0; // hundredths of a radian
    std::int8_t offAngle_ = 0;
    std::int16_t clockCorrection_ = 0;
    std::int16_t timeZone_ = 80; // tenths of an hour
    std::string restartFlag_;
    std::string clearFlag_;
};

} // namespace brellis::rtusim
