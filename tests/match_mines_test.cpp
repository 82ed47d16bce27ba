// Mines and shots: laying, bursting, the hit windows of each direction, mine touches, the
// wall samples, kills for the mine's owner and the order-keeping removal of shots.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "match/reference_rules.h"
#include "match/match_loop.h"
#include "platform/clock.h"
#include "match/mines.h"
#include "match_fixture.h"
#include "sound/mixer.h"
#include "sound/resource.h"

namespace {

using matchtest::AddInsect;
using matchtest::AddShot;
using matchtest::Rect;

class MinesTest : public matchtest::MatchTest {
protected:
    void SetUp() override {
        MatchTest::SetUp();
        // Both players far from the shots unless a test puts them near.
        Match.Players[Blue].X = 20;
        Match.Players[Blue].Y = 20;
        Match.Players[Red].X = 290;
        Match.Players[Red].Y = 170;
    }
};

TEST_F(MinesTest, AMineLiesCentredInThePlayersBox) {
    Match.Players[Blue].X = 33;
    Match.Players[Blue].Y = 44;
    Match.Players[Red].X = 200;
    Match.Players[Red].Y = 100;
    Match.Players[Blue].MineTimer = Match.Players[Red].MineTimer = 17;
    LayMine(Blue);
    EXPECT_EQ(Match.Players[Blue].MineActive, 1);
    EXPECT_EQ(Match.Players[Blue].MineX, 35);
    EXPECT_EQ(Match.Players[Blue].MineY, 46);
    EXPECT_EQ(Match.Players[Blue].MineTimer, 0);
    EXPECT_EQ(Match.Players[Red].MineActive, 0);
    LayMine(Red);
    EXPECT_EQ(Match.Players[Red].MineActive, 1);
    EXPECT_EQ(Match.Players[Red].MineX, 202);
    EXPECT_EQ(Match.Players[Red].MineY, 102);
    EXPECT_EQ(Match.Players[Red].MineTimer, 0);
}

TEST_F(MinesTest, ABurstAppendsFourShotsInDirectionOrder) {
    AddShot(1, 2, DirLeft, OwnerBlue);
    Match.Players[Red].MineActive = 1;
    Match.Players[Red].MineX = 150;
    Match.Players[Red].MineY = 60;
    BurstMine(Red);
    EXPECT_EQ(Match.Players[Red].MineActive, 0);
    ASSERT_EQ(Shots.ShotCount, 5);
    EXPECT_EQ(Shots.ShotX[0], 1);   // the shot already flying stays first
    for (uint8_t i = 1; i < 5; ++i) {
        EXPECT_EQ(Shots.ShotX[i], 150);
        EXPECT_EQ(Shots.ShotY[i], 60);
        EXPECT_EQ(Shots.ShotDir[i], i - 1);
        EXPECT_EQ(Shots.ShotOwner[i], OwnerRed);
    }
    Match.Players[Blue].MineActive = 1;
    BurstMine(Blue);
    ASSERT_EQ(Shots.ShotCount, 9);
    EXPECT_EQ(Shots.ShotOwner[8], OwnerBlue);
    EXPECT_EQ(Match.Players[Blue].MineActive, 0);
}

TEST_F(MinesTest, AFullShotTableDropsTheShotsThatDoNotFit) {
    for (int i = 0; i < MaxShots - 2; ++i) AddShot(int16_t(i), 7, DirUp, OwnerRed);
    Match.Players[Blue].MineX = 99;
    Match.Players[Blue].MineY = 98;
    BurstMine(Blue);
    ASSERT_EQ(Shots.ShotCount, MaxShots);
    EXPECT_EQ(Shots.ShotDir[MaxShots - 2], DirUp);
    EXPECT_EQ(Shots.ShotDir[MaxShots - 1], DirDown);
    EXPECT_EQ(Shots.ShotX[MaxShots - 1], 99);
    for (int i = 0; i < MaxShots - 2; ++i) EXPECT_EQ(Shots.ShotX[i], i);
    BurstMine(Red);
    EXPECT_EQ(Shots.ShotCount, MaxShots);
}

struct HitCase {
    uint8_t d;
    int16_t tx, ty;
    bool hit;
};

// A shot at (100, 100). Along the line of flight the window is offset by 3 for up and left
// and by 1 for down and right; across it, by 2.
const std::vector<HitCase> HitCases = {
    {DirUp, 98, 90, true},     {DirUp, 98, 89, false},    {DirUp, 98, 104, true},
    {DirUp, 98, 105, false},   {DirUp, 91, 97, true},     {DirUp, 90, 97, false},
    {DirUp, 105, 97, true},    {DirUp, 106, 97, false},
    {DirDown, 98, 106, true},  {DirDown, 98, 107, false}, {DirDown, 98, 92, true},
    {DirDown, 98, 91, false},  {DirDown, 91, 99, true},   {DirDown, 90, 99, false},
    {DirDown, 105, 99, true},  {DirDown, 106, 99, false},
    {DirLeft, 90, 98, true},   {DirLeft, 89, 98, false},  {DirLeft, 104, 98, true},
    {DirLeft, 105, 98, false}, {DirLeft, 97, 91, true},   {DirLeft, 97, 90, false},
    {DirLeft, 97, 105, true},  {DirLeft, 97, 106, false},
    {DirRight, 106, 98, true}, {DirRight, 107, 98, false}, {DirRight, 92, 98, true},
    {DirRight, 91, 98, false}, {DirRight, 99, 91, true},  {DirRight, 99, 90, false},
    {DirRight, 99, 105, true}, {DirRight, 99, 106, false},
};

int16_t StepX(uint8_t d) { return d == DirLeft ? -1 : d == DirRight ? 1 : 0; }
int16_t StepY(uint8_t d) { return d == DirUp ? -1 : d == DirDown ? 1 : 0; }

TEST_F(MinesTest, HitWindowsForPlayers) {
    for (const PlayerId target : {Blue, Red}) {
        for (const HitCase& c : HitCases) {
            Shots.ShotCount = 0;
            Splatter.SplatterCount = 0;
            Match.Players[Blue].Death = Match.Players[Red].Death = 0;
            Match.Players[Blue].X = 20, Match.Players[Blue].Y = 20, Match.Players[Red].X = 290, Match.Players[Red].Y = 170;
            (target == Blue ? Match.Players[Blue].X : Match.Players[Red].X) = c.tx;
            (target == Blue ? Match.Players[Blue].Y : Match.Players[Red].Y) = c.ty;
            AddShot(100, 100, c.d, OwnerRed);
            StepShots();
            const uint8_t death = target == Blue ? Match.Players[Blue].Death : Match.Players[Red].Death;
            const uint8_t other = target == Blue ? Match.Players[Red].Death : Match.Players[Blue].Death;
            const auto where = ::testing::Message() << "d " << int(c.d) << " target (" << c.tx << ", "
                                                   << c.ty << ")";
            EXPECT_EQ(other, 0) << where;
            if (c.hit) {
                EXPECT_EQ(death, 1) << where;
                EXPECT_EQ(Shots.ShotCount, 0) << where;
                ASSERT_EQ(Splatter.SplatterCount, 10) << where;
                EXPECT_EQ(Splatter.SplatterDir[0], c.d) << where;
            } else {
                EXPECT_EQ(death, 0) << where;
                ASSERT_EQ(Shots.ShotCount, 1) << where;
                EXPECT_EQ(Shots.ShotX[0], 100 + StepX(c.d)) << where;
                EXPECT_EQ(Shots.ShotY[0], 100 + StepY(c.d)) << where;
                EXPECT_EQ(Splatter.SplatterCount, 0) << where;
            }
        }
    }
}

TEST_F(MinesTest, HitWindowsForInsectsAndTheKillsOfTheOwner) {
    for (const uint8_t owner : {OwnerBlue, OwnerRed}) {
        for (const HitCase& c : HitCases) {
            Shots.ShotCount = Insects.InsectCount = Insects.SquareCount = Splatter.SplatterCount = 0;
            Match.Players[Blue].Kills = Match.Players[Red].Kills = 0;
            AddInsect(c.tx, c.ty, DirLeft, 3);
            AddShot(100, 100, c.d, owner);
            StepShots();
            const auto where = ::testing::Message() << "d " << int(c.d) << " insect (" << c.tx << ", "
                                                   << c.ty << ") owner " << int(owner);
            EXPECT_EQ(Insects.InsectCount, c.hit ? 0 : 1) << where;
            EXPECT_EQ(Shots.ShotCount, c.hit ? 0 : 1) << where;
            EXPECT_EQ(Match.Players[Blue].Kills, c.hit && owner == OwnerBlue ? 1 : 0) << where;
            EXPECT_EQ(Match.Players[Red].Kills, c.hit && owner == OwnerRed ? 1 : 0) << where;
            EXPECT_EQ(Insects.SquareCount, 0) << where;   // " agonia": no new square
            EXPECT_EQ(Match.Players[Blue].Death + Match.Players[Red].Death, 0) << where;
        }
    }
}

TEST_F(MinesTest, OneStepKillsEveryoneInItsWindowAndKeepsTheOtherInsectsInOrder) {
    GameMode = VsMode;
    // Insects 0, 2 and 3 are in the window of a shot flying right from (100, 100).
    AddInsect(100, 95, DirUp, 1);
    AddInsect(40, 40, DirDown, 2);
    AddInsect(104, 99, DirLeft, 3);
    AddInsect(95, 104, DirRight, 4);
    AddInsect(200, 150, DirLeft, 5);
    Match.Players[Blue].X = 101, Match.Players[Blue].Y = 97;
    Match.Players[Red].X = 99, Match.Players[Red].Y = 100;
    AddShot(100, 100, DirRight, OwnerBlue);
    StepShots();
    EXPECT_EQ(Match.Players[Blue].Death, 1);
    EXPECT_EQ(Match.Players[Red].Death, 1);
    EXPECT_EQ(Match.Players[Blue].Kills, 3);
    EXPECT_EQ(Match.Players[Red].Kills, 0);
    EXPECT_EQ(Splatter.SplatterCount, 50);   // two players and three insects
    EXPECT_EQ(Shots.ShotCount, 0);
    ASSERT_EQ(Insects.InsectCount, 2);
    EXPECT_EQ(Insects.InsectX[0], 40);
    EXPECT_EQ(Insects.InsectY[0], 40);
    EXPECT_EQ(Insects.InsectDir[0], DirDown);
    EXPECT_EQ(Insects.InsectAnim[0], 2);
    EXPECT_EQ(Insects.InsectX[1], 200);
    EXPECT_EQ(Insects.InsectY[1], 150);
    EXPECT_EQ(Insects.InsectDir[1], DirLeft);
    EXPECT_EQ(Insects.InsectAnim[1], 5);
    // In vs mode every blue kill sends a square into the right half.
    ASSERT_EQ(Insects.SquareCount, 3);
    for (int i = 0; i < 3; ++i) EXPECT_GE(Insects.SquareX[i], 160);
}

TEST_F(MinesTest, ARedKillInVsModeSendsASquareIntoTheLeftHalf) {
    GameMode = VsMode;
    AddInsect(98, 90, DirUp, 1);
    AddShot(100, 100, DirUp, OwnerRed);
    StepShots();
    EXPECT_EQ(Match.Players[Red].Kills, 1);
    ASSERT_EQ(Insects.SquareCount, 1);
    EXPECT_LT(Insects.SquareX[0], 160);
}

TEST_F(MinesTest, APlayerOnItsOwnMineDiesInTheFirstStep) {
    Match.Players[Blue].X = 50, Match.Players[Blue].Y = 50;
    LayMine(Blue);
    BurstMine(Blue);
    StepShots();
    EXPECT_EQ(Match.Players[Blue].Death, 1);
    // The upward shot ended in the kill; the other three fly on.
    ASSERT_EQ(Shots.ShotCount, 3);
    EXPECT_EQ(Shots.ShotDir[0], DirDown);
    EXPECT_EQ(Shots.ShotY[0], 53);
    EXPECT_EQ(Shots.ShotDir[1], DirLeft);
    EXPECT_EQ(Shots.ShotX[1], 51);
    EXPECT_EQ(Shots.ShotDir[2], DirRight);
    EXPECT_EQ(Shots.ShotX[2], 53);
    EXPECT_EQ(Match.Players[Blue].Kills, 0);
}

TEST_F(MinesTest, ADeadPlayerIsNotHitAgain) {
    Match.Players[Blue].X = 98, Match.Players[Blue].Y = 90;
    Match.Players[Blue].Death = 5;
    AddShot(100, 100, DirUp, OwnerRed);
    StepShots();
    EXPECT_EQ(Match.Players[Blue].Death, 5);
    EXPECT_EQ(Shots.ShotCount, 1);
    EXPECT_EQ(Splatter.SplatterCount, 0);
}

struct TouchCase {
    uint8_t d;
    int16_t mx, my;
    bool touched;
};

TEST_F(MinesTest, AShotThatTouchesAMineEndsAndSetsItOff) {
    // A shot at (100, 100); the mine is touched when the next step would enter it.
    const std::vector<TouchCase> cases = {
        {DirUp, 100, 94, true},    {DirUp, 100, 95, false},   {DirUp, 100, 93, false},
        {DirUp, 95, 94, true},     {DirUp, 94, 94, false},    {DirUp, 105, 94, true},
        {DirUp, 106, 94, false},
        {DirDown, 100, 106, true}, {DirDown, 100, 105, false}, {DirDown, 100, 107, false},
        {DirDown, 95, 106, true},  {DirDown, 106, 106, false},
        {DirLeft, 94, 100, true},  {DirLeft, 95, 100, false}, {DirLeft, 94, 105, true},
        {DirLeft, 94, 106, false},
        {DirRight, 106, 100, true}, {DirRight, 107, 100, false}, {DirRight, 106, 95, true},
        {DirRight, 106, 94, false},
    };
    for (const PlayerId mine : {Blue, Red}) {
        const bool blue = mine == Blue;
        for (const TouchCase& c : cases) {
            Shots.ShotCount = 0;
            Match.Players[Blue].MineActive = Match.Players[Red].MineActive = 0;
            Match.Players[Blue].MineTimer = Match.Players[Red].MineTimer = 12;
            (blue ? Match.Players[Blue].MineActive : Match.Players[Red].MineActive) = 1;
            (blue ? Match.Players[Blue].MineX : Match.Players[Red].MineX) = c.mx;
            (blue ? Match.Players[Blue].MineY : Match.Players[Red].MineY) = c.my;
            AddShot(100, 100, c.d, OwnerRed);
            StepShots();
            const auto where = ::testing::Message() << "d " << int(c.d) << " mine (" << c.mx << ", "
                                                   << c.my << ")" << (blue ? " blue" : " red");
            EXPECT_EQ(blue ? Match.Players[Blue].MineTimer : Match.Players[Red].MineTimer, c.touched ? MineBurstAge - 1 : 12) << where;
            EXPECT_EQ(blue ? Match.Players[Red].MineTimer : Match.Players[Blue].MineTimer, 12) << where;
            EXPECT_EQ(Shots.ShotCount, c.touched ? 0 : 1) << where;
            EXPECT_EQ(blue ? Match.Players[Blue].MineActive : Match.Players[Red].MineActive, 1) << where;
        }
    }
}

TEST_F(MinesTest, AMineThatIsNotActiveIsNotTouched) {
    Match.Players[Blue].MineActive = 0;
    Match.Players[Blue].MineX = 100;
    Match.Players[Blue].MineY = 94;
    Match.Players[Blue].MineTimer = 12;
    AddShot(100, 100, DirUp, OwnerBlue);
    StepShots();
    EXPECT_EQ(Match.Players[Blue].MineTimer, 12);
    EXPECT_EQ(Shots.ShotCount, 1);
}

TEST_F(MinesTest, AMineBurstsInItsSixtiethFrame) {
    Match.Players[Blue].X = 40, Match.Players[Blue].Y = 40;
    LayMine(Blue);
    for (int frame = 1; frame < 60; ++frame) {
        AdvanceMineTimers();
        ASSERT_EQ(Match.Players[Blue].MineActive, 1) << "frame " << frame;
        EXPECT_EQ(Match.Players[Blue].MineTimer, frame);
    }
    AdvanceMineTimers();
    EXPECT_EQ(Match.Players[Blue].MineActive, 0);
    ASSERT_EQ(Shots.ShotCount, 4);
    EXPECT_EQ(Shots.ShotX[0], 42);
    EXPECT_EQ(Shots.ShotY[0], 42);
    AdvanceMineTimers();   // nothing more
    EXPECT_EQ(Shots.ShotCount, 4);
}

TEST_F(MinesTest, ABurstSetsOffAMineInItsLineOfFireInTheNextFrame) {
    // A blue mine at (100, 100) just before its burst, a young red mine 30 pixels to the right.
    Match.Players[Blue].MineActive = Match.Players[Red].MineActive = 1;
    Match.Players[Blue].MineX = 100, Match.Players[Blue].MineY = 100, Match.Players[Blue].MineTimer = 59;
    Match.Players[Red].MineX = 130, Match.Players[Red].MineY = 102, Match.Players[Red].MineTimer = 5;
    int touched_in = 0, red_burst_in = 0;
    for (int frame = 1; frame <= 12 && red_burst_in == 0; ++frame) {
        AdvanceMineTimers();
        if (Match.Players[Red].MineActive == 0) red_burst_in = frame;
        for (int step = 0; step < 3; ++step) StepShots();
        if (touched_in == 0 && Match.Players[Red].MineTimer == MineBurstAge - 1) touched_in = frame;
    }
    // The right shot starts at x 100 and touches the mine when it stands at x 124 (x + 6 is
    // the mine's left edge): before its 25th step, the first of the 9th frame.
    EXPECT_EQ(touched_in, 9);
    EXPECT_EQ(red_burst_in, 10);
    // The red burst's shots belong to red.
    int red_shots = 0;
    for (int i = 0; i < Shots.ShotCount; ++i) red_shots += Shots.ShotOwner[i] == OwnerRed;
    EXPECT_EQ(red_shots, 4);
}

// The cues go to the mixer's voice table; with no card running they stay there to be read.
class MineCuesTest : public MinesTest {
protected:
    Sound morto{}, sparo{}, mina{};

