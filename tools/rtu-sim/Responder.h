// One simulated controller on its line: finds the requests in the bytes it receives, lets the controller
// answer them and turns each answer into what goes on the wire, including the faults it was told to
// show (named switches, in the manner of a misbehaving test server).
#pragma once

#include <string>
#include <vector>

#include "FrameScanner.h"
#include "SimController.h"
#include "util/Bytes.h"

namespace brellis::rtusim {

struct Faults {
    bool silent = false;    // never answer
    int lateMs = 0;         // answer this much later
    bool badCheck = false;  // answer with a wrong check value
    bool split = false;     // answer in pieces with gaps under 300 ms
    bool garbage = false;   // noise bytes before the answer
    bool wrongItem = false; // answer for another item
    bool forge = false;     // acknowledge every request, whatever it asks, as a forger does
};

// Gap between the pieces of a split answer.
inline constexpr int kSplitGapMs = 120;
// The bytes put before an answer as noise: no start byte and no line feed among them, so that they are
// only noise and do not look like the start of something.
inline constexpr char kNoise[] = "\x13\x37\x00\xC4\x5E\x81";
inline constexpr std::size_t kNoiseSize = sizeof(kNoise) - 1;

// Bytes to put on the line this many milliseconds from now.
struct Piece {
    int delayMs = 0;
    Bytes bytes;
};

// The answer on the wire: already scrambled where the framing asks for it, spoiled as the faults say.
std::vector<Piece> ShapeAnswer(const Faults& faults, const Bytes& wire);

class Responder {
public:
    // `name` prefixes the log lines; no log without one.
    Responder(FramingKind framing, int address, Faults faults, std::string name);

    // Bytes from the line; the pieces of every answer they complete.
    std::vector<Piece> Receive(const Bytes& bytes);
    // The line went quiet with a partial frame pending; answers to what is found behind it.
    std::vector<Piece> Silence();
    bool HasPending() const { return scanner_.HasPending(); }

    SimController& Controller() { return controller_; }

private:
    void Answer(const Bytes& frame, std::vector<Piece>& out);

    SimController controller_;
    FrameScanner scanner_;
    Faults faults_;
    std::string name_;
};

} // namespace brellis::rtusim
