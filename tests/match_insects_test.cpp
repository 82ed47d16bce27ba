// Insects: the hatching draw, placing squares, the insect pass and the removal of an insect,
// on small arenas drawn straight into video memory (the last frame shown).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "graphics/sprites.h"
#include "graphics/video.h"
#include "match/frame.h"
#include "match/insects.h"
#include "match/splatter.h"
#include "match/state.h"
#include "platform/clock.h"
#include "platform/video.h"
#include "shell/settings.h"
#include "sound/cues.h"
#include "sound/mixer.h"
#include "sound/resource.h"
#include "match_fixture.h"
#include "support/test_support.h"

namespace {

using matchtest::AddInsect;
using matchtest::Draws;
using matchtest::SeedWhere;
using matchtest::SetVideo;
using matchtest::Video;

// Both players start dead and the sound starts off, so a test sees insects alone unless it revives
// a player or turns the sound on. Tests write the insect tables and the pixels directly, then make
// one call and compare the tables and the random seed afterwards.
class InsectsTest : public matchtest::FloorTest {
protected:
    // These two sounds hold nothing to play. They serve as identities: the global cue pointers are
    // aimed at them, and VoicesWith compares addresses to tell which cue was started.
    Sound morto{};
    Sound crea{};

    void SetUp() override {
        // The base setup runs first, so the values set below are the ones a test starts from.
        FloorTest::SetUp();
        Match.Players[Blue].Death = 1;   // players stay out of the way unless a test brings them in
        Match.Players[Red].Death = 1;
        StopAllVoices();
        SoundOn = 0;
        MortoSound = &morto;
        CreaSound = &crea;
        // This is the range of the hatching draw. Tests that look for a hatching seed draw from
        // 480 themselves, so the two numbers must agree.
        InsectRate = 480;
    }
    void TearDown() override {
        // Voices keep pointers to the Sound members of this fixture, so they are stopped before
        // those members go out of existence, and the global pointers are cleared for the same
        // reason.
        StopAllVoices();
        SoundOn = 0;
        MortoSound = nullptr;
        CreaSound = nullptr;
        FloorTest::TearDown();
    }

    // Counts voices that are active, play exactly this Sound object and carry this tag. The active
    // flag is tested too, because a stopped voice may still hold its old sound and tag.
    static int VoicesWith(const Sound* sound, uint8_t tag) {
        int n = 0;
        for (int v = 0; v < VoiceCount; ++v) {
            if (Voices.VoiceActive[v] && Voices.VoiceSound[v] == sound && Voices.VoiceTag[v] == tag) ++n;
        }
        return n;
    }
    // Counts sounding voices whatever they play, so a test can show that nothing else was started
    // beside the expected cue, or nothing at all.
    static int ActiveVoices() {
        int n = 0;
        for (int v = 0; v < VoiceCount; ++v) n += Voices.VoiceActive[v] ? 1 : 0;
        return n;
    }
};

// A seed whose first draw (the random turn) leaves the heading alone.
uint32_t NoTurnSeed() {
    // A draw of 5 out of 20 is the one that turns an insect. The seed only vouches for the first
    // draw, so it suits passes with a single insect, or checks that need only the first insect to
    // keep its heading.
    return SeedWhere([](Draws& d) { return d.Next(20) != 5; });
}

// ---------------------------------------------------------------------------------------
// Movement and turning

struct StepCase {
    uint8_t dir;
    int16_t dx, dy;
};

TEST_F(InsectsTest, MovesOnePixelOnFreeFloorAndCountsItsAnimation) {
    const StepCase cases[] = {{DirUp, 0, -1}, {DirDown, 0, 1}, {DirLeft, -1, 0}, {DirRight, 1, 0}};
    for (const StepCase& c : cases) {
        SCOPED_TRACE(int(c.dir));
        // Emptying the table makes AddInsect fill slot 0 again, which is the slot the checks below
        // read.
        Insects.InsectCount = 0;
        AddInsect(100, 100, c.dir, 3);
        const uint32_t seed = NoTurnSeed();
        pc::RandSeed = seed;
        MoveInsects();
        EXPECT_EQ(Insects.InsectX[0], 100 + c.dx);
        EXPECT_EQ(Insects.InsectY[0], 100 + c.dy);
        EXPECT_EQ(Insects.InsectDir[0], c.dir);
        EXPECT_EQ(Insects.InsectAnim[0], 4);
        // Replaying the expected draws from the same seed and comparing the final seeds shows how
        // many draws the pass made: one too many or too few leaves a different seed.
        Draws draws{seed};
        draws.Next(20);   // the turn draw is the only one on free floor
        EXPECT_EQ(pc::RandSeed, draws.seed);
    }
}

// One pixel is painted in an otherwise clear floor, and blocked says whether that pixel alone must
// stop the insect.
struct BlockCase {
    uint8_t dir;
    int16_t px, py;   // the pixel made non-floor, insect at (100, 100)
    uint8_t colour;
    bool blocked;
};

TEST_F(InsectsTest, ThreeSamplesAheadDecideBetweenMovingAndANewHeading) {
    // An insect at (100, 100) covers 100..109 both ways. Heading up it samples row 99 at x 100,
    // 104 and 109, and heading down the same columns on row 110. Heading left it samples column 99
    // at y 100, 105 and 109, and heading right the same rows on column 110. The middle offset is
    // therefore 4 for vertical headings and 5 for horizontal ones. Pixels between samples, such as
    // (102, 99), do not block, nor does a stain on a sample.
    const BlockCase cases[] = {
        {DirUp, 100, 99, BlockColour, true},     {DirUp, 104, 99, 7, true},
        {DirUp, 109, 99, 200, true},             {DirUp, 102, 99, BlockColour, false},
        {DirUp, 100, 98, BlockColour, false},    {DirDown, 100, 110, BlockColour, true},
        {DirDown, 104, 110, 60, true},           {DirDown, 109, 110, 7, true},
        {DirDown, 105, 110, BlockColour, false}, {DirLeft, 99, 100, BlockColour, true},
        {DirLeft, 99, 105, 7, true},             {DirLeft, 99, 109, 60, true},
        {DirLeft, 99, 104, BlockColour, false},  {DirRight, 110, 100, BlockColour, true},
        {DirRight, 110, 105, 7, true},           {DirRight, 110, 109, 60, true},
        {DirRight, 110, 101, BlockColour, false}, {DirRight, 109, 105, BlockColour, false},
        {DirUp, 104, 99, StainColour, false},
    };
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.dir) << " at " << c.px << "," << c.py);
        // Repainting the floor wipes the pixel of the previous case, which could otherwise block
        // this one.
        std::memset(Video(), FloorColour, ScreenSize);
        SetVideo(c.px, c.py, c.colour);
        Insects.InsectCount = 0;
        AddInsect(100, 100, c.dir);
        const uint32_t seed = NoTurnSeed();
        pc::RandSeed = seed;
        MoveInsects();

        Draws draws{seed};
        draws.Next(20);
        if (c.blocked) {
            EXPECT_EQ(Insects.InsectX[0], 100);
            EXPECT_EQ(Insects.InsectY[0], 100);
            // A blocked vertical heading is redrawn from four values, a horizontal one from three.
            // DirRight is 3, so the shorter draw of 0..2 cannot give it.
            const bool vertical = c.dir == DirUp || c.dir == DirDown;
            EXPECT_EQ(Insects.InsectDir[0], draws.Next(vertical ? 4 : 3));
        } else {
            // Packing x and y into one number lets a single check notice a step along either axis:
            // a step up from (100, 100) turns 100100 into 100099.
            EXPECT_NE(Insects.InsectX[0] * 1000 + Insects.InsectY[0], 100 * 1000 + 100);
            EXPECT_EQ(Insects.InsectDir[0], c.dir);
        }
        EXPECT_EQ(pc::RandSeed, draws.seed);
    }
}