    void SetUp() override {
        MinesTest::SetUp();
        StopAllVoices();
        MortoSound = &morto;
        SparoSound = &sparo;
        MinaSound = &mina;
        SoundOn = 1;
    }
    void TearDown() override {
        StopAllVoices();
        MortoSound = SparoSound = MinaSound = nullptr;
        SoundOn = 0;
    }

    struct Cue {
        Sound* sound;
        uint8_t tag;
        bool operator==(const Cue&) const = default;
    };
    static std::vector<Cue> Cues() {
        std::vector<Cue> cues;
        for (int v = 0; v < VoiceCount; ++v) {
            if (Voices.VoiceActive[v]) cues.push_back({Voices.VoiceSound[v], Voices.VoiceTag[v]});
        }
        return cues;
    }
};

TEST_F(MineCuesTest, LayingAndBurstingStartTheirSounds) {
    LayMine(Red);
    LayMine(Blue);
    BurstMine(Blue);
    BurstMine(Red);
    const std::vector<Cue> expected = {{&mina, 0}, {&mina, 0}, {&sparo, 6}, {&sparo, 7}};
    EXPECT_EQ(Cues(), expected);
    for (int v = 0; v < VoiceCount; ++v) EXPECT_FALSE(Voices.VoiceActive[v] && Voices.VoiceLoop[v]);
}

TEST_F(MineCuesTest, EachKillStartsTheDeathSoundTaggedByTheShotsDirection) {
    // Up and left kill the red player, down an insect, right the blue player.
    Match.Players[Red].X = 98, Match.Players[Red].Y = 90;
    AddShot(100, 100, DirUp, OwnerBlue);
    AddInsect(198, 106, DirUp, 0);
    AddShot(200, 100, DirDown, OwnerBlue);
    AddShot(20, 150, DirRight, OwnerRed);
    Match.Players[Blue].X = 26, Match.Players[Blue].Y = 148;
    StepShots();
    Match.Players[Red].Death = 0;
    Match.Players[Red].X = 90, Match.Players[Red].Y = 48;
    AddShot(100, 50, DirLeft, OwnerRed);
    StepShots();
    const std::vector<Cue> expected = {{&morto, 1}, {&morto, 2}, {&morto, 4}, {&morto, 3}};
    EXPECT_EQ(Cues(), expected);
}

TEST_F(MineCuesTest, NoSoundWhenSoundIsOff) {
    SoundOn = 0;
    Match.Players[Blue].X = 50, Match.Players[Blue].Y = 50;
    LayMine(Blue);
    BurstMine(Blue);
    StepShots();
    EXPECT_EQ(Match.Players[Blue].Death, 1);
    EXPECT_TRUE(Cues().empty());
}

struct WallCase {
    const char* what;
    int16_t sx, sy;
    uint8_t d;
    int px, py;        // the one pixel painted
    uint8_t colour;
    bool stopped;
};

TEST_F(MinesTest, OnlyBlockColourAtAWallSampleOrTheScreenEdgeStopsAShot) {
    const std::vector<WallCase> cases = {
        {"up, block at the left sample", 100, 100, DirUp, 100, 99, BlockColour, true},
        {"up, block at the right sample", 100, 100, DirUp, 105, 99, BlockColour, true},
        {"up, block between the samples", 100, 100, DirUp, 102, 99, BlockColour, false},
        {"up, a sprite colour", 100, 100, DirUp, 100, 99, matchtest::InsectColour, false},
        {"up, a stain", 100, 100, DirUp, 100, 99, StainColour, false},
        {"down, block below", 100, 100, DirDown, 105, 106, BlockColour, true},
        {"left, block at the lower sample", 100, 100, DirLeft, 99, 105, BlockColour, true},
        {"right, block at the upper sample", 100, 100, DirRight, 106, 100, BlockColour, true},
        {"right, block two ahead", 100, 100, DirRight, 107, 100, BlockColour, false},
        {"up at the top edge", 100, 0, DirUp, 0, 199, FloorColour, true},
        {"down at the bottom edge", 100, 194, DirDown, 0, 0, FloorColour, true},
        {"left at the left edge", 0, 100, DirLeft, 0, 0, FloorColour, true},
        {"right, far sample off the screen", 314, 100, DirRight, 0, 0, FloorColour, true},
        {"right, last column still inside", 313, 100, DirRight, 0, 0, FloorColour, false},
    };
    for (const WallCase& c : cases) {
        matchtest::FillVideo(FloorColour);
        matchtest::Pixel(c.px, c.py, c.colour);
        Shots.ShotCount = 0;
        AddShot(c.sx, c.sy, c.d, OwnerBlue);
        StepShots();
        if (c.stopped) {
            EXPECT_EQ(Shots.ShotCount, 0) << c.what;
        } else {
            ASSERT_EQ(Shots.ShotCount, 1) << c.what;
            EXPECT_EQ(Shots.ShotX[0], c.sx + StepX(c.d)) << c.what;
            EXPECT_EQ(Shots.ShotY[0], c.sy + StepY(c.d)) << c.what;
        }
    }
}

TEST_F(MinesTest, ARemovedShotMakesRoomAndTheNextIsStillHandledInTheSameStep) {
    Rect(0, 0, 320, 10, BlockColour);   // a wall along the top
    AddShot(50, 60, DirDown, OwnerRed);
    AddShot(70, 10, DirUp, OwnerBlue);   // at the wall
    AddShot(90, 60, DirLeft, OwnerRed);
    AddShot(110, 10, DirUp, OwnerRed);  // at the wall
    AddShot(130, 60, DirRight, OwnerBlue);
    StepShots();
    ASSERT_EQ(Shots.ShotCount, 3);
    EXPECT_EQ(Shots.ShotX[0], 50);
    EXPECT_EQ(Shots.ShotY[0], 61);
    EXPECT_EQ(Shots.ShotDir[0], DirDown);
    EXPECT_EQ(Shots.ShotOwner[0], OwnerRed);
    EXPECT_EQ(Shots.ShotX[1], 89);
    EXPECT_EQ(Shots.ShotY[1], 60);
    EXPECT_EQ(Shots.ShotDir[1], DirLeft);
    EXPECT_EQ(Shots.ShotOwner[1], OwnerRed);
    EXPECT_EQ(Shots.ShotX[2], 131);
    EXPECT_EQ(Shots.ShotY[2], 60);
    EXPECT_EQ(Shots.ShotDir[2], DirRight);
    EXPECT_EQ(Shots.ShotOwner[2], OwnerBlue);
}

TEST_F(MinesTest, RemovalsKeepOrderAndAllFields) {
    for (int i = 0; i < 5; ++i) AddShot(int16_t(i), int16_t(10 + i), uint8_t(i % 4), uint8_t(i % 2));
    RemoveShot(1);
    RemoveShot(7);   // past the count: nothing
    ASSERT_EQ(Shots.ShotCount, 4);
    const int kept[] = {0, 2, 3, 4};
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(Shots.ShotX[j], kept[j]);
        EXPECT_EQ(Shots.ShotY[j], 10 + kept[j]);
        EXPECT_EQ(Shots.ShotDir[j], kept[j] % 4);
        EXPECT_EQ(Shots.ShotOwner[j], kept[j] % 2);
    }
    for (int i = 0; i < 4; ++i) {
        Insects.SquareX[i] = int16_t(i);
        Insects.SquareY[i] = int16_t(20 + i);
        Insects.SquareAge[i] = uint8_t(3 * i);
    }
    Insects.SquareCount = 4;
    RemoveSquare(0);
    ASSERT_EQ(Insects.SquareCount, 3);
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(Insects.SquareX[j], j + 1);
        EXPECT_EQ(Insects.SquareY[j], 21 + j);
        EXPECT_EQ(Insects.SquareAge[j], 3 * (j + 1));
    }
}

