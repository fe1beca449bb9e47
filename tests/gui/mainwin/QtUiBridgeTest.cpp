// The Qt UI bridge: handed-over work runs on the target's thread (at once when already there, the worker
// waiting otherwise), messages arrive as posted events, and a target that is gone takes nothing.
#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "mainwindow/QtUiBridge.h"
#include "gui/mainwin/MainWindowFixture.h"

using namespace brellis;
using brellis::test::WaitFor;

namespace {

class MessageSink : public QObject {
public:
    std::vector<std::tuple<int, std::intptr_t, std::intptr_t>> received;

protected:
    bool event(QEvent* e) override {
        if (e->type() != WindowMessageEvent::EventType())
            return QObject::event(e);
        const auto& m = static_cast<const WindowMessageEvent&>(*e);
        received.emplace_back(m.Message, m.WParam, m.LParam);
        return true;
    }
};

} // namespace

// The worker below calls RunAndWait three times. Each call returns only after its work has run, so
// order and onUiThread are written by one thread at a time and need no lock.
TEST(QtUiBridge, WorkerWaitsForItsWorkOnTheWindowsThreadInOrder) {
    MessageSink sink;
    QtUiBridge bridge(&sink);
    std::vector<int> order;
    std::vector<bool> onUiThread;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            bridge.RunAndWait([&, i] {
                order.push_back(i);
                onUiThread.push_back(QThread::currentThread() == sink.thread());
            });
        done = true;
    });
    // The work can only run while this thread, which owns the sink, handles events. Joining the
    // worker before WaitFor could leave it waiting forever.
    EXPECT_TRUE(WaitFor([&] { return done.load(); }, 5000));
    worker.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(onUiThread, (std::vector<bool>{true, true, true}));

    bool ranAtOnce = false;
    // This call comes from the sink's own thread, so the lambda has already run when RunAndWait
    // returns.
    bridge.RunAndWait([&] { ranAtOnce = true; });
    EXPECT_TRUE(ranAtOnce) << "on the window's own thread the work runs without a round trip";
}

TEST(QtUiBridge, MessagesArriveAsPostedEventsAndAGoneTargetTakesNothing) {
    auto sink = std::make_unique<MessageSink>();
    QtUiBridge bridge(sink.get());
    // This Post comes from another thread and is queued. The one after it, from the sink's thread,
    // is queued too rather than delivered at once.
    std::thread([&] { bridge.Post(WM_RTU_DATA, 82, 0); }).join();
    bridge.Post(WM_AUTO_SEND_DUE, 0, 0);
    EXPECT_TRUE(sink->received.empty()) << "posted, not sent";
    QCoreApplication::processEvents();
    // processEvents delivers both queued events in the order they were posted, so the worker's
    // message comes first.
    ASSERT_EQ(sink->received.size(), 2u);
    EXPECT_EQ(sink->received[0], std::make_tuple(int{WM_RTU_DATA}, std::intptr_t{82}, std::intptr_t{0}));
    EXPECT_EQ(std::get<0>(sink->received[1]), WM_AUTO_SEND_DUE);

    // Once the sink is destroyed, neither the worker's RunAndWait nor a later Post may reach it.
    // The worker's lambda never runs, and the posted message finds no target.
    sink.reset();
    bool ran = false;
    std::thread([&] { bridge.RunAndWait([&] { ran = true; }); }).join(); // returns instead of waiting
    bridge.Post(WM_RTU_DATA, 82, 0);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}
