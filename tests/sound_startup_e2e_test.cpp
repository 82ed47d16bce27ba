// The real program, headless: the sound report it prints at start-up for each kind of
// machine, and the menu sound in the card's output after a key in the menu.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

// The tests start the built program in a temporary copy of the game, feed it a key script and
// compare what it leaves behind. The report tests match the whole standard output, so a changed,
// missing or extra line fails them. The output tests take the MENU samples from the game's own
// sound file, have the card's output written to a WAV file and look for those samples there. Small
// readers for the two file formats connect both ends.
constexpr const char* kPrompt = "Loading images...\nPress any key...";
constexpr const char* kNoBlaster =
    "Error initializing:  Invalid or non-existant BLASTER environment variable\n";
constexpr const char* kNoCard =
    "Error initializing sound card\nIncorrect base IO address, sound card not installed, or broken\n";
constexpr const char* kDefaultCard =
    "BaseIO=220h     IRQ7     DMA8=1     DMA16=5\nDSP version 4.5:  16-bit, Auto-initialized\n";

struct ReportCase {
    const char* what;
    // Added to the child's variables, where it decides which card, BLASTER text and amount of
    // extended memory the program finds.
    std::map<std::string, std::string> env;
    std::string printed;   // everything before the prompt
};

class StartupReport : public testing::TestWithParam<ReportCase> {};

TEST_P(StartupReport, IsPrintedAboveThePrompt) {
    const ReportCase& c = GetParam();
    support::TempDir dir;
    // Each case gets its own copy, so nothing a run writes or a test deletes reaches the built
    // game.
    support::CopyBuiltGame(dir);
    // A key for the prompt; the exhausted script then ends the program in the menu.
    const support::RunResult run = support::RunHeadless(dir.path(), "tap Space\n", c.env);
    EXPECT_EQ(run.exit_code, 255) << run.err;
    EXPECT_EQ(run.out, c.printed + kPrompt) << c.what;
}

// Taking the card away also takes BLASTER away, unless the case sets it, hence the two different
// messages for "no card". The old card has no H field and so reports DMA16=255. 59 and 60 KB are
// the two sides of the smallest amount that lets the sounds load.
INSTANTIATE_TEST_SUITE_P(Machines, StartupReport, testing::Values(
    ReportCase{"default card", {},
               std::string(kDefaultCard) +
                   "Extended memory succesfully initialized\nFree XMS memory:  16384k  \n"
                   "Loading sounds...\n"},
    ReportCase{"no BLASTER", {{"BLASTER", ""}}, kNoBlaster},
    ReportCase{"no card", {{"KORVELT_CARD", "none"}}, kNoBlaster},
    ReportCase{"no card, BLASTER kept", {{"KORVELT_CARD", "none"}, {"BLASTER", "A220 I7 D1 H5"}}, kNoCard},
    ReportCase{"old card", {{"KORVELT_CARD", "A220 I5 D1 V2.01"}},
               "BaseIO=220h     IRQ5     DMA8=1     DMA16=255\n"
               "DSP version 2.1:  8-bit, Auto-initialized\n"
               "Extended memory succesfully initialized\nFree XMS memory:  16384k  \n"
               "Loading sounds...\n"},
    ReportCase{"no XMS driver", {{"KORVELT_XMS_KB", "none"}},
               std::string(kDefaultCard) +
                   "Error initializing extended memory\nHIMEM.SYS must be installed\n"},
    ReportCase{"59 KB", {{"KORVELT_XMS_KB", "59"}},
               std::string(kDefaultCard) +
                   "Extended memory succesfully initialized\nFree XMS memory:  59k  \n"
                   "Insufficient free XMS\n"
                   "You are probably running KORVELT from the protected mode IDE\n"
                   "Run it from the command line or read the documentation\n"},
    ReportCase{"60 KB", {{"KORVELT_XMS_KB", "60"}},
               std::string(kDefaultCard) +
                   "Extended memory succesfully initialized\nFree XMS memory:  60k  \n"
                   "Loading sounds...\n"}));

// The error follows "Loading sounds..." and the prompt still comes, so the program runs on to the
// menu as usual.
TEST(StartupReport, AMissingSoundFileOnlySilencesTheGame) {
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    std::remove((dir.path() + "/frandel.SND").c_str());
    const support::RunResult run = support::RunHeadless(dir.path(), "tap Space\n");
    EXPECT_EQ(run.exit_code, 255) << run.err;
    EXPECT_EQ(run.out, std::string(kDefaultCard) +
                           "Extended memory succesfully initialized\nFree XMS memory:  16384k  \n"
                           "Loading sounds...\nError loading sound resource file\n" + kPrompt);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Reads four bytes, lowest first, starting from the highest: 20 02 00 00 gives 0x220. The cast to
// uint8_t keeps a byte above 0x7F from spreading its sign over the upper bits. The string must
// hold four bytes from at on.
uint32_t U32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(s[at + size_t(i)]);
    return v;
}

