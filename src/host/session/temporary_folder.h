// A folder of the session's own in the temporary folder ($TMPDIR, else /tmp), such as a
// replay's copy of the files it was recorded with. Its process holds a lock on a file in
// it for as long as it lives, so that a later start can tell a folder whose process was
// killed from one in use, and remove it.
#pragma once
#include <string>

namespace host {

class TemporaryFolder {
public:
    TemporaryFolder() = default;
    ~TemporaryFolder();   // removes the folder with everything in it
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    // Makes korvelt-<kind>-XXXXXX, held by this process. False with error set to one line
    // when it cannot be made.
    bool Make(const std::string& kind, std::string& error);
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int held_ = -1;   // the locked file in it
};

// Removes this user's korvelt-<kind>-* folders in the temporary folder whose process has
// gone: their lock is free. A folder without the lock file (one of an older version) goes
// once it is a day old. Returns how many went.
int SweepTemporaryFolders(const std::string& kind);

// The temporary folder: $TMPDIR, else /tmp.
std::string TemporaryFolderBase();

}  // namespace host
