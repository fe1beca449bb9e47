// Hexadecimal texts from the operator and the command line: reading must never crash, strict and lenient
// reading must agree, and formatting any bytes must read back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "util/Error.h"
#include "util/Hex.h"

using namespace brellis;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    const Bytes lenient = HexToBytes(text, false);
    bool strictFailed = false;
    Bytes strict;
    try {
        strict = HexToBytes(text, true);
    } catch (const GeneralError&) {
        strictFailed = true;
    }
    if (strictFailed != lenient.empty() || strict != lenient || lenient.size() > size / 2)
        std::abort();

    if (size == 0)
        return 0;
    // First byte: the formatting options; the rest: the bytes to format.
    const std::uint8_t options = data[0];
    const Bytes bytes = text.substr(1);
    const bool blanks = options & 1;
    const bool middleDash = options & 2;
    const int perLine = options >> 2;
    const std::string hex = BytesToHex(bytes, blanks, perLine, middleDash);
    if (HexToBytes(hex, false) != bytes)
        std::abort();
    return 0;
}
