// Fuzzes the GPRS datagram handler with any datagram from a terminal: it never reads past the datagram,
// keeps slot 1's received list within its bound, and every entry it makes names the peer, an 11-digit
// device ID and a frame that passes the frame check.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "comm/Connection.h"
#include "comm/GprsChannel.h"
#include "comm/PortSlots.h"
#include "comm/UiBridge.h"
#include "protocol/Framing.h"
#include "protocol/ItemCatalogue.h"
#include "stations/DataStoreIni.h"
#include "util/Log.h"
#include "util/Strings.h"

namespace {

using namespace brellis;

// The handler already runs on the calling thread, which stands for the user-interface thread.
class InlineBridge : public UiBridge {
public:
    void RunAndWait(std::function<void()> work) override { work(); }
    void Post(int, std::intptr_t, std::intptr_t) override {}
};

const std::string kPeer = "127.0.0.1";
constexpr int kPeerPort = 9;

void Setup() {
    static bool done = false;
    if (done)
        return;
    done = true;
    std::string pattern = (std::filesystem::temp_directory_path() / "brellis-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    SetLogFolder(pattern + "/Log");
    static TIDataTest store(pattern);
    store.AddStation("一号柜", 2, 0xFFFF, "13800000001", 1);
    store.AddStation("二号柜", 2, 0xFFFF, "03800000002", 2);
    static InlineBridge bridge;
    UdpContext context;
    context.Bridge = &bridge;
    context.Ui.AddMonitorLine = [](const std::string&) {};
    context.Store = &store;
    ApplyControlMode(kRemoteControl);
    if (!StartUdpServer(0, context, "127.0.0.1"))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Setup();
    udpServerUDPRead(Bytes(reinterpret_cast<const char*>(data), size), kPeer, kPeerPort);

    PortSlot& slot = PortSlots()[1];
    std::lock_guard<std::timed_mutex> lock(slot.ReceivedMutex);
    if (slot.Received.size() > kMaxReceivedEntries)
        __builtin_trap();
    const std::string head = kPeer + ":" + std::to_string(kPeerPort) + ":";
    for (const Bytes& entry : slot.Received) {
        if (!StartsWith(entry, head) || entry.size() < head.size() + 12 || entry[head.size() + 11] != ':')
            __builtin_trap();
        if (CurrentFraming().ItemOfFrame(entry.substr(head.size() + 12)) == kNoItem)
            __builtin_trap();
    }
    return 0;
}