TEST_F(InsectsTest, ABlockedInsectHeadingRightNeverPicksRightAgain) {
    // A wall right in front of the insect on both sides.
    for (int y = 0; y < 200; ++y) {
        // The insect covers columns 100..109, so column 99 holds the samples of a left heading and
        // column 110 those of a right one. Up and down stay open.
        SetVideo(99, y, BlockColour);
        SetVideo(110, y, BlockColour);
    }
    bool left_again = false;
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        Insects.InsectCount = 0;
        AddInsect(100, 100, DirRight);
        // The second insect may share the first one's place, because the pass looks at pixels on
        // the screen and these insects have not been drawn there.
        AddInsect(100, 100, DirLeft);
        pc::RandSeed = seed;
        MoveInsects();
        // Whatever the random turn did, a right heading meets the wall and is drawn anew.
        EXPECT_NE(Insects.InsectDir[0], DirRight) << "seed " << seed;
        // The redraw covers 0..2, which includes left. Over 300 seeds it should come up at least
        // once, which shows that only right is left out.
        if (Insects.InsectDir[1] == DirLeft) left_again = true;
    }
    EXPECT_TRUE(left_again);   // a left heading can be drawn again and stays blocked
}

TEST_F(InsectsTest, ARandomTurnChangesTheHeadingBeforeItMoves) {
    const StepCase cases[] = {{DirUp, 0, -1}, {DirDown, 0, 1}, {DirLeft, -1, 0}, {DirRight, 1, 0}};
    for (const StepCase& c : cases) {
        SCOPED_TRACE(int(c.dir));
        // The first draw must be the 5 that triggers a turn and the second the heading it gives,
        // in the order the pass makes them.
        const uint32_t seed = SeedWhere([&](Draws& d) { return d.Next(20) == 5 && d.Next(4) == c.dir; });
        Insects.InsectCount = 0;
        // The insect starts with a different heading from the one to be drawn, so the expected
        // step can only come from the turn.
        AddInsect(50, 60, uint8_t((c.dir + 1) % 4), 0);
        pc::RandSeed = seed;
        MoveInsects();
        EXPECT_EQ(Insects.InsectDir[0], c.dir);
        EXPECT_EQ(Insects.InsectX[0], 50 + c.dx);
        EXPECT_EQ(Insects.InsectY[0], 60 + c.dy);
        EXPECT_EQ(Insects.InsectAnim[0], 1);
        Draws draws{seed};
        draws.Next(20);
        draws.Next(4);
        EXPECT_EQ(pc::RandSeed, draws.seed);
    }
}

TEST_F(InsectsTest, EveryInsectOfThePassDrawsInTableOrder) {
    // Three insects, the second blocked: turn draw, turn draw and new heading, turn draw.
    AddInsect(30, 30, DirUp);
    AddInsect(60, 30, DirDown);
    AddInsect(90, 30, DirLeft);
    // The second insect, at (60, 30) heading down, samples row 40 at x 60, 64 and 69. This pixel
    // is its middle sample.
    SetVideo(64, 40, BlockColour);
    // The predicate makes its draws in the order of the pass: two turn draws, the new heading of
    // the second insect, then the third turn draw. Where a turn comes up early the later draws are
    // skipped, which does no harm as the seed is rejected anyway. A heading other than down is
    // asked for, so that the redraw shows.
    const uint32_t seed = SeedWhere([](Draws& d) {
        const bool quiet = d.Next(20) != 5 && d.Next(20) != 5;
        const uint16_t heading = d.Next(4);
        return quiet && d.Next(20) != 5 && heading != DirDown;
    });
    Draws draws{seed};
    draws.Next(20);
    draws.Next(20);
    const uint8_t heading = uint8_t(draws.Next(4));
    draws.Next(20);
    pc::RandSeed = seed;
    MoveInsects();
    // The outer two step one pixel, from y 30 to 29 and from x 90 to 89, while the blocked one
    // keeps its place and takes the heading drawn between their turn draws.
    EXPECT_EQ(Insects.InsectY[0], 29);
    EXPECT_EQ(Insects.InsectY[1], 30);
    EXPECT_EQ(Insects.InsectDir[1], heading);
    EXPECT_EQ(Insects.InsectX[2], 89);
    EXPECT_EQ(pc::RandSeed, draws.seed);
}

// ---------------------------------------------------------------------------------------
// Killing players

struct KillCase {
    uint8_t dir;
    int16_t px, py;   // player position, insect at (100, 100)
    bool kills;
};

// A kill needs the two 10-pixel boxes to be exactly adjacent on the side the insect heads for, and
// less than 10 apart along the other axis. Heading up from (100, 100), the player's bottom row
// must be 99, so its y must be 90, and its x may be 91..109. At y 89 there is a gap, at y 91 they
// overlap, and at x 90 or 110 only the corners meet: none of these kills.
const KillCase kKillCases[] = {
    {DirUp, 100, 90, true},     {DirUp, 91, 90, true},      {DirUp, 109, 90, true},
    {DirUp, 90, 90, false},     {DirUp, 110, 90, false},    {DirUp, 100, 89, false},
    {DirUp, 100, 91, false},    {DirUp, 110, 100, false},   {DirUp, 100, 110, false},
    {DirDown, 100, 110, true},  {DirDown, 109, 110, true},  {DirDown, 91, 110, true},
    {DirDown, 110, 110, false}, {DirDown, 100, 111, false}, {DirDown, 100, 90, false},
    {DirLeft, 90, 100, true},   {DirLeft, 90, 91, true},    {DirLeft, 90, 109, true},
    {DirLeft, 90, 110, false},  {DirLeft, 89, 100, false},  {DirLeft, 100, 90, false},
    {DirRight, 110, 100, true}, {DirRight, 110, 109, true}, {DirRight, 110, 90, false},
    {DirRight, 111, 100, false}, {DirRight, 90, 100, false},
};

