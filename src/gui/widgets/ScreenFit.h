// Every window of the program opens on its screen: its frame inside the screen's available area (the desk
// less the panels), centred over the window it belongs to, and maximised when its minimum size leaves no
// room for a frame around it. A window the operator moves or resizes afterwards is left alone.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QSize>

class QRect;
class QScreen;
class QWidget;

namespace brellis {

// Fits each top-level window and dialog of the application the first time it is shown. Idempotent.
void InstallScreenFit();

// Fits the window now; it has not been shown yet, or is shown again by the program.
void FitToScreen(QWidget* window);

// The screen a window is (or will be) shown on: its own once shown, else that of the window it belongs to,
// else the primary one.
QScreen* ScreenOf(const QWidget* window);

// The room a window manager's frame takes around a window: measured on a window already framed, else a
// title bar and thin borders.
QMargins FrameAllowance(const QWidget* window);

// The geometry (client area, not frame) for a window of the given size and minimum on a screen's available
// area, centred on `centre`; `maximise` is set when the minimum and the frame do not fit.
QRect FittedGeometry(const QRect& available, const QMargins& frame, const QSize& wanted, const QSize& minimum,
                     const QPoint& centre, bool& maximise);

} // namespace brellis
