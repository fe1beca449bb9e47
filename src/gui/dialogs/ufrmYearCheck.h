// "全年检查": a theme over a whole year at one place. A plot of the year (x the date, y from evening down
// to morning) with the real and the table's sunset and sunrise and the lit band of each chosen loop; the
// findings beside it (choosing one marks its nights in the plot); the lit hours per loop; place and year
// editable (everything is computed again at once); the plot as PNG and the daily table as CSV.
#pragma once

#include <QDialog>
#include <QWidget>

#include <optional>
#include <set>

#include "schedule/YearCheck.h"

class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTreeWidget;

namespace brellis {

// The year plot. It only paints what the check computed.
class TYearCheckPlot : public QWidget {
    Q_OBJECT
public:
    explicit TYearCheckPlot(QWidget* parent = nullptr);

    void SetCheck(const TYearCheck* check);                    // nullptr: nothing to show
    void SetLoops(const std::set<int>& loops);                 // loop numbers 1..16 whose lit band is drawn
    void SetMarked(std::optional<std::pair<int, int>> nights); // first and last night index
    const std::set<int>& Loops() const { return loops_; }
    std::optional<std::pair<int, int>> Marked() const { return marked_; }
    // The night values at the top and the bottom edge of the plot.
    double Top() const { return top_; }
    double Bottom() const { return bottom_; }

    QSize sizeHint() const override { return {760, 460}; }
    QSize minimumSizeHint() const override { return {420, 260}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void FitRange();

    const TYearCheck* check_ = nullptr;
    std::set<int> loops_;
    std::optional<std::pair<int, int>> marked_;
    double top_ = 0.625;
    double bottom_ = 1.375;
};

class TfrmYearCheck : public QDialog {
    Q_OBJECT
public:
    TfrmYearCheck(const TTheme& theme, const TYearCheckPlace& place, int year, QWidget* parent = nullptr,
                  const TYearCheckOptions& options = {});

    // Computes again from the controls; a place the table does not cover shows its reason instead.
    void Recompute();
    const std::optional<TYearCheck>& Check() const { return check_; }

    QDoubleSpinBox* edtLongitude;
    QDoubleSpinBox* edtLatitude;
    QDoubleSpinBox* edtTimeZone;
    QSpinBox* edtYear;
    QSpinBox* edtOnCorrection;  // the controller's switch-on (sunset) correction, minutes
    QSpinBox* edtOffCorrection; // and its switch-off (sunrise) correction
    QLabel* lblStatus;
    TYearCheckPlot* pbYear;
    QListWidget* lbLoops;    // the loops in use with their lit hours; checked ones are drawn
    QTreeWidget* lvFindings; // loop, nights, kind, largest deviation
    QPushButton* btnExportPng;
    QPushButton* btnExportCsv;
    QPushButton* btnClose;

private:
    void FillFindings();
    void FillLoops();
    void LoopsChanged();
    void FindingChosen();
    void btnExportPngClick();
    void btnExportCsvClick();

    TTheme theme_;
    TYearCheckOptions options_;
    std::optional<TYearCheck> check_;
    bool filling_ = false;
};

// The operator's text for a kind of finding.
QString FindingKindText(TFindingKind kind);

// Shows the window modally for a theme at a place (zone in hours), for the current year; the corrections are
// the controller's switch-on and switch-off corrections in minutes.
void ShowYearCheck(const TTheme& theme, double longitude, double latitude, double timeZone,
                   int onCorrection = 0, int offCorrection = 0);

} // namespace brellis
