// The arithmetic of the confirmation dialog and the busy window.
#include "app/DialogLayout.h"

#include <algorithm>

namespace brellis {

namespace {

// C++ integer division already truncates toward zero; the name keeps the rule visible where it is used.
int HalfTowardZero(int value) {
    return value / 2;
}

// Divides by four, rounding to nearest with ties to even: truncation gives the quotient, a
// remainder past half moves it one step away from zero, and an exact half does so only when the
// quotient is odd. Examples: 10 gives 2, 14 gives 4, 11 gives 3.
int QuarterRoundedHalfToEven(int value) {
    int quotient = value / 4;
    const int remainder = value % 4;
    if (remainder > 2 || (remainder == 2 && quotient % 2 != 0)) {
        ++quotient;
    } else if (remainder < -2 || (remainder == -2 && quotient % 2 != 0)) {
        --quotient;
    }
    return quotient;
}

} // namespace

PixelPoint CentreOnScreen(PixelSize window, PixelSize screen) {
    return {HalfTowardZero(screen.width - window.width), HalfTowardZero(screen.height - window.height)};
}

ConfirmLayout LayoutConfirm(PixelRect window, PixelSize frame, PixelSize label, PixelSize screen) {
    const int w0 = window.width;
    const int h0 = window.height;
    // Screen limits only ever shrink the label: on a 1024 x 768 screen a 1200 x 700 label becomes
    // 960 x 644.
    const int h = std::min(label.height, screen.height - 124);
    const int w = std::min(label.width, screen.width - 64);

    ConfirmLayout out;
    out.window = window;
    if (out.window.width < w + 64) {
        out.window.width = w + 64;
    }
    // The height is always reset to fit the label, so unlike the width it can shrink as well as
    // grow.
    out.window.height = h + 100;

    const int clientWidth = out.window.width - frame.width;
    const int clientHeight = out.window.height - frame.height;
    // The label is centred across the client area and placed 18 pixels from its top.
    out.label = {HalfTowardZero(clientWidth) - HalfTowardZero(w), 18, w, h};
    // The buttons sit 38 pixels above the client bottom, Yes starting 80 left of the centre and No
    // 5 right of it.
    out.yesButton = {HalfTowardZero(clientWidth) - 80, clientHeight - 38};
    out.noButton = {HalfTowardZero(clientWidth) + 5, clientHeight - 38};

    if (out.window.height != h0) {
        // Moving by half the change keeps the centre: growing from 200 to 301 high moves the top
        // up by 50.
        out.window.top -= HalfTowardZero(out.window.height - h0);
    }
    if (out.window.width != w0) {
        out.window.left -= HalfTowardZero(out.window.width - w0);
    }
    return out;
}

PixelRect BusyWindowRect(int textWidth, PixelSize screen) {
    PixelRect rect;
    rect.width = textWidth + 120;
    // Example: a 280-pixel text gives a window 400 wide and 100 high; a 20-pixel text gives 140
    // wide, whose quarter, 35, is raised to 40.
    rect.height = std::max(40, QuarterRoundedHalfToEven(rect.width));
    const PixelPoint corner = CentreOnScreen({rect.width, rect.height}, screen);
    rect.left = corner.x;
    rect.top = corner.y;
    return rect;
}

} // namespace brellis
