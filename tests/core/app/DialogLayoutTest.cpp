// The confirmation dialog fits its message and stays centred; the busy window is sized by its text.
#include <gtest/gtest.h>

#include "app/DialogLayout.h"

namespace brellis {
namespace {

constexpr PixelSize kScreen{1920, 1080};

TEST(DialogLayout, ShortMessageKeepsTheDesignWidthWithButtonsSymmetricAroundTheMiddle) {
    const PixelRect design{CentreOnScreen({320, 130}, kScreen).x, CentreOnScreen({320, 130}, kScreen).y, 320,
                           130};
    const ConfirmLayout l = LayoutConfirm(design, {0, 0}, {90, 13}, kScreen);
    EXPECT_EQ(l.window, (PixelRect{800, 475 + 8, 320, 113}));
    EXPECT_EQ(l.label, (PixelRect{160 - 45, 18, 90, 13}));
    EXPECT_EQ(l.yesButton, (PixelPoint{80, 75}));
    EXPECT_EQ(l.noButton, (PixelPoint{165, 75}));
    // Buttons 75 wide sit 5 pixels either side of the middle.
    EXPECT_EQ(160 - (l.yesButton.x + 75), l.noButton.x - 160);
}

TEST(DialogLayout, WideMessageWidensTheWindowAndKeepsItCentred) {
    const PixelRect design{800, 475, 320, 130};
    const ConfirmLayout l = LayoutConfirm(design, {0, 0}, {501, 41}, kScreen);
    EXPECT_EQ(l.window.width, 565);
    EXPECT_EQ(l.window.height, 141);
    // Grows by 245 and 11: moves left 122 and up 5, the halves dropping their fractions.
    EXPECT_EQ(l.window.left, 678);
    EXPECT_EQ(l.window.top, 470);
    EXPECT_EQ(l.label, (PixelRect{282 - 250, 18, 501, 41}));
}

TEST(DialogLayout, ShrinkingHeightMovesDownByHalfTowardZero) {
    // 130 -> 113: a change of -17, half of it -8 (not -9).
    const ConfirmLayout l = LayoutConfirm({100, 100, 320, 130}, {0, 0}, {10, 13}, kScreen);
    EXPECT_EQ(l.window.top, 108);
    EXPECT_EQ(l.window.left, 100);
}

TEST(DialogLayout, LabelIsLimitedByTheScreen) {
    const ConfirmLayout l = LayoutConfirm({0, 0, 320, 130}, {0, 0}, {5000, 3000}, {800, 600});
    EXPECT_EQ(l.label.width, 736);
    EXPECT_EQ(l.label.height, 476);
    EXPECT_EQ(l.window.width, 800);
    EXPECT_EQ(l.window.height, 576);
}

TEST(DialogLayout, ButtonsAndLabelAreInClientCoordinatesWhenTheFrameCounts) {
    const ConfirmLayout l = LayoutConfirm({0, 0, 320, 130}, {8, 30}, {90, 13}, kScreen);
    EXPECT_EQ(l.window.height, 113);
    EXPECT_EQ(l.label.left, 156 - 45);
    EXPECT_EQ(l.yesButton, (PixelPoint{76, 83 - 38}));
}

TEST(DialogLayout, BusyWindowHeightIsAQuarterRoundedHalfToEvenAndAtLeast40) {
    struct Case {
        int textWidth;
        int width, height;
    };
    const Case cases[] = {
        {0, 120, 40},   {39, 159, 40}, {40, 160, 40}, {41, 161, 40}, {42, 162, 40}, // 40.5 -> 40
        {50, 170, 42},                                                              // 42.5 -> 42
        {54, 174, 44},                                                              // 43.5 -> 44
        {43, 163, 41},                                                              // 40.75 -> 41
        {45, 165, 41},                                                              // 41.25 -> 41
        {200, 320, 80},
    };
    for (const auto& c : cases) {
        const PixelRect r = BusyWindowRect(c.textWidth, kScreen);
        EXPECT_EQ(r.width, c.width) << c.textWidth;
        EXPECT_EQ(r.height, c.height) << c.textWidth;
    }
}

TEST(DialogLayout, BusyWindowIsCentredWithHalvesTowardZero) {
    EXPECT_EQ(BusyWindowRect(43, kScreen), (PixelRect{878, 519, 163, 41}));
    // Wider than the screen: the corner goes left of zero by half the excess, toward zero.
    EXPECT_EQ(BusyWindowRect(1001, {1000, 600}).left, -60);
}

} // namespace
} // namespace brellis
