// DOS files in the program's directory. DOS names ("data\pic.bin") map to the host's files:
// backslashes are separators and every path component is looked up ignoring case.
// Results are DOS error numbers: 0 success, 2 file not found, 3 path not found,
// 4 too many open files, 5 access denied, 6 invalid handle.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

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

void SetGameDirectory(std::string host_path);
// Closes everything as DosCloseAll does and forgets the table (boot).
void DosFilesReset();
const std::string& GameDirectory();
// Host path of an existing DOS name, or "" (exposed for tests and hosts). A name never
// leads out of the game directory: ".." above it finds nothing.
std::string ResolveDosName(std::string_view dos_name);

enum class OpenMode : uint8_t { Read = 0, Write = 1, ReadWrite = 2 };

// INT 21h 3Dh / 3Ch / 3Fh / 40h / 42h / 3Eh.
uint16_t DosOpen(std::string_view dos_name, OpenMode mode, uint16_t& handle);
// Creates or truncates. The new content becomes the file only when the handle is closed
// (written beside it as "<name>.~tmp" and renamed over it), so an interrupted write never
// leaves half a file; a read-only file (no owner write permission) is error 5 and stays
// as it was. A write of 0 bytes truncates the file at the current position, as in DOS.
uint16_t DosCreate(std::string_view dos_name, uint16_t& handle);
uint16_t DosRead(uint16_t handle, void* buffer, uint16_t count, uint16_t& done);
uint16_t DosWrite(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done);
enum class SeekFrom : uint8_t { Start = 0, Current = 1, End = 2 };
uint16_t DosSeek(uint16_t handle, int32_t offset, SeekFrom from, uint32_t& position);
uint16_t DosClose(uint16_t handle);
void DosCloseAll();   // at program end: unfinished created files are dropped, not renamed

// Find first / find next. The search record is the DTA's contents.
struct SearchRec {
    uint8_t reserved[21] = {};   // the search state lives beside, keyed by this record
    uint8_t attr = 0;
    uint16_t time = 0, date = 0;
    uint32_t size = 0;
    char name[13] = {};          // upper-cased 8.3 name, NUL-terminated
    // Search state (not part of DOS's DTA layout, but carried with it).
    std::string dir_host_path;
    std::string pattern;         // the 8+3 form of the name pattern, blank-padded
    uint8_t attr_mask = 0;
    long position = 0;           // directory position of the next entry to examine
};
// Lists, in the directory's own order, entries whose upper-cased 8.3 names match the
// pattern (* and ?, matched as DOS does on the blank-padded 8+3 form, so "*" alone finds
// only names without an extension); names that do not fit 8.3 are skipped, and so are
// "." and "..". Plain files always match the mask; directories, hidden and system entries
// only when the mask asks for them. 3 when the directory does not exist, 18 when no
// (further) entry matches; a failure leaves the last reported name in the record.
uint16_t FindFirst(std::string_view dos_pattern, uint8_t attr_mask, SearchRec& rec);
uint16_t FindNext(SearchRec& rec);

}  // namespace pc
