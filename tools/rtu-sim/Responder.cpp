/*
 * Receive adds incoming bytes to the scanner and answers every frame they complete; Silence does
 * the same for frames found behind a partial one that the line left unfinished. Answer lets the
 * controller reply, or forges a write acknowledgement, and then spoils the check when asked and
 * scrambles native replies. ShapeAnswer then adds noise and cuts the reply into delayed pieces.
 */
#include "Responder.h"

#include <iostream>

#include "protocol/Framing.h"
#include "protocol/Scramble.h"
#include "util/Hex.h"

namespace brellis::rtusim {

namespace {

constexpr std::uint8_t kRtu42Kind = 11;
constexpr int kSplitPieces = 3;

} // namespace

std::vector<Piece> ShapeAnswer(const Faults& faults, const Bytes& wire) {
    if (faults.silent)
        return {};
    const Bytes bytes = faults.garbage ? Bytes(kNoise, kNoiseSize) + wire : wire;
    if (!faults.split || bytes.size() < 2)
        return {Piece{faults.lateMs, bytes}};
    std::vector<Piece> pieces;
    // A split answer has three pieces of at most a third each, rounded up: 10 bytes give pieces of
    // 4, 4 and 2 at lateMs, +120 and +240 ms. When noise is added, it is in the first piece.
    const std::size_t size = (bytes.size() + kSplitPieces - 1) / kSplitPieces;
    int delay = faults.lateMs;
    for (std::size_t at = 0; at < bytes.size(); at += size, delay += kSplitGapMs)
        pieces.push_back(Piece{delay, bytes.substr(at, size)});
    return pieces;
}

Responder::Responder(FramingKind framing, int address, Faults faults, std::string name)
    : controller_(framing, address), scanner_(framing), faults_(faults), name_(std::move(name)) {}

std::vector<Piece> Responder::Receive(const Bytes& bytes) {
    std::vector<Piece> out;
    scanner_.Add(bytes);
    while (auto frame = scanner_.Next())
        Answer(*frame, out);
    return out;
}

std::vector<Piece> Responder::Silence() {
    std::vector<Piece> out;
    while (auto frame = scanner_.NextAfterSilence()) {
        Answer(*frame, out);
        // Frames already complete behind the one found are taken before NextAfterSilence drops
        // another byte, which would cut into the next of them.
        while (auto more = scanner_.Next())
            Answer(*more, out);
    }
    return out;
}

void Responder::Answer(const Bytes& frame, std::vector<Piece>& out) {
    std::optional<Bytes> answer;
    if (faults_.forge) {
        const Framing& framing = FramingOf(controller_.Kind());
        answer = framing.BuildWriteFrame(framing.AddressOfFrame(frame), framing.ItemOfFrame(frame), {});
    } else {
        answer = controller_.Handle(frame, faults_.wrongItem);
    }
    if (!name_.empty())
        std::cerr << name_ << ": " << BytesToHex(frame) << " -> "
                  << (answer ? BytesToHex(*answer) : std::string("(no answer)")) << "\n";
    if (!answer)
        return;
    Bytes wire = *answer;
    if (faults_.badCheck)
        wire.back() = static_cast<char>(ByteAt(wire, wire.size() - 1) ^ 0xFF);
    if (controller_.Kind() == FramingKind::Native)
        wire = ScrambleFrame(wire, kRtu42Kind);
    for (Piece& piece : ShapeAnswer(faults_, wire))
        out.push_back(std::move(piece));
}

} // namespace brellis::rtusim
