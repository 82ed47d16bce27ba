// Sound start-up with its report lines, the five sounds, the cues and the shutdown.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/environment.h"
#include "platform/interrupts.h"
#include "platform/runtime.h"
#include "platform/sound_blaster.h"
#include "platform/xms.h"
#include "sound/cues.h"
#include "sound/driver.h"
#include "sound/mixer.h"
#include "sound/resource.h"
#include "sound/xms.h"
#include "sound_fixture.h"

namespace {

using soundtest::Printed;
using soundtest::WithCard;
using soundtest::XmsSpy;

// Checks sound start-up, loading, cues and shutdown on a virtual PC by comparing the printed text
// and then the state the calls leave in SoundOn, Driver, Resource, Voices and pc::ExitProc. The
// calls follow the program's order: MixerInit, SoundOn set to 1, StartSoundCard, LoadSounds, cues,
// StopSoundCard, FreeSounds. Started goes as far as StartSoundCard, so the tests that use it begin
// at LoadSounds. A step that fails reports it by setting SoundOn back to 0, which is why the tests
// set it to 1 beforehand.
std::string BuiltSounds() {
    std::ifstream in(support::BuiltGameDir() + "/frandel.SND", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

struct StartCase {
    const char* what;
    bool card;
    uint16_t version;
    const char* blaster;   // nullptr: not set
    const char* printed;
    uint8_t sound_on;
};

class StartSoundCardReport : public testing::TestWithParam<StartCase> {};

TEST_P(StartSoundCardReport, PrintsItsLines) {
    const StartCase& c = GetParam();
    pc::MachineConfig config = WithCard(c.version);
    config.card.present = c.card;
    soundtest::SoundMachine m(config);
    // Cleared after the machine is built, so that BLASTER comes from the case alone and a null
    // field really leaves it unset.
    pc::ClearEnv();
    if (c.blaster != nullptr) pc::SetEnv("BLASTER", c.blaster);
    SoundOn = 1;
    EXPECT_EQ(Printed(StartSoundCard), c.printed) << c.what;
    EXPECT_EQ(SoundOn, c.sound_on) << c.what;
    // The mixer runs exactly when the report was printed.
    EXPECT_EQ(pc::SoundBlasterInspect().transferring, c.sound_on == 1) << c.what;
}

// Sixteen-bit output needs both a version 4 DSP and a usable 16-bit DMA channel: 3.02 with H5
// stays at 8 bits, and so does 4.5 with H4. A BLASTER without an H field is reported as DMA16=255
// and still starts.
INSTANTIATE_TEST_SUITE_P(Cases, StartSoundCardReport, testing::Values(
    StartCase{"default card", true, 0x0405, "A220 I7 D1 H5 T6",
              "BaseIO=220h     IRQ7     DMA8=1     DMA16=5\n"
              "DSP version 4.5:  16-bit, Auto-initialized\n", 1},
    StartCase{"no BLASTER", true, 0x0405, nullptr,
              "Error initializing:  Invalid or non-existant BLASTER environment variable\n", 0},
    StartCase{"empty BLASTER", true, 0x0405, "",
              "Error initializing:  Invalid or non-existant BLASTER environment variable\n", 0},
    StartCase{"no card", false, 0x0405, "A220 I7 D1 H5",
              "Error initializing sound card\n"
              "Incorrect base IO address, sound card not installed, or broken\n", 0},
    StartCase{"wrong base", true, 0x0405, "A240 I7 D1 H5",
              "Error initializing sound card\n"
              "Incorrect base IO address, sound card not installed, or broken\n", 0},
    StartCase{"DMA8 above 3", true, 0x0405, "A220 I7 D4 H5",
              "Error initializing sound card\n"
              "Incorrect base IO address, sound card not installed, or broken\n", 0},
    StartCase{"IRQ above 15", true, 0x0405, "A220 I16 D1 H5",
              "Error initializing sound card\n"
              "Incorrect base IO address, sound card not installed, or broken\n", 0},
    StartCase{"DSP 2.01 without DMA16", true, 0x0201, "A220 I7 D1",
              "BaseIO=220h     IRQ7     DMA8=1     DMA16=255\n"
              "DSP version 2.1:  8-bit, Auto-initialized\n", 1},
    StartCase{"DSP 3.02 with DMA16", true, 0x0302, "A220 I5 D1 H5",
              "BaseIO=220h     IRQ5     DMA8=1     DMA16=5\n"
              "DSP version 3.2:  8-bit, Auto-initialized\n", 1},
    StartCase{"DSP 1.05", true, 0x0105, "a220 i7 d1 h5",
              "BaseIO=220h     IRQ7     DMA8=1     DMA16=5\n"
              "DSP version 1.5:  8-bit, Single-cycle\n", 1},
    StartCase{"DMA16 4 falls back", true, 0x0405, "A220 I7 D1 H4",
              "BaseIO=220h     IRQ7     DMA8=1     DMA16=4\n"
              "DSP version 4.5:  8-bit, Auto-initialized\n", 1},
    StartCase{"DSP 4.13", true, 0x040D, "A220 I7 D1 H5",
              "BaseIO=220h     IRQ7     DMA8=1     DMA16=5\n"
              "DSP version 4.13:  16-bit, Auto-initialized\n", 1}));

TEST(StartSoundCard, WithoutBlasterTheCardIsNotTouched) {
    soundtest::SoundMachine m;
    pc::ClearEnv();
    soundtest::PortLog log;
    // Covers the sixteen ports from base 220h. The log is created after the machine, so accesses
    // made while building it are not counted.
    log.RecordRange(0x220, 0x22F);
    SoundOn = 1;
    Printed(StartSoundCard);
    EXPECT_TRUE(log.Take().empty());
    EXPECT_FALSE(Driver.CardReady);
}

// A machine with a running card, ready for LoadSounds.
struct Started {
    // Declared first and built from Config in the initializer list; the constructor body needs its
    // directory and interrupt vectors.
    soundtest::SoundMachine machine;
    pc::FarPtr irq7_vector;   // before the card took it
    explicit Started(uint32_t xms_kb = 16384, bool xms = true, bool sounds = true)
        : machine(Config(xms_kb, xms)) {
        if (sounds) machine.machine.dir.Write("frandel.SND", BuiltSounds());
        pc::SetEnv("BLASTER", "A220 I7 D1 H5 T6");
        // Starts the exit chain empty, so that a test can tell from its head which exit procedure
        // was installed last.
        pc::ExitProc = nullptr;
        MixerInit();
        // IRQ 7 arrives at vector 8 + 7 = 0Fh. It has to be read before StartSoundCard, which puts
        // SoundInterrupt there.
        irq7_vector = pc::GetVector(0x0F);
        SoundOn = 1;
        Printed(StartSoundCard);
        // EXPECT rather than ASSERT, because a fatal assertion returns from its function and
        // cannot be used in a constructor. A failed start therefore lets the test run on.
        EXPECT_EQ(SoundOn, 1);
        EXPECT_EQ(pc::GetVector(0x0F), pc::RegisterRoutine(SoundInterrupt));
    }
    // Static, since it is called before any member exists.
    static pc::MachineConfig Config(uint32_t xms_kb, bool xms) {
        pc::MachineConfig config = WithCard();
        config.xms_kb = xms_kb;
        config.xms_present = xms;
        return config;
    }
};

TEST(LoadSounds, NoDriver) {
    Started s(16384, false);
    EXPECT_EQ(Printed(LoadSounds), "Error initializing extended memory\nHIMEM.SYS must be installed\n");
    EXPECT_EQ(SoundOn, 0);
    EXPECT_TRUE(pc::SoundBlasterInspect().transferring);   // the mixer plays silence on
}

// One kilobyte below the size that the next test shows to be enough. The refusal comes before
// "Loading sounds..." is printed, so no sound pointer is set.
TEST(LoadSounds, FiftyNineKilobytesAreTooFew) {
    Started s(59);
    EXPECT_EQ(Printed(LoadSounds),
              "Extended memory succesfully initialized\n"
              "Free XMS memory:  59k  \n"
              "Insufficient free XMS\n"
              "You are probably running KORVELT from the protected mode IDE\n"
              "Run it from the command line or read the documentation\n");
    EXPECT_EQ(SoundOn, 0);
    EXPECT_EQ(MenuSound, nullptr);
}

TEST(LoadSounds, SixtyKilobytesHoldAllFiveSounds) {
    Started s(60);
    EXPECT_EQ(Printed(LoadSounds),
              "Extended memory succesfully initialized\n"
              "Free XMS memory:  60k  \n"
              "Loading sounds...\n");
    EXPECT_EQ(SoundOn, 1);
    for (Sound* sound : {MortoSound, CreaSound, SparoSound, MenuSound, MinaSound}) {
        ASSERT_NE(sound, nullptr);
        EXPECT_GT(sound->SampleSize, 0);
        // All five lie in one shared block and differ only by offset, so the block is released as
        // a whole.
        EXPECT_EQ(sound->SampleHandle, Resource.SharedHandle);
    }
    // Loaded in their order, back to back.
    EXPECT_EQ(MortoSound->SampleOffset, 0);
    EXPECT_EQ(CreaSound->SampleOffset, MortoSound->SampleSize);
    EXPECT_EQ(MinaSound->SampleOffset + MinaSound->SampleSize, Resource.SharedUsed);
    // A successful load puts SoundExit at the head of the exit chain; after a failed one MixerExit
    // is still there.
    EXPECT_EQ(pc::ExitProc, &SoundExit);
    EXPECT_FALSE(Resource.ResourceMode);
}

TEST(LoadSounds, AMissingResourceFileReleasesTheBlock) {
    Started s(16384, true, false);
    EXPECT_EQ(Printed(LoadSounds),
              "Extended memory succesfully initialized\n"
              "Free XMS memory:  16384k  \n"
              "Loading sounds...\n"
              "Error loading sound resource file\n");
    EXPECT_EQ(SoundOn, 0);
    // The same figure as in the report above, so the block taken for the sounds was given back.
    EXPECT_EQ(XMSFreeKB(), 16384);
    EXPECT_FALSE(Resource.UseSharedBlock);
    EXPECT_EQ(pc::ExitProc, &MixerExit);
}

TEST(LoadSounds, AMissingKeyLeavesOnlyThatSoundOut) {
    Started s;
    // The same file with CREA renamed.
    std::string file = BuiltSounds();
    const size_t at = file.find("CREA");
    // Must be fatal: indexing the string with npos would be out of range.
    ASSERT_NE(at, std::string::npos);
    // Changing one letter keeps the file's length and every offset, so the other four entries stay
    // readable.
    file[at] = 'X';
    s.machine.machine.dir.Write("frandel.SND", file);
    EXPECT_EQ(Printed(LoadSounds).find("Error"), std::string::npos);
    EXPECT_EQ(SoundOn, 1);
    EXPECT_EQ(CreaSound, nullptr);
    EXPECT_NE(MortoSound, nullptr);
    EXPECT_NE(MinaSound, nullptr);
    PlayCue(CreaSound, 8);   // silent, no voice taken
    EXPECT_FALSE(Voices.VoiceActive[0]);
}

TEST(Cues, PlayOnlyWithSoundOnAndALoadedSound) {
    Started s;
    Printed(LoadSounds);
    SoundOn = 0;
    PlayCue(MinaSound, 0);
    MenuKeyCue();
    EXPECT_FALSE(Voices.VoiceActive[0]);
    SoundOn = 1;
    // The same sound may play twice at once: each call takes the lowest free voice, here 0 for tag
    // 6 and 1 for tag 7.
    PlayCue(SparoSound, 6);
    PlayCue(SparoSound, 7);
    EXPECT_EQ(Voices.VoiceSound[0], SparoSound);
    EXPECT_EQ(Voices.VoiceTag[1], 7);
    EXPECT_FALSE(Voices.VoiceLoop[1]);
}

TEST(Cues, AMenuKeyRestartsTheMenuSoundAndSilencesAMineBeingLaid) {
    Started s;
    Printed(LoadSounds);
    PlayCue(MinaSound, 0);
    PlayCue(MortoSound, 1);
    MenuKeyCue();
    // Called by hand to mix a block, which moves the voice past its start. Without it the position
    // would still be 0 and the restart below would prove nothing.
    SoundInterrupt();
    EXPECT_EQ(Voices.VoiceSound[0], MenuSound);   // the mine's voice was freed and taken again
    EXPECT_EQ(Voices.VoiceSound[1], MortoSound);
    const int32_t played = Voices.VoicePosition[0];
    EXPECT_GT(played, 0);
    MenuKeyCue();
    EXPECT_EQ(Voices.VoiceSound[0], MenuSound);
    EXPECT_EQ(Voices.VoicePosition[0], 0);   // from the top again
    // The second key reused voice 0 instead of adding a voice beside it.
    EXPECT_FALSE(Voices.VoiceActive[2]);
}

TEST(Shutdown, StopsTheCardThenFreesTheSoundsAndTheExitProceduresFindNothingLeft) {
    Started s;
    Printed(LoadSounds);
    // Kept so that the block can still be looked up once FreeSounds has run.
    const uint16_t handle = Resource.SharedHandle;
    PlayCue(MenuSound, 0);
    EXPECT_EQ(Printed(StopSoundCard), "\n");
    EXPECT_FALSE(pc::SoundBlasterInspect().transferring);
    EXPECT_FALSE(Driver.HandlerInstalled);
    EXPECT_EQ(pc::GetVector(0x0F), s.irq7_vector);
    FreeSounds();
    for (Sound* sound : {MortoSound, CreaSound, SparoSound, MenuSound, MinaSound}) {
        EXPECT_EQ(sound, nullptr);
    }
    EXPECT_EQ(pc::XmsBlockData(handle), nullptr);
    // Attached only after FreeSounds, so the calls recorded are those of SoundExit alone. An empty
    // list means the block is not freed a second time.
    XmsSpy::Attach();
    // Cleared so that the check below sees SoundExit itself put MixerExit back.
    pc::ExitProc = nullptr;
    SoundExit();
    EXPECT_EQ(pc::ExitProc, &MixerExit);
    EXPECT_TRUE(XmsSpy::calls.empty());
}

// Runs inside ExitCodeOf and ends in a run-time error with two voices playing. It calls neither
// StopSoundCard nor FreeSounds, which leaves the clean-up to the exit procedures.
void StartThenFail() {
    pc::SetEnv("BLASTER", "A220 I7 D1 H5 T6");
    MixerInit();
    SoundOn = 1;
    StartSoundCard();
    LoadSounds();
    PlayCue(MenuSound, 0);
    PlayCue(SparoSound, 6);
    pc::RunError(2, "gfx\\bomba.imm");
}

TEST(Shutdown, ARunTimeErrorStillReleasesEverythingWithNoVoiceLeftPlaying) {
    soundtest::SoundMachine m;
    m.machine.dir.Write("frandel.SND", BuiltSounds());
    // Captured here because StartThenFail prints directly and never returns normally. The text is
    // dropped, but it must be fetched to end the capture.
    testing::internal::CaptureStdout();
    EXPECT_EQ(support::ExitCodeOf(StartThenFail), 2);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(MenuSound, nullptr);
    EXPECT_FALSE(Resource.UseSharedBlock);
    EXPECT_FALSE(std::any_of(std::begin(Voices.VoiceActive), std::end(Voices.VoiceActive), [](bool a) { return a; }));
    EXPECT_FALSE(pc::SoundBlasterInspect().transferring);
    EXPECT_FALSE(Driver.HandlerInstalled);
}

}  // namespace
