// The match loop on a booted PC: set-up and the first frame, the end by Esc, by the close
// button and by a death counter, the game modes, the frame delay and the same frames from
// the same keys and clock.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "match/match_loop.h"
#include "match/mines.h"
#include "match_fixture.h"
#include "platform/bios.h"
#include "platform/console.h"
#include "platform/interrupts.h"
#include "platform/keyboard.h"
#include "platform/machine.h"

namespace {

using matchtest::BlueColour;
using matchtest::RedColour;

// What the match state looked like when a frame was shown.
struct Snapshot {
    int16_t blue_x, blue_y, red_x, red_y;
    uint8_t blue_death, red_death;
    uint8_t blue_mine, red_mine, red_timer;
    uint8_t red_key_left, red_key_mine;
    uint8_t insects, squares, shots;
    int16_t blue_mine_x, blue_mine_y;
    int right_shot_x;   // the first shot flying right, -1 for none
    uint8_t blue_anim, red_anim;
};

int RightShotX() {
    for (int i = 0; i < Shots.ShotCount; ++i) {
        if (Shots.ShotDir[i] == DirRight) return Shots.ShotX[i];
    }
    return -1;
}

// A fake host that hands in key bytes right after given frames, the way an input script's
// "frames N" does, and notes the state at every frame.
class FrameHost : public support::FakeHost {
public:
    // Frame number (from 1, counted since frame_crcs was last cleared) -> byte. A byte handed
    // in after frame N takes effect in frame N of play, snapshot N.
    std::multimap<uint32_t, uint8_t> keys_after;
    std::set<uint32_t> close_after;
    std::vector<Snapshot> snapshots;
    std::vector<uint8_t> first_frame;

    void FrameShown(const pc::DisplayView& view, uint32_t shown) override {
        FakeHost::FrameShown(view, shown);
        const uint8_t* video = view.pixels;
        const auto frame = uint32_t(frame_crcs.size());   // counted from this host's first
        snapshots.push_back({Match.Players[Blue].X, Match.Players[Blue].Y, Match.Players[Red].X, Match.Players[Red].Y, Match.Players[Blue].Death, Match.Players[Red].Death, Match.Players[Blue].MineActive,
                             Match.Players[Red].MineActive, Match.Players[Red].MineTimer, Match.Players[Red].KeyLeft, Match.Players[Red].KeyMine, Insects.InsectCount,
                             Insects.SquareCount, Shots.ShotCount, Match.Players[Blue].MineX, Match.Players[Blue].MineY, RightShotX(),
                             Match.Players[Blue].Anim, Match.Players[Red].Anim});
        if (frame == 1) first_frame.assign(video, video + ScreenSize);
        const auto range = keys_after.equal_range(frame);
        for (auto it = range.first; it != range.second; ++it) pending_keys.push_back(it->second);
        if (close_after.count(frame) != 0) pc::RequestClose();
        // A runaway match is closed instead of hanging the test.
        if (frame == 5000) {
            ADD_FAILURE() << "the match did not end";
            pc::RequestClose();
        }
    }
};

// Every cell of the grid a block except the two start cells: nobody moves, no square finds
// room, and a mine's shots end at once.
std::string BoxedMap() {
    std::string map;
    for (int row = 1; row <= 18; ++row) {
        for (int column = 1; column <= 30; ++column) {
            if (row == 1 && (column == 1 || column == 30)) continue;
            map += std::to_string(column) + " " + std::to_string(row) + "\n";
        }
    }
    return map;
}

class LoopTest : public ::testing::Test {
protected:
    support::TempDir dir;
    FrameHost host;
    pc::FarPtr bios_vector;