TEST_F(InsectsTest, KillsAPlayerTouchedOnTheSideItHeadsFor) {
    for (const bool blue : {true, false}) {
        for (const KillCase& c : kKillCases) {
            SCOPED_TRACE(::testing::Message() << (blue ? "blue " : "red ") << int(c.dir) << " player "
                                              << c.px << "," << c.py);
            // Voices, splatter and insects are cleared for each case, so the counts below belong
            // to this case alone.
            StopAllVoices();
            SoundOn = 1;
            Splatter.SplatterCount = 0;
            Insects.InsectCount = 0;
            AddInsect(100, 100, c.dir);
            // Both are marked dead first and one is then revived, so the other, left over from
            // earlier cases, cannot be killed too and double the counts.
            Match.Players[Blue].Death = 1;
            Match.Players[Red].Death = 1;
            if (blue) {
                Match.Players[Blue].Death = 0;
                Match.Players[Blue].X = c.px;
                Match.Players[Blue].Y = c.py;
            } else {
                Match.Players[Red].Death = 0;
                Match.Players[Red].X = c.px;
                Match.Players[Red].Y = c.py;
            }
            pc::RandSeed = NoTurnSeed();
            MoveInsects();

            const uint8_t death = blue ? Match.Players[Blue].Death : Match.Players[Red].Death;
            EXPECT_EQ(death, c.kills ? 1 : 0);
            EXPECT_EQ(VoicesWith(&morto, 5), c.kills ? 1 : 0);
            // This one is an ASSERT because the checks that follow read the first ten splatter
            // entries.
            ASSERT_EQ(Splatter.SplatterCount, c.kills ? 10 : 0);
            if (c.kills) {
                // The splatter comes from the player's box, flowing in the insect's direction.
                for (int k = 0; k < 10; ++k) EXPECT_EQ(Splatter.SplatterDir[k], c.dir);
                // Where the first splatter appears inside the player's box, indexed by heading.
                // For a right heading, index 3, the offset is (3, 0): a player at (110, 100) gets
                // its first splatter at (113, 100).
                const int16_t first_x[4] = {0, 0, 6, 3};
                const int16_t first_y[4] = {6, 3, 0, 0};
                EXPECT_EQ(Splatter.SplatterX[0], c.px + first_x[c.dir]);
                EXPECT_EQ(Splatter.SplatterY[0], c.py + first_y[c.dir]);
            }
            // The killer goes on as usual: the floor is free, so it moves.
            EXPECT_NE(Insects.InsectX[0] * 1000 + Insects.InsectY[0], 100 * 1000 + 100);
        }
    }
}

TEST_F(InsectsTest, OneInsectCanKillBothPlayersBlueFirst) {
    // The insect covers columns 100..109. Blue at x 95 covers 95..104 and red at x 105 covers
    // 105..114, so each is 5 away sideways, and with y 90 both have their bottom row at 99, right
    // above the insect.
    AddInsect(100, 100, DirUp);
    Match.Players[Blue].Death = 0;
    Match.Players[Blue].X = 95;
    Match.Players[Blue].Y = 90;
    Match.Players[Red].Death = 0;
    Match.Players[Red].X = 105;
    Match.Players[Red].Y = 90;
    pc::RandSeed = NoTurnSeed();
    MoveInsects();
    EXPECT_EQ(Match.Players[Blue].Death, 1);
    EXPECT_EQ(Match.Players[Red].Death, 1);
    ASSERT_EQ(Splatter.SplatterCount, 20);
    EXPECT_EQ(Splatter.SplatterX[0], 95);    // blue's ten first
    EXPECT_EQ(Splatter.SplatterX[10], 105);  // then red's
}

TEST_F(InsectsTest, ADeadPlayerIsNotKilledAgain) {
    AddInsect(100, 100, DirUp);
    // Any value but 0 counts as dead. The 7 is used instead of 1 so that a second kill, which
    // would write 1, could be seen.
    Match.Players[Blue].Death = 7;
    Match.Players[Blue].X = 100;
    Match.Players[Blue].Y = 90;
    // Sound is turned on so that the silence checked below comes from there being no kill.
    SoundOn = 1;
    pc::RandSeed = NoTurnSeed();
    MoveInsects();
    EXPECT_EQ(Match.Players[Blue].Death, 7);
    EXPECT_EQ(Splatter.SplatterCount, 0);
    EXPECT_EQ(ActiveVoices(), 0);
}

TEST_F(InsectsTest, NoSoundWhenSoundIsOff) {
    AddInsect(100, 100, DirUp);
    Match.Players[Red].Death = 0;
    Match.Players[Red].X = 100;
    Match.Players[Red].Y = 90;
    // Blue is still dead from the setup, so red's death shows that the kill happened and only its
    // cue was held back.
    SoundOn = 0;
    pc::RandSeed = NoTurnSeed();
    MoveInsects();
    EXPECT_EQ(Match.Players[Red].Death, 1);
    EXPECT_EQ(ActiveVoices(), 0);
}

TEST_F(InsectsTest, TheKillTestUsesTheHeadingAfterTheRandomTurn) {
    // Heading up at a player just above, but the turn draws down: the player is spared.
    const uint32_t spare = SeedWhere([](Draws& d) { return d.Next(20) == 5 && d.Next(4) == DirDown; });
    AddInsect(100, 100, DirUp);
    Match.Players[Blue].Death = 0;
    Match.Players[Blue].X = 100;
    Match.Players[Blue].Y = 90;
    pc::RandSeed = spare;
    MoveInsects();
    EXPECT_EQ(Match.Players[Blue].Death, 0);
    // From y 100 it stepped down, away from the player, so the drawn heading governed the movement
    // as well.
    EXPECT_EQ(Insects.InsectY[0], 101);

    // Heading down with the player above, and the turn draws up: now it kills.
    const uint32_t strike = SeedWhere([](Draws& d) { return d.Next(20) == 5 && d.Next(4) == DirUp; });
    // Blue was spared above and still stands at (100, 90), so only the insect has to be set up
    // again.
    Insects.InsectCount = 0;
    AddInsect(100, 100, DirDown);
    pc::RandSeed = strike;
    MoveInsects();
    EXPECT_EQ(Match.Players[Blue].Death, 1);
}

// ---------------------------------------------------------------------------------------
// Removal

