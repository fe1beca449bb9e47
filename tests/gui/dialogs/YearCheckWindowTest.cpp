// The year check window: findings and lit hours from the core, a chosen finding marked in the plot, place
// and year recomputed at once, exports through the dialog service, and a render of a realistic theme.
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstdlib>

#include "dialogs/DialogService.h"
#include "dialogs/ufrmYearCheck.h"
#include "gui/dialogs/ModalHelper.h"
#include "support/SchedulePair.h"
#include "support/TempDir.h"
#include "util/Clock.h"

namespace brellis {
namespace {

const TYearCheckPlace kHarbin{126.63, 45.75, 8};

// A city theme as operators write them: main roads sunset to sunrise, side streets off at midnight and on
// again before sunrise, a square with a fixed 17:00 switch-on, a park off at 22:30 (which summer sunsets
// overtake), and lamps that halve at 23:00 and come back at 04:30.
TTheme CityTheme() {
    TTheme t{};
    t[0].Pairs[0] = Pair(kModeSun, 0, kModeSun, 0);
    t[1].Pairs[0] = Pair(kModeSun, 0, kModeClock, EncodeTime(0, 0));
    t[1].Pairs[1] = Pair(kModeClock, EncodeTime(4, 30), kModeSun, 0);
    t[2].Pairs[0] = Pair(kModeClock, EncodeTime(17, 0), kModeBeforeSunrise, EncodeTime(0, 10));
    t[3].Pairs[0] = Pair(kModeAfterSunset, EncodeTime(0, 15), kModeClock, EncodeTime(20, 0));
    t[4].IsStreetLamp = true;
    t[4].Pairs[0] = Pair(kModeSun, 0, kModeSun, 0, kLampsAllOn);
    t[4].Pairs[1] = Pair(kModeClock, EncodeTime(23, 0), kModeClock, 0, 2);
    t[4].Pairs[2] = Pair(kModeClock, EncodeTime(4, 30), kModeClock, 0, kLampsAllOn);
    return t;
}

int FindingRow(const TfrmYearCheck& window, const char* loop, const char* kind) {
    for (int i = 0; i < window.lvFindings->topLevelItemCount(); ++i)
        if (window.lvFindings->topLevelItem(i)->text(0) == loop &&
            window.lvFindings->topLevelItem(i)->text(2) == QString::fromUtf8(kind))
            return i;
    return -1;
}

TEST(YearCheckWindow, ShowsFindingsAndLitHoursAndMarksAChosenFinding) {
    ScriptedDialogs script;
    TfrmYearCheck window(CityTheme(), kHarbin, 2026);
    window.show();
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8("全年检查"));
    ASSERT_TRUE(window.Check().has_value());
    const TYearCheck& check = *window.Check();
    ASSERT_EQ(window.lvFindings->topLevelItemCount(), static_cast<int>(check.Findings.size()));
    ASSERT_GT(check.Findings.size(), 2u);

    // Loops in use only, each with its lit hours; the first one drawn at first.
    ASSERT_EQ(window.lbLoops->count(), 5);
    EXPECT_EQ(window.lbLoops->item(2)->text(),
              QString::fromUtf8("回路 03:  %1 小时").arg(check.LitHours[2], 0, 'f', 1));
    EXPECT_EQ(window.pbYear->Loops(), (std::set<int>{1}));
    window.lbLoops->item(1)->setCheckState(Qt::Checked);
    EXPECT_EQ(window.pbYear->Loops(), (std::set<int>{1, 2}));

    // The square's summer daylight finding: choosing it marks its nights and draws the square alone.
    const int row = FindingRow(window, "03", "白天亮灯");
    ASSERT_GE(row, 0);
    const TYearFinding& f = check.Findings[static_cast<std::size_t>(row)];
    window.lvFindings->setCurrentItem(window.lvFindings->topLevelItem(row));
    ASSERT_TRUE(window.pbYear->Marked().has_value());
    EXPECT_EQ(*window.pbYear->Marked(), std::make_pair(f.FirstNight, f.LastNight));
    EXPECT_EQ(window.lvFindings->topLevelItem(row)->text(3), QString::number(f.Minutes));

    EXPECT_EQ(window.pbYear->Loops(), (std::set<int>{3}));
    EXPECT_EQ(window.lbLoops->item(2)->checkState(), Qt::Checked);
    EXPECT_EQ(window.lbLoops->item(0)->checkState(), Qt::Unchecked);

