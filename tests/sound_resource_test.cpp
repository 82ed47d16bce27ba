// The sound resource file: finding entries by key, loading them into the shared extended
// memory block in chunks of even moves, and refusing damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/xms.h"
#include "sound/resource.h"
#include "sound/xms.h"
#include "sound_fixture.h"

namespace {

using soundtest::XmsSpy;

// A hand-written offset places the data anywhere, even over the directory or outside the file. It
// doesn't move the point where the next entry with -1 goes.
struct Entry {
    std::string name;   // up to 8 bytes, zero-padded
    int32_t offset;     // -1: right after the previous entry's data
    int32_t size;
};

// Appends v low byte first. The cast to unsigned lets negative values through as their bit
// pattern, so -1 becomes four FF bytes.
void Put32(std::string& out, int32_t v) {
    for (int i = 0; i < 4; ++i) out += char(uint32_t(v) >> (8 * i));
}

// Bytes of sample k of the file: distinct enough to show where every byte landed.
uint8_t SampleByte(size_t k) { return uint8_t(k * 7 + 3); }

// A directory of entries followed by their data; count overrides the entry count.
std::string ResourceFile(std::vector<Entry> entries, int count = -1, size_t data_bytes = SIZE_MAX) {
    std::string out;
    // Only a count of 0 or more overrides the real number of entries, so a negative one has to be
    // passed as its 16-bit pattern: 0xFFFF is stored as -1.
    const int16_t n = int16_t(count >= 0 ? count : int(entries.size()));
    out += char(n & 0xFF);
    out += char((n >> 8) & 0xFF);
    // Data starts after the 2-byte count and 16 bytes per entry: at 18 for one entry, 34 for two,
    // 50 for three. The tests use these numbers to work out which file byte a sample came from.
    int32_t at = int32_t(2 + 16 * entries.size());
    int32_t end = at;
    for (Entry& e : entries) {
        std::string name = e.name;
        // Zero-pads a short name and cuts a long one to the 8 bytes of the field.
        name.resize(8, '\0');
        out += name;
        if (e.offset == -1) {
            e.offset = at;
            at += e.size;
        }
        Put32(out, e.offset);
        Put32(out, e.size);
        // An entry whose data would end past 2 GiB gets none: the file stays small.
        const int64_t data_end = int64_t(e.offset) + e.size;
        // The file must reach the furthest data end of its entries. The sum is taken in 64 bits
        // because 18 + 0x7FFFFFFF doesn't fit an int32_t.
        if (e.size > 0 && data_end <= INT32_MAX && data_end > end) end = int32_t(data_end);
    }
    while (out.size() < size_t(end)) out += char(SampleByte(out.size()));
    // Applied last, so it can cut into data or directory while the entries still claim their full
    // sizes.
    if (data_bytes != SIZE_MAX) out.resize(data_bytes);
    return out;
}

// A machine with a card, extended memory and one resource file on its disk. The shared block and
// the resource are left to Begin, so a test can first use up the driver's handles.
struct Loader {
    soundtest::SoundMachine machine;
    explicit Loader(const std::string& file, uint32_t xms_kb = 16384)
        : machine(Config(xms_kb)) {
        machine.machine.dir.Write("frandel.SND", file);
        EXPECT_TRUE(XMSInit());
        XmsSpy::Attach();
    }
    static pc::MachineConfig Config(uint32_t xms_kb) {
        pc::MachineConfig config = soundtest::WithCard();
        config.xms_kb = xms_kb;
        return config;
    }
    // A failed ASSERT_TRUE returns from Begin only; the calling test carries on.
    void Begin() {
        BeginSharedBlock();
        ASSERT_TRUE(OpenSoundResource("frandel.SND"));
    }
    // The bytes of the shared block.
    const uint8_t* Block() const { return pc::XmsBlockData(Resource.SharedHandle); }
};

// A non-null marker that is compared but never dereferenced. It shows that a refused load leaves
// the caller's pointer as it was, which nullptr couldn't tell from a pointer that was cleared.
Sound* const Untouched = reinterpret_cast<Sound*>(0x1234);

// The odd sizes 1001 and 3 matter: they put B and C right after odd lengths, where rounding an
// offset instead of just the move would show.
TEST(LoadSound, SoundsSitBackToBackAndEveryMoveIsEven) {
    const std::string file = ResourceFile({{"A", -1, 1001}, {"B", -1, 3}, {"C", -1, 2048}});
    Loader loader(file);
    loader.Begin();
    Sound *a = nullptr, *b = nullptr, *c = nullptr;
    ASSERT_TRUE(LoadSound(a, "A"));
    ASSERT_TRUE(LoadSound(b, "B"));
    ASSERT_TRUE(LoadSound(c, "C"));
    EXPECT_EQ(a->SampleOffset, 0);
    EXPECT_EQ(b->SampleOffset, 1001);
    EXPECT_EQ(c->SampleOffset, 1004);
    EXPECT_EQ(a->SampleSize, 1001);
    EXPECT_EQ(b->SampleSize, 3);
    EXPECT_EQ(c->SampleSize, 2048);
    EXPECT_EQ(a->SampleHandle, Resource.SharedHandle);
    EXPECT_EQ(c->SampleHandle, Resource.SharedHandle);

    std::vector<uint16_t> sizes;
    // Function 0Fh resizes a block to BX kilobytes. The sounds end at 1001, 1004 and 3052 bytes,
    // so the block is asked for 1, 1 and then 3 KB.
    for (const auto& call : XmsSpy::Of(0x0F)) {
        EXPECT_EQ(call.dx, Resource.SharedHandle);
        sizes.push_back(call.bx);
    }
    EXPECT_EQ(sizes, (std::vector<uint16_t>{1, 1, 3}));
    std::vector<uint32_t> lengths, destinations;
    for (const auto& move : XmsSpy::Of(0x0B)) {
        // In an XMS move, handle 0 stands for conventional memory, so the samples pass through a
        // buffer there on their way to the block.
        EXPECT_EQ(move.source_handle, 0);
        EXPECT_EQ(move.dest_handle, Resource.SharedHandle);
        lengths.push_back(move.length);
        destinations.push_back(move.dest_offset);
    }
    // XMS moves only even lengths, so 1001 goes as 1002 and 3 as 4. The destinations aren't
    // rounded: A's extra byte lands at 1001, where B's first sample then replaces it. Loading in
    // another order than the offsets would destroy samples.
    EXPECT_EQ(lengths, (std::vector<uint32_t>{1002, 4, 2048}));
    EXPECT_EQ(destinations, (std::vector<uint32_t>{0, 1001, 1004}));
    // Every sample is where its record says, the extra bytes overwritten by the next sound.
    const size_t data_start = 2 + 16 * 3;
    for (size_t k = 0; k < 1001 + 3 + 2048; ++k) {
        ASSERT_EQ(loader.Block()[k], SampleByte(data_start + k)) << k;
    }
}

// 5000 bytes split into 2048 + 2048 + 904. The remainder is already even, so nothing is added to
// it.
TEST(LoadSound, LongSoundsMoveInChunksOf2048) {
    Loader loader(ResourceFile({{"LONG", -1, 5000}}));
    loader.Begin();
    Sound* s = nullptr;
    ASSERT_TRUE(LoadSound(s, "LONG"));
    std::vector<uint32_t> lengths, destinations;
    for (const auto& move : XmsSpy::Of(0x0B)) {
        lengths.push_back(move.length);
        destinations.push_back(move.dest_offset);
    }
    EXPECT_EQ(lengths, (std::vector<uint32_t>{2048, 2048, 904}));
    EXPECT_EQ(destinations, (std::vector<uint32_t>{0, 2048, 4096}));
    EXPECT_EQ(pc::XmsBlockKB(Resource.SharedHandle), 5u);
    EXPECT_EQ(loader.Block()[4999], SampleByte(18 + 4999));
}

// B is one byte at offset 1023, moved as two, so the move ends at 1025. A block sized for the 1024
// sample bytes alone would be one byte short.
TEST(LoadSound, AnOddSoundEndingOnAKilobyteIsLoadedWhole) {
    // 1023 + 1 bytes fill the first kilobyte exactly; the last sound's even move needs one
    // byte past it, which the block keeps spare.
    Loader loader(ResourceFile({{"A", -1, 1023}, {"B", -1, 1}}));
    loader.Begin();
    Sound *a = nullptr, *b = nullptr;
    ASSERT_TRUE(LoadSound(a, "A"));
    ASSERT_TRUE(LoadSound(b, "B"));
    EXPECT_EQ(b->SampleOffset, 1023);
    EXPECT_EQ(loader.Block()[1023], SampleByte(34 + 1023));
    for (const auto& move : XmsSpy::Of(0x0B)) {
        EXPECT_LE(move.dest_offset + move.length, pc::XmsBlockKB(Resource.SharedHandle) * 1024);
    }
}

// One directory and one lookup in it. A count of -1 keeps the true number of entries.
struct KeyCase {
    const char* what;
    std::vector<Entry> entries;
    int count;
    const char* key;
    bool found;
    int32_t size;   // of the sound found
    size_t data_bytes = SIZE_MAX;   // the file cut to this length
};

class Keys : public testing::TestWithParam<KeyCase> {};

// A refusal must leave no trace: the pointer is unchanged, no data was moved and no space in the
// block is used up.
TEST_P(Keys, AreMatchedByteForByte) {
    const KeyCase& c = GetParam();
    Loader loader(ResourceFile(c.entries, c.count, c.data_bytes));
    loader.Begin();
    Sound* s = Untouched;
    EXPECT_EQ(LoadSound(s, c.key), c.found) << c.what;
    if (c.found) {
        ASSERT_NE(s, Untouched);
        EXPECT_EQ(s->SampleSize, c.size) << c.what;
    } else {
        EXPECT_EQ(s, Untouched) << c.what;
        EXPECT_TRUE(XmsSpy::Of(0x0B).empty()) << c.what;
        EXPECT_EQ(Resource.SharedUsed, 0) << c.what;
    }
}

// Keys are cut or zero-padded to 8 bytes and then compared exactly, so MORTOLONGER finds MORTOLON,
// while a name padded with spaces is a different one. The size cases lie on both sides of the
// 16384 KB the machine has: 1 MB + 1 loads, 17 MB doesn't, and 0x7FFFFFFF bytes is over two
// million KB, more than a 16-bit kilobyte count holds. The last case has both entries point at
// byte 18, inside the directory, which is accepted.
INSTANTIATE_TEST_SUITE_P(Cases, Keys, testing::Values(
    KeyCase{"empty directory", {{"MINA", 2, 10}}, 0, "MINA", false, 0},
    KeyCase{"negative count", {{"MINA", 2, 10}}, 0xFFFF, "MINA", false, 0},
    KeyCase{"plain", {{"MORTO", -1, 10}, {"MINA", -1, 20}}, -1, "MINA", true, 20},
    KeyCase{"first of two", {{"MINA", -1, 10}, {"MINA", -1, 20}}, -1, "MINA", true, 10},
    KeyCase{"padded with spaces", {{"MINA    ", -1, 10}}, -1, "MINA", false, 0},
    KeyCase{"case matters", {{"MINA", -1, 10}}, -1, "mina", false, 0},
    KeyCase{"long key", {{"MORTOLON", -1, 12}}, -1, "MORTOLONGER", true, 12},
    KeyCase{"prefix only", {{"MINAX", -1, 12}}, -1, "MINA", false, 0},
    KeyCase{"empty entry", {{"MINA", 18, 0}}, -1, "MINA", false, 0},
    KeyCase{"negative size", {{"MINA", 18, -5}}, -1, "MINA", false, 0},
    KeyCase{"larger than 1 MB", {{"MINA", 18, 1024 * 1024 + 1}}, -1, "MINA", true, 1024 * 1024 + 1},
    // The block cannot grow that far, so nothing is read and the short file goes unnoticed.
    KeyCase{"larger than extended memory", {{"MINA", 18, 17 * 1024 * 1024}}, -1, "MINA", false, 0, 40},
    KeyCase{"more than the driver counts", {{"MINA", 18, 0x7FFFFFFF}}, -1, "MINA", false, 0, 40},
    KeyCase{"shared data", {{"A", 18, 6}, {"MINA", 18, 6}}, -1, "MINA", true, 6}));

// Run-time errors, each in a fresh machine.
std::string TestFile;
// Takes its file from TestFile because ExitCodeOf is given a function without arguments. The
// result of LoadSound is ignored, as the exit code is what the tests look at.
void LoadMina() {
    Loader loader(TestFile);
    loader.Begin();
    Sound* s = nullptr;
    LoadSound(s, "MINA");
}

TEST(LoadSoundErrors, AShortFileIsADiskReadError) {
    // Each file runs out at a different read. In the first, 20 bytes hold the count and entry A,
    // but only 2 bytes of the MINA entry. In the second, a count of 3 sends the search on to byte
    // 18, where 4 bytes remain. The 4 MB sound fits in extended memory, so unlike the 17 MB one it
    // gets as far as reading and fails there.
    const std::pair<const char*, std::string> cases[] = {
        {"directory cut short", ResourceFile({{"A", -1, 4}, {"MINA", -1, 4}}, -1, 20)},
        {"count beyond the entries", ResourceFile({{"A", -1, 4}}, 3)},
        {"data past the end", ResourceFile({{"MINA", -1, 100}}, -1, 60)},
        {"offset past the end", ResourceFile({{"MINA", 5000, 10}}, -1, 40)},
        {"negative offset", ResourceFile({{"MINA", -100, 5}})},
        {"a large sound past the end", ResourceFile({{"MINA", -1, 4 * 1024 * 1024}}, -1, 100)},
        {"no count", std::string(1, '\x01')}};
    for (const auto& [what, file] : cases) {
        TestFile = file;
        EXPECT_EQ(support::ExitCodeOf(LoadMina), 100) << what;
        EXPECT_NE(support::last_stderr.find("100"), std::string::npos) << what;
    }
}

// The file is deleted after Begin has opened it successfully, so the failure can only come from
// LoadSound, which opens it again by its remembered name.
void LoadAfterTheFileWent() {
    Loader loader(ResourceFile({{"MINA", -1, 4}}));
    loader.Begin();
    std::remove((loader.machine.machine.dir.path() + "/frandel.SND").c_str());
    Sound* s = nullptr;
    LoadSound(s, "MINA");
}

TEST(LoadSoundErrors, AFileThatCannotBeOpenedAgainStopsTheProgram) {
    // 2 is the Pascal run-time error for a file not found.
    EXPECT_EQ(support::ExitCodeOf(LoadAfterTheFileWent), 2);
}

// Damaged files of every kind: a sound either loads whole from where its entry points, or
// is refused, or the program stops with a disk read error; nothing else happens.
bool Loaded = false;
Sound* LoadedSound = nullptr;
// A copy, since the Loader and its machine are gone by the time the test compares the bytes.
std::vector<uint8_t> LoadedBytes;
void LoadMinaAndKeep() {
    Loader loader(TestFile);
    loader.Begin();
    Loaded = LoadSound(LoadedSound, "MINA");
    if (Loaded) {
        const uint8_t* block = loader.Block();
        LoadedBytes.assign(block + LoadedSound->SampleOffset,
                           block + LoadedSound->SampleOffset + LoadedSound->SampleSize);
    }
}

TEST(LoadSoundErrors, DamagedFilesLoadWholeOrNotAtAll) {
    // A fixed seed gives the same 1000 files on each run, so a round number in a failure message
    // is enough to reproduce it.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 134775813u + 1;
        // Scales the 32-bit seed to 0..n-1 by its high bits: with n = 4, a seed of 0xC0000000
        // gives 3.
        return uint32_t((uint64_t(seed) * n) >> 32);
    };
    int loaded = 0, refused = 0, stopped = 0;
    for (int round = 0; round < 1000; ++round) {
        std::string file(size_t(next(160)), '\0');
        for (char& c : file) c = char(next(256));
        // Files of 0 or 1 byte have no room for a count and are kept as they are.
        if (file.size() >= 2) {
            // The count is 0 to 3, or with FF as high byte -256 to -253. Fully random counts would
            // nearly always run past the end of so short a file.
            file[0] = char(next(4));
            file[1] = char(next(8) == 0 ? 0xFF : 0);   // now and then a negative count
        }
        for (size_t at = 2; at + 16 <= file.size(); at += 16) {
            if (next(2) == 0) std::memcpy(&file[at], "MINA\0\0\0\0", 8);
            if (next(2) == 0) {
                // Offsets of -20 to 179 and sizes of -10 to 109, against files of at most 159
                // bytes, make valid, negative and overlong ranges all common. Slots skipped here
                // keep random bytes, mostly huge values.
                const int32_t offset = int32_t(next(200)) - 20, size = int32_t(next(120)) - 10;
                for (int i = 0; i < 4; ++i) {
                    file[at + 8 + size_t(i)] = char(uint32_t(offset) >> (8 * i));
                    file[at + 12 + size_t(i)] = char(uint32_t(size) >> (8 * i));
                }
            }
        }
        TestFile = file;
        Loaded = false;
        const int code = support::ExitCodeOf(LoadMinaAndKeep);
        if (code == 100) {
            ++stopped;
            continue;
        }
        // -1 means the function returned normally. An exit code other than 100 fails the test
        // here.
        ASSERT_EQ(code, -1) << round;
        if (!Loaded) {
            ++refused;
            continue;
        }
        ++loaded;
        // The entry that matched first decides where the samples come from.
        int32_t offset = -1, size = -1;
        // Read as signed 16 bits, like the count the loader sees; a negative one gives no entries
        // to search.
        const int count = int16_t(uint8_t(file[0]) | (uint8_t(file[1]) << 8));
        for (int i = 0; i < count && offset < 0; ++i) {
            const size_t at = 2 + 16 * size_t(i);
            if (std::memcmp(&file[at], "MINA\0\0\0\0", 8) == 0) {
                // The top byte is shifted as unsigned, because shifting it into the sign bit of an
                // int could overflow.
                offset = int32_t(uint8_t(file[at + 8]) | uint8_t(file[at + 9]) << 8 |
                                 uint8_t(file[at + 10]) << 16 | uint32_t(uint8_t(file[at + 11])) << 24);
                size = int32_t(uint8_t(file[at + 12]) | uint8_t(file[at + 13]) << 8 |
                               uint8_t(file[at + 14]) << 16 | uint32_t(uint8_t(file[at + 15])) << 24);
            }
        }
        // If no entry matched, offset is still -1, so a sound loaded from nowhere fails here. The
        // next two checks keep the range inside the file before it is used to build the expected
        // bytes.
        ASSERT_GE(offset, 0) << round;
        ASSERT_GT(size, 0) << round;
        ASSERT_LE(size_t(offset) + size_t(size), file.size()) << round;
        ASSERT_EQ(LoadedBytes, std::vector<uint8_t>(file.begin() + offset, file.begin() + offset + size))
            << round;
    }
    // The rounds reach every outcome.
    EXPECT_GT(loaded, 15);
    EXPECT_GT(refused, 15);
    EXPECT_GT(stopped, 15);
}

