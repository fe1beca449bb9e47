#include "util/SingleInstance.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brellis {

SingleInstanceLock::~SingleInstanceLock() {
    Release();
}

std::string SingleInstanceLock::LockPathFor(const std::string& programName) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string folder = runtime != nullptr && runtime[0] == '/' ? runtime : "/tmp";
    // In the shared /tmp, a per-user name keeps one user's copy from locking out another's.
    if (folder == "/tmp")
        return folder + "/" + programName + "." + std::to_string(::getuid()) + ".lock";
    return folder + "/" + programName + ".lock";
}

bool SingleInstanceLock::TryAcquire(const std::string& programName) {
    return TryAcquireAt(LockPathFor(programName));
}

bool SingleInstanceLock::TryAcquireAt(const std::string& lockPath) {
    Release();
    // O_NOFOLLOW: in a shared folder a planted symbolic link must not redirect us to another file.
    const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return true; // without a lock file the check cannot be made; refusing to run would help nobody
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void SingleInstanceLock::Release() {
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
        fd_ = -1;
    }
}

} // namespace brellis
