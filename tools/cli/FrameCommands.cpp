// Frames, check values and scrambling of the edition chosen with --edition.
#include "Cli.h"
#include "protocol/Rtu4Class.h"
#include "protocol/Scramble.h"

namespace brellis::cli {
namespace {

constexpr long long kMaxAddress = 0x7FFFFFFF; // an RTU address is 32 bits; frames carry its low byte
constexpr std::size_t kMaxPayload = 228;      // the largest payload of any item

// Checks for an empty word list first, because the branches below read the subcommand from
// words[0]; each branch then checks its own word count with ExpectWords.
int FrameCommand(Context& ctx) {
    if (ctx.words.empty())
        throw UsageError("usage: brellis-cli frame read|write|parse ...");
    const std::string sub = ctx.words[0];
    if (sub == "read") {
        ExpectWords(ctx, 3, "frame read ADDRESS ITEM");
        const auto address = ParseInteger(ctx.words[1], 0, kMaxAddress, "address");
        const auto item = ParseInteger(ctx.words[2], 0, 255, "item");
        // Only the low byte of the address goes into the frame. For example, 300 & 0xFF = 44, so
        // addresses 44 and 300 print the same frame.
        ctx.out << Hex(TRtu42::BuildReadFrame(static_cast<std::uint8_t>(address & 0xFF),
                                              static_cast<std::uint8_t>(item), Bytes()))
                << "\n";
        return 0;
    }
    if (sub == "write") {
        ExpectWords(ctx, 4, "frame write ADDRESS ITEM PAYLOAD_HEX");
        const auto address = ParseInteger(ctx.words[1], 0, kMaxAddress, "address");
        const auto item = ParseInteger(ctx.words[2], 0, 255, "item");
        // An empty payload is allowed here, which gives a write frame with no data. The limit is
        // checked on the decoded bytes, so at most 456 hex digits pass.
        const std::string payload = ParseHex(ctx.words[3], "payload", true);
        if (payload.size() > kMaxPayload)
            throw UsageError("payload longer than " + std::to_string(kMaxPayload) + " bytes");
        ctx.out << Hex(TRtu42::BuildWriteFrame(static_cast<std::uint8_t>(address & 0xFF),
                                               static_cast<std::uint8_t>(item), payload))
                << "\n";
        return 0;
    }
    if (sub == "parse") {
        ExpectWords(ctx, 2, "frame parse HEX");
        const Bytes frame = ParseHex(ctx.words[1], "frame");
        // The kind and address are widened with int() so they print as numbers, not as raw
        // characters if the accessors return a byte type.
        ctx.out << "item=" << TRtu42::ItemOfFrame(frame) << " kind=" << int(TRtu42::KindOfFrame(frame))
                << " address=" << int(TRtu42::AddressOfFrame(frame))
                << " payload=" << Hex(TRtu42::PayloadOfFrame(frame)) << "\n";
        return 0;
    }
    throw UsageError("unknown frame command: " + sub);
}

int CrcCommand(Context& ctx) {
    ExpectWords(ctx, 1, "crc HEX");
    char buf[8];
    // "%04X" pads to four upper-case digits, so a check value of 0xF prints as "000F". Five
    // characters, terminator included, fit in the eight-byte buffer.
    std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(Crc16(ParseHex(ctx.words[0], "data"))));
    ctx.out << buf << "\n";
    return 0;
}

int ScrambleCommand(Context& ctx) {
    ExpectWords(ctx, 1, "scramble HEX");
    ctx.out << Hex(ScrambleFrame(ParseHex(ctx.words[0], "frame"), 11)) << "\n";
    return 0;
}

int UnscrambleCommand(Context& ctx) {
    ExpectWords(ctx, 1, "unscramble HEX");
    // Unlike scrambling, undoing it takes only the bytes, with no second argument.
    ctx.out << Hex(UnscrambleFrame(ParseHex(ctx.words[0], "data"))) << "\n";
    return 0;
}

// These namespace-scope objects fill Commands() and CommandHelp() when the program starts. A later
// registration under the same name would overwrite both entries.
const Registration kFrame("frame",
                          "frame read ADDRESS ITEM | frame write ADDRESS ITEM PAYLOAD_HEX | frame parse HEX",
                          FrameCommand);
const Registration kCrc("crc", "crc HEX                 the edition's frame check value", CrcCommand);
const Registration kScramble("scramble", "scramble HEX            scramble a frame as it is sent",
                             ScrambleCommand);
const Registration kUnscramble("unscramble", "unscramble HEX          undo the scrambling of received bytes",
                               UnscrambleCommand);

} // namespace
} // namespace brellis::cli
