// Cost of the store's operations on a large data folder: a register of 1000 stations (with their loop
// names) and a library of 200 themes with all 16 loops in use, both GBK as the Windows tool writes them.
// Every operation reads (and where it changes something, writes) its file when it is called.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "stations/DataStoreIni.h"
#include "util/Gbk.h"
#include "util/Strings.h"

using namespace brellis;

namespace {

constexpr int kStations = 1000;
constexpr int kThemes = 200;

std::string StationName(int n) {
    return "控制柜" + PadLeft(std::to_string(n), 4, '0');
}

std::string Phone(int n) {
    return "1380000" + PadLeft(std::to_string(n), 4, '0');
}

std::string ThemeName(int n) {
    return "方案" + PadLeft(std::to_string(n), 3, '0');
}

// Built by appending: GCC 12 warns falsely (-Wrestrict) about some chains of literal + string.
std::string RegisterText() {
    std::string text;
    for (int n = 1; n <= kStations; ++n) {
        const std::string number = std::to_string(n);
        text.append("[").append(number).append("]\r\nName=").append(StationName(n));
        text.append("\r\nCommDevice=0\r\nRtuAddress=").append(number);
        text.append("\r\nPhoneNumber=")
            .append(Phone(n))
            .append("\r\nLoopsAreStreetLamp=5\r\nIpAddress=10.0.");
        text.append(std::to_string(n / 256)).append(".").append(std::to_string(n % 256));
        text.append("\r\nIpPort=6000\r\nAnswered=1\r\n");
        for (int loop = 1; loop <= kMaxLoops; ++loop) {
            const std::string l = std::to_string(loop);
            text.append("LoopsName").append(l).append("=第").append(l).append("回路\r\n");
        }
    }
    return text;
}

TTheme SampleTheme() {
    TTheme theme{};
    for (int n = 0; n < kLoopsPerTheme; ++n) {
        TOnOffInfo& loop = theme[n];
        loop.IsStreetLamp = n % 2 == 1;
        loop.Pairs[0] = {true, EncodeTime(18, n), kModeClock, EncodeTime(6, n), kModeSun, 1, "", false};
        loop.Pairs[1] = {true, EncodeTime(23, 0), kModeClock, EncodeTime(5, 0), kModeClock, 2, "", true};
    }
    return theme;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// The data folder, made once for the whole run and removed at its end.
class DataFolder {
public:
    DataFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "brellis-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
        WriteFile(path_ + "/" + kStationsFileName, Utf8ToGbk(RegisterText()));
        // One theme saved by the store shows the library's lines; the other themes repeat them.
        const std::string scratch = path_ + "/scratch";
        std::filesystem::create_directory(scratch);
        if (!TIDataTest(scratch).SaveTheme("T", SampleTheme()))
            throw std::runtime_error("theme not saved");
        const IniDocument one = IniFile(scratch + "/" + kThemesFileName).Load();
        std::string names = "[Names]\r\n";
        std::string loops;
        for (int n = 1; n <= kThemes; ++n) {
            names.append(ThemeName(n)).append("=2024-01-01 00:00:00\r\n");
            for (int loop = 1; loop <= kLoopsPerTheme; ++loop) {
                loops.append("[")
                    .append(ThemeName(n))
                    .append("_")
                    .append(std::to_string(loop))
                    .append("]\r\n");
                for (const auto& [key, value] : one.Values(std::string("T_").append(std::to_string(loop))))
                    loops.append(key).append("=").append(value).append("\r\n");
            }
        }
        WriteFile(path_ + "/" + kThemesFileName, Utf8ToGbk(names + loops));
    }
    ~DataFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

const DataFolder& Folder() {
    static const DataFolder folder;
    return folder;
}

void BM_ListStations(benchmark::State& state) {
    const TIDataTest store(Folder().path());
    std::vector<TStationEntry> list;
    for (auto _ : state) {
        store.ListStations(list);
        if (list.size() != kStations)
            state.SkipWithError("wrong station count");
    }
}
BENCHMARK(BM_ListStations)->Unit(benchmark::kMillisecond);

void BM_FindStationByPhone(benchmark::State& state) {
    const TIDataTest store(Folder().path());
    TStationRecord station;
    for (auto _ : state) {
        if (!store.FindStationByPhone(Phone(kStations), station) || station.Number != kStations)
            state.SkipWithError("last station not found");
    }
}
BENCHMARK(BM_FindStationByPhone)->Unit(benchmark::kMillisecond);

// The duplicate test runs over every station; the name is taken, so the file stays as it is.
void BM_AddStation(benchmark::State& state) {
    TIDataTest store(Folder().path());
    for (auto _ : state) {
        if (store.AddStation(StationName(kStations), 0, 0, "", kStations + 1) != 0)
            state.SkipWithError("duplicate was added");
    }
}
BENCHMARK(BM_AddStation)->Unit(benchmark::kMillisecond);

void BM_LoadTheme(benchmark::State& state) {
    const TIDataTest store(Folder().path());
    TTheme theme{};
    TDateTime savedAt = 0;
    for (auto _ : state) {
        if (!store.LoadTheme(ThemeName(kThemes / 2), savedAt, theme) || !theme[15].Pairs[1].IsUsed)
            state.SkipWithError("theme not loaded");
    }
}
BENCHMARK(BM_LoadTheme)->Unit(benchmark::kMillisecond);

// Saving a theme again replaces its keys in place: the file keeps its size from one save to the next.
// Every save moves the switch-on time of each loop, as an operator's change would.
void BM_SaveTheme(benchmark::State& state) {
    TIDataTest store(Folder().path());
    TTheme themes[2] = {SampleTheme(), SampleTheme()};
    for (TOnOffInfo& loop : themes[1])
        loop.Pairs[0].OnTime = EncodeTime(19, 30);
    int next = 0;
    for (auto _ : state) {
        if (!store.SaveTheme(ThemeName(kThemes / 2), themes[next]))
            state.SkipWithError("theme not saved");
        next = 1 - next;
    }
}
BENCHMARK(BM_SaveTheme)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
