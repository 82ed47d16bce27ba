// The sound resource file: a directory of named entries, then signed 8-bit mono samples.
// Every sound loaded goes into one shared extended memory block that grows as they come.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

struct Sound {
    uint16_t SampleHandle;   // the shared block
    int32_t SampleOffset;    // first sample inside it
    int32_t SampleSize;      // samples, at least 1
};

// The loader's state: the file open, the shared block and how much of it is used, and the
// 2048-byte buffer in conventional memory, made at the first load.
struct SoundResource {
    bool ResourceMode = false;
    std::string ResourceFileName;
    bool UseSharedBlock = false;
    uint16_t SharedHandle = 0;
    int32_t SharedUsed = 0;
    uint8_t* LoadBuffer = nullptr;
};
extern SoundResource Resource;

void BeginSharedBlock();
void EndSharedBlock();
bool OpenSoundResource(std::string_view file_name);
void CloseSoundResource();
// Loads the entry named by key (its first 8 characters) into the shared block and points
// sound at a new record. False, with sound untouched, when the key is missing, the entry is
// empty or of negative size, or the block cannot grow. A file shorter than its directory
// promises (data past its end) is run-time error 100.
bool LoadSound(Sound*& sound, std::string_view key);
void FreeSound(Sound*& sound);
