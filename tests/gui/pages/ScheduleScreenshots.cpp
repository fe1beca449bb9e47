// Pictures of the schedule page and its dialogs for the documentation, taken only when
// BRELLIS_SCREENSHOT_DIR names a folder (scripts/screenshots.sh sets it).
#include <QDir>
#include <QLineEdit>
#include <QTabWidget>

#include <cstdlib>

#include "app/SchedulePageRules.h"
#include "dialogs/ChooseLoopModeFrm.h"
#include "dialogs/ufrmChooseTheme.h"
#include "gui/mainwin/MainWindowFixture.h"
#include "pages/SchedulePage.h"
#include "stations/DataStoreIni.h"
#include "support/SchedulePair.h"
#include "widgets/ThemeEditor.h"

using namespace brellis;
using namespace brellis::test;

namespace {

// Loops 0 to 3 run from sunset to sunrise, loops 4 to 7 have two pairs with offsets from sunset
// and sunrise, and loops 8 to 11 have three clock and sun pairs. Loops 12 and 13 are street lamps,
// and the extra Pair arguments are passed as they are. Loops 14 and 15 stay as ResetTheme left
// them.
TTheme RealisticTheme() {
    TTheme theme;
    ResetTheme(theme);
    const auto T = [](int h, int m) { return EncodeTime(h, m); };
    for (int n = 0; n < 4; ++n)
        theme[n].Pairs[0] = Pair(kModeSun, 0, kModeSun, 0);
    for (int n = 4; n < 8; ++n) {
        theme[n].Pairs[0] = Pair(kModeAfterSunset, T(0, 10), kModeClock, T(23, 30));
        theme[n].Pairs[1] = Pair(kModeClock, T(4, 50), kModeBeforeSunrise, T(0, 15));
    }
    for (int n = 8; n < 12; ++n) {
        theme[n].Pairs[0] = Pair(kModeClock, T(18, 30), kModeClock, T(22, 0));
        // 23:00 to 1:00 runs across midnight.
        theme[n].Pairs[1] = Pair(kModeClock, T(23, 0), kModeClock, T(1, 0));
        theme[n].Pairs[2] = Pair(kModeClock, T(5, 0), kModeSun, 0);
    }
    // Two loops as a 16-loop controller reports them: lamps modes changing through the night.
    for (int n = 12; n < 14; ++n) {
        theme[n].IsStreetLamp = true;
        theme[n].Pairs[0] = Pair(kModeSun, 0, kModeSun, 0, 1);
        theme[n].Pairs[1] = Pair(kModeClock, T(23, 0), kModeClock, 0, 2, true);
        theme[n].Pairs[2] = Pair(kModeClock, T(4, 30), kModeClock, 0, 1);
    }
    return theme;
}

class ScheduleScreenshots : public MainWindowTest {
protected:
    void SetUp() override {
        // When the variable is unset or empty, the test is skipped rather than failed, so ordinary
        // runs write no files.
        const char* dir = std::getenv("BRELLIS_SCREENSHOT_DIR");
        if (dir == nullptr || *dir == '\0')
            GTEST_SKIP() << "BRELLIS_SCREENSHOT_DIR is not set";
        out = QString::fromLocal8Bit(dir);
        // mkpath creates any missing parent folders and also succeeds when the folder already
        // exists.
        QDir().mkpath(out);
        Start("brellis-serial");
        ASSERT_TRUE(started);
        // A fixed size makes every run grab pictures of the same dimensions.
        window->resize(1180, 800);
        page = window->findChild<SchedulePage*>();
        window->findChild<QTabWidget*>("pcMain")->setCurrentWidget(page);
        window->State().PageThemes[0] = RealisticTheme();
        // The charts are redrawn explicitly because theme 0 was replaced directly in the state.
        page->Editor()->DrawThemeCharts();
        QCoreApplication::processEvents();
    }

    void Save(QWidget* w, const char* name) {
        QCoreApplication::processEvents();
        // grab renders the widget, and the ".png" suffix picks the format; if the save fails, the
        // file name is reported.
        ASSERT_TRUE(w->grab().save(out + "/" + name)) << name;
    }

    QString out;
    SchedulePage* page = nullptr;
};

TEST_F(ScheduleScreenshots, SchedulePageAndDialogs) {
    Save(window.get(), "schedule-page.png");
    page->Editor()->HoverLoop(10);
    Save(window.get(), "schedule-page-hover.png");

    auto* tabs = window->findChild<QTabWidget*>("pcMain");
    tabs->setCurrentWidget(window->findChild<QWidget*>("tsSetTempTimer"));
    Save(window.get(), "temp-on-off-page.png");
    tabs->setCurrentWidget(page);

    TfrmChooseLoopMode loop;
    // Loop 9 is one of the three-pair loops.
    loop.Value = RealisticTheme()[9];
    loop.Prepare();
    loop.show();
    Save(&loop, "loop-mode-dialog.png");

    TIDataTest& store = *window->State().Store;
    // The two saved themes give the library dialog rows to list.
    store.SaveTheme("全夜灯", RealisticTheme());
    store.SaveTheme("半夜灯节能", RealisticTheme());
    TfrmChooseTheme library(store);
    library.Tag = kChooseLoad;
    library.Prepare();
    library.show();
    library.resize(library.sizeHint());
    // Events are processed after the resize so the dialog is laid out before it is grabbed.
    QCoreApplication::processEvents();
    Save(&library, "theme-library-dialog.png");
}

} // namespace
