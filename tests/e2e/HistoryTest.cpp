// brellis-cli records its own reads and writes into the data folder's history, against rtu-sim on pty
// pairs with one silent controller; the history commands then show what happened: the status reads, the
// commands with their outcomes, availability per station and the alarm of the silent station.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "history/SqliteHistoryStore.h"
#include "stations/DataStoreIni.h"
#include "support/RtuSim.h"
#include "support/RunCli.h"
#include "support/TempDir.h"
#include "util/Clock.h"

namespace brellis::test {
namespace {

// Each test gets its own data folder holding two stations, station 1 at address 1 and station 2 at
// address 2, with LostAfter=2 in the settings file. Every Cli run points at that folder, so all
// the runs of a test share one History.db.
class HistoryEndToEnd : public ::testing::Test {
protected:
    // AddStation returns the new station's number, and the tests rely on these being exactly 1 and
    // 2. That holds only because the folder starts empty.
    void SetUp() override {
        TIDataTest store(dir.path());
        ASSERT_EQ(store.AddStation("东门配电柜", 0, 0xFFFF, "", 1), 1);
        ASSERT_EQ(store.AddStation("西湖路二号柜", 0, 0xFFFF, "", 2), 2);
        // Two reads without an answer make the alarm, so the silent station costs two time-outs only.
        dir.Write("brellis-serial.Ini", "[History]\r\nLostAfter=2\r\n");
    }

    // The global options come before the given words, and limitMs is handed to RunCli unchanged.
    CliResult Cli(std::vector<std::string> words, int limitMs = 20000) {
        std::vector<std::string> args{"--edition", "serial", "--data-dir", dir.path()};
        args.insert(args.end(), words.begin(), words.end());
        return RunCli(args, limitMs);
    }

    // History.db, the settings file and the CSV exports all land in this folder.
    TempDir dir;
};

TEST_F(HistoryEndToEnd, ReadsAndWritesOverTheSimulatorShowInTheHistoryAndTheSilentStationAlarms) {
    // The west simulator is started with --silent and never answers. The loose one sits at address
    // 9, which no station has.
    Simulator east({"--edition", "serial", "--address", "1", "--quiet"});
    Simulator west({"--edition", "serial", "--address", "2", "--silent", "--quiet"});
    Simulator loose({"--edition", "serial", "--address", "9", "--quiet"});
    ASSERT_TRUE(east.Ready() && west.Ready() && loose.Ready());

    // Three runs against station 1: a status read, a write, and a read of 82. The history keeps
    // only one status line, so only the read of 113 counts as a status read, while all three are
    // counted as commands.
    EXPECT_EQ(Cli({"read", "113", "--port", east.Path(), "--address", "1"}).status, 0);
    EXPECT_EQ(Cli({"write", "56", "-5", "--port", east.Path(), "--address", "1"}).status, 0);
    EXPECT_EQ(Cli({"read", "82", "--port", east.Path(), "--address", "1"}).status, 0);
    // Exit status 3 means no answer came. Two of these reach LostAfter=2, which raises the alarm.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Cli({"read", "113", "--port", west.Path(), "--address", "2"}).status, 3);
    EXPECT_EQ(Cli({"read", "113", "--port", loose.Path(), "--address", "9"}).status, 0);
    // Not recorded.
    EXPECT_EQ(Cli({"--no-history", "read", "113", "--port", east.Path(), "--address", "1"}).status, 0);

    // The history status columns are time, station, name, address, result, loops, inputs and
    // light, the same order as the CSV header further down.
    const CliResult status = Cli({"history", "status", "1"});
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_NE(status.out.find("\t1\t东门配电柜\t1\t正常\t"), std::string::npos) << status.out;
    EXPECT_EQ(std::count(status.out.begin(), status.out.end(), '\n'), 1) << status.out;
    const CliResult silent = Cli({"history", "status", "2"});
    // Both unanswered reads are listed, with loops 0000, inputs 00 and light 0.
    EXPECT_EQ(std::count(silent.out.begin(), silent.out.end(), '\n'), 2) << silent.out;
    EXPECT_NE(silent.out.find("\t2\t西湖路二号柜\t2\t失联\t0000\t00\t0\n"), std::string::npos) << silent.out;
    // A controller address that no station has is kept under station 0 and its address.
    EXPECT_NE(Cli({"history", "status", "0", "9"}).out.find("\t0\t-\t9\t正常\t"), std::string::npos);

    // Three command rows come from read 113, write 56 and read 82; the --no-history read adds
    // none.
    const CliResult commands = Cli({"history", "commands", "1"});
    EXPECT_EQ(std::count(commands.out.begin(), commands.out.end(), '\n'), 3) << commands.out;
    EXPECT_NE(commands.out.find("\t56\t写\t正常\t"), std::string::npos) << commands.out;
    EXPECT_NE(commands.out.find("\t标准开灯时间校正值 -5\n"), std::string::npos) << commands.out;

    const CliResult availability = Cli({"history", "availability"});
    // The columns are station, name, address, status reads, answered reads and the percentage,
    // with rows ordered by station number. Station 1 shows 1/1 despite three commands, because
    // availability counts status reads only. West shows 2 reads and 0 answered, so 0.0%.
    EXPECT_EQ(availability.out,
              "0\t-\t9\t1\t1\t100.0%\n1\t东门配电柜\t1\t1\t1\t100.0%\n2\t西湖路二号柜\t2\t2\t0\t0.0%\n")
        << availability.out;

    // The silent station's alarm: active and unacknowledged until an operator acknowledges it.
    const CliResult alarms = Cli({"history", "alarms"});
    // Exit status 1 means an alarm is active and unacknowledged. After the acknowledgement below
    // the same alarm is still listed, yet the run exits with 0.
    EXPECT_EQ(alarms.status, 1) << alarms.err;
    // rfind with position 0 is a prefix test, so the line must start with alarm number 1.
    EXPECT_EQ(alarms.out.rfind("1\t西湖路二号柜\t失联\t-\t", 0), 0u) << alarms.out;
    // The trailing dash fields stay empty until someone acknowledges the alarm; the acknowledger
    // and the note then show up, as checked further down.
    EXPECT_NE(alarms.out.find("\t连续 2 次读状态无应答\t-\t-\t-\n"), std::string::npos) << alarms.out;
    EXPECT_EQ(std::count(alarms.out.begin(), alarms.out.end(), '\n'), 1) << alarms.out;
    const CliResult ack = Cli({"history", "ack", "1", "--by", "王工", "--note", "已派人检查"});
    EXPECT_EQ(ack.status, 0) << ack.err;
    EXPECT_EQ(ack.out, "已确认 1 条告警\n");
    // Alarm 1 is already acknowledged and alarm 7 does not exist, so the run fails with status 1
    // and names alarm 7.
    const CliResult again = Cli({"history", "ack", "1", "7", "--by", "李工"});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("告警 7 不存在或已经确认"), std::string::npos) << again.err;
    EXPECT_EQ(Cli({"history", "ack", "1"}).status, 2); // who acknowledges is always said
    const CliResult acknowledged = Cli({"history", "alarms"});
    EXPECT_EQ(acknowledged.status, 0) << acknowledged.err;
    EXPECT_NE(acknowledged.out.find("\t王工 "), std::string::npos) << acknowledged.out;
    EXPECT_NE(acknowledged.out.find("\t已派人检查\n"), std::string::npos) << acknowledged.out;

