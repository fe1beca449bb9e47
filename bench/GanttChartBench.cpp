// Cost of a hover over the theme charts: the bars of a full theme (16 loops, six pairs each) computed with
// the hovered loop highlighted and both charts painted, offscreen, as the schedule page does on every move.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdlib>

#include "app/SchedulePageRules.h"
#include "schedule/SunTable.h"
#include "support/SchedulePair.h"
#include "widgets/GanttChart.h"
#include "WidgetBenchMain.h"

using namespace brellis;

namespace {

TTheme FullTheme() {
    TTheme theme;
    ResetTheme(theme);
    for (int n = 0; n < kLoopsPerTheme; ++n) {
        TOnOffInfo& loop = theme[static_cast<std::size_t>(n)];
        loop.Pairs[0] = Pair(kModeSun, 0, kModeClock, EncodeTime(19, 30));
        loop.Pairs[1] = Pair(kModeBeforeSunset, EncodeTime(0, 20), kModeAfterSunset, EncodeTime(2, 0));
        loop.Pairs[2] = Pair(kModeClock, EncodeTime(21, 0), kModeClock, EncodeTime(22, 15));
        loop.Pairs[3] = Pair(kModeRelative, EncodeTime(0, 30), kModeRelative, EncodeTime(1, 0));
        loop.Pairs[4] = Pair(kModeClock, EncodeTime(2, 0), kModeClock, EncodeTime(3, 0));
        loop.Pairs[5] = Pair(kModeBeforeSunrise, EncodeTime(1, 0), kModeSun, 0);
    }
    return theme;
}

void HoverRedraw(benchmark::State& state) {
    SetSunsetTime(EncodeTime(18, 41));
    SetSunriseTime(EncodeTime(6, 9));
    const TTheme theme = FullTheme();
    GanttChart left;
    GanttChart right;
    left.SetRows(1, 8);
    right.SetRows(9, 8);
    for (GanttChart* chart : {&left, &right})
        chart->resize(420, 300);
    QImage image(QSize(420, 300) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2); // a HiDPI screen: the heavier case
    int loop = 0;
    for (auto _ : state) {
        loop = loop % kLoopsPerTheme + 1;
        const TThemeCharts charts = ThemeCharts(&theme, loop);
        for (GanttChart* chart : {&left, &right}) {
            chart->SetBars(chart == &left ? charts.Left : charts.Right);
            chart->SetAxis(charts.AxisMin, charts.AxisMax);
            chart->SetHighlightedRow(loop);
            QPainter painter(&image);
            chart->render(&painter);
        }
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(HoverRedraw)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    return brellis::RunWidgetBenchmarks(argc, argv);
}
