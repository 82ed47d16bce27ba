// DOS files and directory search over the game directory.
#include "platform/dos_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unordered_set>
#include <vector>

#include "platform/device_state.h"
#include "platform/interrupts.h"

namespace pc {

namespace {

// RemoveStaleTemporaries recognises leftovers by this ending, so a change here leaves files
// written under the old ending behind. Directory searches skip the temporaries without a special
// case: in "SAVE.DAT.XXXXXX.~tmp" everything after the first dot counts as the extension, far over
// three characters, and FcbName refuses it.
constexpr const char* kTempSuffix = ".~tmp";
constexpr const char* kTempUnique = ".XXXXXX";   // mkostemps fills the X's
constexpr int kMaxLinkHops = 40;                  // as the kernel's own limit
constexpr int kNameLength = 8, kExtLength = 3, kFcbLength = kNameLength + kExtLength;
constexpr int kDosEpochYear = 1980;

// The writable directory first, then the read-only ones.
std::vector<std::string> Layers = {"."};

// One slot of the handle table, which owns fd while used is set. The two paths are filled in only
// for handles made by DosCreate; DosOpen leaves them empty and created false, so closing such a
// handle renames nothing.
struct OpenFile {
    bool used = false;
    int fd = -1;
    OpenMode mode = OpenMode::Read;
    bool created = false;      // written to temp_path, renamed over target_path at close
    std::string temp_path;
    std::string target_path;
};

OpenFile Files[kDosMaxHandles];
// Every open, create, read, write, seek and close: a saved machine, which does not hold the
// files, is restored only while this stands as it was at the save.
uint32_t Changes = 0;

// A DOS name split into its directories and its last component.
struct DosPath {
    bool valid = true;   // false when ".." climbs above the game directory
    std::vector<std::string> dirs;
    std::string name;
};

// Works on the text alone and touches no file. The drive is dropped and a leading separator only
// yields an empty part that is skipped, so absolute and relative names both start at the game
// directory: "C:\data\..\pic.bin" splits into "", "data", "..", "pic.bin" and ends with no dirs
// and the name "pic.bin".
DosPath ParseDosPath(std::string_view dos_name) {
    if (dos_name.size() >= 2 && dos_name[1] == ':') dos_name.remove_prefix(2);   // drive
    DosPath path;
    std::vector<std::string> parts;
    std::string part;
    // The index runs one past the last character so that the final component is pushed too. This
    // leaves at least one part even for an empty name, which parts.back() below relies on; a
    // trailing separator gives an empty name.
    for (size_t i = 0; i <= dos_name.size(); ++i) {
        const bool end = i == dos_name.size();
        if (end || dos_name[i] == '\\' || dos_name[i] == '/') {
            parts.push_back(part);
            part.clear();
        } else {
            part += dos_name[i];
        }
    }
    path.name = parts.back();
    parts.pop_back();
    for (const std::string& dir : parts) {
        if (dir.empty() || dir == ".") continue;
        if (dir == "..") {
            // Going up is resolved here against the collected components, so no ".." ever reaches
            // the host path. "a\..\..\b" fails at the second "..", when dirs is already empty.
            if (path.dirs.empty()) {
                path.valid = false;
                return path;
            }
            path.dirs.pop_back();
            continue;
        }
        path.dirs.push_back(dir);
    }
    // A last component of "." or ".." is refused even where it would stay inside, as in "data\..".
    // FindEntry would otherwise find it on the host as a real entry, and ".." at the top would
    // lead out of the game directory.
    if (path.name == "." || path.name == "..") path.valid = false;
    return path;
}

// stat follows symbolic links, so a link to a directory counts as one.
bool IsDirectory(const std::string& host_path) {
    struct stat st {};
    return stat(host_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Both strings must end together, so a mere prefix is no match. The casts to unsigned char are
// needed because toupper is undefined for negative char values other than EOF.
bool EqualsIgnoringCase(const char* a, const std::string& b) {
    size_t i = 0;
    for (; a[i] != '\0' && i < b.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) !=
            std::toupper(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return a[i] == '\0' && i == b.size();
}

// The entry of dir whose name equals name ignoring case, "" when there is none. An exact
// match wins over the others.
std::string FindEntry(const std::string& dir, const std::string& name) {
    // Without this, the path would become "dir/" and lstat would report the directory itself as
    // the entry.
    if (name.empty()) return {};
    struct stat st {};
    const std::string exact = dir + "/" + name;
    // lstat does not follow links, so a link whose target is missing is still found. DosCreate
    // depends on that to write through it, while DosOpen reports file not found when its own stat
    // fails.
    if (lstat(exact.c_str(), &st) == 0) return exact;
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return {};
    std::string found;
    while (const dirent* entry = readdir(d)) {
        // When several entries differ only in case and none is exact, the first in readdir order
        // is taken.
        if (EqualsIgnoringCase(entry->d_name, name)) {
            found = dir + "/" + entry->d_name;
            break;
        }
    }
    closedir(d);
    return found;
}

// The host directory of the path's directories in one layer, "" when one of them is
// missing there.
std::string ResolveDirs(const DosPath& path, const std::string& layer) {
    // With no components the layer itself comes back, and its existence is not checked. Otherwise
    // each component is looked up inside the one found before it, so the result carries the host's
    // own spelling.
    std::string dir = layer;
    for (const std::string& component : path.dirs) {
        dir = FindEntry(dir, component);
        if (dir.empty() || !IsDirectory(dir)) return {};
    }
    return dir;
}

// The path's directories in the writable layer, made there (named as the first read-only
// layer that has them names them) when only a read-only layer has them; "" when none has.
std::string WritableDirs(const DosPath& path) {
    // The usual case: the directories are already in the writable layer and nothing is created.
    std::string dir = ResolveDirs(path, Layers[0]);
    if (!dir.empty()) return dir;
    std::string model;
    for (size_t i = 1; i < Layers.size() && model.empty(); ++i) model = ResolveDirs(path, Layers[i]);
    if (model.empty()) return {};
    // The model's own names for the components, made in the writable layer where missing.
    dir = Layers[0];
    DosPath named = path;
    std::string source = model;
    // Walks back from the end of the model path, taking one host name per component. For dirs
    // {data, maps} and the model "/ro/DATA/Maps", dirs[1] becomes "Maps", source shrinks to
    // "/ro/DATA", and dirs[0] becomes "DATA". A slash is there each time because FindEntry joined
    // every component with one.
    for (size_t i = named.dirs.size(); i-- > 0;) {
        const size_t slash = source.rfind('/');
        named.dirs[i] = source.substr(slash + 1);
        source.resize(slash);
    }
    for (const std::string& component : named.dirs) {
        // The writable layer may already hold the first few directories, perhaps spelled in
        // another case; these are reused so that no second directory differing only in case
        // appears. A plain file in the way ends the attempt.
        const std::string existing = FindEntry(dir, component);
        if (!existing.empty()) {
            if (!IsDirectory(existing)) return {};
            dir = existing;
            continue;
        }
        dir += "/" + component;
        // EEXIST is accepted because another process may have made the directory since the lookup.
        if (mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) return {};
    }
    return dir;
}

// Follows a chain of symbolic links to the file it ends at (which may not exist yet).
std::string FollowLinks(std::string path) {
    // The hop limit ends a loop of links; the path reached by then is returned as it is. A path
    // that does not exist or is not a link ends the walk at once.
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        // Some file systems report a link size of 0, for which 255 bytes are allowed. readlink
        // adds no terminating NUL, so the string below is built from the returned length.
        std::vector<char> target(size_t(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = readlink(path.c_str(), target.data(), target.size() - 1);
        if (n <= 0) return path;
        std::string next(target.data(), size_t(n));
        // A relative target counts from the directory holding the link, not from the working
        // directory: "./a/SAVE.DAT" pointing to "../b/x" becomes "./a/../b/x".
        if (next[0] != '/') next = path.substr(0, path.rfind('/') + 1) + next;
        path = next;
    }
    return path;
}

// The process's file creation mask, read once (reading it means setting it).
mode_t CurrentUmask() {
    // The static runs the lambda on the first call only, so later changes of the process's mask
    // are not seen here.
    static const mode_t mask = [] {
        const mode_t m = umask(0);
        umask(m);
        return m;
    }();
    return mask;
}

// Looks at the owner's write bit alone, which stands for the DOS read-only attribute. Whether this
// process may really write is settled by the open itself.
bool ReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

// Any error without a closer DOS number becomes access denied.
uint16_t ErrnoToDos(int error) {
    switch (error) {
        case ENOENT: return kDosFileNotFound;
        case ENOTDIR: return kDosPathNotFound;
        case EMFILE:
        case ENFILE: return kDosTooManyFiles;
        default: return kDosAccessDenied;
    }
}

// ---- saves: a new file beside the target, which takes the target's name once it is on
// the disk --------------------------------------------------------------------------------

enum class SaveRefusal : uint8_t { None, NotAFile, ReadOnly };

// The file a save replaces, its links followed (the file they lead to is replaced, in its
// own directory), and the permissions the new content takes: the old file's, or the
// defaults for a new one. A target that is no regular file, or is read-only, is refused.
SaveRefusal SaveTarget(std::string& target, mode_t& permissions) {
    permissions = 0666 & ~CurrentUmask();
    target = FollowLinks(target);
    struct stat st {};
    if (stat(target.c_str(), &st) != 0) return SaveRefusal::None;
    if (!S_ISREG(st.st_mode)) return SaveRefusal::NotAFile;
    if (ReadOnly(st)) return SaveRefusal::ReadOnly;
    permissions = st.st_mode & 07777;
    return SaveRefusal::None;
}

// Opens "<target>.XXXXXX.~tmp", made exclusively, so that two writers never share one:
// its descriptor, or -1 with errno set.
int BeginSave(const std::string& target, mode_t permissions, std::string& temp) {
    temp = target + kTempUnique + kTempSuffix;
    const int fd = mkostemps(temp.data(), int(std::strlen(kTempSuffix)), O_CLOEXEC);
    if (fd >= 0) fchmod(fd, permissions);
    return fd;
}

// The new file is flushed to the disk, closed and renamed over the target; when anything
// of that fails, or written is false, it is removed and the target stays as it was.
bool CompleteSave(int fd, bool written, const std::string& temp, const std::string& target) {
    bool ok = written && fsync(fd) == 0;
    if (close(fd) != 0) ok = false;
    if (ok && rename(temp.c_str(), target.c_str()) != 0) ok = false;
    if (!ok) {
        const int error = errno;
        unlink(temp.c_str());
        errno = error;
    }
    return ok;
}

// Hands out the lowest free handle from 5 up to 19, so at most 15 files are open at once; -1 means
// the table is full.
int FreeSlot() {
    for (int i = kDosFirstHandle; i < kDosMaxHandles; ++i) {
        if (!Files[i].used) return i;
    }
    return -1;
}

// The pointer refers to the table slot itself, so clearing through it, as DosClose does, frees the
// handle.
OpenFile* Lookup(uint16_t handle) {
    if (handle >= kDosMaxHandles || !Files[handle].used) return nullptr;
    return &Files[handle];
}

// Opens a file for reading or writing only when it is a regular file: the open does not
// block (a FIFO without a writer would), and the type is checked on what was opened.
int OpenRegular(const std::string& host_path, int flags, uint16_t& error) {
    const int fd = open(host_path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = ErrnoToDos(errno);
        return -1;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        error = kDosAccessDenied;
        return -1;
    }
    // Non-blocking mode was wanted for the open only; it is cleared so that reads and writes on
    // the handle behave normally.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// The DOS calls below return through here on success and failure alike, so pending interrupts are
// serviced once per call. A new return path in them needs it as well.
uint16_t Done(uint16_t result) {
    ServiceInterrupts();
    return result;
}

// ---- 8.3 names and patterns -----------------------------------------------------------

bool ValidNameChar(unsigned char c) {
    // A blank is refused because it is the padding of the 8+3 form, where it could not be told
    // from the end of the name. Bytes from 7Fh up are refused too, so names with non-ASCII
    // characters are not listed.
    if (c <= ' ' || c >= 0x7F) return false;
    return std::strchr("\"*+,./:;<=>?[\\]|", c) == nullptr;
}

// The blank-padded 8+3 form of a host name, false when the name does not fit 8.3.
bool FcbName(const char* host_name, char fcb[kFcbLength]) {
    // The first dot splits the name: "pic.bin" becomes "PIC     BIN". "a.b.c" fails because its
    // extension holds a dot, ".cfg" because its name part is empty, and "readme." because its
    // extension is. The 11 characters carry no NUL, and after a failure they may be partly filled.
    std::memset(fcb, ' ', kFcbLength);
    const char* dot = std::strchr(host_name, '.');
    const size_t name_length = dot ? size_t(dot - host_name) : std::strlen(host_name);
    if (name_length == 0 || name_length > size_t(kNameLength)) return false;
    for (size_t i = 0; i < name_length; ++i) {
        const unsigned char c = static_cast<unsigned char>(host_name[i]);
        if (!ValidNameChar(c)) return false;
        fcb[i] = char(std::toupper(c));
    }
    if (dot != nullptr) {
        const char* ext = dot + 1;
        const size_t ext_length = std::strlen(ext);
        if (ext_length == 0 || ext_length > size_t(kExtLength)) return false;
        for (size_t i = 0; i < ext_length; ++i) {
            const unsigned char c = static_cast<unsigned char>(ext[i]);
            if (!ValidNameChar(c)) return false;
            fcb[kNameLength + i] = char(std::toupper(c));
        }
    }
    return true;
}

// A pattern in the same form: '*' fills the rest of its part with '?'.
std::string FcbPattern(std::string_view pattern) {
    std::string fcb(kFcbLength, ' ');
    const size_t dot = pattern.find('.');
    const std::string_view name = pattern.substr(0, dot);
    const std::string_view ext = dot == std::string_view::npos ? std::string_view{}
                                                               : pattern.substr(dot + 1);
    auto fill = [&fcb](std::string_view part, int start, int length) {
        for (int i = 0; i < length && size_t(i) < part.size(); ++i) {
            if (part[size_t(i)] == '*') {
                for (int j = i; j < length; ++j) fcb[size_t(start + j)] = '?';
                return;
            }
            fcb[size_t(start + i)] = char(std::toupper(static_cast<unsigned char>(part[size_t(i)])));
        }
    };
    fill(name, 0, kNameLength);
    fill(ext, kNameLength, kExtLength);
    return fcb;
}

// '?' also matches the padding blank, so "PIC?.BIN" finds PIC.BIN as well as PIC1.BIN.
bool Matches(const std::string& pattern, const char fcb[kFcbLength]) {
    for (int i = 0; i < kFcbLength; ++i) {
        if (pattern[size_t(i)] != '?' && pattern[size_t(i)] != fcb[i]) return false;
    }
    return true;
}

// Undoes the padding of FcbName. The longest result is 8 + 1 + 3 characters and the NUL, exactly
// the 13 bytes of out. Stopping at the first blank loses nothing because FcbName lets no blank
// through.
void DisplayName(const char fcb[kFcbLength], char out[13]) {
    int n = 0;
    for (int i = 0; i < kNameLength && fcb[i] != ' '; ++i) out[n++] = fcb[i];
    if (fcb[kNameLength] != ' ') {
        out[n++] = '.';
        for (int i = kNameLength; i < kFcbLength && fcb[i] != ' '; ++i) out[n++] = fcb[i];
    }
    out[n] = '\0';
}

// Packs local time in the DOS layout, with seconds halved to fit five bits: 13:45:30 gives 13 <<
// 11 | 45 << 5 | 15 = 6DAFh. The year is counted from 1980, and earlier years are stored as 0 with
// month and day kept.
void PackTime(time_t when, uint16_t& time, uint16_t& date) {
    std::tm local {};
    localtime_r(&when, &local);
    const int year = local.tm_year + 1900 < kDosEpochYear ? 0 : local.tm_year + 1900 - kDosEpochYear;
    time = uint16_t((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    date = uint16_t((year << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
}

// Adds the entries of one directory that match to found, in readdir order, skipping the
// names already listed from an earlier layer.
void ListMatches(const std::string& dir, const std::string& pattern, uint8_t attr_mask,
                 std::unordered_set<std::string>& listed, std::vector<SearchEntry>& found) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return;
    std::vector<std::string> names_here;
    while (const dirent* entry = readdir(d)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        char fcb[kFcbLength];
        if (!FcbName(entry->d_name, fcb) || !Matches(pattern, fcb)) continue;
        const std::string key(fcb, kFcbLength);
        if (listed.count(key) != 0) continue;
        struct stat st {};
        const std::string host_path = dir + "/" + entry->d_name;
        // stat follows links, so a link is listed with its target's size and time. An entry that
        // has vanished since readdir, or a link leading nowhere, is skipped.
        if (stat(host_path.c_str(), &st) != 0) continue;
        uint8_t attr = S_ISDIR(st.st_mode) ? kAttrDirectory : kAttrArchive;
        if (ReadOnly(st) && !S_ISDIR(st.st_mode)) attr |= kAttrReadOnly;
        // Only these attributes can exclude an entry; read-only and archive never do. With a mask
        // of 0 a directory leaves 10h over and is skipped; with 10h both directories and plain
        // files are listed.
        const uint8_t special = attr & (kAttrHidden | kAttrSystem | kAttrDirectory);
        if ((special & ~attr_mask) != 0) continue;
        SearchEntry found_entry;
        found_entry.attr = attr;
        PackTime(st.st_mtime, found_entry.time, found_entry.date);
        // The DOS size field has 32 bits, so a larger file is reported as FFFFFFFFh instead of
        // wrapping to a small number.
        found_entry.size = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : uint32_t(st.st_size);
        DisplayName(fcb, found_entry.name);
        found.push_back(found_entry);
        names_here.push_back(key);
    }
    closedir(d);
    // Within one directory every matching entry is listed, as it always was; a later
    // layer's entry of the same name is hidden.
    listed.insert(names_here.begin(), names_here.end());
}

// Reports the next kept entry.
uint16_t ReportNext(SearchRec& rec) {
    // At the end nothing in the record changes, position included, so further calls keep answering
    // kDosNoMoreFiles.
    if (rec.position >= rec.found.size()) return kDosNoMoreFiles;
    const SearchEntry& entry = rec.found[rec.position++];
    rec.attr = entry.attr;
    rec.time = entry.time;
    rec.date = entry.date;
    rec.size = entry.size;
    std::memcpy(rec.name, entry.name, sizeof rec.name);
    return kDosOk;
}

}  // namespace

// Replaces the whole layer list. Trailing slashes go because paths are built by appending "/" and
// a name; a lone "/" is kept, and an empty string becomes the current directory. Files already
// open keep the paths stored in their slots.
void SetGameDirectory(std::string host_path, std::vector<std::string> read_only) {
    auto tidy = [](std::string& dir) {
        while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
        if (dir.empty()) dir = ".";
    };
    tidy(host_path);
    Layers.assign(1, std::move(host_path));
    for (std::string& dir : read_only) {
        tidy(dir);
        Layers.push_back(std::move(dir));
    }
}

const std::string& GameDirectory() { return Layers[0]; }

std::string ResolveDosName(std::string_view dos_name) {
    const DosPath path = ParseDosPath(dos_name);
    if (!path.valid) return {};
    // A layer that has the directories but not the name does not end the search; the next one is
    // tried. A name ending in a separator gives the first matching directory itself.
    for (const std::string& layer : Layers) {
        const std::string dir = ResolveDirs(path, layer);
        if (dir.empty()) continue;
        if (path.name.empty()) return dir;
        std::string found = FindEntry(dir, path.name);
        if (!found.empty()) return found;
    }
    return {};
}

uint16_t DosOpen(std::string_view dos_name, OpenMode mode, uint16_t& handle) {
    ++Changes;
    const DosPath path = ParseDosPath(dos_name);
    if (!path.valid) return Done(kDosPathNotFound);
    bool any_dir = false;
    std::string host_path;
    bool read_only_layer = false;
    for (size_t layer = 0; layer < Layers.size() && host_path.empty(); ++layer) {
        const std::string dir = ResolveDirs(path, Layers[layer]);
        if (dir.empty()) continue;
        any_dir = true;
        host_path = FindEntry(dir, path.name);
        read_only_layer = layer > 0;
    }
    if (!any_dir) return Done(kDosPathNotFound);
    if (host_path.empty()) return Done(kDosFileNotFound);
    struct stat st {};
    if (stat(host_path.c_str(), &st) != 0) return Done(kDosFileNotFound);
    if (!S_ISREG(st.st_mode)) return Done(kDosAccessDenied);
    if (mode != OpenMode::Read && (ReadOnly(st) || read_only_layer)) return Done(kDosAccessDenied);
    const int slot = FreeSlot();
    if (slot < 0) return Done(kDosTooManyFiles);
    const int flags = mode == OpenMode::Read ? O_RDONLY : (mode == OpenMode::Write ? O_WRONLY : O_RDWR);
    uint16_t error = kDosOk;
    const int fd = OpenRegular(host_path, flags, error);
    if (fd < 0) return Done(error);
    Files[slot] = OpenFile{true, fd, mode, false, {}, {}};
    handle = uint16_t(slot);
    return Done(kDosOk);
}

uint16_t DosCreate(std::string_view dos_name, uint16_t& handle) {
    ++Changes;
    const DosPath path = ParseDosPath(dos_name);
    if (!path.valid || path.name.empty()) return Done(kDosPathNotFound);
    const std::string dir = WritableDirs(path);
    if (dir.empty()) return Done(kDosPathNotFound);
    std::string target = FindEntry(dir, path.name);
    if (target.empty()) target = dir + "/" + path.name;
    mode_t permissions = 0;
    if (SaveTarget(target, permissions) != SaveRefusal::None) return Done(kDosAccessDenied);
    const int slot = FreeSlot();
    if (slot < 0) return Done(kDosTooManyFiles);
    std::string temp;
    const int fd = BeginSave(target, permissions, temp);
    if (fd < 0) return Done(ErrnoToDos(errno) == kDosTooManyFiles ? kDosTooManyFiles : kDosAccessDenied);
    Files[slot] = OpenFile{true, fd, OpenMode::ReadWrite, true, temp, target};
    handle = uint16_t(slot);
    return Done(kDosOk);
}

std::string SaveHostFile(const std::string& path, std::string_view bytes) {
    std::string target = path;
    mode_t permissions = 0;
    switch (SaveTarget(target, permissions)) {
        case SaveRefusal::NotAFile: return "not a regular file";
        case SaveRefusal::ReadOnly: return "read-only";
        case SaveRefusal::None: break;
    }
    std::string temp;
    const int fd = BeginSave(target, permissions, temp);
    if (fd < 0) return std::strerror(errno);
    int error = 0;
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        done += size_t(n);
    }
    if (!CompleteSave(fd, error == 0, temp, target) && error == 0) error = errno != 0 ? errno : EIO;
    return error == 0 ? "" : std::strerror(error);
}

uint16_t DosRead(uint16_t handle, void* buffer, uint16_t count, uint16_t& done) {
    ++Changes;
    done = 0;
    OpenFile* file = Lookup(handle);
    if (file == nullptr) return Done(kDosInvalidHandle);
    if (file->mode == OpenMode::Write) return Done(kDosAccessDenied);
    uint8_t* out = static_cast<uint8_t*>(buffer);
    while (done < count) {
        const ssize_t n = read(file->fd, out + done, size_t(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Done(kDosAccessDenied);
        if (n == 0) break;
        done = uint16_t(done + n);
    }
    return Done(kDosOk);
}

uint16_t DosWrite(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done) {
    ++Changes;
    done = 0;
    OpenFile* file = Lookup(handle);
    if (file == nullptr) return Done(kDosInvalidHandle);
    if (file->mode == OpenMode::Read) return Done(kDosAccessDenied);
    if (count == 0) {
        const off_t here = lseek(file->fd, 0, SEEK_CUR);
        if (here < 0 || ftruncate(file->fd, here) != 0) return Done(kDosAccessDenied);
        return Done(kDosOk);
    }
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    while (done < count) {
        const ssize_t n = write(file->fd, in + done, size_t(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // A full disk is a short write, not an error, as DOS reports it.
            return Done(errno == ENOSPC ? kDosOk : kDosAccessDenied);
        }
        done = uint16_t(done + n);
    }
    return Done(kDosOk);
}

uint16_t DosSeek(uint16_t handle, int32_t offset, SeekFrom from, uint32_t& position) {
    ++Changes;
    OpenFile* file = Lookup(handle);
    if (file == nullptr) return Done(kDosInvalidHandle);
    // DOS keeps the position as a 32-bit number and checks nothing: a position before the
    // start wraps round to one far past the end, where reads find no data.
    off_t origin = 0;
    if (from == SeekFrom::Current) origin = lseek(file->fd, 0, SEEK_CUR);
    if (from == SeekFrom::End) origin = lseek(file->fd, 0, SEEK_END);
    if (origin < 0) return Done(kDosInvalidFunction);
    const uint32_t target = uint32_t(uint64_t(origin) + uint64_t(int64_t(offset)));
    if (lseek(file->fd, off_t(target), SEEK_SET) < 0) return Done(kDosInvalidFunction);
    position = target;
    return Done(kDosOk);
}

uint16_t DosClose(uint16_t handle) {
    ++Changes;
    OpenFile* file = Lookup(handle);
    if (file == nullptr) return Done(kDosInvalidHandle);
    uint16_t result = kDosOk;
    if (file->created) {
        if (!CompleteSave(file->fd, true, file->temp_path, file->target_path)) result = kDosAccessDenied;
    } else if (close(file->fd) != 0) {
        result = kDosAccessDenied;
    }
    *file = OpenFile{};
    return Done(result);
}

void DosCloseAll() {
    for (OpenFile& file : Files) {
        if (!file.used) continue;
        close(file.fd);
        // Only files from DosCreate are dropped. A file opened for writing with DosOpen was
        // changed in place and keeps what was written.
        if (file.created) unlink(file.temp_path.c_str());
        file = OpenFile{};
    }
}

void DosFilesReset() { DosCloseAll(); }

namespace {

// Whether name (one ending in kTempSuffix) is a temporary of a save of target:
// <target>.XXXXXX.~tmp as DosCreate makes them, or <target>.~tmp of older versions.
bool TemporaryOf(std::string_view name, std::string_view target) {
    const size_t bare = target.size() + std::strlen(kTempSuffix);
    return name.substr(0, target.size()) == target &&
           (name.size() == bare || (name.size() == bare + std::strlen(kTempUnique) && name[target.size()] == '.'));
}

// The temporaries in dir (those of saves of target alone, when one is named).
int RemoveStale(const std::string& dir, std::time_t not_after, std::string_view target) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return 0;
    const size_t suffix = std::strlen(kTempSuffix);
    int removed = 0;
    while (const dirent* entry = readdir(d)) {
        const std::string name = entry->d_name;
        // <name>.XXXXXX.~tmp as DosCreate makes them, and <name>.~tmp of older versions.
        if (name.size() <= suffix || name.compare(name.size() - suffix, suffix, kTempSuffix) != 0)
            continue;
        if (!target.empty() && !TemporaryOf(name, target)) continue;
        const std::string path = dir + "/" + name;
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_mtime > not_after) continue;
        if (unlink(path.c_str()) == 0) ++removed;
    }
    closedir(d);
    return removed;
}

}  // namespace

int RemoveStaleTemporaries(const std::string& dir, std::time_t not_after) { return RemoveStale(dir, not_after, {}); }

int RemoveStaleTemporariesOf(const std::string& path, std::time_t not_after) {
    const std::string target = FollowLinks(path);
    const size_t slash = target.rfind('/');
    if (slash == std::string::npos) return RemoveStale(".", not_after, target);
    if (slash + 1 == target.size()) return 0;
    return RemoveStale(slash == 0 ? "/" : target.substr(0, slash), not_after, std::string_view(target).substr(slash + 1));
}

// Wildcards work in the last component only; the directories before it are looked up as plain
// names. On path not found the record is left untouched, so an earlier search in it could still go
// on.
uint16_t FindFirst(std::string_view dos_pattern, uint8_t attr_mask, SearchRec& rec) {
    const DosPath path = ParseDosPath(dos_pattern);
    if (!path.valid) return Done(kDosPathNotFound);
    const std::string pattern = FcbPattern(path.name);
    std::vector<SearchEntry> found;
    // Shared by all layers, so that ListMatches can hide names which an earlier layer has already
    // listed.
    std::unordered_set<std::string> listed;
    bool any_dir = false;
    for (const std::string& layer : Layers) {
        const std::string dir = ResolveDirs(path, layer);
        if (dir.empty()) continue;
        any_dir = true;
        ListMatches(dir, pattern, attr_mask, listed, found);
    }
    if (!any_dir) return Done(kDosPathNotFound);
    // The kept list replaces that of any earlier search even when it is empty, in which case
    // FindNext also reports no more files.
    rec.found = std::move(found);
    rec.position = 0;
    return Done(ReportNext(rec));
}

// Reads only the list in the record, so files created or deleted since FindFirst make no
// difference.
uint16_t FindNext(SearchRec& rec) { return Done(ReportNext(rec)); }

uint32_t DosFileChanges() { return Changes; }

}  // namespace pc
