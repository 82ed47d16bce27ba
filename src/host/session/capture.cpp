/*
 * Renders a display view into a PNG that takes its final name only once complete, and picks unused
 * names for captures and replays in the game directory's capture folder. The name pickers create
 * that folder but not the file, so a name stays free until something is written there. WriteShot
 * reports by text: an empty string is success, anything else the reason for failure.
 */
#include "host/session/capture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/session/display.h"
#include "host/session/png_writer.h"
#include "platform/machine.h"

namespace host {
namespace fs = std::filesystem;

namespace {
constexpr int kMostCaptures = 9999;
constexpr const char* kTemporarySuffix = ".~tmp";
constexpr const char* kCaptureFolder = "capture";

// A failure to create the folder is dropped here: NextCaptureFile checks for it afterwards,
// ReplayFile does not.
fs::path CaptureDir(const std::string& game_dir) {
    const fs::path dir = fs::path(game_dir) / kCaptureFolder;
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}
}  // namespace

std::string WriteShot(const std::string& path, const pc::DisplayView& view) {
    if (path.empty() || path.back() == '/') return "not written: names a directory";
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        if (S_ISLNK(info.st_mode)) return "not written: a symbolic link";
        if (S_ISDIR(info.st_mode)) return "not written: a directory";
        if (!S_ISREG(info.st_mode)) return "not written: not a regular file";
        static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        uint8_t head[8] = {};
        // The path may have changed since lstat: O_NOFOLLOW refuses a link, and O_NONBLOCK keeps a
        // FIFO from hanging the open.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        const bool png = fd >= 0 && ::read(fd, head, sizeof head) == ssize_t(sizeof head) &&
                         std::memcmp(head, kSignature, sizeof head) == 0;
        if (fd >= 0) ::close(fd);
        // An unreadable file, or one shorter than eight bytes, also ends here and is kept.
        if (!png) return "not replaced: not a PNG file";
    } else if (errno != ENOENT) {
        return std::string("cannot write: ") + std::strerror(errno);
    }
    const fs::path target(path);
    const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // Named as the game's saves name theirs, so that the sweep at start-up takes what a
    // killed shot leaves.
    std::string temp = (dir / ("." + target.filename().string() + ".XXXXXX" + kTemporarySuffix)).string();
    // The suffix length, 5, lets mkstemps find the six X's before it. The file sits beside its
    // target because rename cannot cross file systems.
    const int fd = ::mkstemps(temp.data(), int(std::strlen(kTemporarySuffix)));
    if (fd < 0) return std::string("cannot write: ") + std::strerror(errno);
    // The permissions a file made by open would have had.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return std::string("cannot write: ") + std::strerror(error);
    }
    // Cleared so that a failure that sets no errno ends as "write failed", not as an older error's
    // text.
    errno = 0;
    bool written = WritePng(file, RenderDisplay(view));
    int error = errno;
    // fclose must run even after a failed write, since it now owns the descriptor; its own error
    // counts only if the writing had succeeded.
    if (std::fclose(file) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written && ::rename(temp.c_str(), path.c_str()) != 0) {
        written = false;
        error = errno;
    }
    if (written) return "";
    ::unlink(temp.c_str());
    return std::string("cannot write: ") + (error != 0 ? std::strerror(error) : "write failed");
}

int ClearStaleShots(const std::string& game_dir, std::time_t now) {
    return pc::ClearStaleTemporaries((fs::path(game_dir) / kCaptureFolder).string(), now - kStaleShotSeconds);
}

std::string NextCaptureFile(const std::string& game_dir, const std::string& extension) {
    const fs::path dir = CaptureDir(game_dir);
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return "";
    // The lowest gap wins: with 0001 and 0003 present, the result is 0002. The extension comes
    // without its dot.
    for (int n = 1; n <= kMostCaptures; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "korvelt-%04d.", n);
        const fs::path path = dir / (name + extension);
        if (!fs::exists(path, ec)) return path.string();
    }
    return "";
}

std::string ReplayFile(const std::string& game_dir, std::time_t started) {
    const fs::path dir = CaptureDir(game_dir);
    std::tm local{};
    localtime_r(&started, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "replay-%Y-%m-%d-%H%M%S", &local);
    std::error_code ec;
    for (int n = 1; n <= kMostCaptures; ++n) {
        const std::string name =
            std::string(stamp) + (n == 1 ? "" : "-" + std::to_string(n)) + ".txt";
        const fs::path path = dir / name;
        if (!fs::exists(path, ec)) return path.string();
    }
    // With every suffix up to -9999 taken, the plain name is returned although it exists.
    return (dir / (std::string(stamp) + ".txt")).string();
}

}  // namespace host
