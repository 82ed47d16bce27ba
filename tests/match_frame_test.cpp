// Frame drawing: the arena, the squares (and their hatching), mines, insects, shots and the
// players, in that order, with the animation rule, checked by the pixels of the frame shown.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "graphics/sprites.h"
#include "graphics/video.h"
#include "match/frame.h"
#include "match/state.h"
#include "platform/clock.h"
#include "platform/video.h"
#include "match_fixture.h"
#include "support/test_support.h"

namespace {

using matchtest::AddInsect;
using matchtest::AddSquare;
using matchtest::ArenaAt;
using matchtest::Draws;

// Fills a sprite with one colour from the given column on; the columns before stay transparent.
template <int S>
void Fill(Sprite<S>& sprite, uint8_t colour, int from_column = 0) {
    // Colour 0 is the transparent one, so clearing first makes the columns before from_column
    // see-through, whatever the sprite held from an earlier test.
    std::memset(sprite.pixels, 0, sizeof sprite.pixels);
    // Sprite pixels lie column by column, unlike the screen's rows: with S = 10 and from_column =
    // 5 the loop writes indexes 50 to 99, the right half.
    for (int x = from_column; x < S; ++x) {
        for (int y = 0; y < S; ++y) sprite.pixels[S * x + y] = colour;
    }
    // Comes after the pixels are final, as in the fixture's own Fill; a test that repaints a
    // sprite goes through here again.
    PrepareSprite(sprite);
}

// One colour for every picture, none of them floor, stain or block.
constexpr uint8_t kHatch[5] = {101, 102, 103, 104, 105};
constexpr uint8_t kMine = 110;
// The four functions give separate ranges, so a single pixel tells kind, direction and picture:
// insects 120 to 127, shots 130 to 133, blue 160 to 167, red 170 to 177. A left-heading insect (2)
// in its second picture is 120 + 4 + 2 - 1 = 125. The fixture header has constants with some of
// these names, which is why its names are brought in one by one and not with the whole namespace.
constexpr uint8_t InsectColour(uint8_t dir, int picture) { return uint8_t(120 + 2 * dir + picture - 1); }
constexpr uint8_t ShotColour(uint8_t dir) { return uint8_t(130 + dir); }
constexpr uint8_t BlueColour(uint8_t facing, int picture) { return uint8_t(160 + 2 * facing + picture - 1); }
constexpr uint8_t RedColour(uint8_t facing, int picture) { return uint8_t(170 + 2 * facing + picture - 1); }

// Gives every sprite its own colour by walking tables indexed with the codes the game stores. The
// order of the rows in these tables is therefore part of what the tests check.
void PaintSprites() {
    Sprite10* hatch[5] = {&HatchFrame1, &HatchFrame2, &HatchFrame3, &HatchFrame4, &HatchFrame5};
    for (int i = 0; i < 5; ++i) Fill(*hatch[i], kHatch[i]);
    Fill(MineSprite, kMine);
    // Directions of insects and shots run up, down, left, right, so 2 is left here, while for the
    // facing of a player 2 is right.
    Sprite10* insects[4][2] = {{&InsectUp1, &InsectUp2},
                               {&InsectDown1, &InsectDown2},
                               {&InsectLeft1, &InsectLeft2},
                               {&InsectRight1, &InsectRight2}};
    Sprite6* shots[4] = {&ShotUp, &ShotDown, &ShotLeft, &ShotRight};
    // Facing codes: 0 up, 1 down, 2 right, 3 left.
    Sprite10* blue[4][2] = {{&BlueUp1, &BlueUp2}, {&BlueDown1, &BlueDown2},
                            {&BlueRight1, &BlueRight2}, {&BlueLeft1, &BlueLeft2}};
    Sprite10* red[4][2] = {{&RedUp1, &RedUp2}, {&RedDown1, &RedDown2},
                           {&RedRight1, &RedRight2}, {&RedLeft1, &RedLeft2}};
    // The pictures are counted from 1 in the colour functions and from 0 in the tables, hence p +
    // 1.
    for (uint8_t d = 0; d < 4; ++d) {
        Fill(*shots[d], ShotColour(d));
        for (int p = 0; p < 2; ++p) {
            Fill(*insects[d][p], InsectColour(d, p + 1));
            Fill(*blue[d][p], BlueColour(d, p + 1));
            Fill(*red[d][p], RedColour(d, p + 1));
        }
    }
}

const uint8_t* Video() { return pc::VideoMemory(); }
// A row of the screen is 320 bytes. There is no range check, so x and y must lie on the screen.
uint8_t Shown(int x, int y) { return Video()[320 * y + x]; }

// Starts each test from an empty match over a patterned arena; a test then puts in just the
// objects it wants to see and calls DrawFrame.
class FrameTest : public ::testing::Test {
protected:
    // As a member it is built before SetUp and destroyed after TearDown, so the machine is there
    // while the buffers are allocated, used and released.
    support::Machine machine;

