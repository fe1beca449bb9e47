// brellis-cli sun: the day's times, the failure line and bad input.
#include <gtest/gtest.h>

#include "support/RunCli.h"

using brellis::test::RunCli;

// The arguments are longitude, latitude, date and time zone. A failure exits 1 and prints "failed"
// with 00:00 for each time not found: at latitude 60.5 in June neither is found, while longitude
// 180 at latitude 60 still gives a sunset. An invalid date, a non-numeric longitude or a missing
// zone exits 2 with nothing on stdout.
TEST(CliSun, PrintsTheTimesOrWhatAFailureLeft) {
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out;
    } cases[] = {
        {{"sun", "100", "30", "2013-01-01", "8"}, 0, "sunset=18:41 sunrise=08:01\n"},
        {{"sun", "-75", "40", "2013-06-01", "-5"}, 0, "sunset=19:32 sunrise=04:18\n"},
        {{"sun", "100", "60.5", "2013-06-22", "8"}, 1, "failed sunset=00:00 sunrise=00:00\n"},
        {{"sun", "180", "60", "2013-06-22", "8"}, 1, "failed sunset=17:36 sunrise=00:00\n"},
    };
    for (const auto& c : cases) {
        const auto r = RunCli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[2] << r.err;
        EXPECT_EQ(r.out, c.out);
    }
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"sun", "100", "30", "2013-02-30", "8"},
          {"sun", "east", "30", "2013-01-01", "8"},
          {"sun", "100", "30", "2013-01-01"}}) {
        const auto r = RunCli(bad);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
    }
}
