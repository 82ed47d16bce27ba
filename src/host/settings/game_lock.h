// One program at a time on a game directory: an exclusive flock on a file in it, held
// until the process ends, so a crash cannot leave the directory locked.
#pragma once
#include <ctime>
#include <string>

namespace host {

class GameLock {
public:
    GameLock() = default;
    ~GameLock();
    GameLock(const GameLock&) = delete;
    GameLock& operator=(const GameLock&) = delete;

    // Takes the lock on dir. False with error set to one line when another program holds
    // it, or when the lock's path is not a regular file (a directory, a symbolic link, a
    // FIFO): never played through. A lock file that cannot be written (another user's) is
    // locked through a read-only descriptor. A directory where the lock file can be
    // neither made nor opened (read-only) is taken unlocked: nothing can be saved there
    // either.
    bool Take(const std::string& dir, std::string& error);
    // When the lock was taken: anything of ours older in the directory is left over.
    std::time_t taken_at() const { return taken_at_; }

private:
    int fd_ = -1;
    std::time_t taken_at_ = 0;
};

constexpr const char* kLockFileName = ".korvelt.lock";

}  // namespace host