    void SetUp() override {
        AllocateScreenBuffers();
        ResetMatchState();
        // Dead players are not drawn, so a test that wants a player has to set Death back to 0.
        Match.Players[Blue].Death = 1;
        Match.Players[Red].Death = 1;
        // An arena with stains and a block row, so that its pixels can be told apart.
        for (uint32_t i = 0; i < ScreenSize; ++i) {
            // 320 leaves 5 when divided by 7, so the stains shift from row to row: row 0 has them
            // at x = 0, 7, 14, row 1 at x = 2, 9, 16. A frame copied one row or one column out of
            // place would not match.
            ArenaBuffer[i] = i % 7 == 0 ? StainColour : FloorColour;
        }
        std::memset(ArenaBuffer + 320 * 190, BlockColour, 320 * 10);
        // A value found neither in the arena nor in a painted sprite, so a part of the buffer that
        // the frame fails to overwrite shows up.
        std::memset(ScreenBuffer, 0xEE, ScreenSize);
        PaintSprites();
    }
    void TearDown() override { ReleaseScreenBuffers(); }

    // Every pixel of the 10x10 box at (x, y) shows colour.
    static bool BoxShows(int x, int y, uint8_t colour, int size = 10) {
        // Stops at the first pixel of another colour. Pass size 6 for mines and shots; the default
        // fits the other sprites.
        for (int dx = 0; dx < size; ++dx) {
            for (int dy = 0; dy < size; ++dy) {
                if (Shown(x + dx, y + dy) != colour) return false;
            }
        }
        return true;
    }
};

TEST_F(FrameTest, WithNothingInItTheFrameIsExactlyTheArena) {
    // Counted beforehand because the machine may have shown frames already; the test is about the
    // one more that DrawFrame adds.
    const size_t frames = machine.host.frame_crcs.size();
    DrawFrame();
    EXPECT_EQ(std::memcmp(Video(), ArenaBuffer, ScreenSize), 0);
    EXPECT_EQ(std::memcmp(ScreenBuffer, ArenaBuffer, ScreenSize), 0);
    EXPECT_EQ(machine.host.frame_crcs.size(), frames + 1);   // shown once
}

TEST_F(FrameTest, LaterLayersCoverEarlierOnesAndTransparentPixelsShowThrough) {
    // Everything at (50, 50); layer k is transparent in its first k columns, so column c
    // shows the topmost layer k <= c.
    Fill(HatchFrame1, kHatch[0], 0);
    // Column 2, for example, is opaque in the square, the mine and the insect but still
    // transparent in the shot, so the insect has to show there. Two layers drawn in the wrong
    // order would change at least one column.
    Fill(MineSprite, kMine, 1);
    Fill(InsectUp1, InsectColour(DirUp, 1), 2);
    Fill(ShotUp, ShotColour(DirUp), 3);
    Fill(BlueUp1, BlueColour(FacingUp, 1), 4);
    Fill(RedUp1, RedColour(FacingUp, 1), 5);
    AddSquare(50, 50, 0);
    Match.Players[Blue].MineActive = 1;
    Match.Players[Blue].MineX = 50;
    Match.Players[Blue].MineY = 50;
    // The inactive mine gets a place of its own, well away from the pile, so that drawing it by
    // mistake would be visible.
    Match.Players[Red].MineActive = 0;
    Match.Players[Red].MineX = 200;
    Match.Players[Red].MineY = 100;
    // Counter 0 shows the first picture, the one repainted above, and the same goes for both
    // players below.
    AddInsect(50, 50, DirUp, 0);
    Shots.ShotCount = 1;
    Shots.ShotX[0] = 50;
    Shots.ShotY[0] = 50;
    Shots.ShotDir[0] = DirUp;
    Match.Players[Blue].Death = 0;
    Match.Players[Blue].X = 50;
    Match.Players[Blue].Y = 50;
    Match.Players[Blue].Facing = FacingUp;
    Match.Players[Blue].Anim = 0;
    Match.Players[Red].Death = 0;
    Match.Players[Red].X = 50;
    Match.Players[Red].Y = 50;
    Match.Players[Red].Facing = FacingUp;
    Match.Players[Red].Anim = 0;
    DrawFrame();

    const uint8_t by_column[10] = {kHatch[0], kMine, InsectColour(DirUp, 1), ShotColour(DirUp),
                                   BlueColour(FacingUp, 1), RedColour(FacingUp, 1),
                                   RedColour(FacingUp, 1), RedColour(FacingUp, 1),
                                   RedColour(FacingUp, 1), RedColour(FacingUp, 1)};
    // Row 52 lies within the first six rows, so the small mine and shot take part. From column 5
    // on red is opaque and hides everything beneath it.
    for (int c = 0; c < 10; ++c) EXPECT_EQ(Shown(50 + c, 52), by_column[c]) << "column " << c;
    // Below the 6x6 mine and shot, rows 56..59 show the 10x10 layers only.
    EXPECT_EQ(Shown(51, 57), kHatch[0]);
    // Column 53 shows the shot in row 52 but the insect here, which proves that the shot ends
    // after six rows.
    EXPECT_EQ(Shown(53, 57), InsectColour(DirUp, 1));
    // The inactive red mine is not drawn; around the objects the arena shows.
    for (int x = 195; x < 215; ++x) EXPECT_EQ(Shown(x, 103), ArenaAt(x, 103));
    // The pixels just right and just left of the box, to catch a sprite drawn one column too wide
    // or too far over.
    EXPECT_EQ(Shown(60, 52), ArenaAt(60, 52));
    EXPECT_EQ(Shown(49, 52), ArenaAt(49, 52));
    // What is shown has to be the screen buffer entire, not a frame with something drawn on top
    // afterwards.
    EXPECT_EQ(std::memcmp(Video(), ScreenBuffer, ScreenSize), 0);
}

// Each stage lasts five frames, and the cases sit on both sides of every change. The age is raised
// before the picture is chosen: a square of age 5 becomes 6 in this frame and shows the second
// stage, while one of age 4 becomes 5 and still shows the first.
TEST_F(FrameTest, ASquareAgesOneStepAFrameAndShowsItsStage) {
    struct Case {
        uint8_t age_before;
        uint8_t colour;
    };
    const Case cases[] = {{0, kHatch[0]},  {4, kHatch[0]},  {5, kHatch[1]},  {9, kHatch[1]},
                          {10, kHatch[2]}, {14, kHatch[2]}, {15, kHatch[3]}, {19, kHatch[3]},
                          {20, kHatch[4]}, {24, kHatch[4]}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.age_before));
        // All cases share one match, so the tables are emptied or the square of the case before
        // would stay at the same place.
        Insects.SquareCount = 0;
        Insects.InsectCount = 0;
        AddSquare(120, 70, c.age_before);
        DrawFrame();
        // An assertion, because the next line reads entry 0 and means nothing if the square is
        // gone.
        ASSERT_EQ(Insects.SquareCount, 1);
        EXPECT_EQ(Insects.SquareAge[0], c.age_before + 1);
        EXPECT_EQ(Insects.InsectCount, 0);
        EXPECT_TRUE(BoxShows(120, 70, c.colour));
    }
}

