// A Gantt chart of schedule rows: labelled bars in the colours the schedule's bar records carry, a time axis
// on top and at the bottom with a tick every hour, one highlighted row, and the row under the pointer
// reported on hover and on mouse-down. It paints what it is given and decides nothing about schedules.
#pragma once

#include <QWidget>

#include "schedule/ScheduleBars.h"

namespace brellis {

class GanttChart : public QWidget {
    Q_OBJECT

public:
    explicit GanttChart(QWidget* parent = nullptr);

    // Rows firstRow .. firstRow + rowCount - 1, top to bottom; bars of other rows are not drawn.
    void SetRows(int firstRow, int rowCount);
    void SetBars(TScheduleBars bars);
    // The time range both axes show; bars are clipped to it.
    void SetAxis(TDateTime minimum, TDateTime maximum);
    void SetHighlightedRow(int row); // 0: none
    void SetBottomAxisShown(bool shown);

    const TScheduleBars& Bars() const { return bars_; }
    TDateTime AxisMinimum() const { return axisMin_; }
    TDateTime AxisMaximum() const { return axisMax_; }
    int HighlightedRow() const { return highlighted_; }
    int FirstRow() const { return firstRow_; }
    int RowCount() const { return rowCount_; }
    // The row at a height in the widget, 0 outside the rows.
    int RowAt(int y) const;
    // The vertical extent of a row in widget coordinates.
    QRect RowRect(int row) const;
    QRect PlotRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void rowHovered(int row);
    void rowPressed(int row);
    void geometryChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int XOf(TDateTime t) const;
    int AxisHeight() const;
    void PaintAxis(QPainter& p, int y, bool top) const;

    TScheduleBars bars_;
    TDateTime axisMin_ = 0;
    TDateTime axisMax_ = 1.0 / 24;
    int firstRow_ = 1;
    int rowCount_ = 8;
    int highlighted_ = 0;
    bool bottomAxis_ = true;
};

} // namespace brellis
