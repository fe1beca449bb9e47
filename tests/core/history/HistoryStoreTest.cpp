// The station history's SQLite store over a temporary folder: what goes in comes out, the daily summaries
// outlive pruning, alarms come from the rows, older files are migrated, damaged and unwritable files never
// stop the caller.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "history/SqliteHistoryStore.h"
#include "support/At.h"
#include "support/TempDir.h"
#include "util/IniFile.h"

namespace brellis {
namespace {

using test::At;

const StationRef kEast{1, "东门配电柜", 11};
const StationRef kWest{2, "西湖路二号柜", 12};

StatusRecord Read(TDateTime time, const StationRef& s, Outcome outcome, int loops = 0) {
    return {time, s, outcome, loops, 0x05, outcome == Outcome::Ok};
}

class HistoryStoreTest : public ::testing::Test {
protected:
    std::unique_ptr<SqliteHistoryStore> Open() {
        return SqliteHistoryStore::OpenForWriting(dir_.path(), kNow);
    }
    void Put(std::unique_ptr<SqliteHistoryStore>& store, std::vector<HistoryRecord> rows) {
        store->Write(rows, 0, kNow);
    }
    // Runs the check as an ordinary user (CI runs as root, who may write anywhere).
    static bool WithoutRoot(const std::function<bool()>& check) {
        if (geteuid() != 0)
            return check();
        const pid_t pid = fork();
        if (pid == 0)
            _exit(setgid(65534) == 0 && setuid(65534) == 0 && check() ? 0 : 1);
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    static constexpr TDateTime kNow = 46369.5; // 2026-12-13 12:00
    test::TempDir dir_;
};

TEST_F(HistoryStoreTest, RowsComeBackAsWrittenByStationAndPeriod) {
    auto store = Open();
    const StationRef loose{0, "", 77}; // an address no station of the register has
    const CommandRecord write{At(2026, 12, 13, 10),
                              kEast,
                              113,
                              true,
                              std::string("\x68\x00\x0b\x16", 4),
                              std::string("\x68\x00\x0b\x00\x16", 5),
                              Outcome::Ok,
                              "theme 晚间A"};
    const CommandRecord timeout{At(2026, 12, 13, 10, 5), loose, 82, false, "\x68\x4d\x16", "",
                                Outcome::Lost,           ""};
    const ClockRecord clock{At(2026, 12, 13, 10, 1), kEast, -3.5};
    Put(store,
        {Read(At(2026, 12, 12, 23, 59), kEast, Outcome::Ok, 3),
         Read(At(2026, 12, 13, 0), kEast, Outcome::Lost), Read(At(2026, 12, 13, 1), kWest, Outcome::Wrong),
         Read(At(2026, 12, 13, 2), loose, Outcome::Ok),
         Read(At(2026, 12, 13, 3), StationRef{0, "", 78}, Outcome::Ok), write, timeout, clock});

    const auto east = store->StatusReads(kEast, At(2026, 12, 13), At(2026, 12, 14));
    ASSERT_EQ(east.size(), 1u); // the period starts at midnight: the read of 23:59 is the day before
    EXPECT_EQ(east[0], Read(At(2026, 12, 13, 0), kEast, Outcome::Lost));
    EXPECT_EQ(store->StatusReads(loose, 0, At(2027, 1, 1)).size(), 1u);
    EXPECT_EQ(store->Commands(kEast, 0, At(2027, 1, 1)), std::vector<CommandRecord>{write});
    EXPECT_EQ(store->Commands(std::nullopt, 0, At(2027, 1, 1)), (std::vector<CommandRecord>{write, timeout}));
    EXPECT_EQ(store->ClockReads(kEast, 0, At(2027, 1, 1)), std::vector<ClockRecord>{clock});
    EXPECT_TRUE(store->ClockReads(kWest, 0, At(2027, 1, 1)).empty());
}

TEST_F(HistoryStoreTest, RenamedStationKeepsItsHistoryUnderTheNewName) {
    auto store = Open();
    StationRef renamed = kEast;
    renamed.name = "东门新柜";
    Put(store,
        {Read(At(2026, 12, 1, 8), kEast, Outcome::Ok), Read(At(2026, 12, 2, 8), renamed, Outcome::Ok)});
    EXPECT_EQ(store->StatusReads(renamed, 0, At(2027, 1, 1)).size(), 2u);
    const auto availability = store->AvailabilityByStation(At(2026, 12, 1), At(2026, 12, 31));
    ASSERT_EQ(availability.size(), 1u);
    EXPECT_EQ(availability[0].station, renamed);
}

TEST_F(HistoryStoreTest, StationGivenTheNumberOfADeletedOneStartsAFreshHistory) {
    auto store = Open();
    Put(store,
        {Read(At(2026, 12, 12, 8), kEast, Outcome::Ok), Read(At(2026, 12, 12, 9), kEast, Outcome::Lost),
         Read(At(2026, 12, 12, 10), kEast, Outcome::Lost), Read(At(2026, 12, 12, 11), kEast, Outcome::Lost),
         ClockRecord{At(2026, 12, 12, 11), kEast, 900},
         CommandRecord{At(2026, 12, 12, 11), kEast, 90, true, "f", "", Outcome::Lost, "theme 晚间A"}});
    ASSERT_EQ(store->Alarms(AlarmLimits{3, 120}).size(), 3u);

    const StationRef newcomer{1, "北门新柜", 21};
    Put(store,
        {StationEnded{At(2026, 12, 12, 12), kEast}, Read(At(2026, 12, 13, 8), newcomer, Outcome::Ok, 1),
         Read(At(2026, 12, 13, 8, 5), newcomer, Outcome::Ok, 1)});
    // The deleted station's alarms end with it; the newcomer has only its own reads.
    EXPECT_TRUE(store->Alarms(AlarmLimits{3, 120}).empty());
    EXPECT_EQ(store->StatusReads(newcomer, 0, At(2027, 1, 1)).size(), 2u);
    const auto rows = store->AvailabilityByStation(At(2026, 12, 1), At(2026, 12, 31));
    ASSERT_EQ(rows.size(), 2u);
    // The old rows stay, under their own number and old name.
    EXPECT_EQ(rows[0].station, (StationRef{-1, kEast.name, kEast.address}));
    EXPECT_DOUBLE_EQ(rows[0].Percent(), 25.0);
    EXPECT_EQ(rows[1].station, newcomer);
    EXPECT_DOUBLE_EQ(rows[1].Percent(), 100.0);
    EXPECT_EQ(store->StatusReads({-1, "", 0}, 0, At(2027, 1, 1)).size(), 4u);
    EXPECT_EQ(store->Commands(StationRef{-1, "", 0}, 0, At(2027, 1, 1)).size(), 1u);
}

TEST_F(HistoryStoreTest, AvailabilityComesFromDailySummariesThatOutlivePruning) {
    auto store = Open();
    Put(store,
        {Read(At(2026, 12, 1, 8), kEast, Outcome::Ok, 1), Read(At(2026, 12, 1, 8, 5), kEast, Outcome::Ok, 1),
         Read(At(2026, 12, 1, 8, 10), kEast, Outcome::Lost), Read(At(2026, 12, 2, 9), kEast, Outcome::Wrong),
         Read(At(2026, 12, 3, 9), kWest, Outcome::Ok), Read(At(2026, 12, 5, 9), kEast, Outcome::Ok),
         Read(At(2026, 12, 2, 10), kEast, Outcome::NotSent)});
    store->Prune(At(2026, 12, 10));
    EXPECT_TRUE(store->StatusReads(kEast, 0, At(2027, 1, 1)).empty());

    const auto rows = store->AvailabilityByStation(At(2026, 12, 1), At(2026, 12, 2));
    ASSERT_EQ(rows.size(), 1u); // the west station read on the 3rd is outside
    const Availability& a = rows[0];
    EXPECT_EQ(a.station, kEast);
    EXPECT_EQ(a.reads, 5);
    EXPECT_EQ(a.answered, 2);
    EXPECT_EQ(a.lost, 1);
    EXPECT_EQ(a.wrong, 1);
    EXPECT_EQ(a.NotSent(), 1); // counted once, on its own
    EXPECT_DOUBLE_EQ(a.Percent(), 40.0);
    EXPECT_EQ(a.firstContact, At(2026, 12, 1, 8));
    EXPECT_EQ(a.lastContact, At(2026, 12, 1, 8, 5));
    EXPECT_NEAR(a.loopOnMinutes, 5.0, 1e-6); // on at 8:00 and at 8:05
}

TEST_F(HistoryStoreTest, AlarmsFollowTheLatestRowsAndSurviveReopening) {
    {
        auto store = Open();
        const StationRef third{3, "火车站广场", 13};
        Put(store,
            {// east: answered, then three without an answer -> alarm since the first of them
             Read(At(2026, 12, 13, 8), kEast, Outcome::Ok),
             Read(At(2026, 12, 13, 8, 5), kEast, Outcome::Lost),
             Read(At(2026, 12, 13, 8, 10), kEast, Outcome::Wrong),
             Read(At(2026, 12, 13, 8, 15), kEast, Outcome::Lost),
             // west: two lost only, then an answer, then two lost: never three in a row
             Read(At(2026, 12, 13, 8), kWest, Outcome::Lost),
             Read(At(2026, 12, 13, 8, 5), kWest, Outcome::Lost),
             Read(At(2026, 12, 13, 8, 10), kWest, Outcome::Ok),
             Read(At(2026, 12, 13, 8, 15), kWest, Outcome::Lost),
             Read(At(2026, 12, 13, 8, 20), kWest, Outcome::Lost),
             // clocks: only the latest read of each station counts, either sign
             ClockRecord{At(2026, 12, 13, 7), kEast, 500}, ClockRecord{At(2026, 12, 13, 9), kEast, 119},
             ClockRecord{At(2026, 12, 13, 9), kWest, -121},
             // writes: east's theme failed and was written again; west's clock failed for good
             CommandRecord{At(2026, 12, 13, 7), kEast, 90, true, "f", "", Outcome::Lost, "theme 晚间A"},
             CommandRecord{At(2026, 12, 13, 7, 1), kEast, 90, true, "f", "r", Outcome::Ok, "theme 晚间A"},
             CommandRecord{At(2026, 12, 13, 7), kWest, 82, true, "f", "x", Outcome::Wrong,
                           "clock 2026-12-13 07:00:00"},
             CommandRecord{At(2026, 12, 13, 7, 2), third, 113, false, "f", "", Outcome::Lost, ""}});
    }
    auto store = Open();
    const auto alarms = store->Alarms(AlarmLimits{3, 120});
    ASSERT_EQ(alarms.size(), 3u);
    EXPECT_EQ(alarms[0].station, kEast);
    EXPECT_EQ(alarms[0].kind, AlarmKind::Lost);
    EXPECT_EQ(alarms[0].since, At(2026, 12, 13, 8, 5));
    EXPECT_EQ(alarms[0].text, "连续 3 次读状态无正确回应 (其中回应错误 1 次)"); // says what it counts
    EXPECT_EQ(alarms[1].station, kWest);
    EXPECT_EQ(alarms[1].kind, AlarmKind::ClockDrift);
    EXPECT_EQ(alarms[1].text, "时钟偏差 -121 秒");
    EXPECT_EQ(alarms[2].station, kWest);
    EXPECT_EQ(alarms[2].kind, AlarmKind::FailedWrite);
    // Stored as an older version wrote it, shown in words.
    EXPECT_EQ(alarms[2].text, "写入未成功 (错误): 时钟 2026-12-13 07:00:00");

    EXPECT_EQ(store->Alarms(AlarmLimits{2, 120}).size(), 4u); // west's last two lost now count
}

TEST_F(HistoryStoreTest, LatestMeansLatestWrittenSoAFutureRowNeitherHidesNorHoldsAlarms) {
    auto store = Open();
    // Written while the computer's clock was three years ahead: an answered read, a clock read that took the
    // controller for 10 minutes behind, a failed write.
    const TDateTime future = At(2029, 12, 13, 9);
    Put(store, {Read(future, kEast, Outcome::Ok), ClockRecord{future, kWest, -600},
                CommandRecord{future, kWest, 90, true, "f", "", Outcome::Lost, "theme 晚间A"}});
    // Then, with the clock put right: three silent reads, a good clock read, the write done again.
    const TDateTime t = At(2026, 12, 13, 9);
    Put(store, {Read(t, kEast, Outcome::Lost), Read(t + 0.01, kEast, Outcome::Lost),
                Read(t + 0.02, kEast, Outcome::Lost), ClockRecord{t, kWest, 1},
                CommandRecord{t, kWest, 90, true, "f", "r", Outcome::Ok, "theme 晚间A"}});
    const auto alarms = store->Alarms(AlarmLimits{3, 120});
    ASSERT_EQ(alarms.size(), 1u);
    EXPECT_EQ(alarms[0].station, kEast);
    EXPECT_EQ(alarms[0].kind, AlarmKind::Lost);
    EXPECT_EQ(alarms[0].since, t);
}

TEST_F(HistoryStoreTest, PruningFollowsTheLatestRowsAndSkipsAClockFarFromThem) {
    auto store = Open();
    std::vector<HistoryRecord> days;
    for (int d = 0; d <= 10; ++d)
        days.push_back(Read(At(2026, 12, 3 + d, 9), kEast, Outcome::Ok)); // the latest on the 13th
    Put(store, days);
    auto count = [&] { return store->StatusReads(kEast, 0, At(2030, 1, 1)).size(); };

    // Three years ahead, or two days behind the latest row: nothing is pruned, and the note says why.
    for (TDateTime wrong : {At(2029, 12, 13, 12), At(2026, 12, 11, 12)}) {
        const PrunePlan plan = store->PlanPrune(wrong, 5);
        EXPECT_FALSE(plan.run);
        EXPECT_NE(plan.note.find("电脑时钟"), std::string::npos) << plan.note;
    }
    EXPECT_EQ(count(), 11u);

    // The right clock: the rows of the last KeepDays days stay, once a day per file.
    const PrunePlan plan = store->PlanPrune(At(2026, 12, 13, 12), 5);
    ASSERT_TRUE(plan.run);
    EXPECT_EQ(plan.before, At(2026, 12, 8));
    while (store->PruneSome(plan.before, 2)) {
    }
    EXPECT_EQ(count(), 6u);
    EXPECT_FALSE(store->PlanPrune(At(2026, 12, 13, 18), 5).run);

    // A writer whose clock ran three years ahead the whole day: its rows look right to it, but the cut-off
    // moves on by two days at most a day.
    Put(store, {Read(At(2029, 12, 14, 9), kEast, Outcome::Ok)});
    const PrunePlan ahead = store->PlanPrune(At(2029, 12, 14, 12), 5);
    ASSERT_TRUE(ahead.run);
    EXPECT_EQ(ahead.before, At(2026, 12, 10));
}

TEST_F(HistoryStoreTest, EachLoopBurnsAsAnAnswerFoundItUntilTheNextReadAnHourAtMostAndByTheDay) {
    auto store = Open();
    Put(store, {Read(At(2026, 12, 11, 18), kEast, Outcome::Ok, 0x0003),
                Read(At(2026, 12, 11, 18, 5), kEast, Outcome::Ok, 0x0003),
                Read(At(2026, 12, 11, 18, 10), kEast, Outcome::Ok, 0x0001),
                Read(At(2026, 12, 11, 18, 15), kEast, Outcome::Lost),       // loop 1 still counts up to here
                Read(At(2026, 12, 11, 19, 30), kEast, Outcome::Ok, 0x0001), // after no answer: nothing known
                Read(At(2026, 12, 11, 23, 50), kEast, Outcome::Ok, 0x8001), // a long gap counts an hour
                Read(At(2026, 12, 12, 0, 10), kEast, Outcome::Ok, 0),       // ten minutes into the new day
                Read(At(2026, 12, 11, 20), kWest, Outcome::Ok, 0x0004),
                Read(At(2026, 12, 11, 20, 5), kWest, Outcome::Ok)});
    const TDateTime day1 = EncodeDate(2026, 12, 11);
    const TDateTime day2 = EncodeDate(2026, 12, 12);
    const auto east = store->BurningHours(kEast, day1, day2);
    ASSERT_EQ(east.size(), 3u);
    EXPECT_EQ(east[0].station, kEast);
    EXPECT_EQ(east[0].loop, 1);
    EXPECT_NEAR(east[0].minutes, 5 + 5 + 5 + 60 + 10, 1e-6);
    EXPECT_EQ(east[1].loop, 2);
    EXPECT_NEAR(east[1].minutes, 10, 1e-6);
    EXPECT_EQ(east[2].loop, 16);
    EXPECT_NEAR(east[2].minutes, 10, 1e-6);
    const auto secondDay = store->BurningHours(kEast, day2, day2);
    ASSERT_EQ(secondDay.size(), 2u);
    EXPECT_NEAR(secondDay[0].minutes, 10, 1e-6);
    const auto all = store->BurningHours(std::nullopt, day1, day2);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[3].station, kWest);
    EXPECT_EQ(all[3].loop, 3);
    EXPECT_NEAR(all[3].minutes, 5, 1e-6);
}

TEST_F(HistoryStoreTest, TwoAnswersThatFindALoopLitByDayRaiseItsAlarmAndTheFirstThatFindsItDarkEndsIt) {
    auto store = Open();
    store->SetPlace({116.4, 39.9, 8}); // Beijing, where the sun is up from about 04:46 to 19:46 in June
    Put(store, {Read(At(2026, 6, 21, 12), kEast, Outcome::Ok, 0x0005)});
    EXPECT_TRUE(store->AlarmLog({}).empty()); // one odd read raises nothing
    Put(store, {Read(At(2026, 6, 21, 12, 5), kEast, Outcome::Ok, 0x0005),
                Read(At(2026, 6, 21, 12, 5), kWest, Outcome::Ok, 0x0005)});
    auto log = store->AlarmLog({});
    ASSERT_EQ(log.size(), 2u);
    for (const AlarmEntry& a : log) {
        EXPECT_EQ(a.kind, AlarmKind::LitByDay);
        EXPECT_EQ(a.station, kEast);
        EXPECT_EQ(a.raised, At(2026, 6, 21, 12, 5));
    }
    EXPECT_EQ(log[0].loops | log[1].loops, 0x0005);
    EXPECT_EQ(log[1].detail, "回路1 在白天亮灯");

    // Loop 3 switched off ends its alarm; a read without an answer changes nothing; after sunset loop 1's
    // ends.
    Put(store, {Read(At(2026, 6, 21, 12, 10), kEast, Outcome::Ok, 0x0001),
                Read(At(2026, 6, 21, 12, 15), kEast, Outcome::Lost)});
    log = store->AlarmLog({true, 0});
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].loops, 0x0004);
    EXPECT_EQ(log[0].ended, At(2026, 6, 21, 12, 10));
    EXPECT_EQ(log[0].endedWhy, "已熄灭");
    EXPECT_TRUE(log[1].Active());
    Put(store, {Read(At(2026, 6, 21, 21), kEast, Outcome::Ok, 0x0001)});
    EXPECT_FALSE(store->AlarmLog({true, 0})[1].Active());

