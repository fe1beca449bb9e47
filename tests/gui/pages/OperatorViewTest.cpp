// What an operator meets on every page: each control a screen reader can name, no two buttons of a page
// announced alike, and every control inside the window and showing its whole text at 1024x768.
#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "gui/mainwin/MainWindowFixture.h"
#include "pages/ControllerStatusPage.h"
#include "protocol/ItemCatalogue.h"

using namespace brellis;
using namespace brellis::test;

namespace {

// Gives the event loop 30 turns, each handling pending events for up to 10 ms and then waiting 5
// ms. Layouts and deferred updates started by a tab switch have then run before the page is
// inspected. Nothing is checked; only the count of turns bounds the wait.
void Settle() {
    for (int i = 0; i < 30; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(5);
    }
}

// Filled by Walk. `unnamed` lists the controls that need a name but have none, as object name plus
// numeric role. `buttons` maps each push-button name to the object names of the buttons announcing
// it, so any entry with more than one object name is a duplicate.
struct Announced {
    std::vector<std::string> unnamed;                        // "objectName (role)"
    std::map<std::string, std::vector<std::string>> buttons; // name -> object names
};

// Push buttons, check boxes, radio buttons, combo boxes and spin boxes always need a name.
// Editable text needs one only when it is marked editable or not read-only, so a read-only display
// field is passed over. Every other role, labels included, needs none.
bool NeedsName(QAccessible::Role role, const QAccessible::State& state) {
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
        return true;
    case QAccessible::EditableText:
        return state.editable || !state.readOnly;
    default:
        return false;
    }
}

// Walks the accessibility tree depth first from `node`. The walk stops at null and at depths
// beyond 40. An invisible node is skipped together with everything below it.
void Walk(QAccessibleInterface* node, Announced& seen, int depth = 0) {
    if (node == nullptr || depth > 40)
        return;
    const QAccessible::State state = node->state();
    if (state.invisible)
        return;
    const QAccessible::Role role = node->role();
    const QString name = node->text(QAccessible::Name).trimmed();
    const QObject* object = node->object();
    const std::string id = object != nullptr ? object->objectName().toStdString() : std::string("?");
    // Only nodes backed by a widget are judged. Other accessible items are still walked through,
    // but they are never reported.
    if (object != nullptr && object->isWidgetType() && NeedsName(role, state)) {
        if (name.isEmpty())
            seen.unnamed.push_back(id + " (role " + std::to_string(role) + ")");
        // A nameless button is recorded once, in `unnamed`, and never under an empty key in
        // `buttons`.
        if (role == QAccessible::PushButton && !name.isEmpty())
            seen.buttons[name.toStdString()].push_back(id);
    }
    for (int i = 0; i < node->childCount(); ++i)
        Walk(node->child(i), seen, depth + 1);
}

class OperatorViewTest : public MainWindowTest {
protected:
    // Starts the GPRS edition in remote mode with two stations and turns automatic running on. The
    // box is clicked only when unchecked because a click toggles it. This way the pages shown only
    // in that state are among the tabs.
    void StartAllPages() {
        StartGprsRemote({"东门配电柜", "西湖路二号柜"});
        ASSERT_TRUE(started);
        auto* autoRun = Find<QCheckBox>("cbAutoRun");
        ASSERT_NE(autoRun, nullptr);
        if (!autoRun->isChecked())
            autoRun->click();
    }
};

TEST_F(OperatorViewTest, EveryControlOfEveryPageHasANameAndNoTwoButtonsOfAPageShareOne) {
    StartAllPages();
    auto* tabs = Find<QTabWidget>("pcMain");
    int pages = 0;
    for (int i = 0; i < tabs->count(); ++i) {
        if (!tabs->isTabVisible(i))
            continue;
        ++pages;
        tabs->setCurrentIndex(i);
        Settle();
        const std::string page = tabs->tabText(i).toStdString();
        Announced all;
        // The names check covers the whole window, so controls outside the tab widget are checked
        // again with each page shown.
        Walk(QAccessible::queryAccessibleInterface(window.get()), all);
        EXPECT_EQ(all.unnamed, std::vector<std::string>{}) << page;
        Announced own;
        // The duplicates check covers only the current page, so two buttons on different pages may
        // share a name.
        Walk(QAccessible::queryAccessibleInterface(tabs->currentWidget()), own);
        for (const auto& [name, ids] : own.buttons) {
            EXPECT_EQ(ids.size(), 1u) << page << ": \"" << name << "\" names " << ids.size() << " buttons";
        }
    }
    // Guards against a run that shows too few pages and so checks almost nothing.
    EXPECT_GE(pages, 6);
}