// Age 25 becomes 26 in this frame, which removes the square and adds an insect at its place. The
// direction is predicted with Draws from the same seed: seed 1 gives 134775814, and four times
// that is below 2^32, so the direction is 0; seed 8 gives 1078206505, and four times that is just
// above 2^32, so it is 1.
TEST_F(FrameTest, ASquareHatchesInItsTwentySixthFrameAndTheInsectShowsAtOnce) {
    for (uint32_t seed : {1u, 2u, 3u, 5u, 8u, 13u, 21u}) {
        SCOPED_TRACE(seed);
        Insects.SquareCount = 0;
        Insects.InsectCount = 0;
        // An insect already in the table shows that the new one is appended behind it, at index 1,
        // and that the old one is still drawn.
        AddInsect(30, 30, DirLeft, 2);
        AddSquare(120, 70, 25);
        Draws draws{seed};
        const uint8_t dir = uint8_t(draws.Next(4));
        pc::RandSeed = seed;
        DrawFrame();
        EXPECT_EQ(Insects.SquareCount, 0);
        ASSERT_EQ(Insects.InsectCount, 2);
        EXPECT_EQ(Insects.InsectX[1], 120);
        EXPECT_EQ(Insects.InsectY[1], 70);
        EXPECT_EQ(Insects.InsectAnim[1], 1);
        EXPECT_EQ(Insects.InsectDir[1], dir);
        // Equal seeds mean the frame drew exactly one random number; an extra draw would change
        // every later random event of a match.
        EXPECT_EQ(pc::RandSeed, draws.seed);
        EXPECT_TRUE(BoxShows(120, 70, InsectColour(dir, 1)));   // no square picture under it
        EXPECT_TRUE(BoxShows(30, 30, InsectColour(DirLeft, 1)));
    }
}

