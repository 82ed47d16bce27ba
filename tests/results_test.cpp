// The high-score insertion rule and the results screen painted over the last match frame.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "graphics/video.h"
#include "match/state.h"
#include "platform/console.h"
#include "shell/results.h"
#include "shell/settings.h"
#include "support/test_support.h"

namespace {

struct Entry {
    std::string name;
    int16_t kills;
};
using Table = std::array<Entry, 3>;

void SetTable(const Table& table) {
    for (int i = 0; i < 3; ++i) {
        HighScores[i].Name = table[i].name;
        HighScores[i].Kills = table[i].kills;
    }
}

void ExpectTable(const Table& expected, const std::string& what) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(std::string(HighScores[i].Name.View()), expected[i].name) << what << ", entry " << i + 1;
        EXPECT_EQ(HighScores[i].Kills, expected[i].kills) << what << ", entry " << i + 1;
    }
}

const Table kStart = {{{"ace", 10}, {"bob", 5}, {"cid", 3}}};

// Red is entered first, on the table as it was; blue second, on what red left.
struct HighScoreCase {
    const char* what;
    std::string red_name;
    int16_t red_kills;
    int16_t blue_kills;
    bool red_marked;
    bool blue_marked;
    Table after;
};

const HighScoreCase kHighScoreCases[] = {
    {"blue beats red's third place", "red", 4, 6, false, true, {{{"ace", 10}, {"blue", 6}, {"bob", 5}}}},
    {"equal counts: red third, blue not in", "red", 4, 4, true, false, {{{"ace", 10}, {"bob", 5}, {"red", 4}}}},
    {"equal to every entry changes nothing", "red", 3, 3, false, false, kStart},
    {"equal to the best goes second", "red", 10, 0, true, false, {{{"ace", 10}, {"red", 10}, {"bob", 5}}}},
    {"equal to the second goes third", "red", 5, 0, true, false, {{{"ace", 10}, {"bob", 5}, {"red", 5}}}},
    {"a new best moves both down", "red", 11, 0, true, false, {{{"red", 11}, {"ace", 10}, {"bob", 5}}}},
    {"both enter, red first", "red", 12, 11, true, true, {{{"red", 12}, {"blue", 11}, {"ace", 10}}}},
    {"blue's best pushes red down", "red", 6, 20, true, true, {{{"blue", 20}, {"ace", 10}, {"red", 6}}}},
    {"a 12-character name keeps 8", "abcdefghijkl", 20, 0, true, false,
     {{{"abcdefgh", 20}, {"ace", 10}, {"bob", 5}}}},
    {"nobody scores", "red", 0, 0, false, false, kStart},
};

TEST(HighScores, InsertionRule) {
    for (const HighScoreCase& c : kHighScoreCases) {
        SetTable(kStart);
        const bool red = UpdateHighScores(c.red_name, c.red_kills, c.red_kills >= c.blue_kills);
        const bool blue = UpdateHighScores("blue", c.blue_kills, true);
        EXPECT_EQ(red, c.red_marked) << c.what;
        EXPECT_EQ(blue, c.blue_marked) << c.what;
        ExpectTable(c.after, c.what);
    }
}

TEST(HighScores, ThirdPlaceNeedsItsCondition) {
    SetTable(kStart);
    EXPECT_FALSE(UpdateHighScores("red", 4, false));
    ExpectTable(kStart, "third place closed");
    // The condition only guards the third place.
    EXPECT_TRUE(UpdateHighScores("red", 6, false));
    ExpectTable({{{"ace", 10}, {"red", 6}, {"bob", 5}}}, "second place open");
}

TEST(HighScores, CountsCompareSigned) {
    SetTable({{{"ace", 2}, {"bob", 0}, {"cid", -5}}});
    EXPECT_TRUE(UpdateHighScores("neg", -1, true));
    ExpectTable({{{"ace", 2}, {"bob", 0}, {"neg", -1}}}, "a negative entry is beaten by -1");
}

// The results screen, driven in process: the game directory holds a small map and two
// pictures, the buffers are allocated and the match results are set by hand.
constexpr uint8_t kPanel = 21;
constexpr uint8_t kText = 7;
constexpr uint8_t kFloor = 145;

// Ends when the results screen waits for a key that never comes (no key is queued).
void RunResultsUntilTheWait() { ShowResults(); }

class ResultsScreenTest : public ::testing::Test {
protected:
    support::Machine machine;

    void SetUp() override {
        machine.dir.Write("maps/ONE.MAP", "5 7\r\n");
        machine.dir.Write("title.dat", "0 0 40\r\n");
        machine.dir.Write("zelvo.dat", "0 0 41\r\n");
        MapName = "ONE.MAP";
        AllocateScreenBuffers();
        Reset();
    }

