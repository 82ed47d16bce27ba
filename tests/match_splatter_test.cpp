// Splatter: the ten particles of a death, their flow over the floor of the last frame shown
// and the stains they leave in the arena.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "graphics/video.h"
#include "match/reference_rules.h"
#include "match/splatter.h"
#include "match/state.h"
#include "platform/clock.h"
#include "platform/video.h"
#include "match_fixture.h"
#include "support/test_support.h"

namespace {

using matchtest::AddParticle;
using matchtest::ArenaAt;
using matchtest::Draws;
using matchtest::SeedWhere;
using matchtest::SetVideo;
using matchtest::Video;

struct Point {
    int16_t x, y;
};

// Offsets of the ten particles in the victim's box, by direction.
const Point kStart[4][10] = {
    {{0, 6}, {1, 7}, {2, 8}, {3, 9}, {4, 9}, {5, 9}, {6, 9}, {7, 8}, {8, 7}, {9, 6}},
    {{0, 3}, {1, 2}, {2, 1}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 1}, {8, 2}, {9, 3}},
    {{6, 0}, {7, 1}, {8, 2}, {9, 3}, {9, 4}, {9, 5}, {9, 6}, {8, 7}, {7, 8}, {6, 9}},
    {{3, 0}, {2, 1}, {1, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {1, 7}, {2, 8}, {3, 9}},
};
const Point kStep[4] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};

class SplatterTest : public matchtest::FloorTest {
protected:
    static int StainsInArena() {
        int n = 0;
        for (uint32_t i = 0; i < ScreenSize; ++i) n += ArenaBuffer[i] == StainColour ? 1 : 0;
        return n;
    }
};

TEST_F(SplatterTest, ADeathAddsTenParticlesAlongTheEdgeTheBlowCameFrom) {
    for (uint8_t d = 0; d < 4; ++d) {
        SCOPED_TRACE(int(d));
        Splatter.SplatterCount = 0;
        MakeSplatter(120, 80, d);
        ASSERT_EQ(Splatter.SplatterCount, 10);
        for (int k = 0; k < 10; ++k) {
            EXPECT_EQ(Splatter.SplatterX[k], 120 + kStart[d][k].x) << k;
            EXPECT_EQ(Splatter.SplatterY[k], 80 + kStart[d][k].y) << k;
            EXPECT_EQ(Splatter.SplatterDir[k], d) << k;
        }
    }
}

TEST_F(SplatterTest, TwoDeathsAddTwentyTheSecondAfterTheFirst) {
    MakeSplatter(10, 20, DirUp);
    MakeSplatter(200, 150, DirLeft);
    ASSERT_EQ(Splatter.SplatterCount, 20);
    EXPECT_EQ(Splatter.SplatterX[9], 10 + 9);
    EXPECT_EQ(Splatter.SplatterDir[9], DirUp);
    EXPECT_EQ(Splatter.SplatterX[10], 200 + 6);
    EXPECT_EQ(Splatter.SplatterY[10], 150);
    EXPECT_EQ(Splatter.SplatterDir[19], DirLeft);
}

TEST_F(SplatterTest, AFullTableDropsTheParticlesThatDoNotFit) {
    struct Case {
        uint8_t before, after;
    };
    for (const Case c : {Case{140, 150}, Case{145, 150}, Case{149, 150}, Case{150, 150}}) {
        SCOPED_TRACE(int(c.before));
        Splatter.SplatterCount = 0;
        for (int i = 0; i < c.before; ++i) AddParticle(1, 1, DirDown);
        MakeSplatter(50, 50, DirRight);
        EXPECT_EQ(Splatter.SplatterCount, c.after);
        // The old entries are untouched; the new ones that fit are the first of the ten.
        EXPECT_EQ(Splatter.SplatterX[c.before - 1], 1);
        for (int k = 0; k < c.after - c.before; ++k) {
            EXPECT_EQ(Splatter.SplatterX[c.before + k], 50 + kStart[DirRight][k].x);
            EXPECT_EQ(Splatter.SplatterY[c.before + k], 50 + kStart[DirRight][k].y);
        }
    }
}

