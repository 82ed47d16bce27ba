/*
 * Wraps a stdio stream and keeps its first write error in error_, where 0 means none, until Close
 * reports it.
 */
#include "host/session/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/session/script.h"

namespace host {

OutputFile::~OutputFile() { Close(); }

bool OutputFile::Open(const std::string& path, const char* mode) {
    Close();
    path_ = path;
    error_ = 0;
    file_ = std::fopen(path.c_str(), mode);
    return file_ != nullptr;
}

void OutputFile::Check() {
    // A failed stream may leave errno at 0, which would read as success, so EIO stands in.
    if (file_ != nullptr && error_ == 0 && std::ferror(file_)) error_ = errno != 0 ? errno : EIO;
}

std::string OutputFile::Close() {
    if (file_ == nullptr) return "";
    if (std::fflush(file_) != 0 && error_ == 0) error_ = errno;
    Check();
    if (std::fclose(file_) != 0 && error_ == 0) error_ = errno;
    file_ = nullptr;
    if (error_ == 0) return "";
    std::string line = "cannot write " + QuoteValue(path_) + " (" + std::strerror(error_) + ")";
    struct stat info {};
    // lstat does not follow links, so a symbolic link at the path is left in place.
    if (::lstat(path_.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        ::unlink(path_.c_str()) == 0)
        line += ", the partial file removed";
    return line;
}

}  // namespace host