// The samples of one entry of a sound resource file.
std::vector<int8_t> Entry(const std::string& file, const char* key) {
    const int count = uint8_t(file[0]) | (uint8_t(file[1]) << 8);
    for (int i = 0; i < count; ++i) {
        // The directory follows the two count bytes; each record has an 8-byte key, a 4-byte
        // offset and a 4-byte size, so record 1 starts at 18.
        const size_t at = 2 + 16 * size_t(i);
        // The comparison ends at a zero byte or after eight characters, so a short key may be
        // padded with zeros and a full one needs no terminator.
        if (std::strncmp(file.data() + at, key, 8) == 0) {
            const uint32_t offset = U32(file, at + 8), size = U32(file, at + 12);
            // Offsets count from the start of the file, not from the end of the directory.
            return std::vector<int8_t>(file.begin() + offset, file.begin() + offset + size);
        }
    }
    return {};
}

// 16-bit mono samples of a WAV file's data chunk.
std::vector<int16_t> WavSamples(const std::string& wav, uint32_t& rate) {
    std::vector<int16_t> out;
    // Without a RIFF header the result is empty and rate keeps the caller's value.
    if (wav.size() < 12 || wav.compare(0, 4, "RIFF") != 0) return out;
    // Skips "RIFF", the length and the form type, four bytes each.
    size_t at = 12;
    while (at + 8 <= wav.size()) {
        const std::string id = wav.substr(at, 4);
        const uint32_t size = U32(wav, at + 4);
        // The rate lies behind the 8-byte chunk header and two 16-bit fields, format and channels.
        if (id == "fmt ") rate = U32(wav, at + 12);
        if (id == "data") {
            // The first condition drops an odd last byte; the second stops at the end of the file
            // if the chunk claims more than is there.
            for (size_t k = 0; k + 1 < size && at + 8 + k + 1 < wav.size(); k += 2) {
                out.push_back(int16_t(uint8_t(wav[at + 8 + k]) | (uint8_t(wav[at + 9 + k]) << 8)));
            }
            return out;
        }
        // RIFF chunks are padded to an even length, and the size field does not count the pad
        // byte.
        at += 8 + size + (size & 1);
    }
    return out;
}

struct OutputCase {
    const char* card;
    // The time constant counts whole microseconds per sample, so 45 of them give 1000000 / 45 =
    // 22222.
    uint32_t rate;   // 22025, or what the 8-bit time constant gives
    int scale;       // the mixer's x32 for 16-bit output; 8-bit samples become 16-bit
};

class MenuSoundOutput : public testing::TestWithParam<OutputCase> {};

TEST_P(MenuSoundOutput, AKeyInTheMenuPutsTheMenuSoundIntoTheCardsOutput) {
    const OutputCase& c = GetParam();
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    const std::string wav_path = dir.path() + "/out.wav";
    const std::vector<int8_t> menu = Entry(ReadFile(dir.path() + "/frandel.SND"), "MENU");
    ASSERT_FALSE(menu.empty());
    // Space answers the prompt, Down is the key that sounds in the menu, and the wait lets the
    // sound play out before the script ends.
    const support::RunResult run = support::RunHeadless(
        dir.path(), "tap Space\nframes 1\ntap Down\nwait 500\n",
        {{"KORVELT_AUDIO", "wav:" + wav_path}, {"KORVELT_CARD", c.card}});
    EXPECT_EQ(run.exit_code, 255) << run.err;
    uint32_t rate = 0;
    const std::vector<int16_t> audio = WavSamples(ReadFile(wav_path), rate);
    EXPECT_EQ(rate, c.rate);
    // Half of the expected length is enough here; at 22025 Hz that is more than 5506 samples.
    ASSERT_GT(audio.size(), c.rate / 4);   // the half second of waiting was played

    // The menu sound appears once, behind the two blocks of silence the card starts with;
    // the rest is silence.
    int found = 0;
    size_t at = 0;
    // The search goes on after a match, so a sound played twice gives found = 2 and fails.
    for (size_t i = 0; i + menu.size() <= audio.size(); ++i) {
        bool same = true;
        for (size_t k = 0; k < menu.size() && same; ++k) same = audio[i + k] == menu[k] * c.scale;
        if (same) {
            ++found;
            at = i;
        }
    }
    ASSERT_EQ(found, 1);
    // The sound may start only at a multiple of 512 samples.
    EXPECT_EQ(at % 512, 0u);
    for (size_t i = 0; i < audio.size(); ++i) {
        if (i < at || i >= at + menu.size()) {
            ASSERT_EQ(audio[i], 0) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cards, MenuSoundOutput, testing::Values(
    OutputCase{"A220 I7 D1 H5 V4.05", 22025, 32},    // 16-bit, auto-initialised
    OutputCase{"A220 I5 D3 V3.02", 22222, 256},      // 8-bit, auto-initialised
    OutputCase{"A220 I10 D0 V1.05", 22222, 256}));   // 8-bit, single-cycle, slave PIC line

}  // namespace