// A shot looks up the insects near it in a map of the screen before it searches the table:
// an insect is hit exactly when its box is in the window, wherever the window lies, at the
// screen's edges and corners, across the map's 64-pixel words, and with the insect or the
// window off the screen. An up-flying shot's window lies at (x - 2, y - 3).
TEST_F(MinesTest, AnInsectIsHitExactlyWhenItsBoxIsInTheWindowWhereverThatIs) {
    const int16_t windows[][2] = {{0, 0},    {63, 50},   {64, 50},  {127, 199}, {128, 100},
                                  {319, 199}, {319, 0},  {-5, 100}, {100, -5},  {325, 205}};
    for (const auto& w : windows) {
        for (int dx = -9; dx <= 9; ++dx) {
            for (int dy = -9; dy <= 9; ++dy) {
                Shots.ShotCount = Insects.InsectCount = Insects.SquareCount = Splatter.SplatterCount = 0;
                AddInsect(int16_t(w[0] + dx), int16_t(w[1] + dy), DirLeft, 3);
                AddShot(int16_t(w[0] + 2), int16_t(w[1] + 3), DirUp, OwnerBlue);
                StepShots();
                const bool hit = dx > -8 && dx < 8 && dy > -8 && dy < 8;
                ASSERT_EQ(Insects.InsectCount, hit ? 0 : 1) << "window (" << w[0] << ", " << w[1] << ") insect at +" << dx
                                                    << ", +" << dy;
            }
        }
    }
    // 16-bit differences wrap: a window 32768 pixels to the left covers the insect at 0.
    Shots.ShotCount = Insects.InsectCount = 0;
    AddInsect(0, 100, DirLeft, 3);
    AddShot(-32766, 103, DirUp, OwnerBlue);
    StepShots();
    EXPECT_EQ(Insects.InsectCount, 0);
}


