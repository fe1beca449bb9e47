// brellis-cli themes check: a theme of the library over a whole year at one place.
#include <fstream>
#include <optional>
#include <sys/stat.h>

#include "Cli.h"
#include "app/SchedulePageRules.h"
#include "schedule/YearCheck.h"
#include "stations/DataStoreIni.h"
#include "util/Clock.h"
#include "util/Error.h"
#include "util/Paths.h"
#include "util/Strings.h"

namespace brellis::cli {
namespace {

// Both usage errors below put "brellis-cli " in front of this text.
constexpr const char* kUsage =
    "themes check NAME --longitude X --latitude Y [--zone Z] [--year YYYY] [--csv FILE] [--on-correction M] "
    "[--off-correction M]";

} // namespace

int ThemesCheckCommand(Context& ctx) {
    std::optional<std::string> name;
    std::optional<double> longitude;
    std::optional<double> latitude;
    TYearCheckPlace place;
    int year = DecodeDateTime(Today()).year;
    std::string csvPath;
    TYearCheckOptions options;
    // The loop starts at 1 to skip the word "check". Any word not starting with "--" is taken as
    // the theme name, and a second such word is a usage error.
    for (std::size_t i = 1; i < ctx.words.size(); ++i) {
        const std::string& word = ctx.words[i];
        if (word.rfind("--", 0) != 0) {
            if (name)
                throw UsageError("usage: brellis-cli " + std::string(kUsage));
            name = word;
            continue;
        }
        if (i + 1 >= ctx.words.size())
            throw UsageError(word + " needs a value");
        // The next word is always taken as the value, so --zone --year would try to parse "--year"
        // as a decimal.
        const std::string& value = ctx.words[++i];
        if (word == "--longitude")
            longitude = ParseDecimal(value, "longitude");
        else if (word == "--latitude")
            latitude = ParseDecimal(value, "latitude");
        else if (word == "--zone")
            place.TimeZone = ParseDecimal(value, "time zone");
        else if (word == "--year")
            year = static_cast<int>(ParseInteger(value, 1900, 2099, "year"));
        else if (word == "--csv") {
            if (value.empty())
                throw UsageError("--csv needs a file name");
            csvPath = value;
        } else if (word == "--on-correction")
            options.OnCorrection = static_cast<int>(ParseInteger(value, -127, 127, "switch-on correction"));
        else if (word == "--off-correction")
            options.OffCorrection = static_cast<int>(ParseInteger(value, -127, 127, "switch-off correction"));
        else
            throw UsageError("unknown option: " + word);
    }
    // The zone may be left out because the place keeps its own default. The name, longitude and
    // latitude have no default and must all be given.
    if (!name || !longitude || !latitude)
        throw UsageError("usage: brellis-cli " + std::string(kUsage));
    place.Longitude = *longitude;
    place.Latitude = *latitude;

    InitPaths(ctx.options.dataDir);
    const TIDataTest store(DataFolder());
    TTheme theme{};
    TDateTime savedAt = 0;
    if (!store.LoadTheme(*name, savedAt, theme))
        throw UsageError("no theme named \"" + *name + "\" in the library");
    // Checked as the window loads it, so that both give the same hours and findings.
    NormaliseLoadedTheme(theme);

    TYearCheck check;
    try {
        // A GeneralError from the year check is passed on as a UsageError carrying the same
        // message.
        check = CheckYear(theme, place, year, options);
    } catch (const GeneralError& e) {
        throw UsageError(e.what());
    }
    if (!csvPath.empty()) {
        // Opening a FIFO or a device for writing would block or write somewhere unexpected.
        struct stat st {};
        // A failing stat, for example when no file exists, lets the file be created. Only an
        // existing non-regular file is refused.
        if (stat(csvPath.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            throw UsageError("not a regular file: " + csvPath);
        std::ofstream csv(csvPath, std::ios::binary | std::ios::trunc);
        csv << YearCheckCsv(check);
        // The stream is closed before it is tested, so an error while flushing the last bytes is
        // still reported.
        csv.close();
        if (!csv)
            throw UsageError("cannot write " + csvPath);
    }
    ctx.out << YearCheckReport(check);
    // The CSV is written before the report is printed. Any finding makes the exit status 1.
    return check.Findings.empty() ? 0 : 1;
}

} // namespace brellis::cli
