/*
 * Simulates a lighting theme over every night of a year at one place and compares it with the real
 * sun. For each date CheckYear takes the controller's table sunset and sunrise from CalcSunTimes,
 * shifted by the corrections, and the real sun from CalcRealSunTimes; each day's morning result is
 * reused as the next day's evening, so every date is computed once. SwitchLoop turns each used
 * loop into ordered lit intervals in night values (0.5 the starting noon, 1.5 the next noon).
 * LitInDaylight, DarkAtNight and the off-before-on gap measure deviations, which RunCollector
 * folds into runs of consecutive nights. YearCheckCsv and YearCheckReport format the result;
 * ThemeNight gives a single night with no real-sun comparison.
 */
#include "schedule/YearCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>

#include "schedule/SunPosition.h"
#include "schedule/SunTable.h"
#include "util/Error.h"

namespace brellis {

namespace {

constexpr double kMinutesPerDay = 1440.0;
constexpr double kNightStart = 0.5; // the noon a night begins with
constexpr double kNightEnd = 1.5;   // the next noon
// The midnight inside the night; NightSky uses it both as a daylight edge on polar days and as an
// empty dark window.
constexpr double kMidnight = 1.0;

std::string TwoDigits(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", n);
    return text;
}

// Adds the lit time of one switch-on at `on` and switch-off at `off`. A switch-off that comes before its
// switch-on keeps the loop lit from the switch-on through the next noon, as it was from the noon before.
void AddLit(TLoopNight& night, double on, double off, double& offBeforeOn) {
    // Equal on and off times add nothing. Each call adds at most two intervals, which is what
    // kMaxLitIntervals (two per pair) leaves room for.
    if (on < off) {
        night.Intervals[night.Count++] = {on, off};
    } else if (on > off) {
        // Example: on 0.8 (19:12), off 0.7 (16:48) gives [0.8, 1.5] and [0.5, 0.7], and a gap of
        // 0.1 * 1440 = 144 minutes.
        night.Intervals[night.Count++] = {on, kNightEnd};
        night.Intervals[night.Count++] = {kNightStart, off};
        offBeforeOn = std::max(offBeforeOn, (on - off) * kMinutesPerDay);
    }
}

// Orders the intervals and joins those that touch, so that overlapping pairs are counted once.
void Normalise(TLoopNight& night) {
    auto* first = night.Intervals.data();
    // Sorting by start lets one pass merge. Touching intervals join too (From equal to the
    // previous To), e.g. [0.8, 1.2], [1.1, 1.3], [1.3, 1.4] become [0.8, 1.4].
    std::sort(first, first + night.Count,
              [](const TLitInterval& a, const TLitInterval& b) { return a.From < b.From; });
    int kept = 0;
    for (int i = 0; i < night.Count; ++i) {
        if (kept > 0 && night.Intervals[i].From <= night.Intervals[kept - 1].To)
            night.Intervals[kept - 1].To = std::max(night.Intervals[kept - 1].To, night.Intervals[i].To);
        else
            night.Intervals[kept++] = night.Intervals[i];
    }
    night.Count = kept;
    // LitMinutes is summed only from the merged intervals, so overlapping pairs count once: [0.8,
    // 1.4] gives 864 minutes.
    night.LitMinutes = 0;
    for (int i = 0; i < kept; ++i)
        night.LitMinutes += (night.Intervals[i].To - night.Intervals[i].From) * kMinutesPerDay;
}

// One loop's night as the controller switches it; returns the largest switch-off-before-switch-on gap.
double SwitchLoop(const TOnOffInfo& loop, TDateTime sunset, TDateTime sunrise, TLoopNight& night) {
    // Resetting first lets a caller pass a reused TLoopNight; an unused loop comes back empty with
    // 0 minutes.
    night = TLoopNight{};
    double offBeforeOn = 0;
    const int used = UsedPairCount(loop);
    if (used == 0)
        return 0;
    if (!loop.IsStreetLamp) {
        double previousOff = 0;
        for (int i = 1; i <= used; ++i) {
            // Each pair's on time is computed with the previous pair's off time (0 for the first
            // pair).
            const double on = PairOnTimeAt(loop, i, previousOff, sunset, sunrise);
            const double off = PairOffTimeAt(loop, i, on, sunset, sunrise);
            AddLit(night, on, off, offBeforeOn);
            previousOff = off;
        }
    } else {
        // One night from pair 1's switch-on to its switch-off; later pairs change the lamps at their on
        // times, and lamps mode 15 leaves every lamp dark until the next change. A change outside the night
        // changes nothing.
        const double start = PairOnTimeAt(loop, 1, 0, sunset, sunrise);
        const double end = PairOffTimeAt(loop, 1, start, sunset, sunrise);
        // A street-lamp night that is empty or wraps past noon is treated as one ordinary pair,
        // and the later pairs are ignored.
        if (start >= end) {
            AddLit(night, start, end, offBeforeOn);
        } else {
            double from = start;
            std::int32_t lamps = loop.Pairs[0].LampsMode;
            for (int i = 2; i <= used; ++i) {
                // Clamping keeps change times from moving backwards or past the night's end. With
                // from 0.8 and end 1.25, a change computed at 1.3 becomes 1.25, so every later
                // segment is empty.
                const double change =
                    std::clamp<double>(PairOnTimeAt(loop, i, from, sunset, sunrise), from, end);
                // The segment up to this change burns under the lamps mode in force before it.
                if (lamps != kLampsAllOff && from < change)
                    night.Intervals[night.Count++] = {from, change};
                from = change;
                // Pairs[i - 1] is pair i, whose lamps mode applies from its change onward.
                lamps = loop.Pairs[i - 1].LampsMode;
            }
            if (lamps != kLampsAllOff && from < end)
                night.Intervals[night.Count++] = {from, end};
        }
    }
    Normalise(night);
    return offBeforeOn;
}

bool IsEvening(TDateTime time) {
    return TimeOfDay(time) >= kNightStart;
}

// A loop meant to burn all night: it starts at (or near) sunset or in the evening, and ends at (or near)
// sunrise or in the morning. Gaps in between are the operator's choice; only the two ends are checked.
bool MeantAllNight(const TOnOffInfo& loop) {
    const int used = UsedPairCount(loop);
    if (used == 0)
        return false;
    const TOnceOnOffInfo& first = loop.Pairs[0];
    // For street lamps the night ends at pair 1's switch-off, so the end check uses pair 1.
    const TOnceOnOffInfo& last = loop.IsStreetLamp ? loop.Pairs[0] : loop.Pairs[used - 1];
    const std::int32_t on = first.OnTimeMode;
    const bool eveningStart = on == kModeSun || on == kModeRelative || on == kModeBeforeSunset ||
                              on == kModeAfterSunset || (on == kModeClock && IsEvening(first.OnTime));
    const std::int32_t off = last.OffTimeMode;
    const TDateTime offClock = TimeOfDay(last.OffTime);
    // A clock switch-off counts as morning from 03:00 up to noon.
    const bool morningEnd = off == kModeSun || off == kModeBeforeSunrise || off == kModeAfterSunrise ||
                            (off == kModeClock && offClock >= EncodeTime(3, 0) && offClock < kNightStart);
    return eveningStart && morningEnd;
}

double Overlap(const TLitInterval& a, double from, double to) {
    // Minutes of interval a that fall inside [from, to], or 0 when they do not meet.
    return std::max(0.0, std::min(a.To, to) - std::max(a.From, from)) * kMinutesPerDay;
}

struct NightSky {
    // The defaults give no daylight inside the night and an empty dark window at midnight. SkyOf
    // widens these from the real sun.
    double daylightEveningEnd = kNightStart;         // daylight from the noon up to here
    double daylightMorningStart = kNightEnd;         // and from here to the next noon
    double darkFrom = kMidnight, darkTo = kMidnight; // real night
};

NightSky SkyOf(const TSunEvents& evening, const TSunEvents& morning, TYearNight& night) {
    NightSky sky;
    if (evening.Kind == TSunDay::Normal) {
        night.HasSunset = true;
        // Example: a sunset 1110 minutes after midnight gives the night value 0.7708.
        night.Sunset = evening.SunsetMinutes / kMinutesPerDay;
        sky.daylightEveningEnd = sky.darkFrom = night.Sunset;
    } else if (evening.Kind == TSunDay::PolarDay) {
        // On a polar day the evening counts as daylight up to midnight, and darkness only begins
        // there.
        sky.daylightEveningEnd = sky.darkFrom = kMidnight;
    } else {
        sky.darkFrom = kNightStart;
    }
    if (morning.Kind == TSunDay::Normal) {
        night.HasSunrise = true;
        // The sunrise belongs to the next morning, hence the added 1: 360 minutes gives 1.25.
        night.Sunrise = 1 + morning.SunriseMinutes / kMinutesPerDay;
        sky.daylightMorningStart = sky.darkTo = night.Sunrise;
    } else if (morning.Kind == TSunDay::PolarDay) {
        sky.daylightMorningStart = sky.darkTo = kMidnight;
    } else {
        sky.darkTo = kNightEnd;
    }
    return sky;
}

double LitInDaylight(const TLoopNight& loop, const NightSky& sky) {
    double worst = 0;
    for (int i = 0; i < loop.Count; ++i) {
        // The worst single overlap with either daylight stretch is kept, not a sum. Example:
        // sunset 0.75 and lit [0.7, 1.2] gives 0.05 * 1440 = 72 minutes.
        worst = std::max(worst, Overlap(loop.Intervals[i], kNightStart, sky.daylightEveningEnd));
        worst = std::max(worst, Overlap(loop.Intervals[i], sky.daylightMorningStart, kNightEnd));
    }
    return worst;
}

// Dark time after real sunset before the loop first goes on, and before real sunrise after it last goes off.
double DarkAtNight(const TLoopNight& loop, const NightSky& sky) {
    // Two polar days leave darkFrom equal to darkTo, so there is no dark time to check.
    if (sky.darkFrom >= sky.darkTo)
        return 0;
    const TLitInterval* first = nullptr;
    const TLitInterval* last = nullptr;
    for (int i = 0; i < loop.Count; ++i) {
        const TLitInterval& a = loop.Intervals[i];
        // Intervals are sorted, so the first match is the earliest lit time in the dark and the
        // last match the latest.
        if (a.To > sky.darkFrom && a.From < sky.darkTo) {
            if (first == nullptr)
                first = &a;
            last = &a;
        }
    }
    if (first == nullptr)
        return (sky.darkTo - sky.darkFrom) * kMinutesPerDay;
    const double evening = std::max(0.0, first->From - sky.darkFrom);
    const double morning = std::max(0.0, sky.darkTo - last->To);
    // Example: dark 0.75..1.25, lit [0.77, 1.24] gives 28.8 minutes in the evening and 14.4 in the
    // morning, so 28.8. Gaps between intervals are not counted.
    return std::max(evening, morning) * kMinutesPerDay;
}

// Collects per-night deviations into runs of consecutive nights.
class RunCollector {
public:
    // Runs are written into out only by Night and Finish. Finish must be called after the last
    // night, or the runs still open are lost.
    explicit RunCollector(std::vector<TYearFinding>& out) : out_(out) {}

