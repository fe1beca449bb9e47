/*
 * Carries posted window messages and handed-over work from worker threads to the target object:
 * messages become WindowMessageEvents posted to it, and work runs on its thread, either directly
 * or through a blocking queued call.
 */
#include "mainwindow/QtUiBridge.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace brellis {

QEvent::Type WindowMessageEvent::EventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

QtUiBridge::QtUiBridge(QObject* target) : target_(target) {}

void QtUiBridge::RunAndWait(std::function<void()> work) {
    QObject* target = target_.data();
    if (target == nullptr || !work)
        return;
    if (QThread::currentThread() == target->thread()) {
        work();
        return;
    }
    // Capturing work by reference holds because BlockingQueuedConnection keeps this thread waiting
    // until the lambda has run.
    QMetaObject::invokeMethod(
        target, [&work] { work(); }, Qt::BlockingQueuedConnection);
}

void QtUiBridge::Post(int message, std::intptr_t wParam, std::intptr_t lParam) {
    if (QObject* target = target_.data())
        QCoreApplication::postEvent(target, new WindowMessageEvent(message, wParam, lParam));
}

} // namespace brellis
