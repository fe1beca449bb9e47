// Drives a modal dialog from inside its exec(): a timer looks for the active modal window and hands it to
// the test's code, which must close it. A dialog that never comes is given up after five seconds, so the
// timer cannot act on a later test's dialog.
#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace brellis::test {

template <typename Dialog> void WhenModal(std::function<void(Dialog*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    auto ticks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, act, ticks] {
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (dialog != nullptr || ++*ticks > 1000) {
            timer->stop();
            timer->deleteLater();
        }
        if (dialog != nullptr) {
            act(dialog);
        }
    });
    timer->start();
}

} // namespace brellis::test
