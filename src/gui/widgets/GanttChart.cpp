/*
 * Paints schedule bars on rows and turns pointer positions back into rows. Geometry flows from
 * PlotRect (the widget less the side margins and axis strips) through RowRect (the plot height
 * split among rowCount_ rows) to RowAt, while XOf maps a time in the axis range linearly onto the
 * plot width. The setters store their value and call update(); those that change the layout
 * (SetRows, SetBottomAxisShown, and any resize) also emit geometryChanged. Mouse events report the
 * row under the pointer, with 0 meaning none.
 */
#include "widgets/GanttChart.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace brellis {

namespace {

// One hour as a fraction of a day, since HourLabel reads a TDateTime's fractional part as the time
// of day.
constexpr double kHour = 1.0 / 24;
constexpr int kSideMargin = 6;

// Unpacks 0xRRGGBB: bits 16-23 are red, 8-15 green and 0-7 blue; any top byte is ignored.
QColor ColourOf(std::uint32_t rgb) {
    return QColor(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                  static_cast<int>(rgb & 0xFF));
}

// "h:nn": the hour without a leading zero.
QString HourLabel(TDateTime t) {
    const double dayPart = t - std::floor(t);
    // Rounding before the modulo keeps a tick a hair under the hour (10:00 computed as 9.9999999)
    // labelled 10, and turns 24 into 0.
    const int hour = static_cast<int>(std::lround(dayPart * 24)) % 24;
    return QStringLiteral("%1:00").arg(hour);
}

} // namespace

