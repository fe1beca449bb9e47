// The loop dialog as a keyboard and screen-reader user meets it: the time pickers of the two sides are told
// apart by name, choosing a timed mode with the arrow keys lands in its time field, and an unused pair
// leaves no empty box behind.
#include <QApplication>
#include <QGroupBox>
#include <QRadioButton>
#include <QTest>
#include <QTimeEdit>
#include <gtest/gtest.h>

#include <set>

#include "dialogs/ChooseLoopModeFrm.h"
#include "schedule/OnOffInfo.h"
#include "support/SchedulePair.h"
#include "util/DateTime.h"

namespace brellis {
namespace {

TEST(LoopModeDialog, EveryTimePickerHasANameOfItsOwnThatSaysItsSide) {
    TfrmChooseLoopMode dialog;
    std::set<QString> names;
    for (int m = 1; m <= 6; ++m) {
        for (QTimeEdit* picker : {dialog.onPickers[m], dialog.offPickers[m]}) {
            EXPECT_FALSE(picker->accessibleName().isEmpty());
            names.insert(picker->accessibleName());
        }
    }
    EXPECT_EQ(names.size(), 12u);
    EXPECT_EQ(dialog.onPickers[kModeClock]->accessibleName(), QString::fromUtf8("开灯 指定时刻"));
    EXPECT_EQ(dialog.offPickers[kModeClock]->accessibleName(), QString::fromUtf8("关灯 指定时刻"));
}

TEST(LoopModeDialog, ChoosingATimedModeWithTheArrowKeysMovesTheFocusToItsTimeField) {
    TfrmChooseLoopMode dialog;
    ResetLoop(dialog.Value);
    dialog.Value.Pairs[0] = Pair(kModeSun, 0, kModeSun, 0);
    dialog.Prepare();
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    dialog.onRadios[kModeSun]->setFocus();
    QTest::keyClick(dialog.onRadios[kModeSun], Qt::Key_Down);
    QTest::qWait(20);
    EXPECT_TRUE(dialog.onRadios[kModeClock]->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), dialog.onPickers[kModeClock]);
    EXPECT_EQ(dialog.WorkingCopy().Pairs[0].OnTimeMode, kModeClock);
}

TEST(LoopModeDialog, AnUnusedPairClosesTheDialogUpAroundTheDescription) {
    TfrmChooseLoopMode dialog;
    ResetLoop(dialog.Value);
    dialog.Prepare();
    dialog.show();
    QTest::qWait(20);
    ASSERT_TRUE(dialog.rbNo->isChecked());
    const int unusedHeight = dialog.height();
    // The description follows the yes/no row closely.
    EXPECT_LT(dialog.gbDetails->y() - (dialog.rbNo->mapTo(&dialog, QPoint(0, dialog.rbNo->height())).y()),
              40);

    QTest::mouseClick(dialog.rbYes, Qt::LeftButton);
    QTest::qWait(20);
    EXPECT_GT(dialog.height(), unusedHeight + dialog.gbOnTime->height() / 2);
    QTest::mouseClick(dialog.rbNo, Qt::LeftButton);
    QTest::qWait(20);
    EXPECT_EQ(dialog.height(), unusedHeight);
}

} // namespace
} // namespace brellis
