// brellis-cli sun: the day's sunset and sunrise from the built-in tables.
#include "Cli.h"
#include "schedule/SunTable.h"
#include "util/DateTime.h"
#include "util/Strings.h"

namespace brellis::cli {
namespace {

int SunCommand(Context& ctx) {
    ExpectWords(ctx, 4, "sun LONGITUDE LATITUDE YYYY-MM-DD ZONE");
    const double longitude = ParseDecimal(ctx.words[0], "longitude");
    const double latitude = ParseDecimal(ctx.words[1], "latitude");
    TDateTime date = 0;
    if (!TryParseDate(ctx.words[2], date))
        throw UsageError("not a date (YYYY-MM-DD): " + ctx.words[2]);
    const double zone = ParseDecimal(ctx.words[3], "time zone");
    TDateTime sunset = 0, sunrise = 0;
    // When the calculation fails, the times are still printed behind "failed ", and the exit
    // status is 1. The times start at 0, and the output shows whatever CalcSunTimes left in them.
    const bool ok = CalcSunTimes(sunset, sunrise, longitude, latitude, date, zone);
    ctx.out << (ok ? "" : "failed ") << "sunset=" << FormatHourMinute(sunset)
            << " sunrise=" << FormatHourMinute(sunrise) << "\n";
    return ok ? 0 : 1;
}

const Registration kSun("sun", "sun LONGITUDE LATITUDE YYYY-MM-DD ZONE   sunset and sunrise of a day",
                        SunCommand);

} // namespace
} // namespace brellis::cli