    // Without a place nothing is judged by the sun.
    store.reset();
    store = Open();
    Put(store, {Read(At(2026, 6, 22, 12), kWest, Outcome::Ok, 1),
                Read(At(2026, 6, 22, 12, 5), kWest, Outcome::Ok, 1)});
    EXPECT_EQ(store->AlarmLog({true, 0}).size(), 2u);
}

TEST_F(HistoryStoreTest, TheAlarmLogKeepsEachAlarmFromItsStartToItsEndAndWhoAcknowledgedIt) {
    auto store = Open();
    store->SetAlarmLimits({3, 120});
    const CommandRecord failed{At(2026, 12, 12, 9), kWest, 90, true, "f", "", Outcome::Lost, "theme 晚间A"};
    Put(store,
        {Read(At(2026, 12, 12, 8), kEast, Outcome::Ok), Read(At(2026, 12, 12, 9), kEast, Outcome::Lost),
         Read(At(2026, 12, 12, 10), kEast, Outcome::Wrong), failed,
         ClockRecord{At(2026, 12, 12, 9, 30), kWest, -300}});
    // Two reads without an answer are no alarm yet; a failed write and a clock off by 300 s are.
    auto log = store->AlarmLog({});
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].kind, AlarmKind::ClockDrift); // newest first
    EXPECT_EQ(log[0].detail, "时钟偏差 -300 秒");
    EXPECT_EQ(log[1].kind, AlarmKind::FailedWrite);
    EXPECT_EQ(log[1].item, 90);
    EXPECT_EQ(log[1].detail, "写入未成功 (失联): theme 晚间A");
    EXPECT_EQ(log[1].station, kWest);

    // The third read raises the lost alarm from the first read of the run; more of them raise nothing new.
    Put(store,
        {Read(At(2026, 12, 12, 11), kEast, Outcome::Lost), Read(At(2026, 12, 12, 12), kEast, Outcome::Lost),
         CommandRecord{At(2026, 12, 12, 12), kWest, 90, true, "f", "", Outcome::Lost, "theme 晚间A"}});
    log = store->AlarmLog({});
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].kind, AlarmKind::ClockDrift); // newest by the start of its condition
    const AlarmEntry lost = log[1];
    EXPECT_EQ(lost.kind, AlarmKind::Lost);
    EXPECT_EQ(lost.station, kEast);
    EXPECT_EQ(lost.raised, At(2026, 12, 12, 9));
    EXPECT_EQ(lost.detail, "连续 3 次读状态无正确回应 (其中回应错误 1 次)");
    EXPECT_TRUE(lost.Active());

    // Acknowledged: still listed while active; an unknown id and a second acknowledgement are refused.
    EXPECT_EQ(store->Acknowledge({lost.id, 999}, "王工", "已派人检查", At(2026, 12, 12, 13)),
              std::vector<std::int64_t>{999});
    EXPECT_EQ(store->Acknowledge({lost.id}, "李工", "", At(2026, 12, 12, 14)),
              std::vector<std::int64_t>{lost.id});
    log = store->AlarmLog({});
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].acknowledgedBy, "王工");
    EXPECT_EQ(log[1].note, "已派人检查");
    EXPECT_EQ(log[1].acknowledged, At(2026, 12, 12, 13));

    // Conditions end: an answer, a clock back in line, the write done. Ended and acknowledged leaves the
    // default list; ended but unacknowledged stays on it until somebody acknowledges it.
    Put(store, {Read(At(2026, 12, 12, 15), kEast, Outcome::Ok), ClockRecord{At(2026, 12, 12, 15), kWest, 2},
                CommandRecord{At(2026, 12, 12, 15), kWest, 90, true, "f", "P", Outcome::Ok, "theme 晚间A"}});
    log = store->AlarmLog({});
    ASSERT_EQ(log.size(), 2u);
    for (const AlarmEntry& a : log) {
        EXPECT_FALSE(a.Active());
        EXPECT_EQ(a.ended, At(2026, 12, 12, 15));
    }
    EXPECT_EQ(log[0].endedWhy, "时钟已正常");
    EXPECT_EQ(log[1].endedWhy, "写入成功");
    const auto all = store->AlarmLog({true, 0});
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1].endedWhy, "恢复应答");
    // A later silence is a new alarm, and a deleted station's active alarm ends with it.
    Put(store,
        {Read(At(2026, 12, 13, 1), kEast, Outcome::Lost), Read(At(2026, 12, 13, 2), kEast, Outcome::Lost),
         Read(At(2026, 12, 13, 3), kEast, Outcome::Lost), StationEnded{At(2026, 12, 13, 4), kEast}});
    const auto after = store->AlarmLog({true, At(2026, 12, 13)});
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].raised, At(2026, 12, 13, 1));
    EXPECT_EQ(after[0].endedWhy, "站点已删除");
    EXPECT_EQ(after[0].station.number, -1);

    // The log outlives the writer, for readers too.
    store.reset();
    EXPECT_EQ(SqliteHistoryStore::OpenForReading(dir_.path())->AlarmLog({true, 0}).size(), 4u);
}

