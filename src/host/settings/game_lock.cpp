#include "host/settings/game_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace host {

GameLock::~GameLock() {
    if (fd_ >= 0) close(fd_);
}

bool GameLock::Take(const std::string& dir, std::string& error) {
    const std::string path = dir + "/" + kLockFileName;
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    taken_at_ = std::time(nullptr);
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
        error = dir + " is in use by another KORVELT" + holder;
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