// A control whose text is cut: a label, a check box or a combo box narrower than its text needs.
std::vector<std::string> CutOrOutside(QWidget& window) {
    std::vector<std::string> faults;
    const QRect inside = window.rect();
    for (QWidget* w : window.findChildren<QWidget*>()) {
        // Skips hidden widgets, separate windows such as popups, and Qt's own children whose names
        // begin with "qt_".
        if (!w->isVisible() || w->isWindow() || w->objectName().startsWith("qt_"))
            continue;
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                             qobject_cast<QLineEdit*>(w) || qobject_cast<QLabel*>(w);
        // The edit inside a combo box or line edit belongs to its owner, which is checked in its
        // place.
        if (!control || qobject_cast<QLineEdit*>(w->parentWidget()) ||
            qobject_cast<QComboBox*>(w->parentWidget()))
            continue;
        const QRect at(w->mapTo(&window, QPoint(0, 0)), w->size());
        // Controls inside a scrolled area are reached by scrolling; the rest must be on the window.
        const std::string id =
            w->objectName().toStdString() + " \"" +
            (qobject_cast<QLabel*>(w)            ? qobject_cast<QLabel*>(w)->text().toStdString()
             : qobject_cast<QAbstractButton*>(w) ? qobject_cast<QAbstractButton*>(w)->text().toStdString()
                                                 : std::string()) +
            "\"";
        // The whole rectangle must lie within the window, so a control one pixel past the right
        // edge counts as outside.
        if (!inside.contains(at))
            faults.push_back(id + " outside");
        const auto* label = qobject_cast<QLabel*>(w);
        // Wrapping labels, picture labels and empty labels cannot be cut. Line edits and push
        // buttons are checked only for their position.
        const bool cuttable = (label != nullptr && !label->wordWrap() && label->pixmap().isNull() &&
                               !label->text().isEmpty()) ||
                              qobject_cast<QCheckBox*>(w) || qobject_cast<QComboBox*>(w);
        // For example, a check box 80 wide whose minimum size hint is 96 is reported as "… cut: 80
        // < 96".
        if (cuttable && w->width() < w->minimumSizeHint().width())
            faults.push_back(id + " cut: " + std::to_string(w->width()) + " < " +
                             std::to_string(w->minimumSizeHint().width()));
    }
    return faults;
}

TEST_F(OperatorViewTest, EveryPageFitsA1024By768ScreenWithItsTextsWhole) {
    StartAllPages();
    window->resize(1024, 768 - 60); // a title bar and a panel take their share of the screen
    Settle();
    // These fail if something, such as a page's minimum size, keeps the window larger than the
    // screen allows.
    EXPECT_LE(window->width(), 1024);
    EXPECT_LE(window->height(), 768 - 60);
    auto* tabs = Find<QTabWidget>("pcMain");
    for (int i = 0; i < tabs->count(); ++i) {
        if (!tabs->isTabVisible(i))
            continue;
        tabs->setCurrentIndex(i);
        Settle();
        EXPECT_EQ(CutOrOutside(*window), std::vector<std::string>{}) << tabs->tabText(i).toStdString();
        // One picture is saved per tab index, hidden tabs excluded. Whether the save succeeds is
        // not checked here.
        if (const char* shots = std::getenv("BRELLIS_SCREENSHOT_DIR"))
            window->grab().save(QString::fromUtf8(shots) + QStringLiteral("/1024-page%1.png").arg(i));
    }
}

// Empties the work table, then has the status page show the work-table reply. The box must then
// hold the "(无数据)" placeholder instead of nothing.
TEST_F(OperatorViewTest, AnEmptyWorkTableSaysSoRatherThanLeavingTheBoxBlank) {
    Start();
    ASSERT_TRUE(started);
    auto* page = window->findChild<ControllerStatusPage*>();
    ASSERT_NE(page, nullptr);
    window->State().Data.Rtu42WorkTable.Clear();
    page->ShowReply(kItemWorkTable);
    EXPECT_EQ(Find<QPlainTextEdit>("memTimeStatusTable")->toPlainText(), QStringLiteral("(无数据)"));
}

} // namespace