TEST_F(HistoryStoreTest, FileOfTheFirstVersionIsMigratedWithItsRows) {
    {
        SqliteDb v1(dir_.File(kHistoryFileName), false, true);
        // The schema as the first release wrote it.
        v1.Exec(
            "CREATE TABLE status(id INTEGER PRIMARY KEY, time REAL NOT NULL, station INTEGER NOT NULL,"
            " name TEXT NOT NULL, address INTEGER NOT NULL, outcome TEXT NOT NULL, loops INTEGER NOT NULL,"
            " inputs INTEGER NOT NULL, light INTEGER NOT NULL);"
            "CREATE TABLE commands(id INTEGER PRIMARY KEY, time REAL NOT NULL, station INTEGER NOT NULL,"
            " name TEXT NOT NULL, address INTEGER NOT NULL, item INTEGER NOT NULL, write INTEGER NOT NULL,"
            " frame BLOB NOT NULL, reply BLOB NOT NULL, outcome TEXT NOT NULL, value TEXT NOT NULL);"
            "CREATE TABLE clock(id INTEGER PRIMARY KEY, time REAL NOT NULL, station INTEGER NOT NULL,"
            " name TEXT NOT NULL, address INTEGER NOT NULL, drift REAL NOT NULL);"
            "CREATE TABLE dropped(id INTEGER PRIMARY KEY, time REAL NOT NULL, count INTEGER NOT NULL);"
            "INSERT INTO status VALUES(1, 46360.25, 1, '东门配电柜', 11, '正常', 0, 0, 1);"
            "INSERT INTO status VALUES(2, 46360.5, 1, '东门配电柜', 11, '失联', 0, 0, 0);"
            "PRAGMA user_version=1;");
    }
    auto store = Open();
    EXPECT_EQ(store->Db().QueryInt("PRAGMA user_version"), SqliteHistoryStore::kSchemaVersion);
    EXPECT_EQ(store->StatusReads(kEast, 0, At(2027, 1, 1)).size(), 2u);
    const auto rows = store->AvailabilityByStation(46360, 46360);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].reads, 2);
    EXPECT_EQ(rows[0].answered, 1);
    EXPECT_EQ(rows[0].lastContact, 46360.25);
    // The alarms' state is made from the rows there were: one read without an answer after the answer.
    const auto alarms = store->Alarms(AlarmLimits{1, 120});
    ASSERT_EQ(alarms.size(), 1u);
    EXPECT_EQ(alarms[0].since, 46360.5);
    EXPECT_EQ(alarms[0].text, "连续 1 次读状态无应答");
    store->Write({Read(46361, kEast, Outcome::Ok)}, 0, kNow);
    EXPECT_TRUE(store->Alarms(AlarmLimits{1, 120}).empty());
}

