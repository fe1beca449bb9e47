// What a frame says, as the operator is shown it: its header fields and check value, and every field the
// controller decoder sets from it. brellis-cli's decode and the data monitor's decoded view both print it
// this way.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "protocol/DataStore.h"
#include "util/Bytes.h"

namespace brellis {

class Framing;
struct RtuData;

// One decoded field of a generation's objects: its lines as printed ("Name=value"), and a change to a fresh
// set's value, so that a field a decode sets shows as the one that ends up the same in a fresh set and in
// a disturbed one.
struct DecodedField {
    std::function<std::vector<std::string>(RtuData&)> print;
    std::function<void(RtuData&)> disturb;
};

// Every field the decoders of a generation (4 or 42) write, in the order they are printed.
std::vector<DecodedField> DecodedFieldsOf(int generation);

// What the decoder of a generation makes of a reply to a command for `item`.
struct ReplyReport {
    bool Accepted = false;
    std::string Error;              // the decoder's own error, when it raised one
    std::vector<std::string> Lines; // the lines of every field it set
};

// Decodes the reply with a controller object of its own (at `address`, all 16 loops, direct cable). The
// 8-loop themes are ordered against the sunset and sunrise set for today. Run it on the thread that runs
// the controller objects: for the time it decodes, the process-wide store is a CommandRecorder, so that a
// reply that makes the decoder queue a command (the clock of a controller that lost it) sends nothing.
ReplyReport DecodeReplyReport(int item, const Bytes& reply, int generation, std::int32_t address);

// The header of a frame in the given framing.
struct FrameSummary {
    std::string Hex;       // every byte, upper-case, separated by blanks
    int Address = 0;
    int Kind = 0;          // the kind byte (native) or function code (Modbus)
    std::string KindText;  // "读取", "写入" or the value in hexadecimal
    int Item = -1;         // -1 when the frame does not carry one and none was given
    std::string ItemName;  // the catalogue's name of the item
    std::string PayloadHex;
    bool CheckValid = false;
};
// `item` stands in for frames that do not carry their item (Modbus replies); -1 reads it from the frame.
// A frame with a wrong check value is shown with the fields its bytes hold.
FrameSummary DescribeFrame(const Bytes& frame, const Framing& framing, int item = -1);

// Stands in for the process-wide store while it lives and keeps the frames handed to it, in queue order;
// the store before it is put back at its end.
class CommandRecorder : public TIData {
public:
    CommandRecorder();
    ~CommandRecorder() override;
    CommandRecorder(const CommandRecorder&) = delete;
    CommandRecorder& operator=(const CommandRecorder&) = delete;

    std::vector<Bytes> frames;

    TDataSet* OpenDataSet() override { return nullptr; }
    void CloseDataSet(TDataSet*) override {}
    int ExecStatement(const std::string&) override { return 0; }
    bool IsConnected() override { return true; }
    void SendCommand(int, std::int32_t, TDateTime, TDateTime, int, bool, const Bytes& frame, bool,
                     const std::string&) override {
        frames.push_back(frame);
    }
    void SendCommandEx(int, std::int32_t, int, int, const std::string&, const std::string&) override {}

private:
    TIData* previous_;
};

} // namespace brellis