TEST(SharedBlock, ASoundThatDoesNotFitLeavesNothingBehind) {
    // With 1 KB of extended memory, A's 1000 bytes take the only kilobyte. BIG would need the
    // block to grow to 3000 bytes and is refused, while C ends at 1020 and still fits.
    Loader loader(ResourceFile({{"A", -1, 1000}, {"BIG", -1, 2000}, {"C", -1, 20}}), 1);
    loader.Begin();
    Sound *a = nullptr, *big = Untouched, *c = nullptr;
    ASSERT_TRUE(LoadSound(a, "A"));
    EXPECT_FALSE(LoadSound(big, "BIG"));
    EXPECT_EQ(big, Untouched);
    EXPECT_EQ(Resource.SharedUsed, 1000);
    ASSERT_TRUE(LoadSound(c, "C"));
    EXPECT_EQ(c->SampleOffset, 1000);
    // C's data follows the 50-byte directory and the 3000 bytes of A and BIG, so its sample 19 is
    // file byte 3069.
    EXPECT_EQ(loader.Block()[1019], SampleByte(50 + 3000 + 19));
}

TEST(SharedBlock, WithoutABlockNothingLoadsAndNothingIsFreed) {
    Loader loader(ResourceFile({{"MINA", -1, 10}}));
    // Has to come before Begin, so that BeginSharedBlock finds no handle left.
    for (int i = 0; i < pc::kXmsHandles; ++i) {
        uint16_t handle;
        ASSERT_TRUE(XMSAllocate(1, handle));   // every handle taken
    }
    loader.Begin();
    EXPECT_FALSE(Resource.UseSharedBlock);
    Sound* s = Untouched;
    EXPECT_FALSE(LoadSound(s, "MINA"));
    EXPECT_EQ(s, Untouched);
    // The load is refused without even trying to resize, and ending a block that was never
    // obtained must not free anyone else's handle.
    EXPECT_TRUE(XmsSpy::Of(0x0F).empty());
    EndSharedBlock();
    EXPECT_TRUE(XmsSpy::Of(0x0A).empty());
}

