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
#include <vector>

#include "util/IniFile.h"

namespace brellis {

class AnsweredMarks {
public:
    // Writes one station's mark to the register; raises when it cannot (the day log is told here).
    using Writer = std::function<void(std::int32_t number, bool answered)>;
    // Writes every mark waiting in one go (one rewrite of the register for a city's marks); raises when it
    // cannot, and then none counts as written.
    using BatchWriter = std::function<void(const std::map<std::int32_t, bool>& marks)>;

    // How long a failed write waits before it is tried again.
    static constexpr std::chrono::milliseconds kRetryDelay{1000};
    // With a batch writer, the least time between two rewrites of the register.
    static constexpr std::chrono::milliseconds kBatchGap{1000};

    explicit AnsweredMarks(Writer writer);
    explicit AnsweredMarks(BatchWriter writer);
    // Finish(0) unless finished already.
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
    // Writes the marks still waiting, each wait for the register's lock ending `patience` from now at the
    // latest, and ends the thread; a wait in progress is cut short too, so the caller never waits for a lock
    // held elsewhere longer than that. The marks not written are dropped (the register's mark is only a
    // hint: the next registration or reply sets it anew) and told in the day log and on standard error;
    // they are returned. Marks set afterwards are not written.
    std::vector<std::int32_t> Finish(std::chrono::milliseconds patience);

private:
    void Run(const std::stop_token& stop);

    Writer writer_;
    BatchWriter batch_;
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    std::map<std::int32_t, bool> pending_; // guarded by mutex_
    std::optional<std::string> failure_;   // guarded by mutex_: not handed out yet
    bool failing_ = false;                 // guarded by mutex_: the last write failed
    bool finishing_ = false;               // guarded by mutex_: Finish was called
    LockWaitLimit limit_;                  // the thread's waits for the register's lock
    std::jthread thread_;                  // last: starts once everything above is ready
};

// The day log's and standard error's line for the marks dropped when the writer ended (numbers: "1, 5").
std::string UnsavedMarksText(const std::string& numbers);
// The monitor line of a mark that could not be written.
std::string AnsweredWriteFailedText(const std::string& reason);

} // namespace brellis
