// Pictures for scripts/screenshots.sh, taken only when BRELLIS_SCREENSHOT_DIR names a folder: the main
// window of every edition just after its start-up, both run-parameter pages after "读取全部" and the
// status reads against rtu-sim, the data monitor with time stamps and the decoded view of a reply, and the
// location and region dialogs over the shipped region table, and the status table fitted to the screen it
// runs on.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>

#include "dialogs/ufrmChooseLongLat.h"
#include "dialogs/ufrmInputLongitude.h"
#include "gui/mainwin/MainWindowFixture.h"
#include "pages/StatusTablePage.h"
#include "protocol/RtuData.h"
#include "widgets/DataMonitor.h"
#include "widgets/ScreenFit.h"

using namespace brellis;
using namespace brellis::test;

namespace {

class PageScreenshots : public MainWindowTest {
protected:
    // A null or empty variable both skip the test, so no picture is taken unless a folder is
    // named.
    void SetUp() override {
        const char* dir = std::getenv("BRELLIS_SCREENSHOT_DIR");
        if (dir == nullptr || *dir == '\0')
            GTEST_SKIP() << "BRELLIS_SCREENSHOT_DIR is not set";
        out = dir;
    }
    // Writes the widget's grab to out/name.png. A failed save, or a file of 1000 bytes or fewer,
    // fails the test.
    void Save(QWidget* w, const std::string& name) {
        const std::string path = out + "/" + name + ".png";
        ASSERT_TRUE(w->grab().save(QString::fromStdString(path))) << path;
        ASSERT_GT(std::filesystem::file_size(path), 1000u) << path;
    }
    std::string out;
};

} // namespace

// Each of the four editions is started in turn, sized to 1180x760 and given 300 ms before its
// picture.
TEST_F(PageScreenshots, MainWindowOfEveryEdition) {
    for (const char* program :
         {"brellis-gprs", "brellis-serial", "brellis-modbus", "brellis-modbus-internal"}) {
        Start(program);
        ASSERT_TRUE(started) << program;
        window->resize(1180, 760);
        // The condition never holds, so only the time limit can end this wait. It serves as a
        // pause for painting.
        WaitFor([] { return false; }, 300);
        Save(window.get(), std::string(program) + "-window");
        // The window is destroyed before the next Start, so each picture shows one edition only.
        window.reset();
    }
}

// The serial edition reads from rtu-sim. The port dialog is answered with the simulator's path,
// and the RTU address is set to 1.
TEST_F(PageScreenshots, PagesAfterReadingASimulatedController) {
    Simulator sim({"--edition", "serial", "--quiet"});
    ASSERT_TRUE(sim.Ready());
    Start("brellis-serial");
    ASSERT_TRUE(started);
    window->resize(1180, 760);
    Find<QLineEdit>("edtRtuAddress")->setText("1");
    PortDialogValues port;
    port.PortName = sim.Path();
    dialogs.AnswerPortSettings(port);
    Find<QPushButton>("btnReceiveAllOptions")->click();
    Find<QPushButton>("btnReceiveHolidaysList")->click();
    // A filled holiday list is taken as the sign that the reads are done. The wait allows up to 90
    // s.
    ASSERT_TRUE(WaitFor([&] { return Find<QListWidget>("lbHolidaysList")->count() > 0; }, 90000));
    Save(Find<QWidget>("pcMain")->window(), "page-run-parameters");

    auto* tabs = Find<QTabWidget>("pcMain");
    // Tab 1 is taken as the status page. Version info is the last read requested, so the wait is
    // on it.
    tabs->setCurrentIndex(1);
    for (const char* button : {"btnReceiveStartTime", "btnReceiveCurrentThemeId", "btnReceiveStatus",
                               "btnReceiveTimeStatusTable", "btnReceiveVersionInfo"})
        Find<QPushButton>(button)->click();
    ASSERT_TRUE(
        WaitFor([&] { return !Find<QPlainTextEdit>("memVersionInfo")->toPlainText().isEmpty(); }, 90000));
    Save(window.get(), "page-controller-status");
}

TEST_F(PageScreenshots, MonitorWithTimeStampsAndTheDecodedView) {
    Simulator sim({"--edition", "serial", "--quiet"});
    ASSERT_TRUE(sim.Ready());
    Start("brellis-serial");
    ASSERT_TRUE(started);
    window->resize(1180, 760);
    // Time stamps are switched on before any read, so every monitor line carries one.
    Find<QCheckBox>("chkShowTime")->setChecked(true);
    Find<QLineEdit>("edtRtuAddress")->setText("1");
    PortDialogValues port;
    port.PortName = sim.Path();
    dialogs.AnswerPortSettings(port);
    for (const char* button : {"btnReceiveRtuClock", "btnReceiveStdOnCorrection", "btnReceiveLongitude"})
        Find<QPushButton>(button)->click();
    auto* monitor = Find<QPlainTextEdit>("memMessages");
    ASSERT_TRUE(WaitFor([&] { return monitor->toPlainText().contains(QStringLiteral("经度数据")); }, 90000));
    Save(window.get(), "monitor-time-stamps");

    QWidget* view =
        window->Monitor().ShowDecodedView(LastMonitorLineWith(QStringLiteral("收到了正确的RTU时钟数据")));
    ASSERT_NE(view, nullptr);
    WaitFor([] { return false; }, 200);
    Save(view, "dialog-frame-view");
    view->close();
}

