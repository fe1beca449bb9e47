// Which stations answered the command sent to them last. The sender learns it with every command and every
// reply, far too often to rewrite the register each time on the thread that shows the replies: the register
// may be locked by another process for seconds, and a reply must never wait for that. So the marks are kept
// here in memory and written to the register by a thread of their own, the latest mark of a station only.
// A write that fails is kept for another attempt, and the failure is handed out once to be shown.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

namespace brellis {

class AnsweredMarks {
public:
    // Writes one station's mark to the register; raises when it cannot (the day log is told here).
    using Writer = std::function<void(std::int32_t number, bool answered)>;

    // How long a failed write waits before it is tried again.
    static constexpr std::chrono::milliseconds kRetryDelay{1000};

    explicit AnsweredMarks(Writer writer);
    // Asks the thread to end and waits for a write in progress; marks not written yet are dropped (the
    // register's mark is only a hint for the next run, which sends anew anyway).
    ~AnsweredMarks();
    AnsweredMarks(const AnsweredMarks&) = delete;
    AnsweredMarks& operator=(const AnsweredMarks&) = delete;

    // Any thread; never waits for the register.
    void Set(std::int32_t number, bool answered);
    // The text of a failed write, once per run of failures: after a write succeeds again the next failure
    // is told again.
    std::optional<std::string> TakeFailure();
    // Marks still waiting to be written.
    std::size_t Pending() const;

private:
    void Run(const std::stop_token& stop);

    Writer writer_;
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::map<std::int32_t, bool> pending_; // guarded by mutex_
    std::optional<std::string> failure_;   // guarded by mutex_: not handed out yet
    bool failing_ = false;                 // guarded by mutex_: the last write failed
    std::jthread thread_;                  // last: starts once everything above is ready
};

// The monitor line of a mark that could not be written.
std::string AnsweredWriteFailedText(const std::string& reason);

} // namespace brellis