    void Reset() {
        // The last match frame: floor everywhere.
        std::memset(ScreenBuffer, kFloor, ScreenSize);
        RedName = "abc";
        BlueName = "ubu";
        GameMode = 0;
        Match.Players[Blue].Death = Match.Players[Red].Death = 0;
        Match.Players[Blue].Kills = Match.Players[Red].Kills = 0;
        SetTable(kStart);
    }

    // Runs the screen up to its wait for Enter and returns what it shows there.
    std::vector<uint8_t> ResultsShown() {
        EXPECT_EQ(support::ExitCodeOf(RunResultsUntilTheWait), 255);
        return std::vector<uint8_t>(VideoMemory(), VideoMemory() + ScreenSize);
    }
};

uint8_t At(const std::vector<uint8_t>& screen, int x, int y) { return screen[size_t(320 * y + x)]; }

// True when no text pixel lies in the row band y..y+4 from x to the panel's edge.
bool BandEmpty(const std::vector<uint8_t>& screen, int x, int y) {
    for (int row = y; row < y + 5; ++row) {
        for (int col = x; col <= 200; ++col) {
            if (At(screen, col, row) != kPanel) return false;
        }
    }
    return true;
}

// The first glyph's top row tells the lines apart: "d" of "drawn match" is ###..,
// "a" of the red name .##.., "u" of the blue name #..#.
enum class Outcome { Drawn, RedWins, BlueWins, None, Other };

Outcome OutcomeShown(const std::vector<uint8_t>& screen) {
    if (BandEmpty(screen, 132, 68)) return Outcome::None;
    const bool first = At(screen, 132, 68) == kText;
    const bool fourth = At(screen, 135, 68) == kText;
    if (first && !fourth) return Outcome::Drawn;
    if (!first && !fourth) return Outcome::RedWins;
    if (first && fourth) return Outcome::BlueWins;
    return Outcome::Other;
}

TEST_F(ResultsScreenTest, OutcomeLine) {
    struct Case {
        uint8_t mode, blue_death, red_death;
        Outcome outcome;
    };
    const Case cases[] = {
        {0, 0, 0, Outcome::Drawn},  {0, 1, 1, Outcome::Drawn},  {0, 5, 0, Outcome::RedWins},
        {0, 0, 5, Outcome::BlueWins}, {1, 5, 0, Outcome::RedWins}, {2, 1, 0, Outcome::None},
        {2, 1, 7, Outcome::None},
    };
    for (const Case& c : cases) {
        Reset();
        GameMode = c.mode;
        Match.Players[Blue].Death = c.blue_death;
        Match.Players[Red].Death = c.red_death;
        const std::vector<uint8_t> screen = ResultsShown();
        EXPECT_EQ(OutcomeShown(screen), c.outcome)
            << "mode " << int(c.mode) << " deaths " << int(c.blue_death) << "/" << int(c.red_death);
    }
}

TEST_F(ResultsScreenTest, WinnerNameThenWins) {
    Match.Players[Blue].Death = 3;
    const std::vector<uint8_t> screen = ResultsShown();
    // "abc" advances 15, the space 3: the "w" (#...#) starts at 150.
    EXPECT_EQ(At(screen, 150, 68), kText);
    EXPECT_EQ(At(screen, 151, 68), kPanel);
    EXPECT_EQ(At(screen, 154, 68), kText);
    EXPECT_EQ(At(screen, 147, 68), kPanel);   // the space
}

TEST_F(ResultsScreenTest, PanelOverTheLastFrame) {
    const std::vector<uint8_t> screen = ResultsShown();
    for (int y = 0; y < 200; y += 3) {
        EXPECT_EQ(At(screen, 118, y), kFloor) << "row " << y;
        EXPECT_EQ(At(screen, 201, y), kFloor) << "row " << y;
        EXPECT_EQ(At(screen, 119, y), kPanel) << "row " << y;
        EXPECT_EQ(At(screen, 200, y), kPanel) << "row " << y;
    }
    EXPECT_EQ(At(screen, 138, 20), 40);    // title.dat at its origin
    EXPECT_EQ(At(screen, 136, 170), 41);   // zelvo.dat at its origin
    // "game results": g is .###.
    EXPECT_EQ(At(screen, 132, 58), kPanel);
    EXPECT_EQ(At(screen, 133, 58), kText);
    EXPECT_EQ(At(screen, 132, 59), kText);
}