// Everything a shot's step can change, byte for byte.
std::vector<uint8_t> StepState() {
    std::vector<uint8_t> s;
    const auto add = [&s](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        s.insert(s.end(), b, b + n);
    };
    add(&Shots.ShotCount, 1), add(Shots.ShotX, sizeof Shots.ShotX), add(Shots.ShotY, sizeof Shots.ShotY), add(Shots.ShotDir, sizeof Shots.ShotDir);
    add(Shots.ShotOwner, sizeof Shots.ShotOwner), add(&Insects.InsectCount, 1), add(Insects.InsectX, sizeof Insects.InsectX);
    add(Insects.InsectY, sizeof Insects.InsectY), add(Insects.InsectAnim, sizeof Insects.InsectAnim), add(Insects.InsectDir, sizeof Insects.InsectDir);
    add(&Insects.SquareCount, 1), add(Insects.SquareX, sizeof Insects.SquareX), add(Insects.SquareY, sizeof Insects.SquareY);
    add(Insects.SquareAge, sizeof Insects.SquareAge), add(&Splatter.SplatterCount, 1), add(Splatter.SplatterX, sizeof Splatter.SplatterX);
    add(Splatter.SplatterY, sizeof Splatter.SplatterY), add(Splatter.SplatterDir, sizeof Splatter.SplatterDir), add(&Match.Players[Blue].Death, 1);
    add(&Match.Players[Red].Death, 1), add(&Match.Players[Blue].Kills, 2), add(&Match.Players[Red].Kills, 2), add(&Match.Players[Blue].MineTimer, 1);
    add(&Match.Players[Red].MineTimer, 1), add(&pc::RandSeed, 4);
    return s;
}