TEST_F(InsectsTest, RemovalKeepsTheOthersInOrderWithAllTheirFields) {
    // Each field gets its own run of numbers, so a field that was not moved along with the others,
    // or was copied from another field, shows at once.
    for (uint8_t k = 0; k < 4; ++k) AddInsect(int16_t(10 + k), int16_t(20 + k), k, uint8_t(40 + k));
    RemoveInsect(0);
    ASSERT_EQ(Insects.InsectCount, 3);
    // With the first entry gone, slot i must hold what was entry i + 1: slot 0 has x 11, y 21,
    // heading 1 and animation 41.
    for (uint8_t i = 0; i < 3; ++i) {
        EXPECT_EQ(Insects.InsectX[i], 11 + i);
        EXPECT_EQ(Insects.InsectY[i], 21 + i);
        EXPECT_EQ(Insects.InsectDir[i], 1 + i);
        EXPECT_EQ(Insects.InsectAnim[i], 41 + i);
    }
    RemoveInsect(1);   // the one that was third
    ASSERT_EQ(Insects.InsectCount, 2);
    EXPECT_EQ(Insects.InsectX[0], 11);
    EXPECT_EQ(Insects.InsectDir[0], 1);
    // The entries left are those built with k 1 and 3, so slot 1 must now hold 13, 23, 3 and 43.
    EXPECT_EQ(Insects.InsectX[1], 13);
    EXPECT_EQ(Insects.InsectY[1], 23);
    EXPECT_EQ(Insects.InsectDir[1], 3);
    EXPECT_EQ(Insects.InsectAnim[1], 43);
    // The valid indices are now 0 and 1, so 2 is the first one out of range.
    RemoveInsect(2);   // past the count: nothing happens
    EXPECT_EQ(Insects.InsectCount, 2);
}

// ---------------------------------------------------------------------------------------
// Placing squares

// A place with all five samples on the screen (x is any 0..159 draw).
bool OnScreen(uint16_t y) { return y + 9 < 200; }

TEST_F(InsectsTest, SquaresTakeTheFirstFreePlaceDrawnXThenY) {
    // The two halves follow the same rule and differ in the function called and in the base added
    // to the x draw, which has a range of 160 in both.
    struct Half {
        void (*place)();
        int16_t base;
    };
    for (const Half half : {Half{NewSquareLeft, 0}, Half{NewSquareRight, 160}}) {
        SCOPED_TRACE(half.base);
        Insects.SquareCount = 0;
        // The x draw is not tested here, but it has to be made so that the next draw is the y.
        const uint32_t seed = SeedWhere([](Draws& d) {
            d.Next(160);
            return OnScreen(d.Next(200));
        });
        Draws draws{seed};
        const int16_t x = int16_t(half.base + draws.Next(160));
        const int16_t y = int16_t(draws.Next(200));
        pc::RandSeed = seed;
        half.place();
        ASSERT_EQ(Insects.SquareCount, 1);
        EXPECT_EQ(Insects.SquareX[0], x);
        EXPECT_EQ(Insects.SquareY[0], y);
        EXPECT_EQ(Insects.SquareAge[0], 0);
        // Equal seeds mean that the search stopped after one place, that is after two draws.
        EXPECT_EQ(pc::RandSeed, draws.seed);
    }
}

// The offset of one painted pixel from the corner of the first candidate place, and whether one of
// the five samples falls on it.
struct SampleCase {
    int dx, dy;
    bool sampled;
};

TEST_F(InsectsTest, FiveSamplesOfTheFirstPlaceDecideWhetherItIsTaken) {
    // The samples are the four corners of the 10x10 square and the point (4, 5). The cases marked
    // false lie right beside a sample, such as (5, 5) and (4, 4), so an offset wrong by one pixel
    // would show.
    const SampleCase cases[] = {
        {0, 0, true},  {9, 0, true},  {9, 9, true},  {0, 9, true},  {4, 5, true},
        {5, 5, false}, {4, 4, false}, {1, 0, false}, {9, 8, false}, {0, 5, false},
    };
    // Two candidate places far enough apart that one pixel near the first leaves the second free.
    const uint32_t seed = SeedWhere([](Draws& d) {
        const int x1 = d.Next(160), y1 = d.Next(200);
        const int x2 = d.Next(160), y2 = d.Next(200);
        return OnScreen(uint16_t(y1)) && OnScreen(uint16_t(y2)) && (std::abs(x1 - x2) > 12 || std::abs(y1 - y2) > 12);
    });
    Draws draws{seed};
    // Declarations separated by commas are evaluated from left to right, so the x is drawn before
    // the y, as in the search itself.
    const int16_t x1 = int16_t(draws.Next(160)), y1 = int16_t(draws.Next(200));
    const int16_t x2 = int16_t(draws.Next(160)), y2 = int16_t(draws.Next(200));
    for (const SampleCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dx << "," << c.dy);
        std::memset(Video(), FloorColour, ScreenSize);
        SetVideo(x1 + c.dx, y1 + c.dy, 7);
        Insects.SquareCount = 0;
        pc::RandSeed = seed;
        NewSquareLeft();
        ASSERT_EQ(Insects.SquareCount, 1);
        // A blocked first place sends the search to the second pair of draws. An unsampled pixel
        // goes unnoticed and the first place is taken.
        EXPECT_EQ(Insects.SquareX[0], c.sampled ? x2 : x1);
        EXPECT_EQ(Insects.SquareY[0], c.sampled ? y2 : y1);
    }
}