// Two neighbours hatch in one frame, the hard case for removing entries while walking the table:
// once the square at index 1 is gone, the one from index 2 must still get its turn. The survivors
// close up in their old order and age as usual.
TEST_F(FrameTest, AHatchingSquareLeavesTheOthersInOrderAndTheNextIsStillHandled) {
    AddSquare(20, 20, 10);
    AddSquare(60, 20, 25);
    AddSquare(100, 20, 25);
    AddSquare(140, 20, 3);
    const uint32_t seed = 2024;
    Draws draws{seed};
    // The draws are made in table order. From seed 2024 the first is 2 and the second 1, so
    // exchanging the two hatching squares would give both insects a wrong direction.
    const uint8_t first = uint8_t(draws.Next(4));
    const uint8_t second = uint8_t(draws.Next(4));
    pc::RandSeed = seed;
    DrawFrame();
    ASSERT_EQ(Insects.SquareCount, 2);
    EXPECT_EQ(Insects.SquareX[0], 20);
    EXPECT_EQ(Insects.SquareAge[0], 11);
    EXPECT_EQ(Insects.SquareX[1], 140);
    EXPECT_EQ(Insects.SquareAge[1], 4);
    ASSERT_EQ(Insects.InsectCount, 2);
    EXPECT_EQ(Insects.InsectX[0], 60);
    EXPECT_EQ(Insects.InsectDir[0], first);
    EXPECT_EQ(Insects.InsectX[1], 100);
    EXPECT_EQ(Insects.InsectDir[1], second);
    EXPECT_TRUE(BoxShows(20, 20, kHatch[2]));
    EXPECT_TRUE(BoxShows(140, 20, kHatch[0]));
    EXPECT_TRUE(BoxShows(60, 20, InsectColour(first, 1)));
    EXPECT_TRUE(BoxShows(100, 20, InsectColour(second, 1)));
}

// The picture depends on the counter alone: below 4 the first, from 4 on the second. Drawing
// resets the counter at exactly 6 and leaves every other value listed here as it was, so 7, 9 and
// 255 stay put and keep the second picture.
struct AnimCase {
    uint8_t before;
    int picture;
    // The counter once the frame is drawn. Drawing does not count steps, so 3 stays 3.
    uint8_t after;
};
const AnimCase kAnimCases[] = {{0, 1, 0}, {1, 1, 1}, {3, 1, 3}, {4, 2, 4},    {5, 2, 5},
                               {6, 2, 0}, {7, 2, 7}, {9, 2, 9}, {255, 2, 255}};

// All four directions are tried with each counter, so a picture taken from the wrong row or column
// of the sprite set shows as a wrong colour.
TEST_F(FrameTest, InsectsShowTheirPictureForDirectionAndCounter) {
    for (uint8_t dir = 0; dir < 4; ++dir) {
        for (const AnimCase& c : kAnimCases) {
            SCOPED_TRACE(::testing::Message() << "dir " << int(dir) << " counter " << int(c.before));
            Insects.InsectCount = 0;
            AddInsect(77, 133, dir, c.before);
            DrawFrame();
            EXPECT_TRUE(BoxShows(77, 133, InsectColour(dir, c.picture)));
            EXPECT_EQ(Insects.InsectAnim[0], c.after);
        }
    }
}