// A frame's three passes go over one look at the insects, and each shot that nothing can
// meet in the frame but a wall flies untested: the tables end exactly as after three
// single passes. Crowds of shots, insects, players and mines in every direction from each
// other, walls, the screen's edges, and places off the screen and near the 16-bit ends.
TEST_F(MinesTest, ThreePassesEndAsThreeSingleSteps) {
    const auto build = [](uint32_t seed) {
        matchtest::Draws draw{seed};
        ResetMatchState();
        std::memset(pc::VideoMemory(), FloorColour, ScreenSize);
        for (int r = draw.Next(12); r > 0; --r) {
            Rect(draw.Next(330) - 5, draw.Next(210) - 5, 1 + draw.Next(30), 1 + draw.Next(30), BlockColour);
        }
        GameMode = uint8_t(draw.Next(3));
        // Near a centre where the shots crowd, anywhere on the screen, or far off it.
        const int cx = draw.Next(340) - 10, cy = draw.Next(220) - 10;
        const auto place = [&](int16_t& x, int16_t& y) {
            const int kind = draw.Next(10);
            if (kind < 6) {
                x = int16_t(cx + draw.Next(41) - 20);
                y = int16_t(cy + draw.Next(41) - 20);
            } else if (kind < 9) {
                x = int16_t(draw.Next(330) - 5);
                y = int16_t(draw.Next(210) - 5);
            } else {
                x = int16_t(draw.Next(65535));
                y = int16_t(draw.Next(65535));
            }
        };
        place(Match.Players[Blue].X, Match.Players[Blue].Y);
        place(Match.Players[Red].X, Match.Players[Red].Y);
        Match.Players[Blue].Death = uint8_t(draw.Next(3) == 0 ? 1 + draw.Next(100) : 0);
        Match.Players[Red].Death = uint8_t(draw.Next(3) == 0 ? 1 + draw.Next(100) : 0);
        Match.Players[Blue].MineActive = uint8_t(draw.Next(2));
        Match.Players[Red].MineActive = uint8_t(draw.Next(2));
        place(Match.Players[Blue].MineX, Match.Players[Blue].MineY);
        place(Match.Players[Red].MineX, Match.Players[Red].MineY);
        Match.Players[Blue].MineTimer = uint8_t(draw.Next(50));
        Match.Players[Red].MineTimer = uint8_t(draw.Next(50));
        for (int i = draw.Next(60); i > 0; --i) {
            int16_t x, y;
            place(x, y);
            // Off the screen only now and then, so that most sets crowd the screen.
            if ((x < 0 || x >= ScreenWidth || y < 0 || y >= ScreenHeight) && draw.Next(8) != 0) continue;
            AddInsect(x, y, uint8_t(draw.Next(5)), uint8_t(draw.Next(7)));
        }
        for (int i = draw.Next(MaxShots + 1); i > 0; --i) {
            int16_t x, y;
            place(x, y);
            AddShot(x, y, uint8_t(draw.Next(5)), uint8_t(draw.Next(2)));
        }
        pc::RandSeed = draw.seed;
    };
    int all_flew_on = 0;
    for (uint32_t seed = 1; seed <= 3000; ++seed) {
        build(seed);
        const uint8_t shots = Shots.ShotCount;
        StepShots();
        StepShots();
        StepShots();
        const std::vector<uint8_t> single = StepState();
        const bool moved_all = Shots.ShotCount == shots && Insects.InsectCount > 0;
        build(seed);
        StepShotsThrice();
        ASSERT_EQ(StepState(), single) << "seed " << seed;
        if (moved_all) ++all_flew_on;
    }
    EXPECT_GT(all_flew_on, 100) << "sets where every shot flew on among insects";
}