TEST_F(SplatterTest, AStepOntoFloorMovesAndStainsTheNewPlaceOnly) {
    for (uint8_t d = 0; d < 4; ++d) {
        for (const uint8_t ahead : {FloorColour, StainColour}) {
            SCOPED_TRACE(::testing::Message() << int(d) << " onto " << int(ahead));
            std::memset(ArenaBuffer, FloorColour, ScreenSize);
            std::memset(Video(), FloorColour, ScreenSize);
            const int16_t nx = int16_t(100 + kStep[d].x), ny = int16_t(100 + kStep[d].y);
            SetVideo(nx, ny, ahead);
            Splatter.SplatterCount = 0;
            AddParticle(100, 100, d);
            Splatter.SplatterMoved = 1;
            StepSplatter(0);
            EXPECT_EQ(Splatter.SplatterX[0], nx);
            EXPECT_EQ(Splatter.SplatterY[0], ny);
            EXPECT_EQ(Splatter.SplatterMoved, 1);
            EXPECT_EQ(ArenaAt(nx, ny), StainColour);
            EXPECT_EQ(ArenaAt(100, 100), FloorColour);   // the start is never stained
            EXPECT_EQ(StainsInArena(), 1);
        }
    }
}

TEST_F(SplatterTest, ABlockedStepStaysLeavesNoStainAndClearsTheFlag) {
    struct Case {
        int16_t x, y;
        uint8_t dir;
        int bx, by;          // the pixel made non-floor (or -1: the screen edge blocks)
        uint8_t colour;
    };
    const Case cases[] = {
        {100, 100, DirUp, 100, 99, BlockColour}, {100, 100, DirDown, 100, 101, 7},
        {100, 100, DirLeft, 99, 100, 200},       {100, 100, DirRight, 101, 100, BlockColour},
        {0, 50, DirLeft, -1, -1, 0},             {319, 50, DirRight, -1, -1, 0},
        {50, 0, DirUp, -1, -1, 0},               {50, 199, DirDown, -1, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " dir " << int(c.dir));
        std::memset(Video(), FloorColour, ScreenSize);
        std::memset(ArenaBuffer, FloorColour, ScreenSize);
        if (c.bx >= 0) SetVideo(c.bx, c.by, c.colour);
        Splatter.SplatterCount = 0;
        AddParticle(c.x, c.y, c.dir);
        Splatter.SplatterMoved = 1;
        StepSplatter(0);
        EXPECT_EQ(Splatter.SplatterX[0], c.x);
        EXPECT_EQ(Splatter.SplatterY[0], c.y);
        EXPECT_EQ(Splatter.SplatterMoved, 0);
        EXPECT_EQ(StainsInArena(), 0);
    }
}

TEST_F(SplatterTest, ObstaclesAreReadFromTheLastFrameShownNotFromTheArena) {
    // The arena has a block that the shown frame does not: the particle flows over it.
    ArenaBuffer[320 * 100 + 101] = BlockColour;
    AddParticle(100, 100, DirRight);
    Splatter.SplatterMoved = 1;
    StepSplatter(0);
    EXPECT_EQ(Splatter.SplatterX[0], 101);
    EXPECT_EQ(ArenaAt(101, 100), StainColour);
    EXPECT_EQ(Video()[320 * 100 + 101], FloorColour);   // the shown frame is not painted
}

TEST_F(SplatterTest, AFreeParticleFlowsTwoPixelsAndEndsOnlyOnADrawOfOne) {
    for (const bool ends : {false, true}) {
        SCOPED_TRACE(ends);
        std::memset(ArenaBuffer, FloorColour, ScreenSize);
        Splatter.SplatterCount = 0;
        AddParticle(100, 100, DirDown);
        const uint32_t seed = SeedWhere([&](Draws& d) { return (d.Next(10) == 1) == ends; });
        pc::RandSeed = seed;
        MoveSplatter();
        EXPECT_EQ(Splatter.SplatterCount, ends ? 0 : 1);
        if (!ends) {
            EXPECT_EQ(Splatter.SplatterY[0], 102);
        }
        EXPECT_EQ(ArenaAt(100, 101), StainColour);
        EXPECT_EQ(ArenaAt(100, 102), StainColour);
        EXPECT_EQ(StainsInArena(), 2);
        Draws draws{seed};
        draws.Next(10);
        EXPECT_EQ(pc::RandSeed, draws.seed);
    }
}

