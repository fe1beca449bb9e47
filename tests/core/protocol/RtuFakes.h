// Stand-ins for what the controller objects reach above them in tests: a station whose values a test sets,
// and a store that records every command handed to it. The recording store is the process-wide store for
// its own lifetime and leaves none installed afterwards, as the tests find it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/DataStore.h"
#include "protocol/StationValues.h"
#include "util/Bytes.h"
#include "util/DateTime.h"

namespace brellis::test {

// Named "A" unless a test says otherwise.
struct FakeStation : StationValues {
    FakeStation() { name = "A"; }
};

struct RecordedCommand {
    int kind = 0;
    std::int32_t address = 0;
    TDateTime issued = 0;
    TDateTime expires = 0;
    int item = 0;
    bool isWrite = false;
    Bytes frame;
    bool waitReply = false;
    std::string caption;
};

class RecordingStore : public TIData {
public:
    RecordingStore() { SetDataStore(this); }
    ~RecordingStore() override { SetDataStore(nullptr); }
    RecordingStore(const RecordingStore&) = delete;
    RecordingStore& operator=(const RecordingStore&) = delete;

    std::vector<RecordedCommand> commands;

    TDataSet* OpenDataSet() override { return nullptr; }
    void CloseDataSet(TDataSet*) override {}
    int ExecStatement(const std::string&) override { return 0; }
    bool IsConnected() override { return true; }
    void SendCommand(int kind, std::int32_t address, TDateTime issued, TDateTime expires, int item,
                     bool isWrite, const Bytes& frame, bool waitReply, const std::string& caption) override {
        commands.push_back({kind, address, issued, expires, item, isWrite, frame, waitReply, caption});
    }
    void SendCommandEx(int, std::int32_t, int, int, const std::string&, const std::string&) override {}
};

} // namespace brellis::test
