// The port settings dialog's lists and rules.
#include "app/PortDialogRules.h"

#include <array>

namespace brellis {

namespace {

constexpr std::array<PortListEntry, 14> kBaudRates{{{"300", 300},
                                                    {"600", 600},
                                                    {"1200", 1200},
                                                    {"2400", 2400},
                                                    {"4800", 4800},
                                                    {"9600", 9600},
                                                    {"14400", 14400},
                                                    {"19200", 19200},
                                                    {"38400", 38400},
                                                    {"56k", 56000},
                                                    {"57600", 57600},
                                                    {"115200", 115200},
                                                    {"128k", 128000},
                                                    {"256k", 256000}}};
constexpr std::array<PortListEntry, 5> kParities{
    {{"NO", 0}, {"ODD", 1}, {"EVEN", 2}, {"MARK", 3}, {"SPACE", 4}}};
constexpr std::array<PortListEntry, 3> kStopBits{{{"1", 0}, {"1.5", 1}, {"2", 2}}};
constexpr std::array<PortListEntry, 4> kByteSizes{{{"5", 5}, {"6", 6}, {"7", 7}, {"8", 8}}};

} // namespace

std::span<const PortListEntry> BaudRateEntries() {
    return kBaudRates;
}
std::span<const PortListEntry> ParityEntries() {
    return kParities;
}
std::span<const PortListEntry> StopBitsEntries() {
    return kStopBits;
}
std::span<const PortListEntry> ByteSizeEntries() {
    return kByteSizes;
}

int EntryIndexForValue(std::span<const PortListEntry> entries, std::int32_t value) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].value == value) {
            return static_cast<int>(i);
        }
    }
    return 0;
}

std::string PortNameProblem(const std::string& portText) {
    return portText.empty() ? "请输入端口名称." : "";
}

} // namespace brellis
