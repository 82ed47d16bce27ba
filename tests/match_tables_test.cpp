// Passes over the ordered tables that remove entries as they go: the survivors, their order
// and their fields must be those of removing one entry at a time and moving every later
// entry down, whatever the number removed in one pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "graphics/video.h"
#include "match/reference_rules.h"
#include "match/mines.h"
#include "match/splatter.h"
#include "match/state.h"
#include "platform/clock.h"
#include "platform/video.h"
#include "shell/settings.h"
#include "sound/cues.h"
#include "match_fixture.h"
#include "support/test_support.h"

namespace {

using matchtest::Draws;
using matchtest::Video;

struct Particle {
    int16_t x, y;
    uint8_t dir;
};

bool operator==(const Particle& a, const Particle& b) {
    return a.x == b.x && a.y == b.y && a.dir == b.dir;
}

bool Floor(int16_t x, int16_t y) {
    if (x < 0 || x >= 320 || y < 0 || y >= 200) return false;
    const uint8_t c = Video()[320 * y + x];
    return c == FloorColour || c == StainColour;
}

// The pass as a plain list: a particle takes two steps, then the draw; a removal erases it
// and the next particle takes its place and its turn. A heading past right goes right. The
// last particle's moved flag goes to *last_moved, when given.
std::vector<Particle> ModelPass(std::vector<Particle> table, Draws& draws, std::vector<uint8_t>& arena,
                                uint8_t* last_moved = nullptr) {
    const int16_t dx[4] = {0, 0, -1, 1};
    const int16_t dy[4] = {-1, 1, 0, 0};
    size_t i = 0;
    while (i < table.size()) {
        Particle& p = table[i];
        const int way = std::min<int>(p.dir, 3);
        bool moved = true;
        for (int step = 0; step < 2; ++step) {
            const int16_t x = int16_t(p.x + dx[way]);
            const int16_t y = int16_t(p.y + dy[way]);
            if (Floor(x, y)) {
                p.x = x;
                p.y = y;
                arena[size_t(320 * y + x)] = StainColour;
            } else {
                moved = false;
            }
        }
        if (last_moved != nullptr) *last_moved = moved ? 1 : 0;
        if (draws.Next(10) == 1 || !moved) {
            table.erase(table.begin() + long(i));
        } else {
            ++i;
        }
    }
    return table;
}

using TablesTest = matchtest::FloorTest;

TEST_F(TablesTest, ASplatterPassThatRemovesManyKeepsTheSurvivorsInOrderWithTheirFields) {
    // A full table on a floor with a block in front of every third particle: in one pass
    // about a third go blocked and a tenth of the rest on their draw, scattered through
    // the table, first and last entries included.
    Draws place{7};
    std::vector<Particle> start;
    for (int i = 0; i < MaxSplatter; ++i) {
        const Particle p{int16_t(20 + place.Next(280)), int16_t(20 + place.Next(160)), uint8_t(i % 4)};
        start.push_back(p);
        if (i % 3 == 0 || i == MaxSplatter - 1) {
            const int16_t dx[4] = {0, 0, -1, 1};
            const int16_t dy[4] = {-1, 1, 0, 0};
            Video()[320 * (p.y + 2 * dy[p.dir]) + p.x + 2 * dx[p.dir]] = BlockColour;
        }
    }
    for (int pass = 0; pass < 3; ++pass) {
        std::vector<Particle> before;
        for (uint8_t i = 0; i < Splatter.SplatterCount; ++i) before.push_back({Splatter.SplatterX[i], Splatter.SplatterY[i], Splatter.SplatterDir[i]});
        if (pass == 0) {
            before = start;
            Splatter.SplatterCount = 0;
            for (const Particle& p : start) {
                Splatter.SplatterX[Splatter.SplatterCount] = p.x;
                Splatter.SplatterY[Splatter.SplatterCount] = p.y;
                Splatter.SplatterDir[Splatter.SplatterCount] = p.dir;
                ++Splatter.SplatterCount;
            }
        }
        std::vector<uint8_t> arena(ArenaBuffer, ArenaBuffer + ScreenSize);
        pc::RandSeed = 1000u + uint32_t(pass);
        Draws draws{pc::RandSeed};
        const std::vector<Particle> expected = ModelPass(before, draws, arena);
        // The blocked third goes in the first pass; later passes lose the draws' tenth.
        ASSERT_GE(before.size() - expected.size(), pass == 0 ? 50u : 3u) << "pass " << pass;

        MoveSplatter();
        ASSERT_EQ(Splatter.SplatterCount, expected.size()) << "pass " << pass;
        for (uint8_t i = 0; i < Splatter.SplatterCount; ++i) {
            EXPECT_EQ((Particle{Splatter.SplatterX[i], Splatter.SplatterY[i], Splatter.SplatterDir[i]}), expected[i])
                << "pass " << pass << " entry " << int(i);
        }
        EXPECT_EQ(pc::RandSeed, draws.seed) << "one draw per particle";
        EXPECT_EQ(std::memcmp(ArenaBuffer, arena.data(), ScreenSize), 0) << "pass " << pass;
    }
}

TEST_F(TablesTest, ParticlesAtTheScreensEdgesMoveAndStainAsTheRuleSays) {
    // Particles in every direction at every distance up to four from each edge and corner,
    // and one just off the screen, on a floor with blocks here and there, a full table at a
    // time: the pass reads, stains and keeps them as the plain rule does.
    Draws place{11};
    for (uint32_t i = 0; i < ScreenSize; ++i) Video()[i] = place.Next(4) == 0 ? BlockColour : FloorColour;
    std::vector<Particle> all;
    const int16_t xs[] = {-1, 0, 1, 2, 3, 4, 160, 315, 316, 317, 318, 319, 320};
    const int16_t ys[] = {-1, 0, 1, 2, 3, 4, 100, 195, 196, 197, 198, 199, 200};
    for (uint8_t d = DirUp; d <= DirRight; ++d) {
        for (int16_t x : xs) {
            for (int16_t y : ys) {
                if (x < 5 || x > 314 || y < 5 || y > 194) all.push_back({x, y, d});
            }
        }
    }
    for (size_t first = 0; first < all.size(); first += MaxSplatter) {
        const size_t end = std::min(all.size(), first + MaxSplatter);
        const std::vector<Particle> start(all.begin() + long(first), all.begin() + long(end));
        Splatter.SplatterCount = 0;
        for (const Particle& p : start) matchtest::AddParticle(p.x, p.y, p.dir);
        std::vector<uint8_t> arena(ArenaBuffer, ArenaBuffer + ScreenSize);
        pc::RandSeed = uint32_t(77 + first);
        Draws draws{pc::RandSeed};
        const std::vector<Particle> expected = ModelPass(start, draws, arena);
        MoveSplatter();
        ASSERT_EQ(Splatter.SplatterCount, expected.size()) << "from particle " << first;
        for (uint8_t i = 0; i < Splatter.SplatterCount; ++i) {
            EXPECT_EQ((Particle{Splatter.SplatterX[i], Splatter.SplatterY[i], Splatter.SplatterDir[i]}), expected[i]) << "entry " << int(i);
        }
        EXPECT_EQ(pc::RandSeed, draws.seed);
        EXPECT_EQ(std::memcmp(ArenaBuffer, arena.data(), ScreenSize), 0) << "from particle " << first;
    }
}

TEST_F(TablesTest, APassOverParticlesWhollyInsideTheScreenMovesStainsAndKeepsAsThePlainRuleSays) {
    // Tables of particles that all lie two pixels or more inside the screen, crowded at the
    // first and last such places, on a floor with blocks; now and then one particle a pixel
    // further out or one heading past right, which takes the pass off its straight path.
    // Floor round the screen, where the rule sees none, would show a read off its top or bottom.
    matchtest::FloorRoundTheScreen round;
    Draws paint{13};
    for (uint32_t i = 0; i < ScreenSize; ++i) Video()[i] = paint.Next(4) == 0 ? BlockColour : FloorColour;
    const auto coordinate = [](Draws& draw, int16_t last) {
        const uint16_t where = draw.Next(4);
        if (where == 0) return int16_t(2 + draw.Next(3));              // 2, 3, 4
        if (where == 1) return int16_t(last - draw.Next(3));           // last - 2 .. last
        return int16_t(2 + draw.Next(uint16_t(last - 1)));             // anywhere inside
    };
    int removed = 0, kept = 0;
    for (uint32_t seed = 1; seed <= 3000; ++seed) {
        SCOPED_TRACE(seed);
        Draws draw{seed};
        std::vector<Particle> start;
        for (int i = draw.Next(MaxSplatter + 1); i > 0; --i) {
            start.push_back({coordinate(draw, ScreenWidth - 3), coordinate(draw, ScreenHeight - 3), uint8_t(draw.Next(4))});
        }
        if (!start.empty() && draw.Next(8) == 0) {
            Particle& p = start[draw.Next(uint16_t(start.size()))];
            switch (draw.Next(5)) {
                case 0: p.x = 1; break;
                case 1: p.x = ScreenWidth - 2; break;
                case 2: p.y = 1; break;
                case 3: p.y = ScreenHeight - 2; break;
                default: p.dir = uint8_t(4 + draw.Next(252)); break;
            }
        }
        Splatter.SplatterCount = 0;
        for (const Particle& p : start) matchtest::AddParticle(p.x, p.y, p.dir);
        const uint8_t moved_before = uint8_t(draw.Next(2));
        Splatter.SplatterMoved = moved_before;
        std::vector<uint8_t> arena(ArenaBuffer, ArenaBuffer + ScreenSize);
        pc::RandSeed = draw.seed;
        Draws draws{pc::RandSeed};
        uint8_t last_moved = moved_before;
        const std::vector<Particle> expected = ModelPass(start, draws, arena, &last_moved);
        removed += int(start.size() - expected.size());
        kept += int(expected.size());

        MoveSplatter();
        ASSERT_EQ(Splatter.SplatterCount, expected.size());
        for (uint8_t i = 0; i < Splatter.SplatterCount; ++i) {
            ASSERT_EQ((Particle{Splatter.SplatterX[i], Splatter.SplatterY[i], Splatter.SplatterDir[i]}), expected[i]) << "entry " << int(i);
        }
        ASSERT_EQ(pc::RandSeed, draws.seed);
        ASSERT_EQ(Splatter.SplatterMoved, last_moved);
        ASSERT_EQ(std::memcmp(ArenaBuffer, arena.data(), ScreenSize), 0);
    }
    EXPECT_GT(removed, 50000);
    EXPECT_GT(kept, 50000);
}

TEST_F(TablesTest, ThePassSixteenAtATimeLeavesTheTableArenaAndSeedOfThePassOneAtATime) {
    // Full and part-full tables (every count, so every shape of the last sixteen) of
    // particles wholly inside the screen, crowded in a corner or spread out, over floors
    // blocked a little or a lot, with stale entries past the table's end: both passes from
    // the same start leave every byte of the table, the arena and the seed alike.
    if (!SplatterVectorsAvailable()) GTEST_SKIP() << "the processor has no 512-bit instructions";
    matchtest::FloorRoundTheScreen round;
    int kept = 0, ended = 0, tails = 0;
    for (uint32_t seed = 1; seed <= 2000; ++seed) {
        SCOPED_TRACE(seed);
        Draws draw{seed};
        const uint16_t blocks = uint16_t(2 + draw.Next(6));
        for (uint32_t i = 0; i < ScreenSize; ++i) {
            const uint16_t r = draw.Next(blocks);
            Video()[i] = r == 0 ? BlockColour : r == 1 ? StainColour : FloorColour;
        }
        for (uint32_t i = 0; i < ScreenSize; ++i) ArenaBuffer[i] = uint8_t(draw.Next(256));
        const bool corner = draw.Next(3) == 0;
        const uint8_t count = uint8_t(seed <= MaxSplatter + 1 ? seed - 1 : draw.Next(MaxSplatter + 1));
        for (int i = 0; i < MaxSplatter; ++i) {
            Splatter.SplatterX[i] = int16_t(corner ? 2 + draw.Next(12) : 2 + draw.Next(ScreenWidth - 4));
            Splatter.SplatterY[i] = int16_t(corner ? ScreenHeight - 3 - draw.Next(12) : 2 + draw.Next(ScreenHeight - 4));
            Splatter.SplatterDir[i] = uint8_t(i < count ? draw.Next(4) : draw.Next(256));
        }
        Splatter.SplatterCount = count;
        Splatter.SplatterMoved = uint8_t(draw.Next(2));
        pc::RandSeed = draw.seed;
        const SplatterTable start = Splatter;
        const std::vector<uint8_t> arena_start(ArenaBuffer, ArenaBuffer + ScreenSize);

        SplatterVectors = false;
        MoveSplatter();
        const SplatterTable one = Splatter;
        const uint32_t one_seed = pc::RandSeed;
        const std::vector<uint8_t> one_arena(ArenaBuffer, ArenaBuffer + ScreenSize);

        Splatter = start;
        std::memcpy(ArenaBuffer, arena_start.data(), ScreenSize);
        pc::RandSeed = draw.seed;
        SplatterVectors = true;
        MoveSplatter();
        ASSERT_EQ(std::memcmp(&Splatter, &one, sizeof one), 0);
        ASSERT_EQ(pc::RandSeed, one_seed);
        ASSERT_EQ(std::memcmp(ArenaBuffer, one_arena.data(), ScreenSize), 0);
        kept += one.SplatterCount;
        ended += count - one.SplatterCount;
        tails += one.SplatterCount < count && std::memcmp(&one.SplatterX[one.SplatterCount], &start.SplatterX[one.SplatterCount], 2) != 0;
    }
    SplatterVectors = SplatterVectorsAvailable();
    EXPECT_GT(kept, 20000);
    EXPECT_GT(ended, 20000);
    EXPECT_GT(tails, 500) << "passes that wrote the last particle past the kept ones";
}

struct Insect {
    int16_t x, y;
    uint8_t anim, dir;
};

bool operator==(const Insect& a, const Insect& b) {
    return a.x == b.x && a.y == b.y && a.anim == b.anim && a.dir == b.dir;
}

// The boxes a shot at (sx, sy) flying each way hits: x and y ranges, ends included.
struct Window {
    int x0, x1, y0, y1;
};
Window WindowOf(uint8_t d, int sx, int sy) {
    switch (d) {
        case DirUp: return {sx - 9, sx + 5, sy - 10, sy + 4};
        case DirDown: return {sx - 9, sx + 5, sy - 8, sy + 6};
        case DirLeft: return {sx - 10, sx + 4, sy - 9, sy + 5};
        default: return {sx - 8, sx + 6, sy - 9, sy + 5};
    }
}

TEST_F(TablesTest, AShotThroughACrowdKillsEveryInsectInItsWindowAndKeepsTheRestInOrder) {
    // A full insect table around one shot: a third of the insects, the first and the last
    // among them, sit in its window, on its edges and corners; the others sit one pixel
    // outside an edge. One step of the shot kills them all at once.
    GameMode = 1;   // no squares for kills
    SoundOn = 0;
    for (uint8_t d = DirUp; d <= DirRight; ++d) {
        ResetMatchState();
        Match.Players[Blue].Death = Match.Players[Red].Death = 1;   // the players take no part
        const int16_t sx = 150, sy = 100;
        const Window w = WindowOf(d, sx, sy);
        std::vector<Insect> kept;
        int inside = 0;
        for (int i = 0; i < MaxInsects; ++i) {
            const bool in = i % 3 == 0 || i == MaxInsects - 1 || i == 16 || i == 17;
            const int corner = i % 4;
            int16_t x = int16_t(corner & 1 ? w.x1 : w.x0);
            int16_t y = int16_t(corner & 2 ? w.y1 : w.y0);
            if (!in) {
                // One pixel past an edge, on the other axis anywhere in the window.
                switch (i % 8 / 2) {
                    case 0: x = int16_t(w.x0 - 1); break;
                    case 1: x = int16_t(w.x1 + 1); break;
                    case 2: y = int16_t(w.y0 - 1); break;
                    default: y = int16_t(w.y1 + 1); break;
                }
            }
            Insects.InsectX[i] = x;
            Insects.InsectY[i] = y;
            Insects.InsectAnim[i] = uint8_t(i % 7);
            Insects.InsectDir[i] = uint8_t(i % 4);
            if (in) ++inside;
            else kept.push_back({x, y, Insects.InsectAnim[i], Insects.InsectDir[i]});
        }
        Insects.InsectCount = MaxInsects;
        Shots.ShotX[0] = sx;
        Shots.ShotY[0] = sy;
        Shots.ShotDir[0] = d;
        Shots.ShotOwner[0] = OwnerBlue;
        Shots.ShotCount = 1;

        StepShots();
        ASSERT_EQ(Insects.InsectCount, kept.size()) << "direction " << int(d);
        for (uint8_t i = 0; i < Insects.InsectCount; ++i) {
            EXPECT_EQ((Insect{Insects.InsectX[i], Insects.InsectY[i], Insects.InsectAnim[i], Insects.InsectDir[i]}), kept[i])
                << "direction " << int(d) << " entry " << int(i);
        }
        EXPECT_EQ(Match.Players[Blue].Kills, inside);
        EXPECT_EQ(Match.Players[Red].Kills, 0);
        EXPECT_EQ(Shots.ShotCount, 0) << "a shot that kills ends";
        EXPECT_EQ(Splatter.SplatterCount, MaxSplatter) << "ten particles a kill, as long as they fit";
    }
}

}  // namespace