TEST_F(HistoryStoreTest, WritersStartingTogetherOnAFreshFolderAllKeepTheirRows) {
    // Four processes released at once on a fresh folder, a few times over: each must make or find the schema
    // and keep its row.
    constexpr int kWriters = 4;
    for (int round = 0; round < 6; ++round) {
        test::TempDir folder;
        int gate[2];
        ASSERT_EQ(pipe(gate), 0);
        std::vector<pid_t> children;
        for (int w = 0; w < kWriters; ++w) {
            const pid_t pid = fork();
            if (pid == 0) {
                close(gate[1]);
                char c;
                (void)!read(gate[0], &c, 1); // returns when the parent closes its end
                try {
                    auto store = SqliteHistoryStore::OpenForWriting(folder.path(), kNow);
                    store->Write({Read(kNow + w / 86400.0, kEast, Outcome::Ok)}, 0, kNow);
                } catch (const std::exception& e) {
                    fprintf(stderr, "writer %d: %s\n", w, e.what());
                    _exit(1);
                }
                _exit(0);
            }
            children.push_back(pid);
        }
        close(gate[0]);
        close(gate[1]);
        int failed = 0;
        for (pid_t pid : children) {
            int status = 0;
            waitpid(pid, &status, 0);
            failed += WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
        }
        EXPECT_EQ(failed, 0) << "round " << round;
        auto store = SqliteHistoryStore::OpenForReading(folder.path());
        EXPECT_EQ(store->StatusReads(kEast, 0, kNow + 1).size(), static_cast<std::size_t>(kWriters))
            << "round " << round;
    }
}