TEST_F(FrameTest, PlayersShowTheirPictureForFacingAndCounter) {
    for (uint8_t facing = 0; facing < 4; ++facing) {
        for (const AnimCase& c : kAnimCases) {
            SCOPED_TRACE(::testing::Message() << "facing " << int(facing) << " counter " << int(c.before));
            Match.Players[Blue].Death = 0;
            Match.Players[Blue].X = 40;
            Match.Players[Blue].Y = 150;
            Match.Players[Blue].Facing = facing;
            Match.Players[Blue].Anim = c.before;
            Match.Players[Red].Death = 0;
            Match.Players[Red].X = 250;
            Match.Players[Red].Y = 20;
            // Red faces 3 - facing, which differs from blue's facing for every code from 0 to 3. A
            // drawing that used one player's facing for both would fail in each round.
            Match.Players[Red].Facing = uint8_t(3 - facing);
            Match.Players[Red].Anim = c.before;
            DrawFrame();
            EXPECT_TRUE(BoxShows(40, 150, BlueColour(facing, c.picture)));
            EXPECT_TRUE(BoxShows(250, 20, RedColour(uint8_t(3 - facing), c.picture)));
            EXPECT_EQ(Match.Players[Blue].Anim, c.after);
            EXPECT_EQ(Match.Players[Red].Anim, c.after);
        }
    }
}

TEST_F(FrameTest, AFacingOfTwoShowsTheRightPicturesAndADirectionOfTwoTheLeftOnes) {
    // The two codings are told apart by distinct art: mark the right-facing players' and the
    // left-heading insect's sprites and check that those are the ones drawn.
    Fill(BlueRight1, 211);
    // The marks 211 to 214 are above every colour PaintSprites hands out, so they can come from
    // these four sprites alone.
    Fill(RedRight1, 212);
    Fill(InsectLeft1, 213);
    Fill(ShotLeft, 214);
    Match.Players[Blue].Death = 0;
    Match.Players[Blue].X = 20;
    Match.Players[Blue].Y = 20;
    Match.Players[Blue].Facing = FacingRight;
    Match.Players[Blue].Anim = 0;
    Match.Players[Red].Death = 0;
    Match.Players[Red].X = 290;
    Match.Players[Red].Y = 20;
    Match.Players[Red].Facing = FacingRight;
    Match.Players[Red].Anim = 0;
    AddInsect(150, 100, DirLeft, 0);
    Shots.ShotCount = 1;
    Shots.ShotX[0] = 200;
    Shots.ShotY[0] = 100;
    Shots.ShotDir[0] = DirLeft;
    DrawFrame();
    EXPECT_TRUE(BoxShows(20, 20, 211));
    EXPECT_TRUE(BoxShows(290, 20, 212));
    EXPECT_TRUE(BoxShows(150, 100, 213));
    EXPECT_TRUE(BoxShows(200, 100, 214, 6));
}

TEST_F(FrameTest, ShotsAndMinesAreSixBySix) {
    // The shots stand 30 apart, leaving arena between them, so the first pixel past each one can
    // be checked.
    const int16_t xs[4] = {30, 60, 90, 120};
    Shots.ShotCount = 4;
    for (uint8_t d = 0; d < 4; ++d) {
        Shots.ShotX[d] = xs[d];
        Shots.ShotY[d] = 40;
        Shots.ShotDir[d] = d;
    }
    Match.Players[Blue].MineActive = 1;
    Match.Players[Blue].MineX = 200;
    Match.Players[Blue].MineY = 40;
    Match.Players[Red].MineActive = 1;
    Match.Players[Red].MineX = 230;
    Match.Players[Red].MineY = 40;
    DrawFrame();
    for (uint8_t d = 0; d < 4; ++d) {
        SCOPED_TRACE(int(d));
        EXPECT_TRUE(BoxShows(xs[d], 40, ShotColour(d), 6));
        // The first pixel to the right and the first one below must be arena; a shot drawn in the
        // 10x10 size would cover both.
        EXPECT_EQ(Shown(xs[d] + 6, 40), ArenaAt(xs[d] + 6, 40));
        EXPECT_EQ(Shown(xs[d], 46), ArenaAt(xs[d], 46));
    }
    EXPECT_TRUE(BoxShows(200, 40, kMine, 6));
    EXPECT_TRUE(BoxShows(230, 40, kMine, 6));
    EXPECT_EQ(Shown(206, 40), ArenaAt(206, 40));
}