TEST_F(InsectsTest, SamplesOffTheScreenAreNotFloor) {
    // The first place drawn puts some samples off the screen: the search goes on to the
    // second, which lies wholly on it.
    struct Case {
        const char* what;
        bool (*first_place_off)(uint16_t x1, uint16_t y1);
    };
    const Case cases[] = {
        // (In the right half an x past 310 puts the right samples past column 319 as well.)
        {"the lower samples past row 199", [](uint16_t, uint16_t y1) { return !OnScreen(y1); }},
        {"the right samples past column 319",
         [](uint16_t x1, uint16_t y1) { return 160 + x1 + 9 >= 320 && OnScreen(y1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Insects.SquareCount = 0;
        const uint32_t seed = SeedWhere([&](Draws& d) {
            const uint16_t x1 = d.Next(160);
            const uint16_t y1 = d.Next(200);
            const uint16_t x2 = d.Next(160);
            // The second place must fit on both axes, for in the right half x2 can run over the
            // edge as well.
            return c.first_place_off(x1, y1) && OnScreen(d.Next(200)) && 160 + x2 + 9 < 320;
        });
        Draws draws{seed};
        draws.Next(160);
        draws.Next(200);
        const int16_t x2 = int16_t(160 + draws.Next(160)), y2 = int16_t(draws.Next(200));
        pc::RandSeed = seed;
        NewSquareRight();
        ASSERT_EQ(Insects.SquareCount, 1);
        EXPECT_EQ(Insects.SquareX[0], x2);
        EXPECT_EQ(Insects.SquareY[0], y2);
    }
}

TEST_F(InsectsTest, StainsAreFloorForSquares) {
    // With the whole screen stained, the first place can only be taken if a stain passes as floor.
    std::memset(Video(), StainColour, ScreenSize);
    const uint32_t seed = SeedWhere([](Draws& d) {
        d.Next(160);
        return OnScreen(d.Next(200));
    });
    Draws draws{seed};
    const int16_t x = int16_t(draws.Next(160));
    pc::RandSeed = seed;
    NewSquareLeft();
    ASSERT_EQ(Insects.SquareCount, 1);
    EXPECT_EQ(Insects.SquareX[0], x);
}

TEST_F(InsectsTest, ASearchThatFindsNoPlaceGivesUpWithoutASquare) {
    // The left half is walled off entirely; the right half is open.
    for (int y = 0; y < 200; ++y) std::memset(Video() + 320 * y, BlockColour, 160);
    // Two squares with distinct values are already there, so the test can tell a search that
    // leaves the table alone from one that overwrites or drops an entry.
    Insects.SquareCount = 2;
    Insects.SquareX[0] = 170;
    Insects.SquareY[0] = 30;
    Insects.SquareAge[0] = 9;
    Insects.SquareX[1] = 200;
    Insects.SquareY[1] = 40;
    Insects.SquareAge[1] = 3;
    // Any seed will do: x is drawn from 0..159, so the top left sample of each candidate falls in
    // the wall, even where the right samples reach the open half.
    const uint32_t seed = 4242;
    pc::RandSeed = seed;
    NewSquareLeft();
    EXPECT_EQ(Insects.SquareCount, 2);
    EXPECT_EQ(Insects.SquareX[0], 170);
    EXPECT_EQ(Insects.SquareAge[0], 9);
    EXPECT_EQ(Insects.SquareX[1], 200);
    EXPECT_EQ(Insects.SquareAge[1], 3);
    Draws draws{seed};
    for (uint32_t i = 0; i < SquareTries; ++i) {
        draws.Next(160);
        draws.Next(200);
    }
    EXPECT_EQ(pc::RandSeed, draws.seed);   // exactly 1000 tries, two draws each

    NewSquareRight();   // the other half still takes one
    ASSERT_EQ(Insects.SquareCount, 3);
    // The seed was not chosen for this search, so only the half is checked and not the exact
    // place.
    EXPECT_GE(Insects.SquareX[2], 160);
}

TEST_F(InsectsTest, AHalfWithOneFreePlaceGetsItsSquareHoweverLongTheSearch) {
    // The left half is blocks but for one 10x10 hole: (50, 100) is its only free place, one
    // draw in 32,000, far beyond the first thousand tries.
    for (int y = 0; y < 200; ++y) std::memset(Video() + 320 * y, BlockColour, 160);
    for (int y = 100; y < 110; ++y) std::memset(Video() + 320 * y + 50, FloorColour, 10);
    // Both draws are made before the comparison. Testing x first and skipping y would put the
    // replay out of step with the search, which draws two numbers for each try.
    const auto hits_hole = [](Draws& d) {
        const uint16_t x = d.Next(160);
        const uint16_t y = d.Next(200);
        return x == 50 && y == 100;
    };
    // The seed must miss the hole in the first SquareTries places. With one chance in 32,000 per
    // try, about 97 in 100 seeds do, so this is found quickly.
    const uint32_t seed = SeedWhere([&](Draws& d) {
        for (uint32_t i = 0; i < SquareTries; ++i) {
            if (hits_hole(d)) return false;
        }
        return true;
    });
    Draws draws{seed};
    // Counting starts at 1 because the try that hits ends the loop without being added.
    uint32_t tries = 1;
    while (!hits_hole(draws)) ++tries;
    // Makes sure the test really goes past SquareTries. Together with the previous test it fixes
    // the rule: after that many misses the search gives up if the half has no free place, but
    // draws on if it has one.
    ASSERT_GT(tries, SquareTries);
    pc::RandSeed = seed;
    NewSquareLeft();
    ASSERT_EQ(Insects.SquareCount, 1);
    EXPECT_EQ(Insects.SquareX[0], 50);
    EXPECT_EQ(Insects.SquareY[0], 100);
    EXPECT_EQ(pc::RandSeed, draws.seed);   // drawn until the place came up, not a draw more
}

TEST_F(InsectsTest, AFullSquareTableTakesNoMore) {
    // Only the count is set. It alone must stop both functions, since there is no slot left to
    // write to.
    Insects.SquareCount = MaxSquares;
    NewSquareLeft();
    NewSquareRight();
    EXPECT_EQ(Insects.SquareCount, MaxSquares);
}

// ---------------------------------------------------------------------------------------
// The hatching draw

TEST_F(InsectsTest, AnEmptyArenaGetsAPairAtOnceWithOneCreaCue) {
    SoundOn = 1;
    // Any draw: the arena holds nothing. Pick a seed whose places are taken at the first try.
    const uint32_t seed = SeedWhere([](Draws& d) {
        d.Next(480);
        d.Next(160);
        const uint16_t y1 = d.Next(200);
        d.Next(160);
        return OnScreen(y1) && OnScreen(d.Next(200));
    });
    Draws draws{seed};
    draws.Next(480);
    const int16_t x1 = int16_t(draws.Next(160)), y1 = int16_t(draws.Next(200));
    // The second square belongs to the right half, hence the 160 added to its x.
    const int16_t x2 = int16_t(160 + draws.Next(160)), y2 = int16_t(draws.Next(200));
    pc::RandSeed = seed;
    HatchingDraw();
    ASSERT_EQ(Insects.SquareCount, 2);
    EXPECT_EQ(Insects.SquareX[0], x1);
    EXPECT_EQ(Insects.SquareY[0], y1);
    EXPECT_EQ(Insects.SquareX[1], x2);
    EXPECT_EQ(Insects.SquareY[1], y2);
    EXPECT_EQ(pc::RandSeed, draws.seed);
    EXPECT_EQ(VoicesWith(&crea, 8), 1);
    // Together with the line above this means one cue for the pair, not one for each square, and
    // no other sound.
    EXPECT_EQ(ActiveVoices(), 1);
}

// The squares and insects present beforehand, whether the hatching draw is forced to 1, and how
// many squares must be added.
struct DrawCase {
    uint8_t squares, insects;
    bool draws_one;
    int added;
};

TEST_F(InsectsTest, APairComesOnADrawOfOneWhileFewerThan149AreAbout) {
    // The limit is on the sum of squares and insects. 74 + 74 is 148, so a draw of 1 brings two
    // more and makes 150. 100 + 49 is 149, where a pair would make 151, so nothing comes. Only the
    // 0 + 0 case gets its pair without a draw of 1.
    const DrawCase cases[] = {
        {0, 0, false, 2},   {1, 0, false, 0},  {1, 0, true, 2},   {0, 5, true, 2},
        {74, 74, true, 2},  {74, 74, false, 0}, {100, 49, true, 0}, {0, 149, true, 0},
        {0, 150, true, 0},  {148, 0, true, 2},
    };
    // One seed for each outcome of the first draw is enough for the whole table; the draws after
    // it only choose places.
    const uint32_t one = SeedWhere([](Draws& d) { return d.Next(480) == 1; });
    const uint32_t other = SeedWhere([](Draws& d) { return d.Next(480) != 1; });
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.squares) << "+" << int(c.insects) << " draw one "
                                          << c.draws_one);
        StopAllVoices();
        SoundOn = 1;
        Insects.SquareCount = c.squares;
        // Existing squares get plain values and are not painted on the screen, so the floor stays
        // free for the new pair. For the insects only the count matters here.
        for (uint8_t i = 0; i < c.squares; ++i) {
            Insects.SquareX[i] = 20;
            Insects.SquareY[i] = 20;
            Insects.SquareAge[i] = 1;
        }
        Insects.InsectCount = c.insects;
        pc::RandSeed = c.draws_one ? one : other;
        HatchingDraw();
        EXPECT_EQ(Insects.SquareCount, c.squares + c.added);
        EXPECT_EQ(Insects.InsectCount, c.insects);
        EXPECT_EQ(VoicesWith(&crea, 8), c.added > 0 ? 1 : 0);
        EXPECT_LE(Insects.SquareCount + Insects.InsectCount, 150);
    }
}