TEST_F(HistoryStoreTest, FileOfANewerProgramIsLeftAlone) {
    {
        SqliteDb newer(dir_.File(kHistoryFileName), false, true);
        newer.Exec("CREATE TABLE future(x); PRAGMA user_version=99;");
    }
    EXPECT_THROW(Open(), HistoryUnavailable);
    SqliteDb again(dir_.File(kHistoryFileName), true, false);
    EXPECT_EQ(again.QueryInt("PRAGMA user_version"), 99);
}

TEST_F(HistoryStoreTest, DamagedFileIsMovedAsideAndANewOneStarted) {
    const std::string garbage(8192, '\x5a');
    dir_.Write(kHistoryFileName, garbage);
    auto store = Open();
    Put(store, {Read(kNow, kEast, Outcome::Ok)});
    EXPECT_EQ(store->StatusReads(kEast, 0, kNow + 1).size(), 1u);
    EXPECT_EQ(dir_.Read("History.db.corrupt-20261213-120000"), garbage);
    // Said in one line: which file went where, and why.
    const auto notes = store->TakeNotes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find(dir_.File("History.db.corrupt-20261213-120000")), std::string::npos) << notes[0];
    EXPECT_NE(notes[0].find("已损坏"), std::string::npos) << notes[0];
    EXPECT_TRUE(store->TakeNotes().empty());
}