    void SetUp() override {
        pc::MachineConfig config = support::Machine::Quiet();
        config.game_dir = dir.path();
        pc::Boot(config, &host);
        AllocateScreenBuffers();
        matchtest::PlainSprites();
        SoundOn = 0;
        GameSpeed = 0;
        InsectRate = 100;
        dir.Write("maps/BOXED.MAP", BoxedMap());
        dir.Write("maps/OPEN.MAP", "");
        bios_vector = pc::GetVector(pc::kVectorKeyboardIrq);
    }
    void TearDown() override { pc::Shutdown(); }

    void Play(const char* map, uint8_t mode) {
        MapName = map;
        GameMode = mode;
        PlayMatch();
        EXPECT_EQ(pc::GetVector(pc::kVectorKeyboardIrq), bios_vector);
        EXPECT_EQ(Match.MatchEnded, 1);
    }

    size_t Frames() const { return host.frame_crcs.size(); }
};

TEST_F(LoopTest, TheFirstFrameShowsTheArenaAndThePlayersAtTheirStart) {
    // Stale values of an earlier match are all set afresh.
    Match.Players[Blue].X = Match.Players[Red].X = 77, Match.Players[Blue].Facing = Match.Players[Red].Facing = 0, Match.Players[Blue].Anim = Match.Players[Red].Anim = 9;
    Match.Players[Blue].Kills = Match.Players[Red].Kills = 12, Match.Players[Blue].Death = Match.Players[Red].Death = 40, Insects.InsectCount = Insects.SquareCount = 9;
    Shots.ShotCount = Splatter.SplatterCount = 3, Match.Players[Blue].MineActive = Match.Players[Red].MineActive = 1, Match.Players[Blue].KeyUp = Match.Players[Red].KeyMine = 1;
    host.keys_after.insert({1, 0x01});   // Esc held from the first frame on
    Play("OPEN.MAP", VsMode);
    ASSERT_EQ(Frames(), 2u);   // the set-up frame and one frame of play

    // The arena of the map with the blue and the red player's 10x10 boxes, nothing else.
    std::vector<uint8_t> expected(ArenaBuffer, ArenaBuffer + ScreenSize);
    for (int y = 10; y < 20; ++y) {
        for (int x = 10; x < 20; ++x) expected[size_t(320 * y + x)] = BlueColour;
        for (int x = 300; x < 310; ++x) expected[size_t(320 * y + x)] = RedColour;
    }
    EXPECT_TRUE(host.first_frame == expected);
    const Snapshot& first = host.snapshots[0];
    EXPECT_EQ(first.insects + first.squares + first.shots, 0);
    EXPECT_EQ(first.blue_mine + first.red_mine, 0);
    EXPECT_EQ(first.blue_death + first.red_death, 0);
    EXPECT_EQ(first.blue_anim + first.red_anim, 0);
    EXPECT_EQ(Match.Players[Blue].Kills + Match.Players[Red].Kills, 0);
    EXPECT_EQ(Match.Players[Blue].Facing, FacingRight);
    EXPECT_EQ(Match.Players[Red].Facing, FacingLeft);
    EXPECT_EQ(Match.Players[Blue].KeyUp + Match.Players[Red].KeyMine, 0);
    // The first frame of play placed the first pair of squares.
    EXPECT_EQ(host.snapshots[1].squares, 2);
}

TEST_F(LoopTest, InOnePlayerModeTheBluePlayerIsAbsent) {
    host.keys_after.insert({1, 0x01});
    Play("OPEN.MAP", OnePlayerMode);
    for (int y = 10; y < 20; ++y) {
        for (int x = 10; x < 20; ++x) ASSERT_EQ(host.first_frame[size_t(320 * y + x)], FloorColour);
    }
    EXPECT_EQ(host.first_frame[320 * 10 + 300], RedColour);
}

TEST_F(LoopTest, EscEndsTheMatchAtTheEndOfTheFrameInWhichItIsHeld) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, uint8_t>> keys;
        size_t frames;
    };
    const std::vector<Case> cases = {
        {"Esc held after frame 5", {{5, 0x01}}, 5},
        // Esc down and up in one gap: the port holds its release code at the frame's end.
        {"Esc tapped, then held later", {{5, 0x01}, {5, 0x81}, {9, 0x01}}, 9},
        // Another key after Esc: the port holds that key's code.
        {"Esc followed by W", {{5, 0x01}, {5, 0x11}, {12, 0x01}}, 12},
    };
    for (const Case& c : cases) {
        host.keys_after.clear();
        host.frame_crcs.clear();
        for (const auto& k : c.keys) host.keys_after.insert(k);
        Play("OPEN.MAP", AgoniaMode);
        EXPECT_EQ(Frames(), c.frames) << c.what;
        // The port keeps its last byte: let go of Esc before the next match.
        pc::KeyboardFeed(0x81);
        for (int i = 0; i < 4; ++i) pc::ServiceInterrupts();
    }
}