TEST(SharedBlock, FreeingReleasesTheRecordAndEndFreesTheBlockOnce) {
    Loader loader(ResourceFile({{"MINA", -1, 10}}));
    loader.Begin();
    Sound* s = nullptr;
    ASSERT_TRUE(LoadSound(s, "MINA"));
    // Kept for the checks that follow EndSharedBlock, which need the number of the freed block.
    const uint16_t handle = Resource.SharedHandle;
    FreeSound(s);
    EXPECT_EQ(s, nullptr);
    EXPECT_TRUE(XmsSpy::Of(0x0A).empty());   // one sound gives nothing back to the driver
    EndSharedBlock();
    // The second call must send nothing to the driver: by then the handle number could belong to
    // another block.
    EndSharedBlock();
    const auto frees = XmsSpy::Of(0x0A);
    ASSERT_EQ(frees.size(), 1u);
    EXPECT_EQ(frees[0].dx, handle);
    EXPECT_EQ(pc::XmsBlockData(handle), nullptr);
}

TEST(ResourceFileName, OpenRemembersTheNameAndCloseForgetsIt) {
    Loader loader(ResourceFile({{"MINA", -1, 10}}));
    // A failed open still switches resource mode on and stores the name, so the return value is
    // the only sign that the file is missing.
    EXPECT_FALSE(OpenSoundResource("missing.SND"));
    EXPECT_TRUE(Resource.ResourceMode);
    EXPECT_EQ(Resource.ResourceFileName, "missing.SND");
    EXPECT_TRUE(OpenSoundResource("FRANDEL.snd"));   // DOS names ignore case
    CloseSoundResource();
    EXPECT_FALSE(Resource.ResourceMode);
    EXPECT_EQ(Resource.ResourceFileName, "");
}

}  // namespace