TEST_F(SplatterTest, AParticleBlockedInEitherStepEndsInThatFrameAfterItsDraw) {
    struct Case {
        int wall_y;      // a wall row under the particle at y 100, heading down
        int stains;
    };
    for (const Case c : {Case{101, 0}, Case{102, 1}}) {
        SCOPED_TRACE(c.wall_y);
        std::memset(Video(), FloorColour, ScreenSize);
        std::memset(ArenaBuffer, FloorColour, ScreenSize);
        std::memset(Video() + 320 * c.wall_y, BlockColour, 320);
        Splatter.SplatterCount = 0;
        AddParticle(100, 100, DirDown);
        // A draw that would keep a free particle: only the block ends it.
        const uint32_t seed = SeedWhere([](Draws& d) { return d.Next(10) != 1; });
        pc::RandSeed = seed;
        MoveSplatter();
        EXPECT_EQ(Splatter.SplatterCount, 0);
        EXPECT_EQ(StainsInArena(), c.stains);
        Draws draws{seed};
        draws.Next(10);   // drawn for a blocked particle too
        EXPECT_EQ(pc::RandSeed, draws.seed);
    }
}

TEST_F(SplatterTest, ARemovalMovesTheRestDownAndTheNextIsHandledInTheSamePass) {
    // Three particles; the middle one faces a block and goes, the third moves into its
    // place and still takes its two steps in this pass.
    AddParticle(10, 50, DirRight);
    AddParticle(60, 50, DirLeft);
    AddParticle(100, 150, DirUp);
    SetVideo(59, 50, BlockColour);
    const uint32_t seed = SeedWhere([](Draws& d) {
        return d.Next(10) != 1 && d.Next(10) != 1 && d.Next(10) != 1;
    });
    pc::RandSeed = seed;
    MoveSplatter();
    ASSERT_EQ(Splatter.SplatterCount, 2);
    EXPECT_EQ(Splatter.SplatterX[0], 12);
    EXPECT_EQ(Splatter.SplatterY[0], 50);
    EXPECT_EQ(Splatter.SplatterDir[0], DirRight);
    EXPECT_EQ(Splatter.SplatterX[1], 100);
    EXPECT_EQ(Splatter.SplatterY[1], 148);
    EXPECT_EQ(Splatter.SplatterDir[1], DirUp);
    Draws draws{seed};
    for (int i = 0; i < 3; ++i) draws.Next(10);
    EXPECT_EQ(pc::RandSeed, draws.seed);
}

TEST_F(SplatterTest, ADeathLeavesATrailThroughTheBoxAndBeyondUntilEveryParticleIsGone) {
    // A victim at (150, 100) hit from below by a shot flying up: the particles start along
    // the box's bottom edge and flow upwards to the wall at row 60.
    std::memset(Video() + 320 * 60, BlockColour, 320);
    pc::RandSeed = 31337;
    MakeSplatter(150, 100, DirUp);
    for (int frame = 0; frame < 200 && Splatter.SplatterCount > 0; ++frame) MoveSplatter();
    EXPECT_EQ(Splatter.SplatterCount, 0);
    // Every stain lies in a column of the box, above a particle's start, below the wall.
    std::vector<int> lowest(320, -1);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            if (ArenaAt(x, y) != StainColour) continue;
            ASSERT_GE(x, 150);
            ASSERT_LE(x, 159);
            EXPECT_GT(y, 60);
            EXPECT_LT(y, 100 + kStart[DirUp][x - 150].y) << x;
        }
    }
    // Each column's trail is unbroken from just above its start.
    for (int k = 0; k < 10; ++k) {
        const int x = 150 + k;
        int y = 100 + kStart[DirUp][k].y - 1;
        while (y > 60 && ArenaAt(x, y) == StainColour) --y;
        for (; y > 60; --y) EXPECT_NE(ArenaAt(x, y), StainColour) << x << "," << y;
    }
}

}  // namespace
