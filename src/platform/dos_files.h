// DOS files in the program's directory. DOS names ("data\pic.bin") map to the host's files:
// backslashes are separators and every path component is looked up ignoring case.
// The directory may be layered: a writable directory over read-only ones. A name is looked
// up in each layer in turn, new files go to the writable one, and a directory search lists
// the layers' entries in that order, a name found in an earlier layer listed once.
// Results are DOS error numbers: 0 success, 2 file not found, 3 path not found,
// 4 too many open files, 5 access denied, 6 invalid handle.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

constexpr uint16_t kDosOk = 0;
constexpr uint16_t kDosInvalidFunction = 1;
constexpr uint16_t kDosFileNotFound = 2;
constexpr uint16_t kDosPathNotFound = 3;
constexpr uint16_t kDosTooManyFiles = 4;
constexpr uint16_t kDosAccessDenied = 5;
constexpr uint16_t kDosInvalidHandle = 6;
constexpr uint16_t kDosNoMoreFiles = 18;

// Attributes.
constexpr uint8_t kAttrReadOnly = 0x01, kAttrHidden = 0x02, kAttrSystem = 0x04,
                  kAttrVolume = 0x08, kAttrDirectory = 0x10, kAttrArchive = 0x20;

constexpr int kDosMaxHandles = 20;      // a program's handle table, 0-4 taken by DOS
constexpr uint16_t kDosFirstHandle = 5;

// The writable directory and the read-only ones under it, nearest first.
void SetGameDirectory(std::string host_path, std::vector<std::string> read_only = {});
// Closes everything as DosCloseAll does and forgets the table (boot).
void DosFilesReset();
const std::string& GameDirectory();
// Host path of an existing DOS name in the first layer that has it, or "" (exposed for
// tests and hosts). A name never leads out of the game directory: ".." above it finds
// nothing.
std::string ResolveDosName(std::string_view dos_name);

enum class OpenMode : uint8_t { Read = 0, Write = 1, ReadWrite = 2 };

// INT 21h 3Dh / 3Ch / 3Fh / 40h / 42h / 3Eh.
// Only regular files open: a directory, FIFO, device or socket is error 5, decided before
// anything is read, so nothing waits on a pipe or reads a device without end. A file
// opened for writing must be in the writable layer (5 when only a read-only one has it).
uint16_t DosOpen(std::string_view dos_name, OpenMode mode, uint16_t& handle);
// Creates or truncates, in the writable layer (making the name's directories there when
// only a read-only layer has them). The new content becomes the file only when the
// handle is closed: it is written to a temporary file of a name of its own
// ("<name>.XXXXXX.~tmp", created exclusively) in the target's directory, flushed and
// renamed over the target, so an interrupted write never leaves half a file and two
// writers never share one. A symbolic link is written through: the file it leads to is
// replaced, in that file's directory. A read-only file (no owner write permission) is
// error 5 and stays as it was. A write of 0 bytes truncates the file at the current
// position, as in DOS.
uint16_t DosCreate(std::string_view dos_name, uint16_t& handle);
// Writes a host file the way DosCreate and DosClose write the program's: through links,
// into a new file of its own beside the target with the target's permissions, flushed and
// renamed over it; a target that is no regular file or is read-only stays as it was. ""
// when the file holds bytes, else the reason ("read-only", "not a regular file", or the
// system's).
std::string SaveHostFile(const std::string& path, std::string_view bytes);
uint16_t DosRead(uint16_t handle, void* buffer, uint16_t count, uint16_t& done);
uint16_t DosWrite(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done);
enum class SeekFrom : uint8_t { Start = 0, Current = 1, End = 2 };
uint16_t DosSeek(uint16_t handle, int32_t offset, SeekFrom from, uint32_t& position);
uint16_t DosClose(uint16_t handle);
void DosCloseAll();   // at program end: unfinished created files are dropped, not renamed

// Removes the temporary files of creates that never closed (a killed program) from dir,
// those last changed before not_after; returns how many went. Call it only while no
// other program can be writing in dir.
int RemoveStaleTemporaries(const std::string& dir, std::time_t not_after);
// The same for the temporaries of saves of one file (SaveHostFile's), beside the file its
// links lead to; not_after older than any save of it that may be under way.
int RemoveStaleTemporariesOf(const std::string& path, std::time_t not_after);

// Find first / find next. The search record is the DTA's contents.
struct SearchEntry {
    uint8_t attr = 0;
    uint16_t time = 0, date = 0;
    uint32_t size = 0;
    char name[13] = {};
};
struct SearchRec {
    uint8_t reserved[21] = {};   // the search state lives beside, keyed by this record
    uint8_t attr = 0;
    uint16_t time = 0, date = 0;
    uint32_t size = 0;
    char name[13] = {};          // upper-cased 8.3 name, NUL-terminated
    // Search state (not part of DOS's DTA layout, but carried with it): the matching
    // entries, read once at find first, and the next one to report.
    std::vector<SearchEntry> found;
    size_t position = 0;
};
// Lists, in the directory's own order (each layer's in turn), entries whose upper-cased 8.3 names match the
// pattern (* and ?, matched as DOS does on the blank-padded 8+3 form, so "*" alone finds
// only names without an extension); names that do not fit 8.3 are skipped, and so are
// "." and "..". Plain files always match the mask; directories, hidden and system entries
// only when the mask asks for them. 3 when the directory does not exist, 18 when no
// (further) entry matches; a failure leaves the last reported name in the record. Find
// first reads the directory once and keeps what matched, so a whole search is linear.
uint16_t FindFirst(std::string_view dos_pattern, uint8_t attr_mask, SearchRec& rec);
uint16_t FindNext(SearchRec& rec);

}  // namespace pc
