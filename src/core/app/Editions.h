// The four programs built from this tree and what sets them apart: the GPRS channel, the Modbus-style
// frames and the internal-use conveniences, with their titles.
#pragma once

#include <array>
#include <string>

namespace brellis {

struct Edition {
    const char* program;     // program file name
    const char* shortName;   // the name brellis-cli takes with --edition
    const char* editionWord; // the edition's word in the title
    bool GprsChannel;
    bool ModbusFrames;
    bool InternalUse;
    const char* title;         // application title and tray hint
    const char* windowCaption; // main window caption
    const char* phoneLabel;    // caption of the station's phone-number label
};

inline constexpr const char* kVersionText = "14.07.31";

const std::array<Edition, 4>& Editions();
// By program file name ("brellis-modbus") or short name ("modbus"); nullptr when unknown.
const Edition* FindEdition(const std::string& name);

// Makes the edition the process's own: the lower layers take their framing (and, once connected, their
// channel) from it.
void ApplyEdition(const Edition& edition);
const Edition& CurrentEdition();

// A second copy of the program is refused by every edition but the internal-use one, which also closes
// without asking.
inline bool HasSingleInstanceCheck(const Edition& e) {
    return !e.InternalUse;
}
inline bool AsksBeforeClosing(const Edition& e) {
    return !e.InternalUse;
}

} // namespace brellis
