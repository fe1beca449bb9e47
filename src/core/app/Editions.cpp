/*
 * Holds the four editions in a static table and a process-wide pointer to the current one, which
 * starts at the serial edition. ApplyEdition swaps that pointer and passes the edition's frame and
 * channel flags down to the protocol and connection layers. CurrentEdition reads the pointer back;
 * the static table outlives every caller, so the reference it returns stays valid for the whole
 * run.
 */
#include "app/Editions.h"

#include <atomic>

#include "comm/Connection.h"
#include "protocol/Framing.h"

namespace brellis {

namespace {

#define BRELLIS_TITLE(word) "Orvane可编程照明智能控制器实用工具(Kestro系列" word ") 14.07.31"

const std::array<Edition, 4> kEditions = {{
    {"brellis-gprs", "gprs", "16Bit-GPRS", true, false, false, BRELLIS_TITLE("16Bit-GPRS"),
     BRELLIS_TITLE("16Bit-GPRS"), "设备ID :"},
    {"brellis-modbus-internal", "modbus-internal", "16Bit-Modbus协议", false, true, true,
     BRELLIS_TITLE("16Bit-Modbus协议"), BRELLIS_TITLE("16Bit-Modbus协议") "(内部使用版)", "SIM卡号:"},
    {"brellis-modbus", "modbus", "16Bit-Modbus协议", false, true, false, BRELLIS_TITLE("16Bit-Modbus协议"),
     BRELLIS_TITLE("16Bit-Modbus协议"), "SIM卡号:"},
    {"brellis-serial", "serial", "16Bit-串口遥控", false, false, false, BRELLIS_TITLE("16Bit-串口遥控"),
     BRELLIS_TITLE("16Bit-串口遥控"), "SIM卡号:"},
}};

#undef BRELLIS_TITLE

// Atomic, so a thread reading it sees either the old edition or the new one, never a partly
// written pointer.
std::atomic<const Edition*> gCurrent{&kEditions[3]};

} // namespace

const std::array<Edition, 4>& Editions() {
    return kEditions;
}

const Edition* FindEdition(const std::string& name) {
    // Either name matches, and the first entry that matches is returned.
    for (const Edition& e : kEditions)
        if (name == e.program || name == e.shortName)
            return &e;
    return nullptr;
}

// The pointer is stored before the lower layers are reconfigured, so CurrentEdition already gives
// the new edition while they change.
void ApplyEdition(const Edition& edition) {
    gCurrent.store(&edition);
    SetFraming(edition.ModbusFrames ? FramingKind::Modbus : FramingKind::Native);
    SetCommEdition(edition.GprsChannel, edition.InternalUse);
}

const Edition& CurrentEdition() {
    return *gCurrent.load();
}

} // namespace brellis
