// Where the confirmation dialog and the busy window go: plain arithmetic on sizes in pixels, so the rules are
// tested without a window system. Every halving drops the fraction toward zero, as the dialogs always have.
#pragma once

namespace brellis {

struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(const PixelSize&) const = default;
};

struct PixelPoint {
    int x = 0;
    int y = 0;
    bool operator==(const PixelPoint&) const = default;
};

struct PixelRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const PixelRect&) const = default;
};

// The top-left corner that centres a window of that size on a screen of that size.
PixelPoint CentreOnScreen(PixelSize window, PixelSize screen);

struct ConfirmLayout {
    PixelRect window;     // outer rectangle, frame included
    PixelRect label;      // in client coordinates
    PixelPoint yesButton; // top-left, client coordinates
    PixelPoint noButton;
};

// The confirmation dialog fitted to its message. `window` is the dialog's outer rectangle as placed before
// (its design size, centred); `frame` is what the frame adds to the client area (0 x 0 when the window
// system draws the frame outside the given rectangle); `label` is the message label sized to its text.
// The label is limited to the screen less 64 x 124, the window widens (never narrows) to the label + 64,
// its height becomes the label + 100, and it moves by half of each change so it stays where it was centred.
ConfirmLayout LayoutConfirm(PixelRect window, PixelSize frame, PixelSize label, PixelSize screen);

// The busy window for a text of that width: the text + 120 wide, a quarter of that high (rounded half to
// even) but at least 40, centred on the screen.
PixelRect BusyWindowRect(int textWidth, PixelSize screen);

} // namespace brellis
