// Accessible names from the captions of grid rows and group boxes.
#include "widgets/AccessibleNames.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

namespace brellis {

namespace {

// "  周末设置: " -> "周末设置"; "&N 名称：" -> "N 名称".
QString Caption(QString text) {
    text.remove(QLatin1Char('&'));
    text = text.trimmed();
    while (text.endsWith(QLatin1Char(':')) || text.endsWith(QChar(0xFF1A)))
        text.chop(1);
    return text.trimmed();
}

bool IsInput(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           qobject_cast<const QTextEdit*>(w);
}

bool IsControl(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) || IsInput(w);
}

// The controls a grid cell holds: the widget itself, or the controls inside a panel or a nested layout.
QList<QWidget*> ControlsOf(QLayoutItem* item) {
    QList<QWidget*> found;
    if (item == nullptr)
        return found;
    if (QWidget* w = item->widget()) {
        if (IsControl(w)) {
            found << w;
        } else if (qobject_cast<QLabel*>(w) == nullptr) {
            for (QWidget* child : w->findChildren<QWidget*>())
                if (IsControl(child) && !qobject_cast<QLineEdit*>(child->parentWidget()) &&
                    !qobject_cast<QComboBox*>(child->parentWidget()) &&
                    !qobject_cast<QAbstractSpinBox*>(child->parentWidget()))
                    found << child;
        }
    } else if (QLayout* layout = item->layout()) {
        for (int i = 0; i < layout->count(); ++i)
            found << ControlsOf(layout->itemAt(i));
    }
    return found;
}

QString NameOf(const QAbstractButton* b) {
    return b->accessibleName().isEmpty() ? Caption(b->text()) : b->accessibleName();
}

} // namespace

void NameControlsFromRows(QWidget* root) {
    QHash<const QWidget*, QLabel*> buddies;
    for (QLabel* label : root->findChildren<QLabel*>())
        if (label->buddy() != nullptr)
            buddies.insert(label->buddy(), label);

    for (QGridLayout* grid : root->findChildren<QGridLayout*>()) {
        for (int row = 0; row < grid->rowCount(); ++row) {
            QLayoutItem* first = grid->itemAtPosition(row, 0);
            auto* label = first != nullptr ? qobject_cast<QLabel*>(first->widget()) : nullptr;
            if (label == nullptr || Caption(label->text()).isEmpty())
                continue;
            const QString caption = Caption(label->text());
            QList<QWidget*> controls;
            for (int column = 1; column < grid->columnCount(); ++column) {
                QLayoutItem* cell = grid->itemAtPosition(row, column);
                if (cell != nullptr && cell != first && !controls.contains(cell->widget()))
                    controls << ControlsOf(cell);
            }
            for (QWidget* control : controls) {
                if (!control->accessibleName().isEmpty())
                    continue;
                if (auto* button = qobject_cast<QPushButton*>(control)) {
                    // What the button does, then to what: "读取 方案的选择顺序".
                    button->setAccessibleName(Caption(button->text()) + QLatin1Char(' ') + caption);
                } else if (auto* box = qobject_cast<QAbstractButton*>(control)) {
                    // A choice within the row's setting: "周末设置 六".
                    box->setAccessibleName(caption + QLatin1Char(' ') + Caption(box->text()));
                } else {
                    // The row's label names its first input, and its mnemonic reaches it.
                    if (label->buddy() == nullptr && !buddies.contains(control)) {
                        label->setBuddy(control);
                        buddies.insert(control, label);
                    }
                    // Screen readers look for a buddy label only among the control's siblings: an input
                    // inside a row's panel needs its name spelled out.
                    const QLabel* own = buddies.value(control, nullptr);
                    if (own == nullptr || own->parentWidget() != control->parentWidget())
                        control->setAccessibleName(own != nullptr ? Caption(own->text()) : caption);
                }
            }
        }
    }

    // Buttons that still sound alike ("读取" of two groups) say which group they belong to.
    QHash<QString, QList<QAbstractButton*>> byName;
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>())
        if (!NameOf(button).isEmpty())
            byName[NameOf(button)] << button;
    for (auto it = byName.cbegin(); it != byName.cend(); ++it) {
        if (it.value().size() < 2)
            continue;
        for (QAbstractButton* button : it.value()) {
            for (QWidget* up = button->parentWidget(); up != nullptr && up != root->parentWidget();
                 up = up->parentWidget()) {
                if (auto* group = qobject_cast<QGroupBox*>(up);
                    group != nullptr && !Caption(group->title()).isEmpty()) {
                    button->setAccessibleName(it.key() + QLatin1Char(' ') + Caption(group->title()));
                    break;
                }
            }
        }
    }
}

} // namespace brellis