// Fills the first page of a table or index with garbage, as a failing disk might.
void DamagePageOf(const std::string& file, const std::string& name) {
    std::int64_t page = 0, size = 0;
    {
        SqliteDb db(file, false, false);
        db.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
        page = db.QueryInt("SELECT rootpage FROM sqlite_master WHERE name = '" + name + "'");
        size = db.QueryInt("PRAGMA page_size");
    }
    ASSERT_GT(page, 1);
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp((page - 1) * size);
    const std::string garbage(static_cast<std::size_t>(size), '\xff');
    f.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
}

TEST_F(HistoryStoreTest, DamagedIndexIsFoundByTheWritersCheckAndDamagedAlarmStateIsAnErrorNotSilence) {
    {
        auto store = Open();
        for (int n = 0; n < 3; ++n)
            Put(store, {Read(kNow + n / 1440.0, kEast, Outcome::Lost)});
    }
    DamagePageOf(dir_.File(kHistoryFileName), "status_by_time");
    // Opening without the check does not touch the index; the long-running writer's check finds it.
    Open().reset();
    EXPECT_FALSE(std::filesystem::exists(dir_.File("History.db.corrupt-20261213-120000")));
    auto checked = SqliteHistoryStore::OpenForWriting(dir_.path(), kNow, true);
    EXPECT_TRUE(std::filesystem::exists(dir_.File("History.db.corrupt-20261213-120000")));
    ASSERT_EQ(checked->TakeNotes().size(), 1u);
    checked.reset();

    {
        auto store = Open();
        for (int n = 0; n < 3; ++n)
            Put(store, {Read(kNow + n / 1440.0, kEast, Outcome::Lost)});
    }
    DamagePageOf(dir_.File(kHistoryFileName), "reads_state");
    EXPECT_THROW(SqliteHistoryStore::OpenForReading(dir_.path())->Alarms(AlarmLimits{}), HistoryUnavailable);
}

