// The two remote pages as an operator sees them (GPRS edition, remote mode, a few stations): no caption is
// cut off, and every edit and list can be reached by its label or carries a name of its own. With
// BRELLIS_SCREENSHOT_DIR set, the window is also saved as a PNG per page (scripts/screenshots.sh).
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include <cstdlib>

#include "gui/mainwin/MainWindowFixture.h"
#include "protocol/RtuData.h"
#include "stations/DataStoreIni.h"

using namespace brellis;
using namespace brellis::test;

namespace {

class RemotePagesLayoutTest : public MainWindowTest {
protected:
    void SetUp() override {
        Start("brellis-gprs");
        ASSERT_TRUE(started);
        window->resize(1200, 800);
        Find<QComboBox>("cmbControlMode")->setCurrentIndex(1);
        TIDataTest& store = *window->State().Store;
        const char* names[] = {"东门配电柜", "西湖路二号柜", "火车站广场"};
        for (int n = 1; n <= 3; ++n)
            store.AddStation(names[n - 1], 2, 0xFFFF, "1380000000" + std::to_string(n), n);
        window->RefreshStationList();
    }

    // Shows the tab, checks its captions and names, and saves the window when asked to.
    void Check(const char* tab, const char* file) {
        QWidget* page = Find<QWidget>(tab);
        auto* tabs = Find<QTabWidget>("pcMain");
        tabs->setCurrentWidget(page);
        QCoreApplication::processEvents();
        for (QAbstractButton* b : page->findChildren<QAbstractButton*>()) {
            if (b->isVisibleTo(window.get())) {
                EXPECT_GE(b->width(), b->sizeHint().width()) << b->objectName().toStdString();
            }
        }
        for (QLabel* l : page->findChildren<QLabel*>()) {
            if (l->isVisibleTo(window.get()) && !l->text().isEmpty()) {
                EXPECT_GE(l->width(), l->minimumSizeHint().width()) << l->objectName().toStdString();
            }
        }
        for (QWidget* w : page->findChildren<QWidget*>()) {
            if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QComboBox*>(w) &&
                !qobject_cast<QAbstractSpinBox*>(w))
                continue;
            // The edit inside a combo box or a time picker is named by its owner.
            if (qobject_cast<QComboBox*>(w->parentWidget()) ||
                qobject_cast<QAbstractSpinBox*>(w->parentWidget()))
                continue;
            bool named = !w->accessibleName().isEmpty();
            for (QLabel* l : page->findChildren<QLabel*>())
                named = named || l->buddy() == w;
            EXPECT_TRUE(named) << w->objectName().toStdString();
        }
        if (const char* dir = std::getenv("BRELLIS_SCREENSHOT_DIR")) {
            EXPECT_TRUE(window->grab().save(QString::fromUtf8(dir) + "/" + file));
        }
    }
};

TEST_F(RemotePagesLayoutTest, TheStatusTableShowsWholeCaptionsAndNamedInputs) {
    RtuData& data = window->State().Data;
    data.Rtu42Status.LoadBytes(Bytes("\x05\x81\x81\x00", 4));
    data.Rtu42Params.SetLoopOutputs(0x81);
    const UiCallbacks ui = window->MakeUiCallbacks();
    ui.StationStatus(1, false);
    ui.StationStatus(3, true);
    Check("tsStatusTab", "remote-status-table.png");
}

TEST_F(RemotePagesLayoutTest, TheAutomaticSendingPageShowsWholeCaptionsAndNamedInputs) {
    Find<QCheckBox>("cbAutoRun")->click();
    Check("tsAutoRun", "remote-auto-run.png");
}

} // namespace