TEST_F(InsectsTest, TheHatchingDrawIsSilentWhenSoundIsOff) {
    SoundOn = 0;
    // The arena is empty, so a pair comes whatever this seed draws, and the silence cannot be put
    // down to nothing having hatched.
    pc::RandSeed = 99;
    HatchingDraw();
    EXPECT_EQ(Insects.SquareCount, 2);
    EXPECT_EQ(ActiveVoices(), 0);
}

TEST_F(InsectsTest, TheDrawUsesTheInsectRateAsItsRange) {
    // Rate 8: the pair comes exactly when the hand-worked draw from 0..7 is 1.
    InsectRate = 8;
    // One insect keeps the arena from being empty. Without it a pair would come for each seed and
    // the draw would decide nothing.
    Insects.InsectCount = 1;
    int pairs = 0;
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        Insects.SquareCount = 0;
        Draws draws{seed};
        const bool expected = draws.Next(8) == 1;
        pc::RandSeed = seed;
        HatchingDraw();
        EXPECT_EQ(Insects.SquareCount, expected ? 2 : 0) << "seed " << seed;
        pairs += expected ? 1 : 0;
    }
    // Guards against the loop passing merely because no seed expected a pair.
    EXPECT_GT(pairs, 0);
}

TEST_F(InsectsTest, SquaresAndInsectsTogetherNeverExceed150OverAThousandFrames) {
    // A walled arena; insects and squares show a solid colour, so they block each other.
    std::memset(ArenaBuffer, FloorColour, ScreenSize);
    // The border is one pixel thick: rows 0 and 199 here, columns 0 and 319 in the next loop.
    for (int x = 0; x < 320; ++x) {
        ArenaBuffer[x] = BlockColour;
        ArenaBuffer[320 * 199 + x] = BlockColour;
    }
    for (int y = 0; y < 200; ++y) {
        ArenaBuffer[320 * y] = BlockColour;
        ArenaBuffer[320 * y + 319] = BlockColour;
    }
    for (Sprite10* sprite : {&InsectUp1, &InsectUp2, &InsectDown1, &InsectDown2, &InsectLeft1, &InsectLeft2,
                             &InsectRight1, &InsectRight2, &HatchFrame1, &HatchFrame2, &HatchFrame3,
                             &HatchFrame4, &HatchFrame5}) {
        // Colour 60 is neither floor nor stain, so wherever one of these sprites is drawn, the
        // samples of insects and of new squares find the place taken.
        std::memset(sprite->pixels, 60, sizeof sprite->pixels);
        PrepareSprite(*sprite);
    }
    // One frame in eight should bring a pair, which is about 125 pairs in 1000 frames. That is
    // well over the 150 allowed, so the limit is put to the test.
    InsectRate = 8;
    pc::RandSeed = 5;
    int most = 0;
    for (int frame = 0; frame < 1000; ++frame) {
        // The pass and the hatching draw both read the last frame shown. The new frame is drawn
        // after them, so the changes they make are on the screen for the next round.
        MoveInsects();
        HatchingDraw();
        DrawFrame();
        const int total = Insects.SquareCount + Insects.InsectCount;
        ASSERT_LE(total, 150) << "frame " << frame;
        most = std::max(most, total);
        // Every insect stays on the screen: nothing walks through the walls.
        for (uint8_t i = 0; i < Insects.InsectCount; ++i) {
            // The sprite is 10 pixels wide and high. Between the walls its corner can lie at x
            // 1..309, where 309 + 9 is column 318, and at y 1..189, where 189 + 9 is row 198.
            ASSERT_GE(Insects.InsectX[i], 1);
            ASSERT_LE(Insects.InsectX[i], 309);
            ASSERT_GE(Insects.InsectY[i], 1);
            ASSERT_LE(Insects.InsectY[i], 189);
        }
    }
    // Shows that the arena filled up to the limit; otherwise the checks above could pass without
    // coming near it.
    EXPECT_GE(most, 149);
}