TEST_F(FrameTest, DeadPlayersAreNotDrawn) {
    struct Case {
        uint8_t blue_death, red_death;
    };
    // Any value other than 0 counts as dead, so 5 and 129 are tried beside 1. The last case, with
    // both alive, shows that the players do appear at these places.
    for (const Case c : {Case{1, 0}, Case{0, 1}, Case{5, 129}, Case{0, 0}}) {
        SCOPED_TRACE(::testing::Message() << int(c.blue_death) << " " << int(c.red_death));
        Match.Players[Blue].Death = c.blue_death;
        Match.Players[Red].Death = c.red_death;
        Match.Players[Blue].X = 10;
        Match.Players[Blue].Y = 10;
        Match.Players[Blue].Facing = FacingRight;
        Match.Players[Blue].Anim = 0;
        Match.Players[Red].X = 300;
        Match.Players[Red].Y = 10;
        Match.Players[Red].Facing = FacingLeft;
        Match.Players[Red].Anim = 0;
        DrawFrame();
        // Compared with the condition itself, so the check works both ways: a living player must
        // be seen and a dead one must not.
        EXPECT_EQ(BoxShows(10, 10, BlueColour(FacingRight, 1)), c.blue_death == 0);
        EXPECT_EQ(BoxShows(300, 10, RedColour(FacingLeft, 1)), c.red_death == 0);
        if (c.blue_death != 0) {
            // BoxShows is already false when one pixel differs, so a pixel inside the box is
            // checked too, to show that the arena is there.
            EXPECT_EQ(Shown(13, 13), ArenaAt(13, 13));
        }
        if (c.red_death != 0) {
            EXPECT_EQ(Shown(303, 13), ArenaAt(303, 13));
        }
    }
}

TEST_F(FrameTest, AWalkingObjectShowsEachPictureForThreeSteps) {
    // Ten frames of an insect counting one step a frame (as the insect pass does).
    AddInsect(150, 60, DirDown, 1);
    std::vector<int> pictures;
    for (int frame = 0; frame < 10; ++frame) {
        DrawFrame();
        // A 0 stands for neither picture filling the box and matches nothing in the expected list.
        pictures.push_back(BoxShows(150, 60, InsectColour(DirDown, 1)) ? 1
                           : BoxShows(150, 60, InsectColour(DirDown, 2)) ? 2
                                                                         : 0);
        // Drawing does not advance the counter, so the test does it. At 6 the second picture
        // shows, DrawFrame sets the counter to 0, and this line makes it 1: a cycle of six frames,
        // three for each picture.
        ++Insects.InsectAnim[0];
    }
    // Counter 1, 2, 3 | 4, 5, 6 -> 0 | 1, 2, 3 | 4 ...
    const std::vector<int> expected = {1, 1, 1, 2, 2, 2, 1, 1, 1, 2};
    EXPECT_EQ(pictures, expected);
}

// ---------------------------------------------------------------------------------------
// The real binary: the first pair of squares through its stages to the hatching.

// A 10x10 sprite read from one of the built game's .imm files (x, y, colour groups).
std::vector<uint8_t> BuiltSprite10(const std::string& name) {
    // Pixels the file does not list stay 0, which is transparent.
    std::vector<uint8_t> sprite(100, 0);
    // A file that cannot be opened gives an all-transparent sprite, and ShotShows finds such a
    // sprite nowhere.
    std::ifstream in(support::BuiltGameDir() + "/gfx/" + name);
    int x = 0, y = 0, colour = 0;
    while (in >> x >> y >> colour) {
        // Points outside the 10x10 box are passed over. The index is column first, the same layout
        // as the game's sprites.
        if (x >= 0 && x < 10 && y >= 0 && y < 10) sprite[10 * x + y] = uint8_t(colour);
    }
    return sprite;
}

// Every opaque pixel of the sprite shows in the shot with the box at (x, y).
bool ShotShows(const support::Png& png, const std::vector<uint8_t>& sprite, int x, int y) {
    // Stays false for a sprite without opaque pixels, which would otherwise match at every place.
    bool any = false;
    for (int dx = 0; dx < 10; ++dx) {
        for (int dy = 0; dy < 10; ++dy) {
            const uint8_t c = sprite[10 * dx + dy];
            if (c == 0) continue;
            any = true;
            // The picture is stored by rows with three bytes a pixel: with a width of 320, the
            // pixel at x = 2, y = 1 starts at (320 + 2) * 3 = 966.
            const size_t at = (size_t(y + dy) * size_t(png.width) + size_t(x + dx)) * 3;
            for (int k = 0; k < 3; ++k) {
                const uint8_t v = pc::kDefaultPalette[c][k];
                // Palette values have six bits, and the picture has eight. The top two bits are
                // repeated at the bottom so that the range is filled: 63 becomes 252 + 3 = 255,
                // and 32 becomes 128 + 2 = 130.
                if (png.rgb[at + size_t(k)] != uint8_t((v << 2) | (v >> 4))) return false;
            }
        }
    }
    return any;
}

