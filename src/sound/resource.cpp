// Loading named sounds from the resource file into the shared extended memory block.
#include "sound/resource.h"

#include <cstring>
#include <new>

#include "platform/dos_files.h"
#include "platform/memory.h"
#include "platform/runtime.h"
#include "sound/xms.h"

SoundResource Resource;

namespace {

constexpr int NameLength = 8;
constexpr uint16_t EntryBytes = 16;
constexpr uint16_t ChunkBytes = 2048;
constexpr int DiskReadError = 100;
constexpr int64_t MaxBlockKB = 0xFFFF;

// The copy buffer in conventional memory (the source of every move while loading).

int32_t Get32(const uint8_t* at) {
    return int32_t(uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 |
                   uint32_t(at[3]) << 24);
}

// Reads exactly count bytes or stops the program: a failed read is its DOS error, a short
// one a disk read error.
void ReadExactly(uint16_t file, void* buffer, uint16_t count) {
    uint16_t done = 0;
    const uint16_t error = pc::DosRead(file, buffer, count, done);
    if (error != pc::kDosOk) pc::RunError(error, Resource.ResourceFileName);
    if (done != count) pc::RunError(DiskReadError, Resource.ResourceFileName);
}

}  // namespace

void BeginSharedBlock() {
    Resource.UseSharedBlock = true;
    Resource.SharedUsed = 0;
    // Without the block there is nothing to load into and nothing to free later.
    if (!XMSAllocate(0, Resource.SharedHandle)) Resource.UseSharedBlock = false;
}

void EndSharedBlock() {
    if (Resource.UseSharedBlock) XMSFree(Resource.SharedHandle);
    Resource.UseSharedBlock = false;
}

bool OpenSoundResource(std::string_view file_name) {
    Resource.ResourceMode = true;
    Resource.ResourceFileName = std::string(file_name.substr(0, 255));
    uint16_t file = 0;
    if (pc::DosOpen(Resource.ResourceFileName, pc::OpenMode::Read, file) != pc::kDosOk) return false;
    pc::DosClose(file);
    return true;
}

void CloseSoundResource() {
    Resource.ResourceMode = false;
    Resource.ResourceFileName.clear();
}

bool LoadSound(Sound*& sound, std::string_view key) {
    uint8_t search[NameLength] = {};
    std::memcpy(search, key.data(), key.size() < NameLength ? key.size() : NameLength);

    uint16_t file = 0;
    const uint16_t open_error = pc::DosOpen(Resource.ResourceFileName, pc::OpenMode::Read, file);
    if (open_error != pc::kDosOk) pc::RunError(open_error, Resource.ResourceFileName);

    uint8_t count_bytes[2];
    ReadExactly(file, count_bytes, 2);
    const int16_t entry_count = int16_t(count_bytes[0] | (count_bytes[1] << 8));
    bool found = false;
    int32_t data_offset = 0, data_size = 0;
    for (int16_t i = 0; i < entry_count && !found; ++i) {
        uint8_t entry[EntryBytes];
        ReadExactly(file, entry, EntryBytes);
        if (std::memcmp(entry, search, NameLength) == 0) {
            found = true;
            data_offset = Get32(entry + 8);
            data_size = Get32(entry + 12);
        }
    }
    // An empty entry has nothing to load; a negative size is damaged and counts as missing.
    if (!found || data_size <= 0) {
        pc::DosClose(file);
        return false;
    }
    // A position past the end (a negative one included, which DOS takes as far past it)
    // is found out by the read.
    uint32_t position = 0;
    const uint16_t seek_error = pc::DosSeek(file, data_offset, pc::SeekFrom::Start, position);
    if (seek_error != pc::kDosOk) pc::RunError(seek_error, Resource.ResourceFileName);

    // A sound goes in only when the block can hold all of it: a record is made only then,
    // so a sound whose samples are not in the block never exists to be played.
    if (!Resource.UseSharedBlock) {
        pc::DosClose(file);
        return false;
    }
    const int32_t offset = Resource.SharedUsed;
    // One byte beyond the sounds stays in the block: an odd sound that ends on a kilobyte
    // boundary still needs it for its last even move, on the way in and when it plays.
    // The driver counts kilobytes in 16 bits: a larger block cannot be had at all.
    const int64_t used = int64_t(Resource.SharedUsed) + data_size;
    const int64_t size_kb = (used + 1 + 1023) / 1024;
    if (size_kb > MaxBlockKB || !XMSReallocate(Resource.SharedHandle, uint16_t(size_kb))) {
        pc::DosClose(file);
        return false;
    }
    Resource.SharedUsed = int32_t(used);
    if (Resource.LoadBuffer == nullptr) Resource.LoadBuffer = pc::GetMem(ChunkBytes);

    int32_t remaining = data_size;
    int32_t destination = offset;
    do {
        const uint16_t n = uint16_t(remaining < ChunkBytes ? remaining : ChunkBytes);
        ReadExactly(file, Resource.LoadBuffer, n);
        const uint32_t m = n + (n & 1);   // moves are even; the extra byte lands past the range
        XMSMove(m, 0, ConventionalOffset(Resource.LoadBuffer), Resource.SharedHandle, uint32_t(destination));
        destination += int32_t(m);
        remaining -= int32_t(m);
    } while (remaining > 0);
    pc::DosClose(file);

    Sound* record = new (pc::GetMem(sizeof(Sound))) Sound{Resource.SharedHandle, offset, data_size};
    sound = record;
    return true;
}

void FreeSound(Sound*& sound) {
    pc::FreeMem(reinterpret_cast<uint8_t*>(sound), sizeof(Sound));
    sound = nullptr;
}
