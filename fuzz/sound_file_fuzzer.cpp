// The sound resource file (frandel.SND): the bytes become the file and the game's sound
// start-up loads its five sounds through the resource loader into the emulated XMS
// driver's memory, once with plenty of extended memory and once with little. Every sound
// the directory holds must arrive whole, byte for byte, back to back in the shared block;
// a missing, empty or damaged entry leaves its sound absent; a file shorter than its
// directory promises is run-time error 100. Nothing in conventional memory outside the
// heap's used part may change, and the exit procedures release everything.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/memory.h"
#include "platform/xms.h"
#include "sound/cues.h"
#include "sound/resource.h"

namespace {

constexpr int kDiskReadError = 100;
constexpr const char* kKeys[] = {"MORTO", "CREA", "SPARO", "MENU", "MINA"};
Sound** const kSounds[] = {&MortoSound, &CreaSound, &SparoSound, &MenuSound, &MinaSound};
constexpr uint32_t kHeapKb = 512;

int32_t Get32(std::string_view bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | uint8_t(bytes[at + size_t(i)]);
    return int32_t(v);
}

struct Entry {
    bool present = false;   // a usable entry: loaded when memory allows
    bool runs_short = false;   // its directory or its data runs past the end of the file
    int32_t offset = 0, size = 0;
};

// What the loader finds for each key. A sound that the shared block (one byte spare, whole
// kilobytes, at most 65535 of them) cannot grow to hold is absent unread; the first key
// whose reading runs off the end of the file (or starts before it) stops the program.
int Model(std::string_view bytes, Entry (&entries)[5], uint32_t xms_kb) {
    int code = -1;
    int64_t used = 0;
    for (int k = 0; k < 5; ++k) {
        Entry& entry = entries[k];
        entry.runs_short = bytes.size() < 2;
        const int16_t count = entry.runs_short ? 0 : int16_t(uint8_t(bytes[0]) | uint8_t(bytes[1]) << 8);
        char name[8] = {};
        std::memcpy(name, kKeys[k], std::strlen(kKeys[k]));
        bool found = false;
        for (int i = 0; i < count && !found && !entry.runs_short; ++i) {
            const size_t at = 2 + 16 * size_t(i);
            if (at + 16 > bytes.size()) {
                entry.runs_short = true;
            } else if (std::memcmp(bytes.data() + at, name, 8) == 0) {
                found = true;
                entry.offset = Get32(bytes, at + 8);
                entry.size = Get32(bytes, at + 12);
            }
        }
        entry.present = found && entry.size > 0;
        const int64_t block_kb = (used + entry.size + 1 + 1023) / 1024;
        if (entry.present && (block_kb > 0xFFFF || block_kb > int64_t(xms_kb))) entry.present = false;
        if (entry.present &&
            (entry.offset < 0 || uint64_t(entry.offset) + uint64_t(entry.size) > bytes.size())) {
            entry.present = false;
            entry.runs_short = true;
        }
        if (entry.present) used += entry.size;
        if (entry.runs_short && code == -1) code = kDiskReadError;
    }
    return code;
}

void Run(std::string_view bytes, uint32_t xms_kb) {
    pc::MachineConfig config = fuzz::BootedPc::Quiet();
    config.xms_present = true;
    config.xms_kb = xms_kb;
    config.heap_kb = kHeapKb;
    fuzz::BootedPc machine(config);

    std::vector<uint8_t> before(pc::Mem, pc::Mem + pc::kMemorySize);
    SoundOn = 1;
    const int code = fuzz::RunProgram(LoadSounds, {kDiskReadError});

    // Conventional memory: only the heap's used part may have changed.
    const uint32_t used_end = pc::kHeapBase + kHeapKb * 1024 - pc::MemAvail();
    FUZZ_CHECK(std::memcmp(pc::Mem, before.data(), pc::kHeapBase) == 0,
               "conventional memory below the heap changed");
    FUZZ_CHECK(std::memcmp(pc::Mem + used_end, before.data() + used_end, pc::kMemorySize - used_end) == 0,
               "conventional memory beyond the heap's used part changed");

    Entry entries[5];
    const int expected_code = Model(bytes, entries, xms_kb);
    if (xms_kb >= 16384) {
        FUZZ_CHECK(code == expected_code, "exit " + std::to_string(code) + ", expected " +
                                              std::to_string(expected_code));
    }
    if (code != -1) return;   // the exit procedures have run: the sounds are gone

    FUZZ_CHECK(SoundOn == 1, "a loaded resource file turned sound off");
    int32_t next_offset = 0;
    for (int k = 0; k < 5; ++k) {
        const Sound* sound = *kSounds[k];
        if (sound == nullptr) {
            // Only a shortage of extended memory may keep a usable entry out.
            FUZZ_CHECK(!entries[k].present || xms_kb < 16384, std::string("absent: ") + kKeys[k]);
            continue;
        }
        FUZZ_CHECK(entries[k].present, std::string("loaded a damaged or missing entry: ") + kKeys[k]);
        FUZZ_CHECK(sound->SampleSize == entries[k].size, "size");
        FUZZ_CHECK(sound->SampleOffset == next_offset, "sounds not back to back");
        FUZZ_CHECK(sound->SampleHandle == Resource.SharedHandle, "not in the shared block");
        next_offset += sound->SampleSize;
        const uint8_t* block = pc::XmsBlockData(Resource.SharedHandle);
        FUZZ_CHECK(block != nullptr, "the shared block is gone");
        // A sound plays through even moves: one byte past it must be in the block too.
        FUZZ_CHECK(uint64_t(pc::XmsBlockKB(Resource.SharedHandle)) * 1024 >=
                       uint64_t(sound->SampleOffset) + uint64_t(sound->SampleSize) + 1,
                   "the block is too small for its sounds");
        FUZZ_CHECK(std::memcmp(block + sound->SampleOffset, bytes.data() + entries[k].offset,
                               size_t(sound->SampleSize)) == 0,
                   std::string("samples differ: ") + kKeys[k]);
    }
    FUZZ_CHECK(Resource.SharedUsed == next_offset, "Resource.SharedUsed counts more than the sounds");

    // The end of the program: the sounds' exit procedure frees them and the block.
    const uint16_t handle = Resource.SharedHandle;
    const bool had_block = Resource.UseSharedBlock;
    fuzz::RunProgram([] { pc::Halt(0); }, {0});
    for (Sound** sound : kSounds) FUZZ_CHECK(*sound == nullptr, "a sound outlived the program");
    if (had_block) FUZZ_CHECK(pc::XmsBlockData(handle) == nullptr, "the shared block was not freed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fuzz::WriteGameFile("frandel.SND", bytes);
    Run(bytes, 16384);
    Run(bytes, 64);   // the least the start-up accepts: larger sounds no longer fit
    return 0;
}