// The frame's three passes against three single steps where shots crowd among insects,
// players and mines at the very edges of what their three steps reach, with walls one, two
// and three steps ahead, at the screen's edges, off it and near the 16-bit ends: shots that
// only a wall can stop beside shots that strike, ending in every pass. The tables, what is
// left past their ends, ShotAlive, the cues and the random seed all end alike.
TEST_F(MineCuesTest, ThreePassesOverCrowdedTablesEndAsThreeSingleSteps) {
    // Where a box's top-left pixel lies for one of a shot's three windows to cover it, from
    // the hit rule and the steps (x from, x to, y from, y to, from the shot's first place),
    // and where a mine's lies for one of its three steps to touch it.
    const int reach[4][4] = {{-9, 5, -12, 4}, {-9, 5, -8, 8}, {-12, 4, -9, 5}, {-8, 8, -9, 5}};
    const int mine[4][4] = {{-5, 5, -8, -6}, {-5, 5, 6, 8}, {-8, -6, -5, 5}, {6, 8, -5, 5}};
    const int samples[4][4] = {{0, -1, 5, -1}, {0, 6, 5, 6}, {-1, 0, -1, 5}, {6, 0, 6, 5}};
    matchtest::Draws draw{2024};
    const auto near_edge = [&](int lo, int hi) {
        // At an end of the range or one past it, or anywhere a little round it.
        const int end = draw.Next(2) == 0 ? lo : hi;
        return draw.Next(3) != 0 ? end + draw.Next(3) - 1 : lo - 3 + draw.Next(uint16_t(hi - lo + 7));
    };
    const auto build = [&] {
        ResetMatchState();
        // Every entry, past the counts too, so that the same draws build the same tables.
        const auto zero = [](void* table, size_t size) { std::memset(table, 0, size); };
        zero(Insects.InsectX, sizeof Insects.InsectX), zero(Insects.InsectY, sizeof Insects.InsectY), zero(Insects.InsectAnim, sizeof Insects.InsectAnim);
        zero(Insects.InsectDir, sizeof Insects.InsectDir), zero(Insects.SquareX, sizeof Insects.SquareX), zero(Insects.SquareY, sizeof Insects.SquareY);
        zero(Insects.SquareAge, sizeof Insects.SquareAge), zero(Splatter.SplatterX, sizeof Splatter.SplatterX), zero(Splatter.SplatterY, sizeof Splatter.SplatterY);
        zero(Splatter.SplatterDir, sizeof Splatter.SplatterDir);
        matchtest::FillVideo(FloorColour);
        GameMode = uint8_t(draw.Next(3));
        const int cx = draw.Next(400) - 40, cy = draw.Next(280) - 40;
        // Crowded sets, and sets of a few shots among a few insects, which may all fly on.
        const bool crowded = draw.Next(3) != 0;
        const int shots = 1 + draw.Next(crowded ? MaxShots : 4);
        const int kinds = crowded ? 8 : 3;
        for (int i = 0; i < shots; ++i) {
            int x, y;
            switch (7 - draw.Next(uint16_t(kinds))) {
                case 0: x = draw.Next(65535) - 32768, y = draw.Next(65535) - 32768; break;
                case 1:
                    x = draw.Next(2) ? -32768 + draw.Next(24) : 32767 - draw.Next(24);
                    y = draw.Next(210) - 5;
                    break;
                case 2: x = draw.Next(440) - 60, y = draw.Next(320) - 60; break;
                case 3: x = draw.Next(2) ? draw.Next(16) - 8 : 306 + draw.Next(16), y = draw.Next(200); break;
                default: x = cx + draw.Next(61) - 30, y = cy + draw.Next(61) - 30; break;
            }
            const uint8_t d = uint8_t(draw.Next(9) == 0 ? 4 + draw.Next(3) : draw.Next(4));
            AddShot(int16_t(x), int16_t(y), d, uint8_t(draw.Next(2)));
            // A wall at one of the samples of its first, second, third or fourth step.
            if (draw.Next(uint16_t(kinds)) == 0) {
                const int way = d < 4 ? d : 3, k = draw.Next(4), s = 2 * draw.Next(2);
                matchtest::Pixel(x + samples[way][s] + k * StepX(uint8_t(way)),
                                 y + samples[way][s + 1] + k * StepY(uint8_t(way)), BlockColour);
            }
        }
        for (int r = draw.Next(4); r > 0; --r) {
            Rect(draw.Next(330) - 5, draw.Next(210) - 5, 1 + draw.Next(20), 1 + draw.Next(20), BlockColour);
        }
        // A place at the edge of a shot's reach, anywhere near the screen, or far off.
        const auto place = [&](int16_t& x, int16_t& y, const int (&range)[4][4]) {
            const int kind = crowded || draw.Next(4) == 0 ? draw.Next(10) : 6;
            const int j = draw.Next(Shots.ShotCount);
            const int way = Shots.ShotDir[j] < 4 ? Shots.ShotDir[j] : 3;
            const int* r = range[way];
            if (kind < 6) {
                // At an edge on one axis, anywhere across the range on the other.
                const auto across = [&](int lo, int hi) { return lo - 2 + draw.Next(uint16_t(hi - lo + 5)); };
                const bool on_x = draw.Next(2) == 0;
                x = int16_t(Shots.ShotX[j] + (on_x ? near_edge(r[0], r[1]) : across(r[0], r[1])));
                y = int16_t(Shots.ShotY[j] + (on_x ? across(r[2], r[3]) : near_edge(r[2], r[3])));
            } else if (kind < 8) {
                x = int16_t(draw.Next(440) - 60), y = int16_t(draw.Next(320) - 60);
            } else if (kind < 9) {
                // 32768 away on one axis: the 16-bit difference's own absolute value.
                x = int16_t(Shots.ShotX[j] + near_edge(r[0], r[1]) + (draw.Next(2) ? 32768 : 0));
                y = int16_t(Shots.ShotY[j] + near_edge(r[2], r[3]) + (x == Shots.ShotX[j] ? 32768 : 0));
            } else {
                x = int16_t(draw.Next(65535)), y = int16_t(draw.Next(65535));
            }
        };
        place(Match.Players[Blue].X, Match.Players[Blue].Y, reach);
        place(Match.Players[Red].X, Match.Players[Red].Y, reach);
        Match.Players[Blue].Death = uint8_t(draw.Next(3) == 0 ? 1 + draw.Next(100) : 0);
        Match.Players[Red].Death = uint8_t(draw.Next(3) == 0 ? 1 + draw.Next(100) : 0);
        Match.Players[Blue].MineActive = uint8_t(draw.Next(3) != 0);
        Match.Players[Red].MineActive = uint8_t(draw.Next(3) != 0);
        place(Match.Players[Blue].MineX, Match.Players[Blue].MineY, mine);
        place(Match.Players[Red].MineX, Match.Players[Red].MineY, mine);
        Match.Players[Blue].MineTimer = uint8_t(draw.Next(50));
        Match.Players[Red].MineTimer = uint8_t(draw.Next(50));
        // Crowds, and sets with few insects where more shots meet nothing but walls.
        for (int i = crowded ? draw.Next(MaxInsects + 1) : draw.Next(6); i > 0; --i) {
            int16_t x, y;
            place(x, y, reach);
            AddInsect(x, y, uint8_t(draw.Next(5)), uint8_t(draw.Next(7)));
        }
        for (int i = draw.Next(20); i > 0; --i) {
            matchtest::AddSquare(int16_t(draw.Next(310)), int16_t(draw.Next(190)), 3);
        }
        for (int i = draw.Next(MaxSplatter + 1); i > 0; --i) matchtest::AddParticle(1, 1, 0);
        // Stale entries past the table's end, as earlier removals leave them.
        for (int i = Shots.ShotCount; i < MaxShots; ++i) Shots.ShotX[i] = Shots.ShotY[i] = int16_t(draw.Next(1000)), Shots.ShotDir[i] = 9;
        pc::RandSeed = draw.seed;
        Shots.ShotAlive = uint8_t(2 + draw.Next(5));
        StopAllVoices();
    };
    const auto outcome = [this] {
        std::vector<uint8_t> s = StepState();
        s.push_back(Shots.ShotAlive);
        for (const Cue& c : Cues()) s.push_back(uint8_t(c.sound == &morto ? 100 + c.tag : c.tag));
        return s;
    };
    int mixed = 0, ended_in[3] = {0, 0, 0}, all_flew_on = 0;
    // Every other set what each shot may meet is found by the masks and the compressing
    // moves and the insect table closed up by them, where the processor has them, the
    // others by the reach tables and the plain loop.
    const bool compress_available = CompressMovesAvailable();
    for (int set = 0; set < 4000; ++set) {
        CompressMoves = compress_available && set % 2 == 0;
        const uint32_t draws = draw.seed;
        build();
        const std::vector<uint8_t> start = StepState();
        const uint8_t alive = Shots.ShotAlive;
        // What the insects, players and mines stand near: none of them within the reach of
        // a shot widened by 4 makes it a shot that only a wall can stop.
        bool clear = false;
        for (int j = 0; j < Shots.ShotCount; ++j) {
            const int way = Shots.ShotDir[j] < 4 ? Shots.ShotDir[j] : 3;
            const auto near = [&](int x, int y) {
                return x >= Shots.ShotX[j] + reach[way][0] - 4 && x <= Shots.ShotX[j] + reach[way][1] + 4 &&
                       y >= Shots.ShotY[j] + reach[way][2] - 4 && y <= Shots.ShotY[j] + reach[way][3] + 4;
            };
            bool any = near(Match.Players[Blue].X, Match.Players[Blue].Y) || near(Match.Players[Red].X, Match.Players[Red].Y) || near(Match.Players[Blue].MineX, Match.Players[Blue].MineY) || near(Match.Players[Red].MineX, Match.Players[Red].MineY);
            for (int i = 0; i < Insects.InsectCount && !any; ++i) any = near(Insects.InsectX[i], Insects.InsectY[i]);
            clear = clear || (!any && Shots.ShotX[j] > 0 && Shots.ShotX[j] < 300 && Shots.ShotY[j] > 0 && Shots.ShotY[j] < 180);
        }
        const int kills = Match.Players[Blue].Kills + Match.Players[Red].Kills + Match.Players[Blue].Death + Match.Players[Red].Death;
        uint8_t counts[4] = {Shots.ShotCount};
        for (int pass = 0; pass < 3; ++pass) {
            StepShots();
            counts[pass + 1] = Shots.ShotCount;
        }
        const std::vector<uint8_t> single = outcome();
        all_flew_on += Shots.ShotCount == counts[0];
        if (clear && Match.Players[Blue].Kills + Match.Players[Red].Kills + Match.Players[Blue].Death + Match.Players[Red].Death != kills) ++mixed;
        for (int pass = 0; pass < 3; ++pass) ended_in[pass] += counts[pass + 1] < counts[pass];
        // The same draws again build the same start, for the frame's passes.
        draw.seed = draws;
        build();
        ASSERT_EQ(StepState(), start) << "set " << set;
        ASSERT_EQ(Shots.ShotAlive, alive);
        StepShotsThrice();
        ASSERT_EQ(outcome(), single) << "set " << set;
    }
    CompressMoves = compress_available;
    EXPECT_GT(mixed, 200) << "sets where a shot only walls could stop flew beside a kill";
    for (int pass = 0; pass < 3; ++pass) EXPECT_GT(ended_in[pass], 200) << "sets with shots ended in pass " << pass;
    EXPECT_GT(all_flew_on, 100) << "sets where every shot flew on";
}

