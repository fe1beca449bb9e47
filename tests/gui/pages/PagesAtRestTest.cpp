// Every page of the main window sits still once it has settled: no further resize of the window, the Gantt
// charts or the loop-label columns while nobody touches it, and the window's minimum size on every page is
// the one it has on "运行参数" (a page must not leave a raised minimum behind when it is left).
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QTabWidget>

#include <map>
#include <string>
#include <vector>

#include "gui/mainwin/MainWindowFixture.h"
#include "pages/AutoRunPage.h"
#include "widgets/GanttChart.h"
#include "widgets/ThemeEditor.h"

using namespace brellis;
using namespace brellis::test;

namespace {

// Counts the resizes of the widgets it watches.
class ResizeCounter : public QObject {
public:
    void Watch(QWidget* w) {
        w->installEventFilter(this);
        counts_[w] = 0;
    }
    int Total() const {
        int n = 0;
        for (const auto& [w, c] : counts_)
            n += c;
        return n;
    }
    std::string Moved() const {
        std::string names;
        for (const auto& [w, c] : counts_)
            if (c > 0)
                names += w->objectName().toStdString() + "(" + std::to_string(c) + ") ";
        return names;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            auto it = counts_.find(static_cast<QWidget*>(watched));
            if (it != counts_.end())
                ++it->second;
        }
        return false;
    }

private:
    std::map<QWidget*, int> counts_;
};

// Lets the event loop turn `turns` times, 10 ms apart.
void Turn(int turns) {
    for (int i = 0; i < turns; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(10);
    }
}

struct RestCase {
    const char* edition;
    bool remote;
};

class PagesAtRestTest : public MainWindowTest, public ::testing::WithParamInterface<RestCase> {};

TEST_P(PagesAtRestTest, EveryPageKeepsTheWindowItsChartsAndLabelColumnsStill) {
    const RestCase c = GetParam();
    if (c.remote) {
        if (std::string(c.edition) == "brellis-gprs") {
            StartGprsRemote({"东门配电柜", "西湖路二号柜", "火车站广场"});
        } else {
            Start(c.edition);
            ASSERT_TRUE(started);
            Find<QComboBox>("cmbControlMode")->setCurrentIndex(1);
        }
        // The automatic-sending page shows its themes only while automatic sending is on.
        auto* autoRun = Find<QCheckBox>("cbAutoRun");
        ASSERT_NE(autoRun, nullptr);
        if (!autoRun->isChecked())
            autoRun->click();
    } else {
        Start(c.edition);
    }
    ASSERT_TRUE(started);
    window->resize(1211, 616);
    auto* tabs = Find<QTabWidget>("pcMain");
    tabs->setCurrentIndex(0);
    Turn(30);
    const QSize normalMinimum = window->minimumSize();
    const QSize normalMinimumHint = window->minimumSizeHint();

    ResizeCounter counter;
    counter.Watch(window.get());
    for (GanttChart* chart : window->findChildren<GanttChart*>()) {
        counter.Watch(chart);
        // The loop labels' column is the chart's neighbour holding the labels.
        for (ThemeEditor* editor : window->findChildren<ThemeEditor*>())
            for (int n : {1, 9})
                if (editor->LoopLabel(n)->parentWidget() != nullptr)
                    counter.Watch(editor->LoopLabel(n)->parentWidget());
    }

    int shownPages = 0;
    for (int i = 0; i < tabs->count(); ++i) {
        if (!tabs->isTabVisible(i))
            continue;
        ++shownPages;
        const std::string page = tabs->tabText(i).toStdString();
        tabs->setCurrentIndex(i);
        Turn(30);
        const QSize settled = window->size();
        const int before = counter.Total();
        Turn(200);
        EXPECT_EQ(counter.Total(), before) << page << ": " << counter.Moved();
        EXPECT_EQ(window->size(), settled) << page;
        EXPECT_EQ(window->minimumSize(), normalMinimum) << page;
        EXPECT_EQ(window->minimumSizeHint().height(), normalMinimumHint.height()) << page;
        for (ThemeEditor* editor : window->findChildren<ThemeEditor*>()) {
            if (!editor->isVisible())
                continue;
            // The labels sit over their chart's rows and inside the window.
            for (int n : {1, 8, 9, 16}) {
                GanttChart* chart = n <= 8 ? editor->LeftChart() : editor->RightChart();
                const QRect row = chart->RowRect(n);
                const QPoint labelCentre =
                    editor->LoopLabel(n)->mapTo(window.get(), editor->LoopLabel(n)->rect().center());
                const QPoint rowCentre = chart->mapTo(window.get(), row.center());
                EXPECT_LE(std::abs(labelCentre.y() - rowCentre.y()), 2) << page << " loop " << n;
                EXPECT_TRUE(window->rect().contains(labelCentre)) << page << " loop " << n;
            }
        }
    }
    EXPECT_GE(shownPages, c.remote ? 6 : 4);

    tabs->setCurrentIndex(0);
    Turn(30);
    EXPECT_EQ(window->minimumSize(), normalMinimum);
    EXPECT_EQ(window->minimumSizeHint(), normalMinimumHint);
}

INSTANTIATE_TEST_SUITE_P(Editions, PagesAtRestTest,
                         ::testing::Values(RestCase{"brellis-serial", false},
                                           RestCase{"brellis-modbus", false},
                                           RestCase{"brellis-serial", true}, RestCase{"brellis-gprs", true}),
                         [](const ::testing::TestParamInfo<RestCase>& info) {
                             std::string name = info.param.edition;
                             name = name.substr(name.find('-') + 1);
                             return name + (info.param.remote ? "Remote" : "DirectCable");
                         });

} // namespace
