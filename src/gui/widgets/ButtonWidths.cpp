#include "widgets/ButtonWidths.h"

#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

namespace brellis {

void LetButtonsGiveWay(QWidget* root) {
    for (QPushButton* button : root->findChildren<QPushButton*>()) {
        if (button->minimumWidth() > 0 || button->text().isEmpty())
            continue;
        // The style's own margins around the text, without the minimum it adds for looks.
        const int text = button->fontMetrics().horizontalAdvance(button->text());
        const int margins = 2 * button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
                            2 * button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
        button->setMinimumWidth(text + margins + 2);
    }
}

} // namespace brellis
