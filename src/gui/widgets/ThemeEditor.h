// The editor of a controller's three themes, used by the schedule page and the automatic-sending page: the
// theme tabs, the two charts of the coming night (loops 1-8 left, 9-16 right) with their loop labels, the
// description of the loop under the pointer, the number of actions the theme needs, and "清空", "载入",
// "保存", "全年检查". A loop is opened in the loop mode dialog by a click on its label or its chart row, or
// from the keyboard (arrow keys move the selected loop, Enter opens it).
#pragma once

#include <QWidget>

#include <array>
#include <string>

#include "schedule/OnOffInfo.h"

class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTabBar;

namespace brellis {

struct AppState;
class GanttChart;

// What the editor needs of the page that shows it: the shared state (the controller in use, the theme
// library, the operator's place and the corrections last read).
class ThemeEditorHost {
public:
    virtual ~ThemeEditorHost() = default;
    virtual AppState& EditorState() = 0;
};

class ThemeEditor : public QWidget {
    Q_OBJECT

public:
    // themes: normal, weekend, holiday (the page's or the automatic-sending themes), edited in place.
    // tabBarName: objectName of its theme tab bar ("tcThemes" here, "tcAutoRunThemes" on the other page).
    ThemeEditor(ThemeEditorHost& host, std::array<TTheme, 3>& themes, const char* tabBarName,
                QWidget* parent = nullptr);

    int CurrentThemeIndex() const; // 0 normal, 1 weekend, 2 holiday
    TTheme& CurrentTheme();
    // Redraws the current tab with the selected loop highlighted and described (after the themes changed
    // from outside: a reply, a tab change).
    void DrawThemeCharts();
    QHBoxLayout* ButtonRow(); // where a page adds its own buttons (读取, 写入, …)
    // Puts the editor's controls into the window's tab order in screen order (tabs, charts, buttons),
    // right after `after` (nullptr: where the tab bar already is); the last of them, for what follows.
    QWidget* PlaceInTabOrder(QWidget* after);

    // Draws theme number 0, 8 or 9 (any other: an empty theme) with `highlighted` loop (0: none).
    void DrawThemeCharts(int themeNumber, int highlighted);
    // The loop under the pointer or the keyboard's selection: label colours, highlight, description.
    void HoverLoop(int loop);
    // Opens loop n of the current theme in the loop mode dialog.
    void EditLoop(int loop);
    int SelectedLoop() const { return selected_; }

    void btnEmptyCurrentThemeClick();
    void btnLoadClick();
    void btnSaveClick();
    // The year-round check of the current theme at the operator's place.
    void btnYearCheckClick();

    QTabBar* Tabs() const { return tabs_; }
    GanttChart* LeftChart() const { return left_; }
    GanttChart* RightChart() const { return right_; }
    QLabel* LoopLabel(int loop) const { return labels_[static_cast<std::size_t>(loop - 1)]; }
    QLabel* Description() const { return lblModeString_; }

signals:
    void themesChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceLabels(GanttChart* chart, QWidget* column, int firstLoop);
    void ShowActionCount();
    void Changed();

    ThemeEditorHost& host_;
    std::array<TTheme, 3>& themes_;
    QTabBar* tabs_ = nullptr;
    GanttChart* left_ = nullptr;
    GanttChart* right_ = nullptr;
    QWidget* leftLabels_ = nullptr;
    QWidget* rightLabels_ = nullptr;
    std::array<QLabel*, kLoopsPerTheme> labels_{};
    QGroupBox* gbModeString_ = nullptr;
    QLabel* lblModeString_ = nullptr;
    QLabel* lblActionCount_ = nullptr;
    QPushButton* btnEmpty_ = nullptr;
    QPushButton* btnLoad_ = nullptr;
    QPushButton* btnSave_ = nullptr;
    QPushButton* btnYearCheck_ = nullptr;
    QHBoxLayout* buttons_ = nullptr;
    int selected_ = 0;
    std::string lastThemeName_;
};

} // namespace brellis
