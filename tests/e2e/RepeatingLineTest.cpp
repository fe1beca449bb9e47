// brellis-cli read over a line that repeats every answer a moment later (a repeater, an echoing modem), and
// against a controller that answers after the time-out: every item of a read goes out, each command has
// one outcome, and an answer that comes while no command waits is shown as such and never counted.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/RtuSim.h"
#include "support/RunCli.h"

namespace brellis::test {
namespace {

// A pty whose other end carries the requests to rtu-sim's pty and its answers back, each whole answer twice:
// the copy follows 1 or 2 ms after the answer.
class RepeatingLine {
public:
    RepeatingLine(FramingKind framing, const std::string& simPath) : framing_(framing) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            return;
        path_ = ::ptsname(master_);
        // Held open so that the line stays up between the programs that use it.
        keep_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        sim_ = ::open(simPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        for (int fd : {keep_, sim_}) {
            termios tio{};
            ::tcgetattr(fd, &tio);
            ::cfmakeraw(&tio);
            ::tcsetattr(fd, TCSANOW, &tio);
        }
        thread_ = std::thread([this] { Run(); });
    }
    ~RepeatingLine() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        for (int fd : {master_, keep_, sim_})
            if (fd >= 0)
                ::close(fd);
    }
    RepeatingLine(const RepeatingLine&) = delete;
    RepeatingLine& operator=(const RepeatingLine&) = delete;

    bool Ready() const { return master_ >= 0 && keep_ >= 0 && sim_ >= 0 && !path_.empty(); }
    const std::string& Path() const { return path_; }
    int Repeated() const { return repeated_.load(); }

private:
    void Run() {
        Bytes answer;
        int pause = 1;
        while (!stop_) {
            pollfd fds[2] = {{master_, POLLIN, 0}, {sim_, POLLIN, 0}};
            if (::poll(fds, 2, 20) <= 0)
                continue;
            char buffer[512];
            if ((fds[0].revents & POLLIN) != 0) {
                const ssize_t n = ::read(master_, buffer, sizeof buffer);
                if (n > 0)
                    WriteAll(sim_, Bytes(buffer, static_cast<std::size_t>(n)));
            }
            if ((fds[1].revents & POLLIN) != 0) {
                const ssize_t n = ::read(sim_, buffer, sizeof buffer);
                if (n > 0)
                    answer.append(buffer, static_cast<std::size_t>(n));
                if (HoldsWholeFrame(framing_, answer)) {
                    WriteAll(master_, answer);
                    std::this_thread::sleep_for(std::chrono::milliseconds(pause));
                    WriteAll(master_, answer);
                    pause = 3 - pause;
                    ++repeated_;
                    answer.clear();
                }
            }
        }
    }
    static void WriteAll(int fd, const Bytes& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n > 0)
                done += static_cast<std::size_t>(n);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    FramingKind framing_;
    int master_ = -1;
    int keep_ = -1;
    int sim_ = -1;
    std::string path_;
    std::atomic<bool> stop_{false};
    std::atomic<int> repeated_{0};
    std::thread thread_;
};

class RepeatingLineTest : public ::testing::TestWithParam<const char*> {
protected:
    std::string Edition() const { return GetParam(); }
    FramingKind Framing() const { return Edition() == "serial" ? FramingKind::Native : FramingKind::Modbus; }

    CliResult Cli(const std::string& port, std::vector<std::string> words, int limitMs = 30000) {
        std::vector<std::string> args{"--edition", Edition()};
        args.insert(args.end(), words.begin(), words.end());
        args.insert(args.end(), {"--port", port});
        return RunCli(args, limitMs);
    }
};

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Each answer arrives twice: the copy is no second outcome, and the read's later items still go out.
TEST_P(RepeatingLineTest, ARepeatedAnswerIsNoSecondOutcomeAndEveryItemGoesOut) {
    Simulator sim({"--edition", Edition()});
    ASSERT_TRUE(sim.Ready());
    {
        RepeatingLine line(Framing(), sim.Path());
        ASSERT_TRUE(line.Ready());
        ASSERT_EQ(Cli(line.Path(), {"write", "56", "-5"}).status, 0);
        ASSERT_EQ(Cli(line.Path(), {"write", "57", "7"}).status, 0);
    }
    // With the windows' pacing an entry ends by 300 ms of silence: a Modbus answer and its copy, which has
    // no start byte to cut at, come as one entry that answers nothing. Native frames are cut at the copy's
    // start byte.
    std::vector<bool> pacings{false};
    if (Framing() == FramingKind::Native)
        pacings.push_back(true);
    for (const bool paced : pacings) {
        RepeatingLine line(Framing(), sim.Path());
        ASSERT_TRUE(line.Ready());
        std::vector<std::string> words{"read", "56", "57", "168"};
        if (paced)
            words.emplace_back("--paced");
        const CliResult r = Cli(line.Path(), words);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        for (const char* caption :
             {"读取RTU1的标准开灯时间校正值...", "读取RTU1的标准关灯时间校正值...", "读取RTU1的经度..."})
            EXPECT_EQ(Count(r.out, caption), 1u) << caption << "\n" << r.out;
        EXPECT_TRUE(r.HasLine("OnCorrection=-5")) << r.out;
        EXPECT_TRUE(r.HasLine("OffCorrection=7")) << r.out;
        EXPECT_NE(r.out.find("Longitude="), std::string::npos) << r.out;
        EXPECT_GE(line.Repeated(), 3);
    }
}

// With the windows' pacing an answer 4.8 s late comes after the reply time-out: the command has no reply,
// the late answer is shown as nobody's and is not taken for the next item, which still goes out.
TEST_P(RepeatingLineTest, ALateAnswerIsShownAsNobodysAndTheNextItemStillGoesOut) {
    Simulator sim({"--edition", Edition(), "--late", "4800"});
    ASSERT_TRUE(sim.Ready());
    const CliResult r = Cli(sim.Path(), {"read", "56", "57", "--paced"}, 40000);
    EXPECT_EQ(r.status, 3) << r.out << r.err;
    EXPECT_EQ(Count(r.out, "未收到回应."), 2u) << r.out;
    EXPECT_EQ(Count(r.out, "读取RTU1的标准关灯时间校正值..."), 1u) << r.out;
    EXPECT_NE(r.out.find("数据, 但没有命令在等待它."), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("收到了正确的"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Editions, RepeatingLineTest, ::testing::Values("serial", "modbus"));

} // namespace
} // namespace brellis::test
