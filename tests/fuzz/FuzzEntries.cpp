// Bytes on a serial line are outside input: the reader's framing must cut any stream, in any read sizes,
// with its list refusing entries now and then, without losing or inventing bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "comm/ReaderThrd.h"
#include "protocol/Framing.h"

using namespace brellis;

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::uint8_t control = data[0];
    const std::uint8_t pattern = data[1];
    const Bytes stream(reinterpret_cast<const char*>(data + 2), size - 2);

    ScopedFraming framing((control & 1) != 0 ? FramingKind::Modbus : FramingKind::Native);
    const int slot = (control >> 1) % kSlotCount + 1;
    const std::size_t readSize = static_cast<std::size_t>(control >> 4) % 32 + 1;

    SlotFraming cutter(slot);
    std::vector<Bytes> entries;
    unsigned offers = 0;
    const SlotFraming::HandOver handOver = [&](const Bytes& entry) {
        Check(!entry.empty());
        if (((pattern >> (offers++ % 8)) & 1) != 0)
            return false; // the list is busy: the entry must stay collected
        entries.push_back(entry);
        return true;
    };

    std::size_t reads = 0;
    for (std::size_t at = 0; at < stream.size(); at += readSize) {
        const std::size_t n = std::min(readSize, stream.size() - at);
        cutter.Feed(stream.data() + at, n, handOver);
        if (++reads % 3 == 0 && cutter.EndsBySilence() && !cutter.Collected().empty())
            cutter.EndBySilence(handOver);
    }
    if (cutter.EndsBySilence() && !cutter.Collected().empty())
        cutter.EndBySilence(handOver);

    std::size_t handed = 0;
    Bytes joined;
    for (const Bytes& entry : entries) {
        handed += entry.size();
        joined += entry;
    }
    switch (slot) {
    case 4:
        Check(entries.empty() && cutter.Collected().size() <= stream.size());
        break;
    case 6:
        Check(entries.empty() && cutter.Collected().empty());
        break;
    default:
        // Unscrambling changes bytes but never their number.
        Check(handed + cutter.Collected().size() == stream.size());
        if (slot > 2 || CurrentFramingKind() == FramingKind::Modbus)
            Check(joined + cutter.Collected() == stream);
        break;
    }
    return 0;
}
