/*
 * Reads a config file into lines and writes lines back. Reading checks the opened file, takes it
 * whole within a limit and only then splits it, so a failure leaves lines empty. Writing joins the
 * lines and hands the text to the game's save.
 */
#include "host/settings/config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "host/settings/values.h"
#include "platform/machine.h"

namespace host {

namespace {

constexpr const char kByteOrderMark[] = "\xEF\xBB\xBF";

std::string Named(const std::string& path) { return "the config file " + QuoteValue(path); }

}  // namespace

bool ReadConfigLines(const std::string& path, std::vector<std::string>& lines, bool& exists,
                     std::string& error) {
    lines.clear();
    exists = false;
    // Without O_NONBLOCK a FIFO would hold the open until a writer came.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // A missing file is a success with no lines; another failure to open is an error, with
        // exists false as well.
        if (errno == ENOENT) return true;
        error = "cannot read " + Named(path) + " (" + std::strerror(errno) + ")";
        return false;
    }
    exists = true;
    struct stat info {};
    // Asked of the descriptor, not the path, so the file tested is the one read even if the path
    // is replaced meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        error = Named(path) + " is not a regular file";
        return false;
    }
    if (uint64_t(info.st_size) > kMostConfigBytes) {
        ::close(fd);
        error = Named(path) + " is larger than " + std::to_string(kMostConfigBytes >> 20) + " MB";
        return false;
    }
    // Read whole, though never more than the limit: the file may grow meanwhile.
    std::string text(size_t(kMostConfigBytes) + 1, '\0');
    size_t done = 0;
    int failed = 0;
    // A read may give less than asked, so this goes on to the end, an error or a full buffer. The
    // buffer holds 1,048,577 bytes, one over the limit, so that a file grown since fstat shows as
    // too large.
    while (done < text.size()) {
        const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Kept at once, because close may change errno before the message is made.
        if (n < 0) failed = errno;
        if (n <= 0) break;
        done += size_t(n);
    }
    ::close(fd);
    if (failed != 0) {
        error = "cannot read " + Named(path) + " (" + std::strerror(failed) + ")";
        return false;
    }
    if (done > kMostConfigBytes) {
        error = Named(path) + " is larger than " + std::to_string(kMostConfigBytes >> 20) + " MB";
        return false;
    }
    text.resize(done);
    // A file saved as UTF-8 by some editors starts with a mark that is no character.
    if (text.compare(0, sizeof kByteOrderMark - 1, kByteOrderMark) == 0) text.erase(0, sizeof kByteOrderMark - 1);
    // A newline ends a line rather than starting one: "a\nb\n" and "a\nb" both give two lines. A
    // carriage return stays in its line.
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return true;
}

void ClearStaleConfigTemporaries(const std::string& path) {
    pc::ClearStaleTemporariesOf(path, std::time(nullptr) - kStaleConfigSeconds);
}

std::string WriteConfigLines(const std::string& path, const std::vector<std::string>& lines) {
    std::string text;
    // The last line gets a newline too, even if the file read had none.
    for (const std::string& line : lines) text += line + "\n";
    return pc::SaveFileAsTheGameDoes(path, text);
}

}  // namespace host