TEST_F(LoopTest, TheCloseButtonEndsTheMatchAsEscDoes) {
    host.close_after.insert(7);
    Play("OPEN.MAP", AgoniaMode);
    EXPECT_EQ(Frames(), 7u);
}

TEST_F(LoopTest, EachFrameWaitsTheGameSpeed) {
    for (const uint8_t speed : {7, 0, 150}) {
        GameSpeed = speed;
        host.frame_crcs.clear();
        host.keys_after.clear();
        host.delays_ms = 0;
        host.keys_after.insert({20, 0x01});
        Play("OPEN.MAP", AgoniaMode);
        ASSERT_EQ(Frames(), 20u);
        EXPECT_EQ(host.delays_ms, speed * 19u) << "speed " << int(speed);   // none for the set-up
        pc::KeyboardFeed(0x81);
        for (int i = 0; i < 4; ++i) pc::ServiceInterrupts();
    }
}

TEST_F(LoopTest, AMineBurstsInItsSixtiethFrameAndTheMatchEnds129FramesAfterTheDeath) {
    // The red player, boxed in, lays a mine where it stands in the first frame of play.
    host.keys_after.insert({1, 0x1D});
    host.keys_after.insert({2, 0x9D});
    // Once it is dead its keys count for nothing: Left and Ctrl held.
    host.keys_after.insert({70, 0x4B});
    host.keys_after.insert({71, 0x1D});
    Play("BOXED.MAP", AgoniaMode);

    // Snapshot k is frame k + 1, the k-th frame of play.
    const auto& s = host.snapshots;
    ASSERT_EQ(s.size(), 190u);   // set-up, 60 frames to the death, then 129 more
    EXPECT_EQ(s[1].red_mine, 1);
    EXPECT_EQ(s[1].red_timer, 1);
    EXPECT_EQ(s[59].red_mine, 1);
    EXPECT_EQ(s[59].red_timer, 59);
    EXPECT_EQ(s[59].red_death, 0);
    EXPECT_EQ(s[60].red_mine, 0);
    EXPECT_EQ(s[60].red_death, 1);   // the player on its own mine dies in the first step
    for (size_t k = 61; k < s.size(); ++k) {
        EXPECT_EQ(s[k].red_death, k - 59) << "frame of play " << k;
        EXPECT_EQ(s[k].red_mine, 0) << "frame of play " << k;
        EXPECT_EQ(s[k].red_key_left + s[k].red_key_mine, 0) << "frame of play " << k;
        EXPECT_EQ(s[k].blue_death, 0);
    }
    EXPECT_EQ(Match.Players[Red].Death, DeathEnd);
    EXPECT_EQ(Match.Players[Blue].Death, 0);
    EXPECT_EQ(Match.Players[Red].X, RedStartX);
    // Boxed in, no square found room while both players covered their cells.
    for (size_t k = 0; k <= 60; ++k) EXPECT_EQ(s[k].squares + s[k].insects, 0);
}