// The wall test against its rule at every place on the screen and a few off it, in every
// direction, on a screen of random blocks: a shot stops exactly where one of its two
// samples ahead is a block or off the screen.
TEST_F(MinesTest, AShotStopsExactlyWhereASampleAheadIsABlockOrOffTheScreen) {
    Match.Players[Blue].Death = Match.Players[Red].Death = 1;   // nothing to hit but walls
    matchtest::Draws draw{99};
    for (uint32_t i = 0; i < ScreenSize; ++i) pc::VideoMemory()[i] = draw.Next(5) == 0 ? BlockColour : FloorColour;
    const int samples[4][4] = {{0, -1, 5, -1}, {0, 6, 5, 6}, {-1, 0, -1, 5}, {6, 0, 6, 5}};
    const auto stops = [](int x, int y) {
        return x < 0 || x >= ScreenWidth || y < 0 || y >= ScreenHeight || matchtest::Video()[320 * y + x] == BlockColour;
    };
    for (uint8_t d = DirUp; d <= DirRight; ++d) {
        for (int sy = -8; sy < ScreenHeight + 8; ++sy) {
            for (int sx = -8; sx < ScreenWidth + 8; ++sx) {
                Shots.ShotCount = 0;
                AddShot(int16_t(sx), int16_t(sy), d, OwnerBlue);
                StepShots();
                const int* s = samples[d];
                const bool stopped = stops(sx + s[0], sy + s[1]) || stops(sx + s[2], sy + s[3]);
                ASSERT_EQ(Shots.ShotCount, stopped ? 0 : 1) << "direction " << int(d) << " at (" << sx << ", " << sy << ")";
            }
        }
    }
}

}  // namespace