    void Night(int loop, TFindingKind kind, int night, double minutes, int tolerance) {
        // Rounding comes before the tolerance test: 20.4 minutes becomes 20, which tolerance 20
        // lets pass.
        const int whole = static_cast<int>(std::lround(minutes));
        if (whole <= tolerance)
            return;
        const auto key = std::make_pair(loop, static_cast<int>(kind));
        auto open = open_.find(key);
        // Nights arrive in increasing order, so a run per (loop, kind) grows only when this night
        // directly follows its last. Otherwise the old run is written out and a new one opens.
        if (open != open_.end() && open->second.LastNight == night - 1) {
            open->second.LastNight = night;
            open->second.Minutes = std::max(open->second.Minutes, whole);
            return;
        }
        if (open != open_.end())
            out_.push_back(open->second);
        open_[key] = TYearFinding{loop, kind, night, night, whole};
    }

    void Finish() {
        for (const auto& [key, run] : open_)
            out_.push_back(run);
        open_.clear();
        // Each run of one loop and kind has its own first night, so this order is fully
        // determined.
        std::sort(out_.begin(), out_.end(), [](const TYearFinding& a, const TYearFinding& b) {
            return std::tie(a.Loop, a.Kind, a.FirstNight) < std::tie(b.Loop, b.Kind, b.FirstNight);
        });
    }

private:
    std::vector<TYearFinding>& out_;
    std::map<std::pair<int, int>, TYearFinding> open_;
};

// Checked before any lookup. A zone inside -12..14 can still make the table fail for a date, which
// CheckYear reports separately.
void CheckPlace(const TYearCheckPlace& place, int year) {
    if (!(place.Longitude >= -180 && place.Longitude <= 180))
        Fail("经度应当在 -180 至 180 之间.");
    if (!(place.Latitude >= 0 && place.Latitude <= 60))
        Fail("纬度应当在 0 至 60 之间.");
    if (!(place.TimeZone >= -12 && place.TimeZone <= 14))
        Fail("时区应当在 -12 至 14 之间.");
    if (year < 1900 || year > 2099)
        Fail("年份应当在 1900 至 2099 之间.");
}

TDateTime Corrected(TDateTime time, int minutes) {
    // The correction is added and the result wrapped to a time of day. The extra whole day keeps
    // the value positive, so 00:10 with -30 minutes becomes 23:40.
    return TimeOfDay(time + minutes / kMinutesPerDay + 1);
}

} // namespace

const char* FindingKindName(TFindingKind kind) {
    switch (kind) {
    case TFindingKind::LitInDaylight:
        return "lit-in-daylight";
    case TFindingKind::DarkAtNight:
        return "dark-at-night";
    case TFindingKind::OffBeforeOn:
        return "off-before-on";
    case TFindingKind::NoLoopLit:
        return "no-loop-lit";
    case TFindingKind::TableVsSun:
        break;
    }
    // TableVsSun falls through to this shared return, which also answers any value outside the
    // enum.
    return "table-vs-sun";
}

TYearCheck CheckYear(const TTheme& theme, const TYearCheckPlace& place, int year,
                     const TYearCheckOptions& options) {
    CheckPlace(place, year);
    TYearCheck check;
    check.Year = year;
    check.Place = place;
    // Whether a loop is meant to burn all night depends only on the theme, so it is worked out
    // once per loop.
    std::array<bool, kLoopsPerTheme> allNight{};
    for (int n = 0; n < kLoopsPerTheme; ++n) {
        check.LoopInUse[n] = theme[n].Pairs[0].IsUsed;
        allNight[n] = MeantAllNight(theme[n]);
    }

    const TDateTime first = EncodeDate(year, 1, 1);
    // In a leap year there are 366 nights; the last night's morning is 1 January of the next year.
    const int days = IsLeapYear(year) ? 366 : 365;
    check.Nights.resize(days);
    RunCollector runs(check.Findings);
    // Seeds the first evening; the loop then passes each morning on as the next evening.
    TSunEvents evening = CalcRealSunTimes(place.Longitude, place.Latitude, first, place.TimeZone);
    for (int d = 0; d < days; ++d) {
        TYearNight& night = check.Nights[d];
        night.Date = first + d;
        TDateTime sunset = 0;
        TDateTime sunrise = 0;
        // A single date the table cannot give fails the whole check.
        if (!CalcSunTimes(sunset, sunrise, place.Longitude, place.Latitude, night.Date, place.TimeZone))
            Fail("内置日出日落表在这个时区给不出 " + FormatDate(night.Date) + " 的时间.");
        night.TableSunset = Corrected(sunset, options.OnCorrection);
        night.TableSunrise = Corrected(sunrise, options.OffCorrection);

        const TSunEvents morning =
            CalcRealSunTimes(place.Longitude, place.Latitude, night.Date + 1, place.TimeZone);
        const NightSky sky = SkyOf(evening, morning, night);
        evening = morning;

        double tableOff = 0;
        // The deviation is the larger of the sunset and sunrise gaps, both compared as night
        // values; a missing real time is skipped.
        if (night.HasSunset)
            tableOff = std::abs(NightKey(night.TableSunset) - night.Sunset) * kMinutesPerDay;
        if (night.HasSunrise)
            tableOff =
                std::max(tableOff, std::abs(NightKey(night.TableSunrise) - night.Sunrise) * kMinutesPerDay);
        // Loop 0 marks findings about the place rather than a loop.
        runs.Night(0, TFindingKind::TableVsSun, d, tableOff, options.TableToleranceMinutes);

        for (int n = 0; n < kLoopsPerTheme; ++n) {
            if (!check.LoopInUse[n])
                continue;
            TLoopNight& lit = night.Loops[n];
            const double offBeforeOn = SwitchLoop(theme[n], night.TableSunset, night.TableSunrise, lit);
            check.LitHours[n] += lit.LitMinutes / 60.0;
            runs.Night(n + 1, TFindingKind::LitInDaylight, d, LitInDaylight(lit, sky),
                       options.ToleranceMinutes);
            // Dark-at-night is tested only for loops that MeantAllNight accepts.
            if (allNight[n])
                runs.Night(n + 1, TFindingKind::DarkAtNight, d, DarkAtNight(lit, sky),
                           options.ToleranceMinutes);
            // Tolerance 0: any gap that rounds to at least one minute is a finding.
            runs.Night(n + 1, TFindingKind::OffBeforeOn, d, offBeforeOn, 0);
        }
    }
    runs.Finish();
    // A theme that never lights a lamp passes every other test: it is the first thing to say about it.
    double litMinutes = 0;
    for (const TYearNight& night : check.Nights)
        for (const TLoopNight& loop : night.Loops)
            litMinutes += loop.LitMinutes;
    // Inserted at the front after sorting, so it is reported first and spans night 0 to the last
    // night.
    if (litMinutes <= 0)
        check.Findings.insert(check.Findings.begin(),
                              TYearFinding{0, TFindingKind::NoLoopLit, 0, days - 1, 0});
    return check;
}

std::array<TLoopNight, kLoopsPerTheme> ThemeNight(const TTheme& theme, const TYearCheckPlace& place,
                                                  TDateTime evening, const TYearCheckOptions& options) {
    const TDateTime date = DateOf(evening);
    // The place is checked against the year of the evening's date.
    CheckPlace(place, DecodeDateTime(date).year);
    TDateTime sunset = 0;
    TDateTime sunrise = 0;
    if (!CalcSunTimes(sunset, sunrise, place.Longitude, place.Latitude, date, place.TimeZone))
        Fail("内置日出日落表在这个时区给不出 " + FormatDate(date) + " 的时间.");
    std::array<TLoopNight, kLoopsPerTheme> night{};
    for (int n = 0; n < kLoopsPerTheme; ++n)
        if (theme[n].Pairs[0].IsUsed)
            SwitchLoop(theme[n], Corrected(sunset, options.OnCorrection),
                       Corrected(sunrise, options.OffCorrection), night[n]);
    return night;
}

std::string NightValueText(double value) {
    long minutes = std::lround(value * kMinutesPerDay);
    // Wraps into 0..1439 minutes, negative values included. Example: 1.25 gives 1800, which wraps
    // to 360, so "06:00".
    minutes = ((minutes % 1440) + 1440) % 1440;
    return TwoDigits(static_cast<int>(minutes / 60)) + ":" + TwoDigits(static_cast<int>(minutes % 60));
}

std::string YearCheckCsv(const TYearCheck& check) {
    std::string out = "date,table_sunset,table_sunrise,sunset,sunrise";
    for (int n = 0; n < kLoopsPerTheme; ++n)
        if (check.LoopInUse[n])
            out += "," + TwoDigits(n + 1) + "_lit";
    out += "\n";
    for (const TYearNight& night : check.Nights) {
        out += FormatDate(night.Date) + "," + FormatHourMinute(night.TableSunset) + "," +
               FormatHourMinute(night.TableSunrise) + "," +
               (night.HasSunset ? NightValueText(night.Sunset) : "-") + "," +
               (night.HasSunrise ? NightValueText(night.Sunrise) : "-");
        for (int n = 0; n < kLoopsPerTheme; ++n)
            if (check.LoopInUse[n])
                out += "," + std::to_string(std::lround(night.Loops[n].LitMinutes));
        out += "\n";
    }
    return out;
}

std::string YearCheckReport(const TYearCheck& check) {
    std::string out;
    for (const TYearFinding& f : check.Findings) {
        // FirstNight and LastNight index Nights, so the dates shown are the evenings of the run's
        // first and last nights.
        out += "finding " + (f.Loop == 0 ? std::string("--") : TwoDigits(f.Loop)) + " " +
               FormatDate(check.Nights[f.FirstNight].Date) + ".." +
               FormatDate(check.Nights[f.LastNight].Date) + " " + FindingKindName(f.Kind) + " " +
               std::to_string(f.Minutes) + "\n";
    }
    for (int n = 0; n < kLoopsPerTheme; ++n) {
        if (!check.LoopInUse[n])
            continue;
        char hours[32];
        // Lit hours are printed to one decimal.
        std::snprintf(hours, sizeof hours, "%.1f", check.LitHours[n]);
        out += "lit " + TwoDigits(n + 1) + " " + hours + "\n";
    }
    return out;
}

} // namespace brellis