TEST_F(LoopTest, InOnePlayerModeOnlyRedsDeathEndsTheMatch) {
    host.keys_after.insert({1, 0x1D});
    host.keys_after.insert({2, 0x9D});
    // The blue player's keys do nothing in one player mode.
    host.keys_after.insert({3, 0x13});
    Play("BOXED.MAP", OnePlayerMode);
    ASSERT_EQ(Frames(), 190u);
    for (const Snapshot& snap : host.snapshots) {
        EXPECT_EQ(snap.blue_death, 1);
        EXPECT_EQ(snap.blue_mine, 0);
    }
    EXPECT_EQ(Match.Players[Blue].Death, 1);
    EXPECT_EQ(Match.Players[Red].Death, DeathEnd);
}

TEST_F(LoopTest, InOnePlayerModeAMatchWithoutDeathRunsOnUntilEsc) {
    host.keys_after.insert({400, 0x01});
    Play("BOXED.MAP", OnePlayerMode);
    EXPECT_EQ(Frames(), 400u);
    EXPECT_EQ(Match.Players[Blue].Death, 1);
    EXPECT_EQ(Match.Players[Red].Death, 0);
}

TEST_F(LoopTest, PlayersMoveOnePixelPerFrameWhileTheKeyIsHeld) {
    // Red holds the grey Left key (E0 4B) for frames 2 to 31 of play, blue holds D and then S.
    host.keys_after.insert({1, 0xE0});
    host.keys_after.insert({2, 0x4B});
    host.keys_after.insert({32, 0xE0});
    host.keys_after.insert({32, 0xCB});
    host.keys_after.insert({1, 0x20});
    host.keys_after.insert({11, 0x1F});
    host.keys_after.insert({16, 0x9F});
    host.keys_after.insert({40, 0x01});
    Play("OPEN.MAP", VsMode);
    const auto& s = host.snapshots;
    // Frame 2 of play is the first with Left held.
    EXPECT_EQ(s[1].red_x, 300);
    EXPECT_EQ(s[2].red_x, 299);
    EXPECT_EQ(s[31].red_x, 270);
    EXPECT_EQ(s[32].red_x, 270);
    EXPECT_EQ(Match.Players[Red].X, 270);
    EXPECT_EQ(Match.Players[Red].Facing, FacingLeft);
    // D in frames 1 to 10 of play, S in 11 to 15 (pressing S let go of D).
    EXPECT_EQ(s[10].blue_x, 20);
    EXPECT_EQ(s[10].blue_y, 10);
    EXPECT_EQ(s[11].blue_x, 20);
    EXPECT_EQ(s[11].blue_y, 11);
    EXPECT_EQ(s[15].blue_y, 15);
    EXPECT_EQ(s[16].blue_y, 15);
    EXPECT_EQ(Match.Players[Blue].X, 20);
    EXPECT_EQ(Match.Players[Blue].Facing, FacingDown);
}

TEST_F(LoopTest, AMineIsLaidWhereThePlayerStandsAfterItsMove) {
    // D and then R held from frame 2 of play on: the mine of that frame lies at the new place.
    host.keys_after.insert({2, 0x20});
    host.keys_after.insert({2, 0x13});
    host.keys_after.insert({10, 0x01});
    Play("OPEN.MAP", VsMode);
    const auto& s = host.snapshots;
    EXPECT_EQ(s[1].blue_mine, 0);
    EXPECT_EQ(s[2].blue_mine, 1);
    EXPECT_EQ(s[2].blue_x, 11);
    EXPECT_EQ(s[2].blue_mine_x, 13);
    EXPECT_EQ(s[2].blue_mine_y, 12);
    // One mine at a time: the key still held lays no other.
    EXPECT_EQ(s[9].blue_mine_x, 13);
    EXPECT_EQ(s[9].blue_x, 18);
}