    // The file begins with the UTF-8 byte order mark, followed by a header that ends in CRLF.
    const CliResult csv = Cli({"history", "status", "2", "--csv", dir.File("west.csv")});
    EXPECT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(dir.Read("west.csv").rfind("\xEF\xBB\xBF时间,站号,站名,地址,结果,回路,输入,光照\r\n", 0), 0u);
    // A period with nothing in it.
    EXPECT_EQ(Cli({"history", "status", "1", "--to", "2000-01-01"}).out, "");
}

// Both rows written here go to station 1. One is dated 500 days back and the other about 14
// minutes back (0.01 of a day).
TEST_F(HistoryEndToEnd, OneShotReadNeverPrunesAndAHistoryThatCannotBeWrittenIsSaidAndFailsOnlyWhenRequired) {
    Simulator east({"--edition", "serial", "--address", "1", "--quiet"});
    ASSERT_TRUE(east.Ready());
    const StationRef station{1, "东门配电柜", 1};
    {
        // The second argument of Write is the count of entries that could not be recorded. The 4
        // passed in the last test comes back at the end of its detail output.
        auto store = SqliteHistoryStore::OpenForWriting(dir.path(), Now());
        store->Write({StatusRecord{Now() - 500, station, Outcome::Ok, 0, 0, false},
                      StatusRecord{Now() - 0.01, station, Outcome::Ok, 0, 0, false}},
                     0, Now());
    }
    const CliResult read = Cli({"read", "113", "--port", east.Path(), "--address", "1"});
    EXPECT_EQ(read.status, 0) << read.err;
    // An empty stderr shows that a successful history write reports nothing.
    EXPECT_EQ(read.err, "");
    // Rows older than KeepDays stay: pruning is the long-running writers' work.
    EXPECT_EQ(SqliteHistoryStore::OpenForReading(dir.path())->Db().QueryInt("SELECT count(*) FROM status"),
              3);

    // A History.db of a newer program cannot be written: the run says so, and fails only with
    // --require-history.
    {
        SqliteDb newer(dir.File("History.db"), false, false);
        // The stored version number is set above what the program knows, so the file counts as one
        // from a newer program.
        newer.Exec("PRAGMA user_version=99");
    }
    const CliResult lenient = Cli({"read", "113", "--port", east.Path(), "--address", "1"});
    EXPECT_EQ(lenient.status, 0) << lenient.err;
    EXPECT_NE(lenient.err.find("历史记录未能保存"), std::string::npos) << lenient.err;
    const CliResult strict =
        Cli({"--require-history", "read", "113", "--port", east.Path(), "--address", "1"});
    // Exit status 7 is the failure that only --require-history turns on.
    EXPECT_EQ(strict.status, 7) << strict.err;
    EXPECT_NE(strict.err.find("历史记录未能保存"), std::string::npos) << strict.err;
    // The two flags contradict each other, which is a usage error.
    EXPECT_EQ(Cli({"--require-history", "--no-history", "read", "113", "--port", east.Path()}).status, 2);
}

TEST_F(HistoryEndToEnd, DamagedFileIsMovedAsideWithALineAndADamagedAlarmStateFailsTheQuery) {
    Simulator east({"--edition", "serial", "--address", "1", "--quiet"});
    ASSERT_TRUE(east.Ready());
    // 8192 bytes of 'Z' do not form an SQLite file.
    dir.Write("History.db", std::string(8192, 'Z'));
    const CliResult read = Cli({"read", "113", "--port", east.Path(), "--address", "1"});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_NE(read.err.find("已损坏"), std::string::npos) << read.err;
    // The damaged file is renamed to History.db.corrupt- plus a suffix. The read then records into
    // a fresh file, which is why the following alarms query succeeds.
    EXPECT_NE(read.err.find(dir.File("History.db.corrupt-")), std::string::npos) << read.err;
    EXPECT_EQ(Cli({"history", "alarms"}).status, 0);

    // The alarms' state damaged: an error and exit status 2, never "no alarms".
    std::int64_t page = 0, size = 0;
    {
        SqliteDb db(dir.File("History.db"), false, false);
        // The checkpoint copies every page from the WAL into the main file and empties the WAL.
        // Without it the WAL copy of the page would still be read and the overwrite below could go
        // unnoticed.
        db.Exec("PRAGMA wal_checkpoint(TRUNCATE)");
        // rootpage counts from 1, so the byte offset is (page - 1) * size; for example page 3 with
        // 4096-byte pages starts at byte 8192.
        page = db.QueryInt("SELECT rootpage FROM sqlite_master WHERE name = 'reads_state'");
        size = db.QueryInt("PRAGMA page_size");
    }
    {
        std::fstream f(dir.File("History.db"), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp((page - 1) * size);
        // The whole root page of reads_state is overwritten with 0xFF bytes.
        const std::string garbage(static_cast<std::size_t>(size), '\xff');
        f.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    const CliResult alarms = Cli({"history", "alarms"});
    EXPECT_EQ(alarms.status, 2);
    EXPECT_EQ(alarms.out, "");
    EXPECT_NE(alarms.err.find("告警无法读出"), std::string::npos) << alarms.err;
}

TEST_F(HistoryEndToEnd, DeletedStationsRowsStayUnderTheirOldNameAndItsNumberStartsAfresh) {
    {
        auto store = SqliteHistoryStore::OpenForWriting(dir.path(), Now());
        // The first limit matches LostAfter=2, so the two Lost rows below raise an alarm.
        store->SetAlarmLimits({2, 120}); // as the settings say
        const StationRef west{2, "西湖路二号柜", 2};
        store->Write({StatusRecord{Now() - 0.02, west, Outcome::Lost, 0, 0, false},
                      StatusRecord{Now() - 0.01, west, Outcome::Lost, 0, 0, false}},
                     0, Now());
    }
    EXPECT_EQ(Cli({"history", "alarms"}).status, 1);
    const CliResult deleted = Cli({"stations", "delete", "2"});
    EXPECT_EQ(deleted.status, 0) << deleted.err;
    // Its alarm ended with it; nobody acknowledged it, so it is still listed, but nothing is active.
    const CliResult ended = Cli({"history", "alarms"});
    EXPECT_EQ(ended.status, 0);
    EXPECT_NE(ended.out.find(" 站点已删除\t"), std::string::npos) << ended.out;
    // The deleted station's rows now sit under station -1, keeping its old name and address: 2
    // reads, none answered.
    EXPECT_EQ(Cli({"history", "availability"}).out, "-1\t西湖路二号柜\t2\t2\t0\t0.0%\n");
    // A query on number 2 finds nothing, so a new station 2 would start with an empty history.
    EXPECT_EQ(Cli({"history", "status", "2"}).out, "");
    const CliResult old = Cli({"history", "status", "-1"});
    EXPECT_EQ(std::count(old.out.begin(), old.out.end(), '\n'), 2) << old.out << old.err;
}

TEST_F(HistoryEndToEnd, CsvOnStandardOutputNeutralisesFormulasAndDetailShowsTheStoredFigures) {
    // DateOf gives midnight, so day + 0.25 is 06:00, plus 300/86400.0 is 06:05, day + 0.26 is
    // 06:14:24 and day + 0.27 is 06:28:48.
    const TDateTime day = DateOf(Now());
    {
        auto store = SqliteHistoryStore::OpenForWriting(dir.path(), Now());
        const StationRef odd{5, "=1+2 南 门", 5};
        store->Write({StatusRecord{day + 0.25, odd, Outcome::Ok, 1, 0, false},
                      StatusRecord{day + 0.25 + 300 / 86400.0, odd, Outcome::Ok, 1, 0, false},
                      StatusRecord{day + 0.26, odd, Outcome::Lost, 0, 0, false},
                      StatusRecord{day + 0.27, odd, Outcome::Wrong, 0, 0, false}},
                     4, Now());
    }
    // "-" sends the CSV to standard output, which starts with the header and no byte order mark.
    // The name starting with '=' gets a leading quote, so a spreadsheet will not read it as a
    // formula.
    const CliResult csv = Cli({"history", "status", "5", "--csv", "-"});
    EXPECT_EQ(csv.status, 0) << csv.err;
    EXPECT_EQ(csv.out.rfind("时间,站号,站名,地址,结果,回路,输入,光照\r\n", 0), 0u) << csv.out;
    EXPECT_NE(csv.out.find(",5,'=1+2 南 门,5,正常,"), std::string::npos) << csv.out;
    // On the terminal a name and a time with blanks stay one column each.
    const CliResult plain = Cli({"history", "status", "5"});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(plain.out.substr(0, plain.out.find('\n')),
              FormatDateTime(day + 0.25) + "\t5\t=1+2 南 门\t5\t正常\t0001\t00\t0")
        << plain.out;

    const CliResult detail = Cli({"history", "availability", "--detail"});
    EXPECT_EQ(detail.status, 0) << detail.err;
    // Of the 4 reads, 2 were answered, giving 50.0%. The times of the first and last answered
    // reads follow, and the 4 handed to Write shows up in the last line.
    EXPECT_EQ(detail.out, "5\t=1+2 南 门\t5\t4\t2\t50.0%\t1\t1\t0\t" + FormatDateTime(day + 0.25) + "\t" +
                              FormatDateTime(day + 0.25 + 300 / 86400.0) + "\t5\n未能记录的条目: 4\n");
    // Loop 1 burned from 06:00 to the read without an answer at 06:14:24, as the answers found it.
    const CliResult burning = Cli({"history", "burning", "5"});
    EXPECT_EQ(burning.status, 0) << burning.err;
    EXPECT_EQ(burning.out, "5\t=1+2 南 门\t5\t1\t0.2\n");
    // Every row lies before the next day, so --from the next day leaves nothing.
    EXPECT_EQ(Cli({"history", "burning", "5", "--from", FormatDate(day + 1)}).out, "");
}

TEST_F(HistoryEndToEnd, HistoryCommandsRefuseBadWordsAndAMissingFile) {
    // Each entry is a usage mistake: a missing or unknown subcommand, a non-numeric station, a bad
    // or reversed date, an empty CSV path, extra words, or ack without --by.
    const std::vector<std::vector<std::string>> bad = {
        {"history"},
        {"history", "what"},
        {"history", "status"},
        {"history", "status", "x"},
        {"history", "status", "1", "--from", "yesterday"},
        {"history", "alarms", "1"},
        {"history", "status", "1", "--csv", ""},
        {"history", "status", "1", "--from", "2026-12-10", "--to", "2026-12-01"},
        {"history", "alarms", "--detail"},
        {"history", "ack", "1"},
        {"history", "ack", "x", "--by", "王工"},
        {"history", "burning", "1", "2", "3"}};
    for (const auto& words : bad) {
        const CliResult r = Cli(words, 5000);
        // Every refusal exits with status 2 and prints nothing on stdout.
        EXPECT_EQ(r.status, 2) << ::testing::PrintToString(words) << r.out;
        EXPECT_EQ(r.out, "");
    }
    // Nothing recorded yet: no file to read, and none is made by reading.
    const CliResult none = Cli({"history", "availability"}, 5000);
    // With no History.db yet, the query fails with status 2 and names the file rather than showing
    // an empty history.
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("History.db"), std::string::npos) << none.err;
}

} // namespace
} // namespace brellis::test