// The insect pass as the plain rule, insect by insect: the random turn, the count, the kill
// test of each living player, then a pixel on where the three samples ahead are floor or a
// new heading where they are not.
void ModelInsectPass(Draws& draws) {
    // Anything outside the screen is not floor, and the bounds are tested before the pixel is
    // read, so coordinates far off the screen are harmless here.
    const auto floor = [](int x, int y) {
        if (x < 0 || x >= ScreenWidth || y < 0 || y >= ScreenHeight) return false;
        const uint8_t c = Video()[320 * y + x];
        return c == FloorColour || c == StainColour;
    };
    // Tells whether the player's box is adjacent on the side of heading d. With the insect at y
    // 100 heading up and the player at y 90, both sides of the comparison are 99. The casts to
    // int16_t make sums and differences wrap at 16 bits, which matters for the far-off places some
    // tests use.
    const auto touches = [](int16_t ix, int16_t iy, uint8_t d, int16_t px, int16_t py) {
        // The magnitude is meant in 16 bits, where negating -32768 gives -32768 again, a value
        // below 10. Computed in int it would be 32768, so that case is named separately.
        const auto near = [](int16_t v) { return std::abs(int(v)) < 10 || v == INT16_MIN; };
        switch (d) {
            case DirUp: return int16_t(iy - 1) == int16_t(py + 9) && near(int16_t(ix - px));
            case DirDown: return int16_t(iy + 10) == py && near(int16_t(ix - px));
            case DirLeft: return int16_t(ix - 1) == int16_t(px + 9) && near(int16_t(iy - py));
            case DirRight: return int16_t(ix + 10) == px && near(int16_t(iy - py));
            default: return false;
        }
    };
    for (uint8_t i = 0; i < Insects.InsectCount; ++i) {
        // The turn comes before everything else for this insect, and its second draw is made only
        // when the first gives 5.
        if (draws.Next(20) == 5) Insects.InsectDir[i] = uint8_t(draws.Next(4));
        ++Insects.InsectAnim[i];
        // Heading and place are read once, after the turn and before the step, so the kill test
        // and the three samples both work from the old place with the new heading.
        const uint8_t d = Insects.InsectDir[i];
        const int16_t ix = Insects.InsectX[i], iy = Insects.InsectY[i];
        // Blue is handled before red because the splatters are appended in that order. Killing
        // blue does not end the turn: the same insect may kill red and then still move.
        if (Match.Players[Blue].Death == 0 && touches(ix, iy, d, Match.Players[Blue].X, Match.Players[Blue].Y)) {
            MakeSplatter(Match.Players[Blue].X, Match.Players[Blue].Y, d);
            Match.Players[Blue].Death = 1;
        }
        if (Match.Players[Red].Death == 0 && touches(ix, iy, d, Match.Players[Red].X, Match.Players[Red].Y)) {
            MakeSplatter(Match.Players[Red].X, Match.Players[Red].Y, d);
            Match.Players[Red].Death = 1;
        }
        // Stays false for a heading outside the four directions, so such an insect does not move
        // and gets a new heading instead.
        bool free = false;
        switch (d) {
            case DirUp: free = floor(ix, iy - 1) && floor(ix + 4, iy - 1) && floor(ix + 9, iy - 1); break;
            case DirDown: free = floor(ix, iy + 10) && floor(ix + 4, iy + 10) && floor(ix + 9, iy + 10); break;
            case DirLeft: free = floor(ix - 1, iy) && floor(ix - 1, iy + 5) && floor(ix - 1, iy + 9); break;
            case DirRight: free = floor(ix + 10, iy) && floor(ix + 10, iy + 5) && floor(ix + 10, iy + 9); break;
            default: break;
        }
        if (free) {
            // The default branch means right: free can be true only for the four real headings,
            // and the other three are named.
            switch (d) {
                case DirUp: Insects.InsectY[i] = int16_t(iy - 1); break;
                case DirDown: Insects.InsectY[i] = int16_t(iy + 1); break;
                case DirLeft: Insects.InsectX[i] = int16_t(ix - 1); break;
                default: Insects.InsectX[i] = int16_t(ix + 1); break;
            }
        } else {
            // A heading that is none of the four also lands here and draws from three values, so
            // it leaves the pass as 0, 1 or 2.
            Insects.InsectDir[i] = uint8_t(d == DirUp || d == DirDown ? draws.Next(4) : draws.Next(3));
        }
    }
}

// Flattens what the pass may change into bytes, so one comparison covers everything. The insect
// and splatter tables are taken whole, beyond their counts, so a stray write past the last live
// entry shows as well. The seed at the end reveals a different number of draws.
std::vector<uint8_t> InsectPassState() {
    std::vector<uint8_t> s;
    const auto add = [&s](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        s.insert(s.end(), b, b + n);
    };
    add(Insects.InsectX, sizeof Insects.InsectX), add(Insects.InsectY, sizeof Insects.InsectY), add(Insects.InsectAnim, sizeof Insects.InsectAnim);
    add(Insects.InsectDir, sizeof Insects.InsectDir), add(&Splatter.SplatterCount, 1), add(Splatter.SplatterX, sizeof Splatter.SplatterX);
    add(Splatter.SplatterY, sizeof Splatter.SplatterY), add(Splatter.SplatterDir, sizeof Splatter.SplatterDir), add(&Match.Players[Blue].Death, 1);
    add(&Match.Players[Red].Death, 1), add(&pc::RandSeed, 4);
    return s;
}

// The pass against the plain rule over crowds of insects round both players, along the
// screen's edges and off it, on floors with blocks, with the players living or dead.
TEST_F(InsectsTest, ThePassMovesTurnsAndKillsAsThePlainRuleSays) {
    // The floor is painted once from a fixed seed: of twelve draws, on average one gives a block,
    // one a stain, one colour 60 and nine plain floor.
    Draws paint{5};
    for (uint32_t i = 0; i < ScreenSize; ++i) {
        const uint16_t r = paint.Next(12);
        Video()[i] = r == 0 ? BlockColour : r == 1 ? StainColour : r == 2 ? uint8_t(60) : FloorColour;
    }
    // Builds the same starting state whenever it is given the same seed. The test relies on this,
    // since it builds each state twice, once for the model and once for the real pass.
    const auto build = [](uint32_t seed) {
        Draws draw{seed};
        ResetMatchState();
        // Players range from -10 to 329 across and from -10 to 209 down, so they may stand partly
        // or wholly off the screen.
        Match.Players[Blue].X = int16_t(draw.Next(340) - 10), Match.Players[Blue].Y = int16_t(draw.Next(220) - 10);
        Match.Players[Red].X = int16_t(draw.Next(340) - 10), Match.Players[Red].Y = int16_t(draw.Next(220) - 10);
        // A dead player gets 5, not the 1 a kill writes, so killing it again would change the
        // state.
        Match.Players[Blue].Death = uint8_t(draw.Next(3) == 0 ? 5 : 0);
        Match.Players[Red].Death = uint8_t(draw.Next(3) == 0 ? 5 : 0);
        for (int i = draw.Next(MaxInsects + 1); i > 0; --i) {
            // The x and the y are picked separately, so an insect may be placed round the x of one
            // player and the y of the other.
            const int16_t px = draw.Next(2) == 0 ? Match.Players[Blue].X : Match.Players[Red].X, py = draw.Next(2) == 0 ? Match.Players[Blue].Y : Match.Players[Red].Y;
            const uint16_t kind = draw.Next(4);
            // Half of the insects lie within 12 pixels of the chosen point, where kills and near
            // misses happen. A quarter have x from -5 to 324, across both edges, and the last
            // quarter take nearly any 16-bit x, where differences can wrap.
            const int16_t x = kind < 2 ? int16_t(px + draw.Next(25) - 12) : kind == 2 ? int16_t(draw.Next(330) - 5)
                                                                                       : int16_t(draw.Next(65535));
            const int16_t y = kind < 2 ? int16_t(py + draw.Next(25) - 12) : int16_t(draw.Next(210) - 5);
            // Headings run from 0 to 4, and 4 is no direction, so the fallback for an unknown
            // heading is exercised too.
            AddInsect(x, y, uint8_t(draw.Next(5)), uint8_t(draw.Next(7)));
        }
        // The generator's state after building becomes the seed of the pass, so its random turns
        // vary with the state.
        pc::RandSeed = draw.seed;
    };
    int kills = 0;
    for (uint32_t seed = 1; seed <= 2000; ++seed) {
        build(seed);
        // This holds the number of players alive before the pass. The number alive afterwards is
        // subtracted from it below to get the kills.
        const uint8_t deaths_before = uint8_t((Match.Players[Blue].Death == 0) + (Match.Players[Red].Death == 0));
        Draws draws{pc::RandSeed};
        ModelInsectPass(draws);
        // The model drew from its own generator, so its final seed must be stored before the state
        // is captured; the seed is part of the comparison.
        pc::RandSeed = draws.seed;
        const std::vector<uint8_t> model = InsectPassState();
        kills += deaths_before - ((Match.Players[Blue].Death == 0) + (Match.Players[Red].Death == 0));
        // The model has changed the tables in place, so the starting state is built again before
        // the real pass runs on it.
        build(seed);
        MoveInsects();
        ASSERT_EQ(InsectPassState(), model) << "seed " << seed;
    }
    // Makes sure the random states do reach the kill test often enough for the comparison to mean
    // something.
    EXPECT_GT(kills, 50) << "passes in which an insect killed a player";
}

