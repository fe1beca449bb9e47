// One running copy per program: an exclusive advisory lock on a file named after the program file in
// $XDG_RUNTIME_DIR (or /tmp). The system drops the lock when the process ends, also after a crash.
#pragma once

#include <string>

namespace brellis {

inline constexpr const char* kSecondCopyMessage =
    "系统检测到上一次运行本程序尚未退出或者未能正常退出.\r\n请按ALT+TAB键切换到上一次的程序中, "
    "或重新启动计算机后再试.";

class SingleInstanceLock {
public:
    SingleInstanceLock() = default;
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // True when this is the only copy of the program (the lock is now held); false when another copy holds
    // it.
    bool TryAcquire(const std::string& programName);
    bool TryAcquireAt(const std::string& lockPath);
    void Release();
    bool Held() const { return fd_ >= 0; }

    static std::string LockPathFor(const std::string& programName);

private:
    int fd_ = -1;
};

} // namespace brellis
