// Loop and input states drawn as a row of small cells, lit or dark, in a list view's column whose text is
// the states as '1' and '0' (a blank between groups of eight). The text stays the item's own, for screen
// readers, copying and export; only the painting changes. A cell's tooltip comes from the view's owner.
#pragma once

#include <QStyledItemDelegate>

#include <functional>
#include <vector>

namespace brellis {

// Paints an item's own background (a row's tint) under what the style draws: a style sheet on the items
// would otherwise paint over it. A selected item shows the selection instead.
class TintedRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

protected:
    static void PaintTint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index);
};

class StateCellsDelegate : public TintedRowDelegate {
    Q_OBJECT

public:
    // The tooltip of cell `cell` (0-based) of the item at `index`; empty: none.
    using ToolTipOf = std::function<QString(const QModelIndex& index, int cell)>;

    // Whether cell `cell` (0-based) of the item at `index` stands in an alarm: drawn with a red frame.
    using AlarmOf = std::function<bool(const QModelIndex& index, int cell)>;

    explicit StateCellsDelegate(ToolTipOf toolTip, QObject* parent = nullptr);
    void SetAlarmOf(AlarmOf alarm) { alarmOf_ = std::move(alarm); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The states of a text: its '0' and '1' characters.
    static QString StatesOf(const QString& text);
    // Where the cells of `count` states lie in a cell rectangle.
    static std::vector<QRect> CellRects(const QRect& rect, int count);
    // The width the cells of `count` states need.
    static int WidthFor(int count);
    // The cell under a point (0-based), -1 when none.
    static int CellAt(const QRect& rect, int count, const QPoint& at);

private:
    ToolTipOf toolTip_;
    AlarmOf alarmOf_;
};

} // namespace brellis
