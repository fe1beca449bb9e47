// The bridge between the worker threads and the windows on Qt's event loop: work a worker hands over runs
// on the window's thread while the worker waits for it, and window messages arrive as posted events.
#pragma once

#include <QEvent>
#include <QPointer>

#include <cstdint>

#include "comm/UiBridge.h"

class QObject;

namespace brellis {

// One window message (1235..1239) as a posted event.
class WindowMessageEvent : public QEvent {
public:
    static QEvent::Type EventType();

    WindowMessageEvent(int message, std::intptr_t wParam, std::intptr_t lParam)
        : QEvent(EventType()), Message(message), WParam(wParam), LParam(lParam) {}

    const int Message;
    const std::intptr_t WParam;
    const std::intptr_t LParam;
};

class QtUiBridge : public UiBridge {
public:
    // Messages go to target, and handed-over work runs on its thread.
    explicit QtUiBridge(QObject* target);

    // Runs at once when called on the target's thread; otherwise queued there and waited for. Without a
    // target (the window is gone) the work is dropped, so a worker never waits for a window that will not
    // come back.
    void RunAndWait(std::function<void()> work) override;
    void Post(int message, std::intptr_t wParam, std::intptr_t lParam) override;

private:
    QPointer<QObject> target_;
};

} // namespace brellis