// The top left corner of a sprite's box.
struct Place {
    int x, y;
};

// Tries every corner in the given columns. Corners stop at x = 310 and y = 190, the last ones with
// a whole 10x10 box on the screen, since ShotShows does not check its bounds; a caller may
// therefore pass 319 for the right half.
std::vector<Place> PlacesShowing(const support::Png& png, const std::vector<uint8_t>& sprite, int x_from,
                                 int x_to) {
    std::vector<Place> places;
    for (int y = 0; y <= 190; ++y) {
        for (int x = x_from; x <= x_to && x <= 310; ++x) {
            if (ShotShows(png, sprite, x, y)) places.push_back({x, y});
        }
    }
    return places;
}

TEST(FrameEndToEnd, TheFirstSquaresShowFiveStagesAndHatchInTheirTwentySixthFrame) {
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    const std::string d = dir.path() + "/";
    // Any key, then play; the set-up frame, then the frames of the loop.
    const std::string script = "tap Space\nframes 1\ntap Enter\nframes 1\n"
                               "frames 1\nshot " + d + "f1.png\n"
                               "frames 4\nshot " + d + "f5.png\n"
                               "frames 1\nshot " + d + "f6.png\n"
                               "frames 19\nshot " + d + "f25.png\n"
                               "frames 1\nshot " + d + "f26.png\n";
    // The frame counts in the script add up to the numbers in the picture names: 1, then 5, 6, 25
    // and 26 frames of the loop. A square placed in the first of them has age n after frame n.
    const support::RunResult run = support::RunHeadless(dir.path(), script, {{"KORVELT_CLOCK", "10:20:30.40"}});
    EXPECT_EQ(run.exit_code, 255) << run.err;   // the script ends inside the match

    const std::vector<uint8_t> stage1 = BuiltSprite10("quadr1.imm");
    const std::vector<uint8_t> stage2 = BuiltSprite10("quadr2.imm");
    const std::vector<uint8_t> stage5 = BuiltSprite10("quadr5.imm");
    // First pictures are enough, because a newly hatched insect has counter 1. All four directions
    // are needed, as the direction is drawn at random.
    const std::vector<uint8_t> insects[4] = {BuiltSprite10("nemsu1.imm"), BuiltSprite10("nemgiu1.imm"),
                                             BuiltSprite10("nemsin1.imm"), BuiltSprite10("nemdex1.imm")};
    support::Png f1, f5, f6, f25, f26;
    ASSERT_TRUE(f1.Load(d + "f1.png"));
    ASSERT_TRUE(f5.Load(d + "f5.png"));
    ASSERT_TRUE(f6.Load(d + "f6.png"));
    ASSERT_TRUE(f25.Load(d + "f25.png"));
    ASSERT_TRUE(f26.Load(d + "f26.png"));

    // The first frame of the loop places one square in each half.
    const std::vector<Place> left = PlacesShowing(f1, stage1, 0, 159);
    const std::vector<Place> right = PlacesShowing(f1, stage1, 160, 319);
    // Exactly one match in each half gives a sure place to follow through the later pictures; with
    // none, left[0] below would not exist.
    ASSERT_EQ(left.size(), 1u);
    ASSERT_EQ(right.size(), 1u);
    for (const Place& p : {left[0], right[0]}) {
        SCOPED_TRACE(::testing::Message() << p.x << "," << p.y);
        EXPECT_TRUE(ShotShows(f5, stage1, p.x, p.y));    // age 5: still the first stage
        EXPECT_TRUE(ShotShows(f6, stage2, p.x, p.y));    // age 6: the second
        EXPECT_TRUE(ShotShows(f25, stage5, p.x, p.y));   // age 25: the last
        EXPECT_FALSE(ShotShows(f26, stage5, p.x, p.y));  // age 26: gone, an insect instead
        bool insect = false;
        for (const std::vector<uint8_t>& picture : insects) insect = insect || ShotShows(f26, picture, p.x, p.y);
        EXPECT_TRUE(insect);
    }
}