GanttChart::GanttChart(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void GanttChart::SetRows(int firstRow, int rowCount) {
    firstRow_ = firstRow;
    // At least one row, so RowRect never divides by zero.
    rowCount_ = std::max(1, rowCount);
    update();
    emit geometryChanged();
}

void GanttChart::SetBars(TScheduleBars bars) {
    bars_ = std::move(bars);
    update();
}

void GanttChart::SetAxis(TDateTime minimum, TDateTime maximum) {
    axisMin_ = minimum;
    // The range is at least one minute, so XOf never divides by a zero span; a maximum equal to
    // the minimum becomes minimum + 1/1440.
    axisMax_ = std::max(maximum, minimum + 1.0 / (24 * 60));
    update();
}

void GanttChart::SetHighlightedRow(int row) {
    if (row == highlighted_)
        return;
    highlighted_ = row;
    update();
}

void GanttChart::SetBottomAxisShown(bool shown) {
    bottomAxis_ = shown;
    update();
    emit geometryChanged();
}

int GanttChart::AxisHeight() const {
    return fontMetrics().height() + 8;
}

QRect GanttChart::PlotRect() const {
    const int axis = AxisHeight();
    // The top strip always holds an axis; the bottom keeps one axis height when that axis is
    // shown, otherwise 1 pixel.
    return QRect(kSideMargin, axis, std::max(1, width() - 2 * kSideMargin),
                 std::max(1, height() - axis - (bottomAxis_ ? axis : 1)));
}

QRect GanttChart::RowRect(int row) const {
    const QRect plot = PlotRect();
    const int index = row - firstRow_;
    // A null rect for rows outside the shown range, which paintEvent uses to skip their bars.
    if (index < 0 || index >= rowCount_)
        return {};
    // Each edge is computed from the plot height, so rows tile without gaps: a height of 100 and 3
    // rows gives 0-33, 33-66 and 66-100.
    const int top = plot.top() + plot.height() * index / rowCount_;
    const int bottom = plot.top() + plot.height() * (index + 1) / rowCount_;
    return QRect(plot.left(), top, plot.width(), bottom - top);
}

int GanttChart::RowAt(int y) const {
    for (int row = firstRow_; row < firstRow_ + rowCount_; ++row) {
        const QRect r = RowRect(row);
        if (y >= r.top() && y < r.top() + r.height())
            return row;
    }
    // 0 for a height in an axis strip or outside the widget.
    return 0;
}

int GanttChart::XOf(TDateTime t) const {
    const QRect plot = PlotRect();
    const double f = (t - axisMin_) / (axisMax_ - axisMin_);
    return plot.left() + static_cast<int>(std::lround(f * plot.width()));
}

QSize GanttChart::sizeHint() const {
    return {380, AxisHeight() * 2 + rowCount_ * (fontMetrics().height() + 10)};
}

QSize GanttChart::minimumSizeHint() const {
    return {200, AxisHeight() * 2 + rowCount_ * (fontMetrics().height() + 4)};
}

void GanttChart::PaintAxis(QPainter& p, int y, bool top) const {
    const QRect plot = PlotRect();
    const QFontMetrics fm = fontMetrics();
    p.setPen(palette().color(QPalette::WindowText));
    p.drawLine(plot.left(), y, plot.right(), y);
    // A tick on every whole hour; labels only where they do not run into each other.
    const double first = std::ceil(axisMin_ / kHour - 1e-9) * kHour;
    int lastLabelEnd = -1000;
    for (double t = first; t <= axisMax_ + 1e-9; t += kHour) {
        const int x = XOf(t);
        p.drawLine(x, y, x, top ? y - 4 : y + 4);
        const QString label = HourLabel(t);
        const int w = fm.horizontalAdvance(label);
        // Labels are clamped inside the widget, so those at the ends stay whole.
        const int left = std::clamp(x - w / 2, 0, std::max(0, width() - w));
        // A label that would start within 4 pixels of the previous one is dropped; its tick is
        // still drawn.
        if (left <= lastLabelEnd + 4)
            continue;
        const QRect box(left, top ? 0 : y + 4, w, top ? y - 4 : AxisHeight() - 4);
        p.drawText(box, Qt::AlignHCenter | (top ? Qt::AlignBottom : Qt::AlignTop), label);
        lastLabelEnd = left + w;
    }
}

void GanttChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    const QRect plot = PlotRect();
    p.fillRect(plot, Qt::white);

    // Row bands, the highlighted one tinted, and the hour grid.
    for (int row = firstRow_; row < firstRow_ + rowCount_; ++row) {
        const QRect r = RowRect(row);
        if (row == highlighted_)
            p.fillRect(r, QColor(255, 255, 200));
        p.setPen(QColor(225, 225, 225));
        p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    }
    p.setPen(QColor(235, 235, 235));
    for (double t = std::ceil(axisMin_ / kHour - 1e-9) * kHour; t <= axisMax_ + 1e-9; t += kHour)
        p.drawLine(XOf(t), plot.top(), XOf(t), plot.bottom());

    // Bars stay inside the plot whatever their times.
    p.save();
    p.setClipRect(plot);
    const QFontMetrics fm = fontMetrics();
    for (const TScheduleBar& bar : bars_) {
        const QRect r = RowRect(bar.Row);
        if (r.isNull())
            continue;
        // Ends are clamped one pixel beyond the plot, so the outline of a cut bar falls outside
        // the clip and the cut edge shows no border.
        const int x1 = std::max(XOf(bar.Start), plot.left() - 1);
        const int x2 = std::min(XOf(bar.End), plot.right() + 1);
        if (x2 <= x1)
            continue;
        // A 30-pixel row gives a 5-pixel inset above and below; rows under 12 pixels get 2.
        const int inset = std::max(2, r.height() / 6);
        const QRect box(x1, r.top() + inset, x2 - x1, r.height() - 2 * inset);
        p.fillRect(box, ColourOf(bar.Colour));
        p.setPen(bar.Row == highlighted_ ? QColor(0, 0, 128) : QColor(90, 90, 90));
        p.drawRect(box.adjusted(0, 0, -1, -1));
        const QRect textBox = box.adjusted(3, 0, -3, 0);
        // Text is drawn only when there is room for more than the ellipsis.
        if (textBox.width() > fm.horizontalAdvance(QStringLiteral("…")) + 2) {
            const QString text =
                fm.elidedText(QString::fromStdString(bar.Label), Qt::ElideRight, textBox.width());
            p.setPen(Qt::black);
            p.drawText(textBox, Qt::AlignCenter, text);
        }
    }
    p.restore();

    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(plot.adjusted(0, 0, -1, -1));
    // The keyboard's mark: a dotted frame round the chart as soon as it has the focus, and round the
    // selected row when that is one of this chart's.
    if (hasFocus()) {
        QPen dotted(palette().color(QPalette::Highlight), 1, Qt::DotLine);
        p.setPen(dotted);
        p.setBrush(Qt::NoBrush);
        p.drawRect(plot.adjusted(1, 1, -2, -2));
        if (const QRect row = RowRect(highlighted_); !row.isNull()) {
            dotted.setWidth(2);
            p.setPen(dotted);
            p.drawRect(row.adjusted(2, 1, -3, -2));
        }
    }
    PaintAxis(p, plot.top(), true);
    if (bottomAxis_)
        PaintAxis(p, plot.bottom(), false);
}

void GanttChart::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // Outside the rows the tooltip is left as it was and nothing is emitted; where bars overlap,
    // the last one in bars_ gives the tip.
    if (const int row = RowAt(at.y()); row != 0) {
        // Labels elided on narrow bars are read whole in the tooltip.
        QString tip;
        for (const TScheduleBar& bar : bars_)
            if (bar.Row == row && at.x() >= XOf(bar.Start) && at.x() <= XOf(bar.End))
                tip = QString::fromStdString(bar.Label);
        setToolTip(tip);
        emit rowHovered(row);
    }
    QWidget::mouseMoveEvent(event);
}

void GanttChart::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        if (const int row = RowAt(event->position().toPoint().y()); row != 0)
            emit rowPressed(row);
    QWidget::mousePressEvent(event);
}

void GanttChart::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    emit geometryChanged();
}

} // namespace brellis
