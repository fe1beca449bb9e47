// The programs themselves: a second copy stops before any window exists, except the internal-use edition,
// of which any number may run.
#include <QProcess>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/TempDir.h"
#include "util/SingleInstance.h"

using namespace brellis;
using namespace brellis::test;

namespace {

struct SecondCopyCase {
    const char* program;
    bool refused;
};

class SecondCopyTest : public ::testing::TestWithParam<SecondCopyCase> {};

TEST_P(SecondCopyTest, ACopyStartedWhileAnotherRunsIsRefusedUnlessInternalUse) {
    const SecondCopyCase c = GetParam();
    // This test process plays the first copy: it holds the program's lock in the same runtime folder.
    SingleInstanceLock first;
    ASSERT_TRUE(first.TryAcquire(c.program));
    TempDir data;

    QProcess second;
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QString::fromUtf8(BRELLIS_PROGRAMS_DIR "/") + c.program,
                 {"--data-dir", QString::fromStdString(data.path())});
    ASSERT_TRUE(second.waitForStarted(10000));

    // Either copy ends up waiting in a message box (the refusal, or the internal edition's notice after its
    // start-up), so the test looks for what each leaves behind and then ends it.
    const std::string settings = data.path() + "/" + c.program + ".Ini";
    QByteArray output;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < end) {
        second.waitForReadyRead(100);
        output += second.readAll();
        if (c.refused ? output.contains(kSecondCopyMessage) : std::filesystem::exists(settings))
            break;
        if (second.state() == QProcess::NotRunning)
            break;
    }
    second.kill();
    second.waitForFinished(10000);

    if (c.refused) {
        EXPECT_TRUE(output.contains(kSecondCopyMessage)) << output.toStdString();
        // Refused before the start-up: the second copy wrote no settings of its own.
        EXPECT_FALSE(std::filesystem::exists(settings));
    } else {
        EXPECT_TRUE(std::filesystem::exists(settings));
        EXPECT_FALSE(output.contains(kSecondCopyMessage));
    }
    EXPECT_TRUE(first.Held());
}

INSTANTIATE_TEST_SUITE_P(Programs, SecondCopyTest,
                         ::testing::Values(SecondCopyCase{"brellis-serial", true},
                                           SecondCopyCase{"brellis-modbus-internal", false}),
                         [](const auto& info) {
                             return std::string(info.param.refused ? "Refused_" : "Allowed_") +
                                    (info.param.refused ? "serial" : "internal");
                         });

} // namespace
