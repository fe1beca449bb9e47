// The status table's rules: the sweep interval per control mode, the cache entries a reply or a time-out
// leave, the rows shown, and the way the cyclic reading walks the station list.
#include <gtest/gtest.h>

#include "app/StatusTableRules.h"

namespace brellis {
namespace {

TEST(StatusTableRulesTest, TheSweepIntervalMustBeAWholeNumberWithinTheModesRange) {
    struct Case {
        const char* text;
        bool remote;
        std::optional<int> seconds;
    };
    const Case cases[] = {
        {"200", true, std::nullopt},
        {"300", true, 300},
        {"1200", true, 1200},
        {"1201", true, std::nullopt},
        {" 600 ", true, 600},
        {"10", false, 10},
        {"600", false, 600},
        {"601", false, std::nullopt},
        {"9", false, std::nullopt},
        {"", true, std::nullopt},
        {"3e2", true, std::nullopt},
        {"-300", true, std::nullopt},
        {"99999999999", true, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SweepInterval(c.text, c.remote), c.seconds) << '"' << c.text << "\" remote " << c.remote;
    EXPECT_EQ(SweepIntervalMessage(true), "时间间隔必须在300至1200秒之间.");
    EXPECT_EQ(SweepIntervalMessage(false), "时间间隔必须在10至600秒之间.");
}

TEST(StatusTableRulesTest, AReplyAndATimeOutLeaveTheirEntryWithTheTime) {
    StatusCache cache;
    TDateTime now = 0;
    ASSERT_TRUE(TryEncodeDate(2026, 3, 21, now));
    now += EncodeTime(18, 5, 9);
    cache.RecordReply(2, 0x0001, 0x81, now);
    const StatusEntry& e = cache.Entry(2);
    EXPECT_EQ(e.Number, "2");
    EXPECT_EQ(e.Comm, "正常");
    EXPECT_EQ(e.Outputs, "10000000 00000000");
    EXPECT_EQ(e.Inputs, "10000001");
    EXPECT_EQ(e.Info, "03-21 18:05:09 收到回应");

    cache.RecordTimeout(2, now);
    EXPECT_EQ(cache.Entry(2).Comm, "失联");
    EXPECT_TRUE(cache.Entry(2).Outputs.empty() && cache.Entry(2).Inputs.empty());
    EXPECT_EQ(cache.Entry(2).Info, "03-21 18:05:09 未收到回应");

    // A reply that came but did not answer: its own state, the loop states unknown again.
    cache.RecordReply(2, 0x0001, 0x81, now);
    cache.RecordWrongReply(2, now);
    EXPECT_EQ(cache.Entry(2).Comm, "回应错误");
    EXPECT_TRUE(cache.Entry(2).Outputs.empty() && cache.Entry(2).Inputs.empty());
    EXPECT_EQ(cache.Entry(2).Info, "03-21 18:05:09 收到错误的回应");

    // Station 0 is written (as lost) but never shown; a station numbered far above 128 keeps its read.
    cache.RecordReply(0, 0xFFFF, 0xFF, now);
    EXPECT_EQ(cache.Entry(0).Comm, "失联");
    cache.RecordReply(1000, 0xFFFF, 0xFF, now);
    EXPECT_EQ(cache.Entry(1000).Comm, "正常");
    EXPECT_TRUE(cache.Entry(999).Comm.empty());
}

TEST(StatusTableRulesTest, EveryListedStationHasARowShowingItsOwnNumbersRead) {
    StatusCache cache;
    cache.RecordReply(7, 0x0100, 0x00, 1.5);
    cache.RecordTimeout(230, 1.5);
    std::vector<StationListEntry> stations;
    for (int n = 1; n <= 130; ++n)
        stations.push_back({n == 2 ? 7 : n + 100, "柜" + std::to_string(n)});
    const std::vector<StatusRow> rows = StatusRows(stations, cache);
    ASSERT_EQ(rows.size(), 130u);
    // The second entry of the list carries station number 7: its row shows that station's read.
    EXPECT_EQ(rows[1],
              (StatusRow{"2", "柜2", "正常", "00000000 10000000", "00000000", "12-31 12:00:00 收到回应"}));
    EXPECT_EQ(rows[0], (StatusRow{"1", "柜1", "", "", "", ""}));
    EXPECT_TRUE(StatusRows(stations, cache, false)[1][5].empty());
    // Positions beyond 128 carry stations numbered above 128.
    EXPECT_EQ(rows[129], (StatusRow{"130", "柜130", "失联", "", "", "12-31 12:00:00 未收到回应"}));
}

TEST(StatusTableRulesTest, TheSummaryCountsEachKindAndTheFilterFindsNameNumberOrState) {
    StatusCache cache;
    cache.RecordReply(1, 0x0001, 0x00, 1.5);
    cache.RecordTimeout(2, 1.5);
    cache.RecordTimeout(3, 1.5);
    const std::vector<StatusRow> rows =
        StatusRows({{1, "East Gate"}, {2, "西门"}, {3, "南门"}, {4, "北门"}}, cache);
    EXPECT_EQ(KindOfRow(rows[0]), StatusKind::Normal);
    EXPECT_EQ(KindOfRow(rows[1]), StatusKind::Lost);
    EXPECT_EQ(KindOfRow(rows[3]), StatusKind::Unread);
    EXPECT_EQ(StatusSummaryText(CountStatus(rows)), "共 4 个控制点: 正常 1, 失联 2, 未读 1");
    EXPECT_EQ(StatusSummaryText(CountStatus({})), "共 0 个控制点: 正常 0, 失联 0, 未读 0");
    // A wrong reply is neither normal nor silent: counted on its own, and the counts still add up.
    cache.RecordWrongReply(3, 1.5);
    const std::vector<StatusRow> withWrong =
        StatusRows({{1, "East Gate"}, {2, "西门"}, {3, "南门"}, {4, "北门"}}, cache);
    EXPECT_EQ(KindOfRow(withWrong[2]), StatusKind::WrongReply);
    EXPECT_EQ(StatusSummaryText(CountStatus(withWrong)), "共 4 个控制点: 正常 1, 失联 1, 未读 1, 回应错误 1");
    EXPECT_TRUE(RowMatchesFilter(withWrong[2], "错误"));
    EXPECT_FALSE(RowMatchesFilter(withWrong[2], "失联"));

    const struct {
        const char* filter;
        std::vector<bool> shown;
    } cases[] = {
        {"", {true, true, true, true}},        {"  ", {true, true, true, true}},
        {"失联", {false, true, true, false}},  {" 西门 ", {false, true, false, false}},
        {"east", {true, false, false, false}}, {"4", {false, false, false, true}},
        {"门", {false, true, true, true}},     {"收到回应", {false, false, false, false}},
    };
    for (const auto& c : cases)
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(RowMatchesFilter(rows[i], c.filter), c.shown[i]) << c.filter << " row " << i;
}

TEST(StatusTableRulesTest, TheCycleWalksAllStationsOrStaysOnTheSelectedOne) {
    // All stations: 1, 2, 3, then the sweep is finished and idles on the last.
    EXPECT_EQ(NextStatusStep(true, -1, 3).Position, 0);
    EXPECT_EQ(NextStatusStep(true, 0, 3).Position, 1);
    EXPECT_EQ(NextStatusStep(true, 1, 3).Position, 2);
    EXPECT_TRUE(NextStatusStep(true, 2, 3).SweepFinished);
    EXPECT_TRUE(NextStatusStep(true, -1, 0).SweepFinished);
    // The box unticked: the selected station is read every time.
    EXPECT_FALSE(NextStatusStep(false, 0, 1).SweepFinished);
    EXPECT_EQ(NextStatusStep(false, 0, 1).Position, 0);

    EXPECT_TRUE(SweepClearsSelection(true, 2, 3));
    EXPECT_FALSE(SweepClearsSelection(true, 1, 3));
    // One station, box unticked: the selection stays, so the next step still has a station to read.
    EXPECT_FALSE(SweepClearsSelection(false, 0, 1));
}

} // namespace
} // namespace brellis