TEST_F(ResultsScreenTest, KillsAndNames) {
    Match.Players[Red].Kills = 7;
    Match.Players[Blue].Kills = 10;
    const std::vector<uint8_t> screen = ResultsShown();
    // Red's name (a: .##..) and kills: 7 is ####. then " kills" with k (#..#.) at 132+5+3.
    EXPECT_EQ(At(screen, 132, 88), kPanel);
    EXPECT_EQ(At(screen, 133, 88), kText);
    for (int x = 132; x < 136; ++x) EXPECT_EQ(At(screen, x, 98), kText) << x;
    EXPECT_EQ(At(screen, 140, 98), kText);
    EXPECT_EQ(At(screen, 141, 98), kPanel);
    EXPECT_EQ(At(screen, 143, 98), kText);
    // Blue's name (u: #..#.) and 10: 1 (.#...) then 0 (.##..) at 135, k at 143.
    EXPECT_EQ(At(screen, 132, 128), kText);
    EXPECT_EQ(At(screen, 133, 128), kPanel);
    EXPECT_EQ(At(screen, 133, 138), kText);
    EXPECT_EQ(At(screen, 136, 138), kText);
    EXPECT_EQ(At(screen, 143, 138), kText);
}

bool MarkedAt(const std::vector<uint8_t>& screen, int y) {
    // "highscore!": h is #..#.
    if (BandEmpty(screen, 132, y)) return false;
    EXPECT_EQ(At(screen, 132, y), kText);
    EXPECT_EQ(At(screen, 133, y), kPanel);
    EXPECT_EQ(At(screen, 135, y), kText);
    return true;
}

TEST_F(ResultsScreenTest, HighScoreMarks) {
    for (const HighScoreCase& c : kHighScoreCases) {
        Reset();
        RedName = c.red_name;
        BlueName = "blue";
        Match.Players[Red].Kills = c.red_kills;
        Match.Players[Blue].Kills = c.blue_kills;
        const std::vector<uint8_t> screen = ResultsShown();
        EXPECT_EQ(MarkedAt(screen, 108), c.red_marked) << c.what;
        EXPECT_EQ(MarkedAt(screen, 148), c.blue_marked) << c.what;
        ExpectTable(c.after, c.what);
    }
}

TEST_F(ResultsScreenTest, OnePlayerModeShowsOnlyRed) {
    GameMode = 2;
    Match.Players[Blue].Death = 1;
    Match.Players[Red].Kills = 4;
    const std::vector<uint8_t> screen = ResultsShown();
    EXPECT_TRUE(BandEmpty(screen, 119, 68));
    EXPECT_FALSE(BandEmpty(screen, 132, 88));
    EXPECT_TRUE(MarkedAt(screen, 108));
    for (int y : {128, 138, 148}) EXPECT_TRUE(BandEmpty(screen, 119, y)) << "row " << y;
    ExpectTable({{{"ace", 10}, {"bob", 5}, {"abc", 4}}}, "1p mode");
}

TEST_F(ResultsScreenTest, OnlyEnterLeavesThenTheMenuIsComposed) {
    Match.Players[Red].Kills = 11;
    // Keys other than Enter are read and ignored; Enter leaves.
    for (uint8_t make : {0x1E /* A */, 0x39 /* Space */, 0x01 /* Esc */, 0x1C /* Enter */}) {
        machine.host.QueueKey(make);
    }
    EXPECT_EQ(support::ExitCodeOf(RunResultsUntilTheWait), -1);
    const uint8_t* shown = VideoMemory();
    // The menu: the cursor frame on "play".
    EXPECT_EQ(shown[320 * 58 + 129], 14);
    EXPECT_EQ(shown[320 * 68 + 190], 14);
    // The first high-score row now holds red's 11 (1 .#... then 1) at x 176.
    EXPECT_EQ(shown[320 * 121 + 176], kPanel);
    EXPECT_EQ(shown[320 * 121 + 177], kText);
    EXPECT_EQ(shown[320 * 122 + 176], kText);
    EXPECT_EQ(shown[320 * 121 + 180], kText);
    // and its name "abc" at x 123 (a: .##..).
    EXPECT_EQ(shown[320 * 121 + 123], kPanel);
    EXPECT_EQ(shown[320 * 121 + 124], kText);
    EXPECT_EQ(HighScores[0].Kills, 11);
}

// The window's close button ends the wait; the results are in the table all the same.
TEST_F(ResultsScreenTest, CloseEndsTheWait) {
    Match.Players[Red].Kills = 4;
    pc::RequestClose();
    EXPECT_EQ(support::ExitCodeOf(RunResultsUntilTheWait), -1);
    ExpectTable({{{"ace", 10}, {"bob", 5}, {"abc", 4}}}, "closed");
}

}  // namespace