    // Unchecking a loop takes its band out of the plot.
    window.lbLoops->item(2)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(window.pbYear->Loops().empty());
    EXPECT_TRUE(script.Log().empty());
}

TEST(YearCheckWindow, PlaceAndYearChangesRecomputeAndAnUncoveredPlaceSaysWhy) {
    ScriptedDialogs script;
    TTheme sun{};
    sun[0].Pairs[0] = Pair(kModeSun, 0, kModeSun, 0);
    TfrmYearCheck window(sun, {116.4, 39.9, 8}, 2026);
    EXPECT_EQ(window.lvFindings->topLevelItemCount(), 0);
    EXPECT_EQ(window.lblStatus->text(), QString::fromUtf8("全年没有发现问题."));

    window.edtYear->setValue(2024);
    EXPECT_EQ(window.Check()->Nights.size(), 366u);
    // A late switch-on correction moves the controller's sunset away from the real one.
    window.edtOnCorrection->setValue(40);
    ASSERT_GT(window.lvFindings->topLevelItemCount(), 0);
    EXPECT_EQ(window.lvFindings->topLevelItem(0)->text(2), QString::fromUtf8("内置日出日落表偏差"));
    window.edtOnCorrection->setValue(0);
    EXPECT_EQ(window.lvFindings->topLevelItemCount(), 0);
    window.edtLatitude->setValue(60);
    ASSERT_GT(window.lvFindings->topLevelItemCount(), 0);
    EXPECT_EQ(window.lvFindings->topLevelItem(0)->text(0), "--");

    // West of the zone the table has no times in zone 8: the reason shows, nothing can be exported.
    window.edtLongitude->setValue(-75);
    EXPECT_FALSE(window.Check().has_value());
    EXPECT_TRUE(window.lblStatus->text().startsWith(QString::fromUtf8("内置日出日落表")));
    EXPECT_EQ(window.lvFindings->topLevelItemCount(), 0);
    EXPECT_FALSE(window.btnExportCsv->isEnabled());
    window.edtTimeZone->setValue(-5);
    EXPECT_TRUE(window.Check().has_value());
    EXPECT_TRUE(window.btnExportCsv->isEnabled());
    // Every input has its label as buddy.
    for (QWidget* input :
         {static_cast<QWidget*>(window.edtLongitude), static_cast<QWidget*>(window.edtLatitude),
          static_cast<QWidget*>(window.edtTimeZone), static_cast<QWidget*>(window.edtYear)}) {
        bool found = false;
        for (QLabel* label : window.findChildren<QLabel*>())
            found = found || label->buddy() == input;
        EXPECT_TRUE(found) << input->objectName().toStdString();
    }
}

TEST(YearCheckWindow, ExportsThePlotAndTheDailyTableWhereTheOperatorChooses) {
    test::TempDir dir;
    ScriptedDialogs script;
    TfrmYearCheck window(CityTheme(), kHarbin, 2026);
    window.show();

    script.AnswerSaveFile(dir.File("year.csv"));
    QTest::mouseClick(window.btnExportCsv, Qt::LeftButton);
    EXPECT_EQ(dir.Read("year.csv"), YearCheckCsv(*window.Check()));

    script.AnswerSaveFile(dir.File("year.png"));
    QTest::mouseClick(window.btnExportPng, Qt::LeftButton);
    const QImage image(QString::fromStdString(dir.File("year.png")));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), window.pbYear->size() * window.pbYear->devicePixelRatioF());

    // Cancelled: nothing written. A folder that cannot be written: the operator is told.
    script.AnswerSaveFile(std::nullopt);
    QTest::mouseClick(window.btnExportCsv, Qt::LeftButton);
    script.AnswerSaveFile(dir.File("missing/year.csv"));
    QTest::mouseClick(window.btnExportCsv, Qt::LeftButton);
    ASSERT_EQ(script.Messages().size(), 1u);
    EXPECT_EQ(script.Messages()[0], "无法写入文件 " + dir.File("missing/year.csv") + ".");
    int asked = 0;
    for (const auto& shown : script.Log())
        asked += shown.kind == ScriptedDialogs::Shown::SaveFile;
    EXPECT_EQ(asked, 4);
}

TEST(YearCheckWindow, OneCallOpensItForAThemeAndPlaceInTheCurrentYear) {
    bool seen = false;
    test::WhenModal<TfrmYearCheck>([&seen](TfrmYearCheck* window) {
        seen = true;
        EXPECT_DOUBLE_EQ(window->edtLongitude->value(), 126.63);
        EXPECT_DOUBLE_EQ(window->edtLatitude->value(), 45.75);
        EXPECT_DOUBLE_EQ(window->edtTimeZone->value(), 8);
        EXPECT_EQ(window->edtYear->value(), DecodeDateTime(Today()).year);
        EXPECT_EQ(window->lbLoops->count(), 5);
        EXPECT_EQ(window->edtOffCorrection->value(), -3);
        QTest::mouseClick(window->btnClose, Qt::LeftButton);
    });
    ShowYearCheck(CityTheme(), 126.63, 45.75, 8, 0, -3);
    EXPECT_TRUE(seen);
}

// The plot of a realistic theme: the night shading, the chosen loop's band and the mark reach the image.
// With BRELLIS_SCREENSHOT_DIR set, the window is also saved there (scripts/screenshots.sh).
TEST(YearCheckWindow, RendersARealisticTheme) {
    ScriptedDialogs script;
    TfrmYearCheck window(CityTheme(), kHarbin, 2026);
    window.show();
    window.lvFindings->setCurrentItem(window.lvFindings->topLevelItem(FindingRow(window, "03", "白天亮灯")));
    const QImage plot = window.pbYear->grab().toImage();
    int night = 0, marked = 0, band = 0;
    for (int y = 0; y < plot.height(); y += 2)
        for (int x = 0; x < plot.width(); x += 2) {
            const QColor c = plot.pixelColor(x, y);
            night += c == QColor(0x33, 0x3f, 0x5c);
            marked += c == QColor(0xe5, 0x39, 0x35);
            band += c.red() > c.green() + 40 && c.blue() > c.green() + 40; // loop 3's purple
        }
    EXPECT_GT(night, 100);
    EXPECT_GT(marked, 10);
    EXPECT_GT(band, 100);
    if (const char* out = std::getenv("BRELLIS_SCREENSHOT_DIR")) {
        QTest::qWait(50);
        EXPECT_TRUE(window.grab().save(QString::fromUtf8(out) + "/year-check.png"));
    }
}

} // namespace
} // namespace brellis
