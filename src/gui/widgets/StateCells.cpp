/*
 * Paints the items of a list view. TintedRowDelegate fills an item's BackgroundRole brush under
 * what the style draws, except on a selected item. StateCellsDelegate builds on it and turns the
 * '0' and '1' characters of an item's display text into a row of square cells. Its static helpers
 * share one geometry: WidthFor gives the room the cells need, CellRects places them in an item's
 * rectangle, and CellAt maps a point back to a cell index, so painting, the size hint and tooltip
 * hit testing agree on where each cell lies. Tooltips and alarm frames come from callbacks
 * supplied by the view's owner.
 */
#include "widgets/StateCells.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QPen>
#include <QToolTip>

namespace brellis {

namespace {

// Pixel geometry; WidthFor, CellRects and CellAt all derive from these four, so changing one moves
// painting, size hint and tooltip hit testing together.
constexpr int kCell = 9;     // a cell's side
constexpr int kGap = 2;      // between cells
constexpr int kGroupGap = 6; // after every eighth cell
constexpr int kMargin = 4;   // left and right of the row of cells

// Lit: amber with a dark edge; dark: a grey that stands out from light and dark bases alike.
const QColor kLit(255, 190, 0);
const QColor kLitEdge(150, 100, 0);
const QColor kDark(96, 96, 96);
const QColor kDarkEdge(160, 160, 160);
// A cell in an alarm: a thick red frame around its own colour, so lit or dark still shows.
const QColor kAlarm(220, 0, 0);

} // namespace

// A BackgroundRole value that is not a brush, or a brush with no style, leaves the rectangle
// untouched.
void TintedRowDelegate::PaintTint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) {
    if (option.state.testFlag(QStyle::State_Selected))
        return;
    const QVariant tint = index.data(Qt::BackgroundRole);
    if (tint.canConvert<QBrush>())
        if (const QBrush brush = tint.value<QBrush>(); brush.style() != Qt::NoBrush)
            painter->fillRect(option.rect, brush);
}

void TintedRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    PaintTint(painter, option, index);
    QStyledItemDelegate::paint(painter, option, index);
}

StateCellsDelegate::StateCellsDelegate(ToolTipOf toolTip, QObject* parent)
    : TintedRowDelegate(parent), toolTip_(std::move(toolTip)) {}

// Blanks between groups and any other characters are dropped, so "1010 0011" gives the eight
// states "10100011".
QString StateCellsDelegate::StatesOf(const QString& text) {
    QString states;
    for (const QChar c : text)
        if (c == QLatin1Char('0') || c == QLatin1Char('1'))
            states.append(c);
    return states;
}

// Both margins, the cells, a gap between neighbours, and the extra of the wider gap after every
// eighth cell. Example: 16 states need 2*4 + 16*9 + 15*2 + 1*4 = 186 pixels; 8 need 94; none need
// 0.
int StateCellsDelegate::WidthFor(int count) {
    if (count <= 0)
        return 0;
    return 2 * kMargin + count * kCell + (count - 1) * kGap + ((count - 1) / 8) * (kGroupGap - kGap);
}

std::vector<QRect> StateCellsDelegate::CellRects(const QRect& rect, int count) {
    std::vector<QRect> cells;
    // The side shrinks with a short row, keeping 2 pixels free, but never below 4: a 20-pixel row
    // gives 9, a 10-pixel row 6, a 6-pixel row 4. The horizontal step below stays kCell, so
    // smaller cells keep their spacing.
    const int side = std::max(4, std::min(kCell, rect.height() - 4));
    // Centred when the rectangle is wider than WidthFor, but never closer than kMargin to the left
    // edge, so in a narrow column the cells start there and run past the right edge.
    int x = rect.left() + std::max(kMargin, (rect.width() - WidthFor(count)) / 2 + kMargin);
    const int y = rect.top() + (rect.height() - side) / 2;
    for (int i = 0; i < count; ++i) {
        cells.emplace_back(x, y, side, side);
        // After the eighth, sixteenth, ... cell (i % 8 == 7) the step widens by the group gap,
        // matching the extra that WidthFor counts.
        x += kCell + ((i % 8 == 7) ? kGroupGap : kGap);
    }
    return cells;
}

// Only x picks the cell; any y inside the item's rectangle counts, and points left of the first
// cell or right of the last give -1. Example: 8 cells in a 94-pixel rectangle at x 0 start at 4,
// 15, 26, ...; x 14 is cell 0, x 15 cell 1, x 3 none.
int StateCellsDelegate::CellAt(const QRect& rect, int count, const QPoint& at) {
    const std::vector<QRect> cells = CellRects(rect, count);
    for (int i = 0; i < count; ++i) {
        // The gaps belong to the cell on their left, so the pointer always finds one along the row.
        const QRect& c = cells[static_cast<std::size_t>(i)];
        const int right = i + 1 < count ? cells[static_cast<std::size_t>(i + 1)].left() - 1 : c.right();
        if (at.x() >= c.left() && at.x() <= right && at.y() >= rect.top() && at.y() <= rect.bottom())
            return i;
    }
    return -1;
}

void StateCellsDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    PaintTint(painter, option, index);
    // initStyleOption fills opt.text with the display text as the style would show it, and the
    // states are read from that text.
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QString states = StatesOf(opt.text);
    opt.text.clear(); // the background, the selection and the focus as for any item, without the digits
    const QWidget* widget = option.widget;
    // The view's own style when the option names a widget, so the item matches the rest of the
    // view; the application's style otherwise.
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    if (states.isEmpty())
        return;
    // save/restore keeps the pen set below from carrying over to whatever the view paints next.
    painter->save();
    const std::vector<QRect> cells = CellRects(option.rect, static_cast<int>(states.size()));
    for (int i = 0; i < states.size(); ++i) {
        const bool lit = states[i] == QLatin1Char('1');
        const QRect& cell = cells[static_cast<std::size_t>(i)];
        painter->fillRect(cell, lit ? kLit : kDark);
        // alarmOf_ is optional; without it every cell gets the thin edge in its own shade. The
        // alarm rectangle is grown by one pixel at the top and left before the 2-pixel pen draws
        // it, while the thin edge is drawn on the cell's own outer pixels.
        if (alarmOf_ && alarmOf_(index, static_cast<int>(i))) {
            painter->setPen(QPen(kAlarm, 2));
            painter->drawRect(cell.adjusted(-1, -1, 0, 0));
        } else {
            painter->setPen(lit ? kLitEdge : kDarkEdge);
            painter->drawRect(cell.adjusted(0, 0, -1, -1));
        }
    }
    painter->restore();
}

QSize StateCellsDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Reads the display text directly rather than through initStyleOption as paint does; the width
    // never drops below WidthFor, so the whole row of cells fits.
    const int count = static_cast<int>(StatesOf(index.data().toString()).size());
    size.setWidth(std::max(size.width(), WidthFor(count)));
    return size;
}

bool StateCellsDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
    // Only tooltip events are taken over, and only when a ToolTipOf was given; the cell is found
    // with the same geometry that paint used, comparing the event's position with option.rect.
    if (event != nullptr && event->type() == QEvent::ToolTip && toolTip_) {
        const int count = static_cast<int>(StatesOf(index.data().toString()).size());
        const int cell = CellAt(option.rect, count, event->pos());
        const QString tip = cell >= 0 ? toolTip_(index, cell) : QString();
        // An empty tip, whether no cell is under the pointer or the callback gave none, falls
        // through to the base class and the item's own tooltip role.
        if (!tip.isEmpty()) {
            QToolTip::showText(event->globalPos(), tip, view, option.rect);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace brellis
