// Player movement: the three samples ahead in the last frame shown, the plain move, both
// nudges round block corners, facing and walking counter, and the screen's edges.
#include <gtest/gtest.h>

#include <vector>

#include "match/match_loop.h"
#include "match_fixture.h"

namespace {

using matchtest::Rect;
using matchtest::WallColour;

struct Box {
    int x, y, w, h;
    uint8_t colour;
};

struct MoveCase {
    const char* what;
    int16_t x, y;
    uint8_t facing;
    std::vector<Box> scene;   // drawn over plain floor
    int16_t expected_x, expected_y;
};

constexpr uint8_t B = BlockColour;

// The player stands at (50, 50): its box is 50..59 on both axes.
const std::vector<MoveCase>& Cases() {
    static const std::vector<MoveCase> cases = {
        {"up on floor", 50, 50, FacingUp, {}, 50, 49},
        {"down on floor", 50, 50, FacingDown, {}, 50, 51},
        {"right on floor", 50, 50, FacingRight, {}, 51, 50},
        {"left on floor", 50, 50, FacingLeft, {}, 49, 50},
        {"stains are floor", 50, 50, FacingUp, {{40, 40, 30, 10, StainColour}}, 50, 49},
        {"flat block wall above", 50, 50, FacingUp, {{40, 40, 30, 10, B}}, 50, 50},
        {"flat wall of another colour on the right", 50, 50, FacingRight, {{60, 40, 10, 30, WallColour}}, 50, 50},
        // Up: first (50,49), middle (54,49), last (59,49).
        {"up, block corner at the last sample: nudge left", 50, 50, FacingUp, {{55, 40, 10, 10, B}}, 49, 50},
        {"up, block corner at the first sample: nudge right", 50, 50, FacingUp, {{41, 40, 10, 10, B}}, 51, 50},
        {"up, only the middle sample blocked: no nudge", 50, 50, FacingUp, {{54, 49, 1, 1, B}}, 50, 50},
        {"up, last sample of another colour: no nudge", 50, 50, FacingUp, {{55, 40, 10, 10, WallColour}}, 50, 50},
        {"up, first block and last another colour: stays", 50, 50, FacingUp,
         {{41, 40, 10, 10, B}, {59, 49, 1, 1, WallColour}}, 50, 50},
        {"up, first and last block: stays", 50, 50, FacingUp, {{50, 49, 1, 1, B}, {59, 49, 1, 1, B}}, 50, 50},
        {"the nudge tests nothing on its side", 50, 50, FacingUp,
         {{55, 40, 10, 10, B}, {40, 45, 10, 20, WallColour}}, 49, 50},
        // Down: first (50,60), middle (54,60), last (59,60).
        {"down, block at the last sample: nudge left", 50, 50, FacingDown, {{59, 60, 10, 10, B}}, 49, 50},
        {"down, block at the first sample: nudge right", 50, 50, FacingDown, {{41, 60, 10, 10, B}}, 51, 50},
        // Right: first (60,50), middle (60,55), last (60,59).
        {"right, block at the last sample: nudge up", 50, 50, FacingRight, {{60, 56, 10, 10, B}}, 50, 49},
        {"right, block at the first sample: nudge down", 50, 50, FacingRight, {{60, 41, 10, 10, B}}, 50, 51},
        {"right, only the middle sample blocked: no nudge", 50, 50, FacingRight, {{60, 55, 1, 1, B}}, 50, 50},
        // Left: first (49,50), middle (49,55), last (49,59).
        {"left, block at the last sample: nudge up", 50, 50, FacingLeft, {{40, 59, 10, 10, B}}, 50, 49},
        {"left, block at the first sample: nudge down", 50, 50, FacingLeft, {{40, 41, 10, 10, B}}, 50, 51},
        // The middle sample sits 4 along for vertical moves and 5 for horizontal ones.
        {"up, column 55 blocked is not the middle", 50, 50, FacingUp, {{55, 49, 1, 1, WallColour}}, 50, 49},
        {"right, row 54 blocked is not the middle", 50, 50, FacingRight, {{60, 54, 1, 1, WallColour}}, 51, 50},
        // Off the screen nothing is floor, and nothing is a block.
        {"up at the top edge", 100, 0, FacingUp, {}, 100, 0},
        {"left at the left edge", 0, 100, FacingLeft, {}, 0, 100},
        {"right at the right edge", 310, 100, FacingRight, {}, 310, 100},
        {"down at the bottom edge", 100, 190, FacingDown, {}, 100, 190},
        {"far off the screen", -500, 30000, FacingRight, {}, -500, 30000},
    };
    return cases;
}

class MovementTest : public matchtest::MatchTest {};

TEST_F(MovementTest, OneAttemptPerDirection) {
    for (const PlayerId player : {Blue, Red}) {
        const bool blue = player == Blue;
        for (const MoveCase& c : Cases()) {
            matchtest::FillVideo(FloorColour);
            for (const Box& b : c.scene) Rect(b.x, b.y, b.w, b.h, b.colour);
            Match.Players[Blue].X = Match.Players[Red].X = c.x;
            Match.Players[Blue].Y = Match.Players[Red].Y = c.y;
            Match.Players[Blue].Facing = Match.Players[Red].Facing = 7;
            Match.Players[Blue].Anim = Match.Players[Red].Anim = 2;
            MovePlayer(player, c.facing);
            const char* who = blue ? "blue: " : "red: ";
            EXPECT_EQ(blue ? Match.Players[Blue].X : Match.Players[Red].X, c.expected_x) << who << c.what;
            EXPECT_EQ(blue ? Match.Players[Blue].Y : Match.Players[Red].Y, c.expected_y) << who << c.what;
            EXPECT_EQ(blue ? Match.Players[Blue].Facing : Match.Players[Red].Facing, c.facing) << who << c.what;
            EXPECT_EQ(blue ? Match.Players[Blue].Anim : Match.Players[Red].Anim, 3) << who << c.what;
            // The other player is left alone.
            EXPECT_EQ(blue ? Match.Players[Red].X : Match.Players[Blue].X, c.x) << who << c.what;
            EXPECT_EQ(blue ? Match.Players[Red].Y : Match.Players[Blue].Y, c.y) << who << c.what;
            EXPECT_EQ(blue ? Match.Players[Red].Anim : Match.Players[Blue].Anim, 2) << who << c.what;
            EXPECT_EQ(blue ? Match.Players[Red].Facing : Match.Players[Blue].Facing, 7) << who << c.what;
        }
    }
}

TEST_F(MovementTest, AWalkUpAlongAWallSlidesPastTheCornerAndGoesOn) {
    // A block whose left edge is the player's right column: the first try slides left.
    Rect(59, 20, 10, 30, BlockColour);
    Match.Players[Blue].X = 50;
    Match.Players[Blue].Y = 50;
    MovePlayer(Blue, FacingUp);
    EXPECT_EQ(Match.Players[Blue].X, 49);
    EXPECT_EQ(Match.Players[Blue].Y, 50);
    MovePlayer(Blue, FacingUp);
    EXPECT_EQ(Match.Players[Blue].X, 49);
    EXPECT_EQ(Match.Players[Blue].Y, 49);
    EXPECT_EQ(Match.Players[Blue].Anim, 2);
}

TEST_F(MovementTest, TwoPlayersWalkingTowardsEachOtherOverlapByOnePixel) {
    // One free column between them in the frame shown; both see it free.
    Rect(50, 50, 10, 10, matchtest::BlueColour);
    Rect(61, 50, 10, 10, matchtest::RedColour);
    Match.Players[Blue].X = 50, Match.Players[Blue].Y = 50;
    Match.Players[Red].X = 61, Match.Players[Red].Y = 50;
    MovePlayer(Blue, FacingRight);
    MovePlayer(Red, FacingLeft);
    EXPECT_EQ(Match.Players[Blue].X, 51);
    EXPECT_EQ(Match.Players[Red].X, 60);
}

TEST_F(MovementTest, OnlyTheLastFrameShownCounts) {
    // A wall in the composed frame and the arena that is not shown yet blocks nothing.
    std::memset(ScreenBuffer, BlockColour, ScreenSize);
    std::memset(ArenaBuffer, BlockColour, ScreenSize);
    Match.Players[Blue].X = 50;
    Match.Players[Blue].Y = 50;
    MovePlayer(Blue, FacingLeft);
    EXPECT_EQ(Match.Players[Blue].X, 49);
}

}  // namespace