TEST_F(LoopTest, ShotsFlyThreePixelsAFrameFromTheFrameOfTheBurst) {
    // Blue lays a mine in frame 1 of play and walks down off it from frame 3 on.
    host.keys_after.insert({1, 0x13});
    host.keys_after.insert({3, 0x1F});
    host.keys_after.insert({64, 0x01});
    Play("OPEN.MAP", VsMode);
    const auto& s = host.snapshots;
    ASSERT_EQ(s.size(), 64u);
    EXPECT_EQ(s[59].right_shot_x, -1);
    EXPECT_EQ(s[60].right_shot_x, 15);   // from the mine's x of 12
    EXPECT_EQ(s[61].right_shot_x, 18);
    EXPECT_EQ(s[63].right_shot_x, 24);
}

TEST_F(LoopTest, EveryMatchIsSeededAfreshFromTheTimeOfDay) {
    // No time passes at speed 0, so a second match at the same time of day draws the same
    // numbers as the first rather than going on with the first one's sequence.
    host.time_of_day_hundredths = 9 * 360000 + 4321;
    std::vector<std::vector<uint32_t>> matches;
    std::vector<std::pair<int16_t, int16_t>> first_squares;
    for (int match = 0; match < 2; ++match) {
        host.frame_crcs.clear();
        host.keys_after.clear();
        host.keys_after.insert({30, 0x01});
        Play("OPEN.MAP", AgoniaMode);
        ASSERT_EQ(Frames(), 30u);
        matches.push_back(host.frame_crcs);
        first_squares.push_back({Insects.SquareX[0], Insects.SquareY[0]});
        pc::KeyboardFeed(0x81);
        for (int i = 0; i < 4; ++i) pc::ServiceInterrupts();
    }
    EXPECT_EQ(matches[0], matches[1]);
    EXPECT_EQ(first_squares[0], first_squares[1]);
}

// ---- The same frames from the same keys and clock ----------------------------------------

std::vector<uint32_t> PlayScripted(uint32_t clock_hundredths, std::vector<Snapshot>* states) {
    support::TempDir dir;
    FrameHost host;
    host.time_of_day_hundredths = clock_hundredths;
    pc::MachineConfig config = support::Machine::Quiet();
    config.game_dir = dir.path();
    pc::Boot(config, &host);
    AllocateScreenBuffers();
    matchtest::PlainSprites();
    SoundOn = 0;
    GameSpeed = 3;
    InsectRate = 20;
    dir.Write("maps/OPEN.MAP", "5 5\n6 5\n7 5\n20 12\n20 13\n");
    MapName = "OPEN.MAP";
    GameMode = AgoniaMode;
    // Both players walk, lay mines and turn.
    const std::vector<std::pair<uint32_t, uint8_t>> keys = {
        {1, 0x20},  {1, 0x4B},  {30, 0x13}, {31, 0x93}, {40, 0x1F}, {45, 0x1D}, {46, 0x9D},
        {60, 0x9F}, {70, 0x48}, {90, 0xC8}, {95, 0x11}, {130, 0x91}, {300, 0x01},
    };
    for (const auto& k : keys) host.keys_after.insert(k);
    PlayMatch();
    pc::Shutdown();
    *states = host.snapshots;
    return host.frame_crcs;
}

TEST(LoopDeterminism, TheSameKeysAndClockGiveTheSameFrames) {
    std::vector<Snapshot> states;
    const std::vector<uint32_t> first = PlayScripted(12 * 360000 + 3456, &states);
    const std::vector<uint32_t> second = PlayScripted(12 * 360000 + 3456, &states);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, second);

    // The match was not a still picture: insects hatched and things moved.
    int most_insects = 0;
    for (const Snapshot& snap : states) most_insects = std::max(most_insects, int(snap.insects));
    EXPECT_GT(most_insects, 0);
    EXPECT_GT(std::set<uint32_t>(first.begin(), first.end()).size(), first.size() / 2);

    // Another time of day seeds another match.
    const std::vector<uint32_t> other = PlayScripted(12 * 360000 + 3457, &states);
    EXPECT_NE(first, other);
}

}  // namespace
