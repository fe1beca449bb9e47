#include "widgets/ScreenFit.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace brellis {

namespace {

const char* const kFittedProperty = "brellisScreenFitted";

// Frame of a window manager that has not framed anything yet: a title bar and thin borders.
const QMargins kDefaultFrame(4, 30, 4, 4);

bool IsFittedKind(const QWidget* w) {
    if (!w->isWindow())
        return false;
    const Qt::WindowType type = w->windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

QMargins MeasuredFrame(const QWidget* w) {
    if (w == nullptr || !w->isVisible() || w->windowHandle() == nullptr)
        return {};
    return w->windowHandle()->frameMargins();
}

bool Inside(const QRect& outer, const QRect& inner) {
    return outer.contains(inner.topLeft()) && outer.contains(inner.bottomRight());
}

// Once the window is on the screen its real frame is known: a frame that still sticks out (a window manager
// with a taller title bar than guessed) is moved, and shrunk, back in.
void CorrectAfterShow(QWidget* w) {
    if (!w->isVisible() || w->isMaximized() || w->isFullScreen())
        return;
    QScreen* screen = ScreenOf(w);
    if (screen == nullptr)
        return;
    const QRect available = screen->availableGeometry();
    if (Inside(available, w->frameGeometry()))
        return;
    const QMargins frame = w->windowHandle() != nullptr ? w->windowHandle()->frameMargins() : QMargins();
    bool maximise = false;
    const QRect place =
        FittedGeometry(available, frame, w->size(), w->minimumSize().expandedTo(w->minimumSizeHint()),
                       w->geometry().center(), maximise);
    if (maximise) {
        w->setWindowState(w->windowState() | Qt::WindowMaximized);
        return;
    }
    w->setGeometry(place);
}

class ScreenFitter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (IsFittedKind(w) && !w->property(kFittedProperty).toBool()) {
                w->setProperty(kFittedProperty, true);
                FitToScreen(w);
                QPointer<QWidget> guard(w);
                // Twice: at once, and when a slow window manager has put its frame around the window.
                for (int delay : {0, 250})
                    QTimer::singleShot(delay, w, [guard] {
                        if (guard)
                            CorrectAfterShow(guard);
                    });
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

QScreen* ScreenOf(const QWidget* window) {
    if (window == nullptr)
        return QGuiApplication::primaryScreen();
    if (window->isVisible() && window->screen() != nullptr)
        return window->screen();
    if (const QWidget* parent = window->parentWidget(); parent != nullptr && parent->window()->isVisible())
        return parent->window()->screen();
    if (const QWidget* active = QApplication::activeWindow(); active != nullptr && active != window)
        return active->screen();
    return window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
}

QMargins FrameAllowance(const QWidget* window) {
    QMargins frame = MeasuredFrame(window);
    if (!frame.isNull())
        return frame;
    if (window != nullptr && window->parentWidget() != nullptr)
        frame = MeasuredFrame(window->parentWidget()->window());
    if (frame.isNull())
        frame = MeasuredFrame(QApplication::activeWindow());
    if (frame.isNull()) {
        for (const QWidget* w : QApplication::topLevelWidgets()) {
            frame = MeasuredFrame(w);
            if (!frame.isNull())
                break;
        }
    }
    return frame.isNull() ? kDefaultFrame : frame;
}

QRect FittedGeometry(const QRect& available, const QMargins& frame, const QSize& wanted, const QSize& minimum,
                     const QPoint& centre, bool& maximise) {
    const QRect room = available.marginsRemoved(frame);
    maximise = minimum.width() > room.width() || minimum.height() > room.height();
    const QSize size = wanted.boundedTo(room.size()).expandedTo(minimum);
    QRect place(QPoint(0, 0), size);
    place.moveCenter(centre);
    // The frame inside the available area: the right and bottom edges first, so that a window larger than
    // the room keeps its title bar and its left edge on the screen.
    QRect outer = place.marginsAdded(frame);
    outer.moveRight(std::min(outer.right(), available.right()));
    outer.moveBottom(std::min(outer.bottom(), available.bottom()));
    outer.moveLeft(std::max(outer.left(), available.left()));
    outer.moveTop(std::max(outer.top(), available.top()));
    return outer.marginsRemoved(frame);
}

void FitToScreen(QWidget* window) {
    QScreen* screen = ScreenOf(window);
    if (screen == nullptr || window->isMaximized() || window->isFullScreen())
        return;
    const QRect available = screen->availableGeometry();
    QPoint centre = available.center();
    if (window->testAttribute(Qt::WA_Moved)) {
        centre = window->geometry().center(); // placed by the program (a stored position): kept if it fits
    } else if (const QWidget* parent = window->parentWidget(); parent != nullptr && parent->isVisible()) {
        centre = parent->window()->geometry().center(); // over the window it belongs to
    }
    bool maximise = false;
    const QRect place =
        FittedGeometry(available, FrameAllowance(window), window->size(),
                       window->minimumSize().expandedTo(window->minimumSizeHint()), centre, maximise);
    if (maximise) {
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
        return;
    }
    window->setGeometry(place);
}

void InstallScreenFit() {
    static QPointer<ScreenFitter> fitter;
    if (fitter != nullptr || qApp == nullptr)
        return;
    fitter = new ScreenFitter(qApp);
    qApp->installEventFilter(fitter);
}

} // namespace brellis
