// brellis-cli in the Modbus editions against libmodbus's RTU server on the other end of a pty pair: the
// address write answered by the server and kept in its register, the holiday list answered in whole
// registers, and the clock read, which a server that keeps to the requested quantity answers too briefly.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <modbus.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "protocol/Rtu4Class.h"
#include "support/RtuSim.h"
#include "support/RunCli.h"
#include "util/DateTime.h"

namespace brellis::test {
namespace {

constexpr int kFirstRegister = 0x02C0;
constexpr int kRegisterCount = 0x80;
constexpr int kHolidayRegister = 0x02C0;
constexpr int kClockRegister = 0x0320;
constexpr int kAddressRegister = 0x0332;

// libmodbus answering as controller 1 on the master end of a pty pair; the tool opens the other end.
class ModbusServer {
public:
    ModbusServer() {
        int slave = -1;
        if (::openpty(&master_, &slave, nullptr, nullptr, nullptr) != 0)
            return;
        path_ = ::ttyname(slave);
        termios tio{};
        ::tcgetattr(slave, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
        // Kept open so that the pair lives on between the tool's runs.
        slave_ = slave;
        mapping_ = modbus_mapping_new_start_address(0, 0, 0, 0, kFirstRegister, kRegisterCount, 0, 0);
        // The device name is not opened: the context works on the pty master handed to it.
        ctx_ = modbus_new_rtu("/dev/null", 9600, 'N', 8, 1);
        if (ctx_ == nullptr || mapping_ == nullptr)
            return;
        modbus_set_slave(ctx_, 1);
        modbus_set_socket(ctx_, master_);
    }
    ~ModbusServer() {
        Stop();
        if (ctx_ != nullptr)
            modbus_free(ctx_);
        if (mapping_ != nullptr)
            modbus_mapping_free(mapping_);
        if (slave_ >= 0)
            ::close(slave_);
        if (master_ >= 0)
            ::close(master_);
    }
    ModbusServer(const ModbusServer&) = delete;
    ModbusServer& operator=(const ModbusServer&) = delete;

    bool Ready() const { return ctx_ != nullptr && mapping_ != nullptr && !path_.empty(); }
    const std::string& Path() const { return path_; }
    std::uint16_t& Register(int address) { return mapping_->tab_registers[address - kFirstRegister]; }

    // Serves requests until Stop; the registers may be set before and read after.
    void Start() {
        thread_ = std::thread([this] {
            std::uint8_t request[MODBUS_RTU_MAX_ADU_LENGTH];
            while (!stop_.load()) {
                pollfd p{master_, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0)
                    continue;
                const int length = modbus_receive(ctx_, request);
                if (length > 0)
                    modbus_reply(ctx_, request, length, mapping_);
            }
        });
    }
    void Stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
    modbus_t* ctx_ = nullptr;
    modbus_mapping_t* mapping_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class ModbusServerTest : public ::testing::TestWithParam<const char*> {};

// Our read asks for the item's first two registers, as the controllers take it, and a controller answers
// with the whole item; a server that keeps to the quantity answers with four bytes of the eight-byte clock,
// which the decoder refuses. The command then ends at once with no reply to show.
TEST_P(ModbusServerTest, ClockReadAnsweredWithTheRequestedTwoRegistersIsRefused) {
    ModbusServer server;
    ASSERT_TRUE(server.Ready());
    const Bytes clock = TRtu4::ClockPayload(EncodeDate(2024, 5, 6) + EncodeTime(7, 8, 9));
    ASSERT_EQ(clock.size(), 8u);
    for (int i = 0; i < 4; ++i)
        server.Register(kClockRegister + i) = static_cast<std::uint16_t>(
            static_cast<std::uint8_t>(clock[2 * i]) << 8 | static_cast<std::uint8_t>(clock[2 * i + 1]));
    server.Start();
    const CliResult r = RunCli({"--edition", GetParam(), "read", "82", "--port", server.Path()});
    server.Stop();
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_TRUE(r.HasLine("收到错误的回应.")) << r.out;
    EXPECT_EQ(r.out.find("CurrentDateTime="), std::string::npos) << r.out;
    EXPECT_LT(r.ms, 5000);
}

// A holiday list has an odd length, so a server that answers in whole registers adds a zero byte.
TEST_P(ModbusServerTest, HolidaysAnsweredInWholeRegistersAreDecoded) {
    ModbusServer server;
    ASSERT_TRUE(server.Ready());
    server.Register(kHolidayRegister) = 0x1225; // December 25
    server.Register(kHolidayRegister + 1) = 0x0000;
    server.Start();
    const CliResult r = RunCli({"--edition", GetParam(), "read", "67", "--port", server.Path()});
    server.Stop();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(r.HasLine("从RTU1收到了正确的节日定义数据.")) << r.out;
    EXPECT_NE(r.out.find("12-25"), std::string::npos) << r.out;
}

TEST_P(ModbusServerTest, AddressWriteIsAnsweredAndLandsInTheRegister) {
    ModbusServer server;
    ASSERT_TRUE(server.Ready());
    server.Start();
    const CliResult r = RunCli({"--edition", GetParam(), "write", "160", "7", "--port", server.Path()});
    server.Stop();
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(r.HasLine("写入RTU1的RTU地址码数据成功.")) << r.out;
    // A one-byte value goes in the high byte of its register.
    EXPECT_EQ(server.Register(kAddressRegister), 0x0700);
}

INSTANTIATE_TEST_SUITE_P(Editions, ModbusServerTest, ::testing::Values("modbus", "modbus-internal"));

} // namespace
} // namespace brellis::test