TEST_F(HistoryStoreTest, UnwritableFolderOrFileRaisesHistoryUnavailableNamingTheFile) {
    const std::string path = dir_.File(kHistoryFileName);
    auto raisesNamingFile = [&] {
        try {
            SqliteHistoryStore::OpenForWriting(dir_.path(), kNow);
        } catch (const HistoryUnavailable& e) {
            return std::string(e.what()).find(path) != std::string::npos;
        }
        return false;
    };
    chmod(dir_.path().c_str(), 0555);
    EXPECT_TRUE(WithoutRoot(raisesNamingFile)) << "read-only folder, no file yet";
    chmod(dir_.path().c_str(), 0755);

    Open().reset();
    chmod(dir_.path().c_str(), 0777); // the folder is open to all: only the file is read-only
    chmod(path.c_str(), 0444);
    EXPECT_TRUE(WithoutRoot(raisesNamingFile)) << "read-only file";
    chmod(path.c_str(), 0644);
}

TEST_F(HistoryStoreTest, CopyInAFolderThatCannotBeWrittenIsStillRead) {
    test::TempDir copy;
    {
        auto store = SqliteHistoryStore::OpenForWriting(copy.path(), kNow);
        Put(store, {Read(kNow, kEast, Outcome::Ok), Read(kNow + 0.01, kEast, Outcome::Lost)});
    }
    chmod(copy.path().c_str(), 0555);
    EXPECT_TRUE(WithoutRoot([&] {
        return SqliteHistoryStore::OpenForReading(copy.path())->StatusReads(kEast, 0, kNow + 1).size() == 2;
    }));
    chmod(copy.path().c_str(), 0755);
}

