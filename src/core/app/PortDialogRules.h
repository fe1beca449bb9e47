// The choices of the port settings dialog: the lists with the value behind each entry, which entry a value
// selects when the dialog is shown, and the one refusal of its OK button.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace brellis {

struct PortListEntry {
    const char* text;
    std::int32_t value;
};

std::span<const PortListEntry> BaudRateEntries();
std::span<const PortListEntry> ParityEntries();
std::span<const PortListEntry> StopBitsEntries();
std::span<const PortListEntry> ByteSizeEntries();

// The entry whose value equals the one given, else the first entry (0).
int EntryIndexForValue(std::span<const PortListEntry> entries, std::int32_t value);

// The message that refuses the port text, empty when it is accepted. Only an empty text is refused; the
// name is taken exactly as typed and a port that does not exist fails later, when it is opened.
std::string PortNameProblem(const std::string& portText);

} // namespace brellis