// The pass against the plain rule over tables whose insects all stand well inside the screen,
// crowded at the first and last places that count as inside, with or without a player near
// some of them; and now and then one insect a pixel further out, one heading that is no way
// at all, or a player so far off that a difference of places wraps, which takes the pass off
// its straight path.
TEST_F(InsectsTest, APassOverInsectsWhollyInsideTheScreenMovesTurnsAndKillsAsThePlainRuleSays) {
    Draws paint{9};
    for (uint32_t i = 0; i < ScreenSize; ++i) {
        const uint16_t r = paint.Next(6);
        Video()[i] = r == 0 ? BlockColour : r == 1 ? StainColour : FloorColour;
    }
    // Floor in the memory round the screen, where the rule sees none: a pixel read past the
    // screen's top or bottom would be taken for floor.
    matchtest::FloorRoundTheScreen round;
    // Gives a place from 1 to last, with half of the draws pushed to within three pixels of either
    // end. For x, last is 309: there the samples ahead fall on column 319 at the furthest, and at
    // x 1 on column 0, so the whole range needs no check against the edges.
    const auto coordinate = [](Draws& draw, int16_t last) {
        const uint16_t where = draw.Next(4);
        if (where == 0) return int16_t(1 + draw.Next(3));          // 1, 2, 3
        if (where == 1) return int16_t(last - draw.Next(3));       // last - 2 .. last
        return int16_t(1 + draw.Next(uint16_t(last)));             // anywhere inside
    };
    const auto build = [&coordinate](uint32_t seed) {
        Draws draw{seed};
        ResetMatchState();
        Match.Players[Blue].X = int16_t(draw.Next(300)), Match.Players[Blue].Y = int16_t(draw.Next(180));
        Match.Players[Red].X = int16_t(draw.Next(300)), Match.Players[Red].Y = int16_t(draw.Next(180));
        Match.Players[Blue].Death = uint8_t(draw.Next(4) == 0 ? 5 : 0);
        Match.Players[Red].Death = uint8_t(draw.Next(4) == 0 ? 5 : 0);
        const bool crowd = draw.Next(2) == 0;   // many insects round the players
        for (int i = draw.Next(MaxInsects + 1); i > 0; --i) {
            int16_t x = coordinate(draw, ScreenWidth - 11), y = coordinate(draw, ScreenHeight - 11);
            // In a crowd, about a third of the insects are moved to within 11 pixels of a player
            // on each axis. Touching happens at a distance of 10, so this covers it on both sides
            // with one pixel to spare, and the clamp keeps the insect inside the screen.
            if (crowd && draw.Next(3) == 0) {
                const bool blue = draw.Next(2) == 0;
                x = int16_t(std::clamp((blue ? Match.Players[Blue].X : Match.Players[Red].X) + draw.Next(23) - 11, 1, ScreenWidth - 11));
                y = int16_t(std::clamp((blue ? Match.Players[Blue].Y : Match.Players[Red].Y) + draw.Next(23) - 11, 1, ScreenHeight - 11));
            }
            AddInsect(x, y, uint8_t(draw.Next(4)), uint8_t(draw.Next(256)));
        }
        // About one table in eight gets a single exception. The count is tested first because
        // there must be an insect to choose.
        if (Insects.InsectCount > 0 && draw.Next(8) == 0) {
            const uint8_t k = uint8_t(draw.Next(Insects.InsectCount));
            switch (draw.Next(6)) {
                // At x 0 the samples of a left heading fall on column -1, and at x 310 those of a
                // right heading on column 320: one pixel beyond the inside range. The next cases
                // do the same for y.
                case 0: Insects.InsectX[k] = 0; break;
                case 1: Insects.InsectX[k] = ScreenWidth - 10; break;
                case 2: Insects.InsectY[k] = 0; break;
                case 3: Insects.InsectY[k] = ScreenHeight - 10; break;
                // Gives 4..255, which covers the byte values that are not a direction.
                case 4: Insects.InsectDir[k] = uint8_t(4 + draw.Next(252)); break;
                default:
                    // A player so far off that the insect's x less the player's is -32768,
                    // which the kill test counts as near: just below, heading up, it kills.
                    Match.Players[Blue].Death = 0;
                    // For an insect at x 100 the player goes to -32668. The difference is 32768,
                    // which wraps to -32768 in 16 bits.
                    Match.Players[Blue].X = int16_t(Insects.InsectX[k] - 32768), Match.Players[Blue].Y = int16_t(Insects.InsectY[k] - 10);
                    Insects.InsectDir[k] = DirUp;
                    break;
            }
        }
        pc::RandSeed = draw.seed;
    };
    int kills = 0, moves = 0, blocked = 0;
    for (uint32_t seed = 1; seed <= 3000; ++seed) {
        build(seed);
        const uint8_t deaths_before = uint8_t((Match.Players[Blue].Death == 0) + (Match.Players[Red].Death == 0));
        // The old x values are copied because the model overwrites them, and the counts below need
        // both.
        std::vector<int16_t> x_before(Insects.InsectX, Insects.InsectX + Insects.InsectCount);
        Draws draws{pc::RandSeed};
        ModelInsectPass(draws);
        pc::RandSeed = draws.seed;
        const std::vector<uint8_t> model = InsectPassState();
        kills += deaths_before - ((Match.Players[Blue].Death == 0) + (Match.Players[Red].Death == 0));
        // Only x is compared, so an insect that stepped up or down is counted under blocked along
        // with those that stood still.
        for (uint8_t i = 0; i < Insects.InsectCount; ++i) (Insects.InsectX[i] != x_before[i] ? moves : blocked) += 1;
        build(seed);
        MoveInsects();
        ASSERT_EQ(InsectPassState(), model) << "seed " << seed;
    }
    EXPECT_GT(kills, 100) << "passes in which an insect killed a player";
    // Both counts are demanded so that the comparison is known to have covered many steps as well
    // as many insects that kept their x.
    EXPECT_GT(moves, 10000) << "insects that moved sideways";
    EXPECT_GT(blocked, 10000) << "insects that did not move sideways";
}

}  // namespace