TEST_F(PageScreenshots, StatusTableInRemoteMode) {
    StartGprsRemote({"1号柜", "2号柜", "3号柜"});
    ASSERT_TRUE(window->State().PortOpen);
    window->resize(1180, 760);
    auto* page = Find<StatusTablePage>("tsStatusTab");
    page->UpdateStatusTable(2, true);
    Find<QTabWidget>("pcMain")->setCurrentWidget(page);
    WaitFor([] { return false; }, 300);
    Save(window.get(), "page-status-table");
}

// The status table as an operator sees it on the screen the program runs on (the window fitted to it, as
// the programs fit it): answering, silent and unread stations. Saved as status-table-WIDTHxHEIGHT.png.
TEST_F(PageScreenshots, StatusTableOnThisScreen) {
    // Installed before start so the window is fitted to the screen as the programs fit it.
    InstallScreenFit();
    std::vector<std::string> names;
    for (int n = 1; n <= 14; ++n)
        names.push_back(std::to_string(n) + "号路灯柜");
    StartGprsRemote(names);
    ASSERT_TRUE(window->State().PortOpen);
    RtuData& data = window->State().Data;
    const UiCallbacks ui = window->MakeUiCallbacks();
    // Stations 1 to 12 get data, and 13 and 14 stay unread. Stations 5 and 10 are reported silent.
    // Each other station's status is loaded into the shared data just before its report.
    for (int n = 1; n <= 12; ++n) {
        if (n % 5 == 0) {
            ui.StationStatus(n, true);
            continue;
        }
        // Multiples of 3 get 0x0000. Otherwise the value is shifted right by n mod 7. For example,
        // n=4 gives 0x0FFF, sent as bytes 0x0F 0xFF 0 0, and n=7 gives 0xFFFF.
        const unsigned loops = n % 3 == 0 ? 0x0000u : (0xFFFFu >> (n % 7));
        const char bytes[4] = {static_cast<char>(loops >> 8), static_cast<char>(loops & 0xFF), 0, 0};
        ASSERT_TRUE(data.Rtu42Status.LoadBytes(Bytes(bytes, 4)));
        data.Rtu42Params.SetLoopOutputs(static_cast<std::uint16_t>(n % 2 == 0 ? 0x81 : 0x03));
        ui.StationStatus(n, false);
    }
    window->SelectStationAt(1);
    Find<QTabWidget>("pcMain")->setCurrentWidget(Find<StatusTablePage>("tsStatusTab"));
    WaitFor([] { return false; }, 500);
    // The name uses the screen's full size, so a 1920x1080 screen gives
    // status-table-1920x1080.png.
    const QSize screen = window->screen()->geometry().size();
    Save(window.get(),
         "status-table-" + std::to_string(screen.width()) + "x" + std::to_string(screen.height()));
}

TEST_F(PageScreenshots, LocationAndRegionDialogs) {
#ifdef BRELLIS_PROGRAMS_DIR
    // The shipped region table is copied only when the programs folder is defined at build time.
    std::filesystem::copy_file(BRELLIS_PROGRAMS_DIR "/LongLat.Ini", dir.File("LongLat.Ini"));
#endif
    Start("brellis-serial");
    ASSERT_TRUE(started);
    TfrmInputLongitude location(window->State().Store.get(), window.get());
    location.Values.Longitude = 103.39;
    location.Values.Latitude = 23.37;
    location.Values.TimeZone = 8;
    location.show();
    WaitFor([] { return false; }, 200);
    Save(&location, "dialog-location");

    TfrmChooseLongLat region(*window->State().Store, window.get());
    // Fill must succeed, and the tree needs more than ten top-level entries. The fifth entry is
    // then expanded and its first child selected, so the picture shows an open region.
    ASSERT_TRUE(region.Fill());
    auto* tree = region.findChild<QTreeWidget*>("tvLongLat");
    ASSERT_GT(tree->topLevelItemCount(), 10);
    tree->topLevelItem(4)->setExpanded(true);
    tree->setCurrentItem(tree->topLevelItem(4)->child(0));
    region.show();
    WaitFor([] { return false; }, 200);
    Save(&region, "dialog-region");
}
