#include "host/settings/game_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/settings/values.h"

namespace host {

GameLock::~GameLock() {
    if (fd_ >= 0) close(fd_);
}

bool GameLock::Take(const std::string& dir, std::string& error) {
    const std::string path = dir + "/" + kLockFileName;
    // A link is never followed and a FIFO never waited on: either is refused below.
    constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | kFlags, 0644);
    // Another user's lock file in a shared folder: a read-only descriptor locks it as well.
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
        fd = open(path.c_str(), O_RDONLY | kFlags);
    taken_at_ = std::time(nullptr);
    const bool not_a_file = fd < 0 ? errno == ELOOP || errno == EISDIR || errno == ENXIO : [&] {
        struct stat info {};
        return fstat(fd, &info) != 0 || !S_ISREG(info.st_mode);
    }();
    if (not_a_file) {
        if (fd >= 0) close(fd);
        error = CutValue(path) + " is not a regular file: the game directory cannot be locked (remove it)";
        return false;
    }
    // A directory where the lock file can be neither made nor read (read-only, and no
    // copy has played there) is taken unlocked: nothing can be saved there either.
    if (fd < 0) return true;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // A file system without locks plays on unlocked, as a read-only one does.
        const bool held = errno == EWOULDBLOCK;
        std::string holder;
        if (held) {
            char text[32] = {};
            const ssize_t n = pread(fd, text, sizeof text - 1, 0);
            const long pid = n > 0 ? std::strtol(text, nullptr, 10) : 0;
            if (pid > 0) holder = " (pid " + std::to_string(pid) + ")";
        }
        close(fd);
        if (!held) return true;
        error = CutValue(dir) + " is in use by another KORVELT" + holder;
        return false;
    }
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) < 0) {
        // The pid only names the holder in the message; the lock holds without it.
    }
    fd_ = fd;
    return true;
}

}  // namespace host
