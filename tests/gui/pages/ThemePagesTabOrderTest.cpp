// The Tab key walks the two theme pages as they stand on the screen: the theme tabs, both charts, the
// editor's buttons, the page's controller buttons, and then the data monitor below.
#include <QApplication>
#include <QCheckBox>
#include <QTabBar>
#include <QTabWidget>

#include <string>
#include <vector>

#include "gui/mainwin/MainWindowFixture.h"
#include "pages/AutoRunPage.h"
#include "pages/SchedulePage.h"
#include "widgets/DataMonitor.h"
#include "widgets/ThemeEditor.h"

using namespace brellis;
using namespace brellis::test;

namespace {

class ThemePagesTabOrderTest : public MainWindowTest {
protected:
    // The names of the controls that Tab visits from `first` until it reaches the data monitor.
    std::vector<std::string> TabWalk(QWidget* first) {
        // The window has to be active first: QApplication::focusWidget() looks only at the active
        // window, and a key click sent to an inactive one may not move focus. Without this the
        // walk can end after the first name.
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // Using Qt::TabFocusReason gives the starting control focus the same way a Tab press
        // would. The events are then processed so that focusWidget() reports the new owner before
        // the loop reads it.
        first->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        std::vector<std::string> names;
        // The 40-step cap stops a focus cycle that never reaches the monitor. The list then shows
        // where the walk went round, and the comparison fails instead of hanging.
        for (int i = 0; i < 40; ++i) {
            QWidget* focus = QApplication::focusWidget();
            // When nothing has focus the walk stops without the "<monitor>" marker, so the
            // expected list cannot match.
            if (focus == nullptr)
                break;
            // Any widget inside the monitor counts as arriving there. The monitor's own inner Tab
            // order is left out of the result and recorded as a single marker.
            if (window->Monitor().isAncestorOf(focus)) {
                names.push_back("<monitor>");
                break;
            }
            names.push_back(focus->objectName().toStdString());
            // The Tab is sent to whichever widget holds focus now, so each press moves on from the
            // last control recorded.
            QTest::keyClick(focus, Qt::Key_Tab);
            QCoreApplication::processEvents();
        }
        return names;
    }
};

TEST_F(ThemePagesTabOrderTest, TheSchedulePageIsWalkedInScreenOrder) {
    Start("brellis-serial");
    ASSERT_TRUE(started);
    auto* page = window->findChild<SchedulePage*>();
    // Making the page current shows its controls, and hidden widgets cannot take focus.
    Find<QTabWidget>("pcMain")->setCurrentWidget(page);
    const std::vector<std::string> expected = {"tcThemes",
                                               "chtThemes",
                                               "chtThemesRight",
                                               "btnEmptyCurrentTheme",
                                               "btnLoad",
                                               "btnSave",
                                               "btnYearCheck",
                                               "btnReceiveCurrentTheme",
                                               "btnSendCurrentTheme",
                                               "btnReceiveFixedTimer",
                                               "btnSendFixedTimer",
                                               "<monitor>"};
    // The walk starts at the editor's theme tabs. Eleven named controls are expected before the
    // monitor.
    EXPECT_EQ(TabWalk(page->Editor()->Tabs()), expected);
}

TEST_F(ThemePagesTabOrderTest, TheAutomaticSendingPageIsWalkedInScreenOrder) {
    StartGprsRemote({"东门配电柜", "西湖路二号柜"});
    // This page is walked with auto run switched on. The box is clicked only when unchecked,
    // because clicking a checked box would switch it off.
    auto* autoRun = Find<QCheckBox>("cbAutoRun");
    if (!autoRun->isChecked())
        autoRun->click();
    auto* page = window->findChild<AutoRunPage*>();
    Find<QTabWidget>("pcMain")->setCurrentWidget(page);
    const std::vector<std::string> expected = {
        "btnAutoRunStdTimeTable",          "tcAutoRunThemes", "chtAutoRunThemes", "chtAutoRunThemesRight",
        "btnAutoRunEmptyCurrentTheme",     "btnAutoRunLoad",  "btnAutoRunSave",   "btnAutoRunYearCheck",
        "btnAutoRunSendCurrentThemeToAll", "<monitor>"};
    // The walk starts at the standard time table button, which on this page comes before the theme
    // tabs.
    EXPECT_EQ(TabWalk(Find<QWidget>("btnAutoRunStdTimeTable")), expected);
}

} // namespace
