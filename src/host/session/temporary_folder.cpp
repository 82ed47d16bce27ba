/*
 * Makes a temporary folder and marks it as in use with a flock on a file inside, kept open through
 * held_. The system drops that lock when the process ends, however it ends, so the sweep tries the
 * same lock on matching folders and removes those where it succeeds.
 */
#include "host/session/temporary_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "host/settings/values.h"

namespace host {
namespace fs = std::filesystem;

namespace {

constexpr const char* kHeldName = ".korvelt-owner";
constexpr std::time_t kUnheldAgeSeconds = 24 * 60 * 60;

std::string Prefix(const std::string& kind) { return "korvelt-" + kind + "-"; }

}  // namespace

std::string TemporaryFolderBase() {
    const char* tmp = std::getenv("TMPDIR");
    // A relative TMPDIR is passed over like an empty one, since its meaning would change with the
    // working directory.
    return tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
}

// The lock is released last, so that a sweep does not find the folder free while it is being
// removed.
TemporaryFolder::~TemporaryFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    fs::remove_all(path_, ec);
    if (held_ >= 0) close(held_);
}

bool TemporaryFolder::Make(const std::string& kind, std::string& error) {
    const std::string base = TemporaryFolderBase();
    std::string name = base + "/" + Prefix(kind) + "XXXXXX";
    if (mkdtemp(name.data()) == nullptr) {
        error = "cannot make a temporary folder in " + QuoteValue(base);
        return false;
    }
    // Set before the lock file is made, so that the destructor removes the folder even when a
    // later step fails.
    path_ = name;
    // The lock file is locked before it takes its name: a sweep that finds it finds it held.
    std::string unnamed = path_ + "/" + kHeldName + "-XXXXXX";
    held_ = mkostemp(unnamed.data(), O_CLOEXEC);
    if (held_ < 0 || flock(held_, LOCK_EX) != 0 ||
        rename(unnamed.c_str(), (path_ + "/" + kHeldName).c_str()) != 0) {
        error = "cannot make a temporary folder in " + QuoteValue(base);
        return false;
    }
    return true;
}

int SweepTemporaryFolders(const std::string& kind) {
    const std::string base = TemporaryFolderBase();
    const std::string prefix = Prefix(kind);
    DIR* dir = opendir(base.c_str());
    if (dir == nullptr) return 0;
    int removed = 0;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string path = base + "/" + name;
        struct stat info {};
        // lstat does not follow links, so a link with a matching name is left alone.
        if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) continue;
        const int held = open((path + "/" + kHeldName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        bool gone = false;
        if (held >= 0) {
            gone = flock(held, LOCK_EX | LOCK_NB) == 0;
        } else if (errno == ENOENT) {
            // Make may have just created this folder and not yet named its lock file, so age
            // decides.
            gone = info.st_mtime + kUnheldAgeSeconds < std::time(nullptr);
        }
        if (gone) {
            std::error_code ec;
            // On an error remove_all returns the largest uintmax_t, which is above 0, so ec is
            // tested too.
            if (fs::remove_all(path, ec) > 0 && !ec) ++removed;
        }
        if (held >= 0) close(held);
    }
    closedir(dir);
    return removed;
}

}  // namespace host
