// Stand-ins for what the controller objects reach above them in tests: a station whose values a test sets,
// and a store that records every command handed to it. The recording store is the process-wide store for
// its own lifetime and leaves none installed afterwards, as the tests find it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/DataStore.h"
#include "util/Bytes.h"
#include "util/DateTime.h"

namespace brellis::test {

class FakeStation : public RtuStationView {
public:
    std::string name = "A";
    std::int32_t address1 = 1;
    std::int32_t address2 = 0;
    int rtuCount = 1;
    std::uint8_t commType = 0;
    std::string simNumber;
    std::string phoneNumber;
    std::string ipAddress;
    std::int32_t ipPort = 0;
    std::uint16_t loopsInUse = 0xFFFF;

    std::string Name() const override { return name; }
    std::int32_t RtuAddress1() const override { return address1; }
    std::int32_t RtuAddress2() const override { return address2; }
    int RtuCount() const override { return rtuCount; }
    std::uint8_t CommType() const override { return commType; }
    std::string SimNumber() const override { return simNumber; }
    std::string PhoneNumber() const override { return phoneNumber; }
    std::string IpAddress() const override { return ipAddress; }
    std::int32_t IpPort() const override { return ipPort; }
    std::uint16_t LoopsInUse() const override { return loopsInUse; }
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
