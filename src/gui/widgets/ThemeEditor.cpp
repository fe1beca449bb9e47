/*
 * Builds and runs one editor over three themes owned by the page. A tab bar picks which theme is
 * shown, and two GanttChart widgets draw loops 1-8 and 9-16, each with a column of loop labels
 * beside it. Pointer hover, chart signals and key presses all go through HoverLoop, which keeps
 * selected_, the label colours, the chart highlight and the description in step. EditLoop and the
 * buttons change the current tab's theme in place and then redraw, and themesChanged follows an
 * accepted edit, a load or an empty. The page's shared state is reached only through
 * ThemeEditorHost.
 */
#include "widgets/ThemeEditor.h"

#include <QEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include "app/AppState.h"
#include "app/SchedulePageRules.h"
#include "dialogs/DialogService.h"
#include "dialogs/ufrmYearCheck.h"
#include "protocol/Rtu4Class.h"
#include "schedule/ScheduleText.h"
#include "stations/DataStoreIni.h"
#include "util/Error.h"
#include "widgets/GanttChart.h"

namespace brellis {

namespace {

// HoverLoop gives kLabelSelected to at most one label, the one for selected_, and kLabelNormal to
// the rest.
const QString kLabelNormal = QStringLiteral("QLabel { background-color: palette(button); color: black; }");
const QString kLabelSelected =
    QStringLiteral("QLabel { background-color: yellow; color: navy; font-weight: bold; }");

// "tcThemes" -> "chtThemes", "tcAutoRunThemes" -> "chtAutoRunThemes".
QString ChartName(const char* tabBarName) {
    QString name = QString::fromLatin1(tabBarName);
    if (name.startsWith(QLatin1String("tc")))
        name = name.mid(2);
    return QStringLiteral("cht") + name;
}

// The editor's controls are named after its page: "" for tcThemes, "AutoRun" for tcAutoRunThemes
// (lblAutoRunLoopMemo1, btnAutoRunLoad, ...), so both editors can be told apart in one window.
QString NamePrefix(const char* tabBarName) {
    QString name = QString::fromLatin1(tabBarName);
    if (name.startsWith(QLatin1String("tc")))
        name = name.mid(2);
    if (name.endsWith(QLatin1String("Themes")))
        name.chop(6);
    return name;
}

} // namespace

ThemeEditor::ThemeEditor(ThemeEditorHost& host, std::array<TTheme, 3>& themes, const char* tabBarName,
                         QWidget* parent)
    : QWidget(parent), host_(host), themes_(themes) {
    // Named after the tab bar, so two editors in one window have distinct names, e.g.
    // "tcThemesEditor".
    setObjectName(QString::fromLatin1(tabBarName) + QStringLiteral("Editor"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);

    tabs_ = new QTabBar(this);
    tabs_->setObjectName(QString::fromLatin1(tabBarName));
    const char* captions[3] = {"普通方案", "周末方案", "节日方案"};
    for (std::size_t i = 0; i < 3; ++i) {
        tabs_->addTab(QString::fromUtf8(captions[i]));
        // DrawThemeCharts() turns a tab's index into this number, and ThemeIndexOfNumber turns it
        // back into an index of themes_, while CurrentTheme() indexes themes_ directly. Both
        // mappings have to agree for the charts to show the theme being edited.
        tabs_->setTabData(static_cast<int>(i), kThemeTabNumbers[i]);
    }
    tabs_->setExpanding(false);
    root->addWidget(tabs_);

    auto* charts = new QHBoxLayout;
    charts->setSpacing(2);
    const QString chartName = ChartName(tabBarName);
    const QString prefix = NamePrefix(tabBarName);
    // Builds one side: a label column for loops firstLoop..firstLoop+7 and the chart of those
    // rows, wired to this editor. It captures the constructor's locals by reference, so it is
    // called only inside the constructor.
    auto makeSide = [&](int firstLoop, QWidget*& column, GanttChart*& chart, const QString& name) {
        // The column takes its height from the row the layout gives it (the chart's), never the other way
        // round: its labels are placed over the chart's rows whenever either widget moves or resizes.
        column = new QWidget(this);
        // Wide enough for "088" in the editor's font plus 10 pixels, room for the two-digit loop
        // numbers.
        column->setFixedWidth(fontMetrics().horizontalAdvance(QStringLiteral("088")) + 10);
        column->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Ignored);
        column->installEventFilter(this);
        for (int n = firstLoop; n < firstLoop + 8; ++n) {
            // Two digits, zero-padded: loop 3 reads "03". labels_[n - 1] holds loop n, the slot
            // that LoopLabel(n) reads.
            auto* label = new QLabel(QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')), column);
            label->setObjectName(QStringLiteral("lbl%1LoopMemo%2").arg(prefix).arg(n));
            label->setAlignment(Qt::AlignCenter);
            label->setAutoFillBackground(true);
            label->setStyleSheet(kLabelNormal);
            // Tracking delivers MouseMove to the event filter without a button held, so hovering a
            // label selects its loop.
            label->setMouseTracking(true);
            label->installEventFilter(this);
            label->setAccessibleName(QStringLiteral("回路%1").arg(n));
            labels_[static_cast<std::size_t>(n - 1)] = label;
        }
        chart = new GanttChart(this);
        chart->setObjectName(name);
        chart->SetRows(firstLoop, 8);
        chart->setFocusPolicy(Qt::StrongFocus);
        chart->setAccessibleName(QStringLiteral("回路%1-%2").arg(firstLoop).arg(firstLoop + 7));
        chart->installEventFilter(this);
        charts->addWidget(column);
        charts->addWidget(chart, 1);
        connect(chart, &GanttChart::geometryChanged, this,
                [this, chart, column, firstLoop] { PlaceLabels(chart, column, firstLoop); });
        connect(chart, &GanttChart::rowHovered, this, &ThemeEditor::HoverLoop);
        // A press opens the loop selected_ already holds; it relies on rowHovered having selected
        // that row first, and does nothing while no loop is selected.
        connect(chart, &GanttChart::rowPressed, this, [this] {
            if (selected_ != 0)
                EditLoop(selected_);
        });
    };
    makeSide(1, leftLabels_, left_, chartName);
    charts->addSpacing(6);
    // The right chart's name gets "Right" appended: "chtThemes" and "chtThemesRight" for tcThemes.
    makeSide(9, rightLabels_, right_, chartName + QStringLiteral("Right"));
    root->addLayout(charts, 1);

    auto* under = new QHBoxLayout;
    gbModeString_ = new QGroupBox(QStringLiteral(" 描述: "), this);
    gbModeString_->setObjectName("gb" + prefix + "ModeString");
    auto* description = new QHBoxLayout(gbModeString_);
    lblModeString_ = new QLabel(gbModeString_);
    lblModeString_->setObjectName("lbl" + prefix + "ModeString");
    lblModeString_->setWordWrap(true);
    // The description can be selected and copied with the mouse; word wrap keeps a long one within
    // the group box's width.
    lblModeString_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    description->addWidget(lblModeString_, 1);
    lblActionCount_ = new QLabel(gbModeString_);
    lblActionCount_->setObjectName("lbl" + prefix + "ActionCount");
    description->addWidget(lblActionCount_);
    under->addWidget(gbModeString_, 1);
    root->addLayout(under);

    buttons_ = new QHBoxLayout;
    btnEmpty_ = new QPushButton(QStringLiteral("清空"), this);
    btnEmpty_->setObjectName("btn" + prefix + "EmptyCurrentTheme");
    btnLoad_ = new QPushButton(QStringLiteral("载入"), this);
    btnLoad_->setObjectName("btn" + prefix + "Load");
    btnSave_ = new QPushButton(QStringLiteral("保存"), this);
    btnSave_->setObjectName("btn" + prefix + "Save");
    buttons_->addWidget(btnEmpty_);
    buttons_->addWidget(btnLoad_);
    buttons_->addWidget(btnSave_);
    btnYearCheck_ = new QPushButton(QStringLiteral("全年检查"), this);
    btnYearCheck_->setObjectName("btn" + prefix + "YearCheck");
    btnYearCheck_->setToolTip(QStringLiteral("本方案在全年每一夜的开关灯时刻与真实日落日出的对照"));
    buttons_->addWidget(btnYearCheck_);
    // Widgets a page adds later through ButtonRow() come after this stretch, so they sit at the
    // right end of the row.
    buttons_->addStretch(1);
    root->addLayout(buttons_);

    connect(tabs_, &QTabBar::currentChanged, this, [this] { DrawThemeCharts(); });
    connect(btnEmpty_, &QPushButton::clicked, this, &ThemeEditor::btnEmptyCurrentThemeClick);
    connect(btnLoad_, &QPushButton::clicked, this, &ThemeEditor::btnLoadClick);
    connect(btnSave_, &QPushButton::clicked, this, &ThemeEditor::btnSaveClick);
    connect(btnYearCheck_, &QPushButton::clicked, this, &ThemeEditor::btnYearCheckClick);

    // With nullptr the controls are only chained among themselves; the first draw fills the charts
    // and the action count before the editor is shown.
    PlaceInTabOrder(nullptr);
    DrawThemeCharts();
}

int ThemeEditor::CurrentThemeIndex() const {
    // currentIndex() is -1 only on a tab bar without tabs; clamping to 0 keeps CurrentTheme()
    // inside themes_.
    return std::max(0, tabs_->currentIndex());
}

TTheme& ThemeEditor::CurrentTheme() {
    return themes_[static_cast<std::size_t>(CurrentThemeIndex())];
}

QHBoxLayout* ThemeEditor::ButtonRow() {
    return buttons_;
}

QWidget* ThemeEditor::PlaceInTabOrder(QWidget* after) {
    QWidget* previous = after;
    // setTabOrder(a, b) puts b right after a, so chaining each control to the one before gives
    // tabs, left chart, right chart, then the buttons. With after == nullptr the first pass only
    // records tabs_; the result is btnYearCheck_.
    for (QWidget* w : std::initializer_list<QWidget*>{tabs_, left_, right_, btnEmpty_, btnLoad_, btnSave_,
                                                      btnYearCheck_}) {
        if (previous != nullptr)
            setTabOrder(previous, w);
        previous = w;
    }
    return previous;
}

void ThemeEditor::DrawThemeCharts() {
    // Charts, label, highlight and description always tell of the same loop of the same theme, whatever
    // changed the theme (an edit, a load, "清空", a controller's reply, another tab).
    DrawThemeCharts(kThemeTabNumbers[static_cast<std::size_t>(CurrentThemeIndex())], selected_);
    // selected_ is 1-based with 0 for none: loop n is entry n - 1 of the theme, and no loop gives
    // an empty description.
    lblModeString_->setText(selected_ == 0 ? QString()
                                           : QString::fromStdString(DescribeSchedule(
                                                 CurrentTheme()[static_cast<std::size_t>(selected_ - 1)])));
}

void ThemeEditor::DrawThemeCharts(int themeNumber, int highlighted) {
    const int index = ThemeIndexOfNumber(themeNumber);
    // A number ThemeIndexOfNumber does not know gives a negative index; ThemeCharts then gets
    // nullptr and the charts show an empty theme.
    const TThemeCharts charts =
        ThemeCharts(index < 0 ? nullptr : &themes_[static_cast<std::size_t>(index)], highlighted);
    left_->SetBars(charts.Left);
    right_->SetBars(charts.Right);
    for (GanttChart* chart : {left_, right_}) {
        chart->SetAxis(charts.AxisMin, charts.AxisMax);
        chart->SetHighlightedRow(highlighted);
    }
    ShowActionCount();
}

void ThemeEditor::ShowActionCount() {
    // Sixteen loops are assumed when the state is not a test station; otherwise the controller in
    // use decides.
    const bool sixteen =
        host_.EditorState().TestStation ? host_.EditorState().CurrentRtu().HasSixteenLoops() : true;
    const std::string text = ActionCountText(CurrentTheme(), sixteen);
    lblActionCount_->setText(QString::fromStdString(text));
    // rfind(..., 0) == 0 tests for a prefix: a text starting with "动作数" keeps the normal colour on
    // one line, and any other text is shown in red and wrapped.
    const bool writable = text.rfind("动作数", 0) == 0;
    lblActionCount_->setStyleSheet(writable ? QString() : QStringLiteral("color: red;"));
    lblActionCount_->setWordWrap(!writable);
}

void ThemeEditor::HoverLoop(int loop) {
    if (loop < 1 || loop > kLoopsPerTheme)
        return;
    // Styles are reset only when the loop changes, so a stream of MouseMove events over one label
    // does not restyle every label; the charts and description are still redrawn each time.
    if (loop != selected_) {
        for (int n = 1; n <= kLoopsPerTheme; ++n)
            LoopLabel(n)->setStyleSheet(n == loop ? kLabelSelected : kLabelNormal);
        selected_ = loop;
    }
    DrawThemeCharts();
}

void ThemeEditor::EditLoop(int loop) {
    if (loop < 1 || loop > kLoopsPerTheme)
        return;
    // Edited on a copy, so the theme changes only if the dialog is accepted; IsStreetLamp is
    // cleared on that copy before the dialog sees it.
    TOnOffInfo value = CurrentTheme()[static_cast<std::size_t>(loop - 1)];
    value.IsStreetLamp = false;
    const bool ok = EditLoopMode(value);
    if (ok)
        StoreEditedLoop(CurrentTheme(), loop, value);
    // Also runs after a cancel, so the charts are redrawn and the edited loop becomes the selected
    // one. themesChanged follows only an accepted edit, after the new state is drawn.
    HoverLoop(loop); // the loop just edited is the one described
    if (ok)
        emit themesChanged();
}

// Redraws first and then tells the page, so a handler of themesChanged finds the editor already up
// to date.
void ThemeEditor::Changed() {
    DrawThemeCharts();
    emit themesChanged();
}

void ThemeEditor::btnEmptyCurrentThemeClick() {
    ResetTheme(CurrentTheme());
    Changed();
}

void ThemeEditor::btnLoadClick() {
    TIDataTest* store = host_.EditorState().Store.get();
    if (store == nullptr)
        return;
    // The dialog starts from the last name chosen in this editor; the choice is remembered even
    // when the load then fails.
    std::string name = lastThemeName_;
    if (!ChooseThemeName(*store, kChooseLoad, name))
        return;
    lastThemeName_ = name;
    TTheme theme;
    TDateTime savedAt = 0;
    try {
        // A false return ends silently, and a GeneralError is shown. Either way the current theme
        // keeps its contents, since it is replaced only after a successful load.
        if (!store->LoadTheme(name, savedAt, theme))
            return;
    } catch (const GeneralError& e) {
        ShowError(e.what());
        return;
    }
    NormaliseLoadedTheme(theme);
    CurrentTheme() = theme;
    Changed();
}

void ThemeEditor::btnSaveClick() {
    TIDataTest* store = host_.EditorState().Store.get();
    if (store == nullptr)
        return;
    // An empty theme is refused before a name is asked for.
    if (IsEmptyTheme(CurrentTheme())) {
        ShowWarning(kEmptyThemeNotSaved);
        return;
    }
    std::string name = lastThemeName_;
    if (!ChooseThemeName(*store, kChooseSave, name))
        return;
    lastThemeName_ = name;
    try {
        // Both a false return and an exception end in an error message. Nothing is emitted,
        // because saving leaves the themes unchanged.
        if (!store->SaveTheme(name, CurrentTheme()))
            ShowError(kSaveFailed);
    } catch (const GeneralError& e) {
        // A name the library file cannot hold, or a library that cannot be written: the reason.
        ShowError(e.what());
    }
}

void ThemeEditor::btnYearCheckClick() {
    // Checked at the operator's own place with the corrections last read from the controller.
    const AppState& state = host_.EditorState();
    ShowYearCheck(CurrentTheme(), state.Settings.Longitude, state.Settings.Latitude, state.Settings.TimeZone,
                  state.Data.Rtu42Params.OnCorrection(), state.Data.Rtu42Params.OffCorrection());
}

void ThemeEditor::PlaceLabels(GanttChart* chart, QWidget* column, int firstLoop) {
    // Only the labels move; the column's own size is the layout's business, so placing them can never
    // start another round of layout.
    const int offset = chart->y() - column->y();
    for (int n = firstLoop; n < firstLoop + 8; ++n) {
        const QRect r = chart->RowRect(n);
        // Inset one pixel above and below, leaving a 2-pixel gap between neighbouring labels; a
        // row under 3 pixels still gets a 1-pixel label.
        const QRect place(0, offset + r.top() + 1, column->width(), std::max(1, r.height() - 2));
        // Only a changed geometry is set, which avoids needless move and resize events on the
        // labels.
        if (LoopLabel(n)->geometry() != place)
            LoopLabel(n)->setGeometry(place);
    }
}

bool ThemeEditor::eventFilter(QObject* watched, QEvent* event) {
    // The columns are watched for their own Resize and Move, while the charts report theirs
    // through geometryChanged; the event is never consumed.
    if ((watched == leftLabels_ || watched == rightLabels_) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        if (watched == leftLabels_)
            PlaceLabels(left_, leftLabels_, 1);
        else
            PlaceLabels(right_, rightLabels_, 9);
        return QWidget::eventFilter(watched, event);
    }
    // The pointer entering or moving over a label selects its loop, and a button press opens it;
    // the label still receives the event.
    for (int n = 1; n <= kLoopsPerTheme; ++n) {
        if (watched != LoopLabel(n))
            continue;
        if (event->type() == QEvent::Enter || event->type() == QEvent::MouseMove)
            HoverLoop(n);
        else if (event->type() == QEvent::MouseButtonPress)
            EditLoop(n);
        return QWidget::eventFilter(watched, event);
    }
    if ((watched == left_ || watched == right_) && event->type() == QEvent::FocusIn) {
        // Reached by the keyboard: the loop that Enter would open is selected and marked at once.
        auto* chart = static_cast<GanttChart*>(watched);
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // The selection moves to the chart's first row only when focus arrives by Tab or Backtab
        // and the selected loop is not one of this chart's rows; focus given by a click keeps the
        // selection.
        const bool inChart =
            selected_ >= chart->FirstRow() && selected_ < chart->FirstRow() + chart->RowCount();
        if (!inChart && (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason))
            HoverLoop(chart->FirstRow());
        return QWidget::eventFilter(watched, event);
    }
    if ((watched == left_ || watched == right_) && event->type() == QEvent::KeyPress) {
        auto* chart = static_cast<GanttChart*>(watched);
        const int key = static_cast<QKeyEvent*>(event)->key();
        // With nothing selected, a key acts on the focused chart's first row: Up and Down only
        // select it, Left and Right may jump from it to the other side, and Enter opens it.
        int loop = selected_ != 0 ? selected_ : chart->FirstRow();
        switch (key) {
        case Qt::Key_Up:
            // Up and Down run through all loops and stop at 1 and kLoopsPerTheme; Down from 8
            // gives 9, and focus follows into the right chart.
            loop = selected_ == 0 ? loop : std::max(1, loop - 1);
            break;
        case Qt::Key_Down:
            loop = selected_ == 0 ? loop : std::min(kLoopsPerTheme, loop + 1);
            break;
        case Qt::Key_Left:
            // Left and Right jump 8 loops between the sides: Right turns loop 3 into 11, and Left
            // turns 11 into 3. A key toward the side already holding the loop leaves it unchanged.
            loop = loop > 8 ? loop - 8 : loop;
            break;
        case Qt::Key_Right:
            loop = loop <= 8 ? loop + 8 : loop;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            EditLoop(loop);
            return true;
        default:
            return QWidget::eventFilter(watched, event);
        }
        // The new loop is selected and the chart holding it takes focus, so the keyboard follows
        // the selection across sides; the key is consumed.
        HoverLoop(loop);
        (loop <= 8 ? left_ : right_)->setFocus();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace brellis
