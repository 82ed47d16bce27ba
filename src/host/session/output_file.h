// A file the host writes (frame log, recording, WAV, GIF, latency log): every write and the
// close are checked, and a file that did not reach the disk whole is removed, so that no
// truncated capture is taken for a complete one.
#pragma once
#include <cstdio>
#include <string>

namespace host {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool Open(const std::string& path, const char* mode);
    bool IsOpen() const { return file_ != nullptr; }
    FILE* get() const { return file_; }
    // After a write: keeps the reason of the first one that failed.
    void Check();
    // Closes the file. "" when all of it was written, else "cannot write 'PATH' (reason)",
    // the partial file removed when it is a regular file (a device or a pipe is left).
    std::string Close();

private:
    FILE* file_ = nullptr;
    std::string path_;
    int error_ = 0;   // errno of the first failed write
};

}  // namespace host