// The frame's loops by every path the processor has (the masked moves, compiled into loops of
// their own, and the 16-byte moves) draw the same frame: the game's own sprites, with their
// transparent pixels, at every kind of place, the screen's edges and beyond them included,
// and the squares aging and hatching as they draw.
TEST(FrameByEachPath, TheMaskedLoopsAndThePlainOnesDrawTheSameFrame) {
    support::Machine machine;
    // Done before LoadSprites, which then finds the game's pictures in the machine's own
    // directory.
    std::filesystem::copy(std::string(KORVELT_BUILT_GAME_DIR) + "/gfx", machine.dir.path() + "/gfx");
    AllocateScreenBuffers();
    LoadSprites();
    // A fixed seed makes every run try the same forty sets, so a failure can be repeated by its
    // set number.
    std::mt19937 random(26);
    // Gives a coordinate from -size to most + size - 1. For a 10-wide sprite on 320 columns that
    // is -10 to 329, so sprites land inside, across an edge, and wholly outside on either side.
    const auto place = [&](int size, int most) { return int16_t(int(random() % uint32_t(most + 2 * size)) - size); };
    const bool masked_available = MaskedRowMovesAvailable();
    for (int set = 0; set < 40; ++set) {
        ResetMatchState();
        for (uint32_t i = 0; i < ScreenSize; ++i) ArenaBuffer[i] = uint8_t(random() % 4 == 0 ? StainColour : FloorColour);
        // Ages stay below HatchAge, so the squares enter the frame unhatched, and the oldest can
        // hatch while it is drawn.
        for (int i = int(random() % 100); i > 0; --i)
            matchtest::AddSquare(place(10, ScreenWidth), place(10, ScreenHeight), uint8_t(random() % HatchAge));
        // Codes 4 and 5 lie past the four directions on purpose; the two paths have to agree on
        // those as well. The same range is used for shots and for the players' facing.
        for (int i = int(random() % 126); i > 0; --i)
            matchtest::AddInsect(place(10, ScreenWidth), place(10, ScreenHeight), uint8_t(random() % 6), uint8_t(random() % 7));
        Shots.ShotCount = uint8_t(random() % (MaxShots + 1));
        for (int i = 0; i < Shots.ShotCount; ++i) {
            Shots.ShotX[i] = place(6, ScreenWidth);
            Shots.ShotY[i] = place(6, ScreenHeight);
            Shots.ShotDir[i] = uint8_t(random() % 6);
        }
        for (Player& p : Match.Players) {
            p.X = place(10, ScreenWidth);
            p.Y = place(10, ScreenHeight);
            p.Facing = uint8_t(random() % 6);
            p.Anim = uint8_t(random() % 7);
            p.Death = uint8_t(random() % 3 == 0);
            p.MineActive = uint8_t(random() % 2);
            p.MineX = place(6, ScreenWidth);
            p.MineY = place(6, ScreenHeight);
        }
        // DrawFrame changes what it draws: counters wrap, squares age, hatch and leave the table.
        // Both passes must start from the same state, or their frames would differ for reasons
        // that have nothing to do with the loops.
        const MatchState match = Match;
        const InsectTables insects = Insects;
        // The seed is kept too, since a hatching square draws its direction from it.
        const uint32_t seed = pc::RandSeed = uint32_t(random());
        std::vector<uint8_t> frames[2];
        for (const bool masked : {false, true}) {
            // Without masked moves on this processor just the plain path is drawn, and the
            // comparison below is skipped.
            if (masked && !masked_available) continue;
            Match = match;
            Insects = insects;
            pc::RandSeed = seed;
            MaskedRowMoves = masked;
            DrawFrame();
            // Copied out because the second pass draws over the same video memory. The flag is the
            // index: 0 for the plain path, 1 for the masked one.
            frames[masked].assign(pc::VideoMemory(), pc::VideoMemory() + ScreenSize);
        }
        if (masked_available) {
            ASSERT_EQ(frames[0], frames[1]) << "set " << set;
        }
    }
    // The switch is global and outlasts this test, so it is left at what the processor can do.
    MaskedRowMoves = masked_available;
    ReleaseScreenBuffers();
}

}  // namespace
