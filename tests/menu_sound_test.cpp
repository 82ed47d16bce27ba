// The menu sound: restarted by every key value of the menu loop (which also silences a
// mine being laid, its tag being shared), started once when a name entry ends and once
// when the results screen is left, and never with sound off. The mixer is not running,
// so a started voice stays in the voice table to be looked at.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>

#include "graphics/video.h"
#include "match/state.h"
#include "shell/menu.h"
#include "shell/options_screen.h"
#include "shell/results.h"
#include "shell/settings.h"
#include "sound/cues.h"
#include "sound/mixer.h"
#include "sound/resource.h"
#include "support/test_support.h"

namespace {

constexpr uint8_t kEnter = 0x1C, kEsc = 0x01, kA = 0x1E, kB = 0x30, kC = 0x2E, kX = 0x2D;

Sound g_menu{0, 0, 1000};
Sound g_mine{0, 0, 1000};
Sound g_death{0, 0, 1000};

int VoicesPlaying(const Sound* sound, uint8_t tag) {
    int count = 0;
    for (int v = 0; v < VoiceCount; ++v) {
        if (Voices.VoiceActive[v] && Voices.VoiceSound[v] == sound && Voices.VoiceTag[v] == tag) ++count;
    }
    return count;
}

int VoicesPlaying() {
    int count = 0;
    for (int v = 0; v < VoiceCount; ++v) count += Voices.VoiceActive[v] ? 1 : 0;
    return count;
}

void EnterRedName() { EnterName(RedName, RedNameX, RedNameY); }

class MenuSoundTest : public ::testing::Test {
protected:
    support::Machine machine;

    void SetUp() override {
        ResetSoundState();
        support::CopyBuiltGame(machine.dir);
        ReadSettings();
        ReadHighScores();
        AllocateScreenBuffers();
        MenuSound = &g_menu;
        MinaSound = &g_mine;
        MortoSound = &g_death;
        SoundOn = 1;
    }
    void TearDown() override { ResetSoundState(); }

    void Keys(std::initializer_list<uint8_t> makes) {
        for (uint8_t make : makes) machine.host.QueueKey(make);
    }
    void Down(int times) {
        for (int i = 0; i < times; ++i) machine.host.Queue({0xE0, 0x50, 0xE0, 0xD0});
    }
};

TEST_F(MenuSoundTest, EveryValueRestartsTheMenuSoundOnTagZero) {
    StartSound(MinaSound, 0, false);     // a mine being laid shares tag 0
    StartSound(MortoSound, 3, false);    // a death on its own tag plays on
    Down(3);
    Keys({kEnter});
    EXPECT_EQ(support::ExitCodeOf(RunMenu), -1);
    EXPECT_EQ(VoicesPlaying(&g_menu, 0), 1);
    EXPECT_EQ(VoicesPlaying(&g_mine, 0), 0);
    EXPECT_EQ(VoicesPlaying(&g_death, 3), 1);
    EXPECT_EQ(VoicesPlaying(), 2);
}

TEST_F(MenuSoundTest, SoundOffStartsAndStopsNothing) {
    StartSound(MinaSound, 0, false);
    SoundOn = 0;
    Down(3);
    Keys({kEnter});
    EXPECT_EQ(support::ExitCodeOf(RunMenu), -1);
    EXPECT_EQ(VoicesPlaying(&g_mine, 0), 1);
    EXPECT_EQ(VoicesPlaying(), 1);
}

// Keys typed into a name start no sound; the end of the entry starts one, without
// stopping what plays on tag 0.
TEST_F(MenuSoundTest, NameEntryEndsWithTheMenuSound) {
    StartSound(MenuSound, 0, false);
    Keys({kX, kA, kEnter, kB, kC, kEsc, kEnter});
    EXPECT_EQ(support::ExitCodeOf(EnterRedName), -1);
    EXPECT_EQ(std::string(RedName.View()), "abc");
    EXPECT_EQ(VoicesPlaying(&g_menu, 0), 2);
    EXPECT_EQ(VoicesPlaying(), 2);
}

TEST_F(MenuSoundTest, NameEntryWithSoundOffIsSilent) {
    SoundOn = 0;
    Keys({kA, kB, kC, kEnter});
    EXPECT_EQ(support::ExitCodeOf(EnterRedName), -1);
    EXPECT_EQ(std::string(RedName.View()), "abc");
    EXPECT_EQ(VoicesPlaying(), 0);
}

// Other keys on the results screen make no sound; Enter starts it once.
TEST_F(MenuSoundTest, ResultsLeftWithEnterStartTheMenuSound) {
    std::memset(ScreenBuffer, 145, ScreenSize);
    Match.Players[Blue].Death = Match.Players[Red].Death = 0;
    Match.Players[Blue].Kills = Match.Players[Red].Kills = 0;
    StartSound(MinaSound, 0, false);
    Keys({kA, kEsc, kX, kEnter});
    EXPECT_EQ(support::ExitCodeOf(ShowResults), -1);
    EXPECT_EQ(VoicesPlaying(&g_menu, 0), 1);
    EXPECT_EQ(VoicesPlaying(&g_mine, 0), 1);   // nothing is stopped first
    EXPECT_EQ(VoicesPlaying(), 2);
}

}  // namespace