TEST_F(HistoryStoreTest, FullDiskIsSaidAsSuchAndTheBatchIsNotKept) {
    auto store = Open();
    // No page more than the file has: as a disk with no room left.
    store->Db().Exec("PRAGMA max_page_count=" + std::to_string(store->Db().QueryInt("PRAGMA page_count")));
    std::vector<HistoryRecord> many;
    for (int n = 0; n < 2000; ++n)
        many.push_back(Read(kNow + n / 86400.0, kEast, Outcome::Ok));
    try {
        store->Write(many, 0, kNow);
        ADD_FAILURE() << "a write that found no room succeeded";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("磁盘已满"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(store->StatusReads(kEast, 0, kNow + 1).empty());
}

TEST_F(HistoryStoreTest, ReadingWithoutAFileRaisesAndCreatesNone) {
    EXPECT_THROW(SqliteHistoryStore::OpenForReading(dir_.path()), HistoryUnavailable);
    EXPECT_FALSE(std::filesystem::exists(dir_.File(kHistoryFileName)));
}

} // namespace
} // namespace brellis

namespace brellis {
namespace {

TEST(HistorySettingsTest, SettingsFileGivesTheLimitsAndUnreasonableValuesKeepTheDefaults) {
    test::TempDir dir;
    dir.Write("b.Ini", "[History]\r\nKeepDays=30\r\nLostAfter=5\r\nMaxDriftSeconds=60\r\n");
    const HistorySettings s = ReadHistorySettings(IniFile(dir.File("b.Ini")));
    EXPECT_EQ(s.keepDays, 30);
    EXPECT_EQ(s.limits.lostAfter, 5);
    EXPECT_EQ(s.limits.maxDriftSeconds, 60);

    dir.Write("b.Ini", "[History]\r\nKeepDays=0\r\nLostAfter=-1\r\nMaxDriftSeconds=-5\r\n");
    const HistorySettings d = ReadHistorySettings(IniFile(dir.File("b.Ini")));
    EXPECT_EQ(d.keepDays, 400);
    EXPECT_EQ(d.limits.lostAfter, 3);
    EXPECT_EQ(d.limits.maxDriftSeconds, 120);
}

} // namespace
} // namespace brellis
