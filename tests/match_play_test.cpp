// A match played by the real binary, headless: from the menu into the match, a walk, Esc,
// the results and out; and the same frames again from the same script and clock.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/video.h"
#include "support/test_support.h"

namespace {

// The blue player walks right for 20 frames of play, then the match is left with Esc. At
// game speed 0 the wait passes only once the results screen waits for its key, so Esc is
// still held when the frame ends.
std::string Script(const std::string& shot) {
    return "tap Space\n"
           "tap Enter\n"
           "frames 5\n"
           "press D\n"
           "frames 20\n"
           "release D\n"
           "frames 3\n"
           "shot " + shot + "\n"
           "press Esc\n"
           "wait 10\n"
           "release Esc\n"
           "tap Enter\n"
           "tap Down\ntap Down\ntap Down\ntap Enter\n"
           "frames 100000\n";
}

// An open arena, " agonia", speed 0, the rarest hatching draw.
void PrepareGame(const support::TempDir& dir) {
    support::CopyBuiltGame(dir);
    dir.Write("options.dat", "OPEN.MAP\r\n1\r\nscarlet\r\nindigo\r\n0\r\n480\r\n");
}

// The blue player's right-facing first picture from its source grid: (x, y) -> colour.
std::map<std::pair<int, int>, int> BlueRightPicture() {
    std::ifstream in(std::string(KORVELT_SOURCE_DIR) + "/data/sprites/p1dex1.txt");
    std::map<char, int> legend;
    std::map<std::pair<int, int>, int> picture;
    std::string line;
    bool in_legend = false, in_grid = false;
    int row = 0;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "legend") {
            in_legend = true;
            continue;
        }
        if (line == "grid") {
            in_legend = false;
            in_grid = true;
            continue;
        }
        if (in_legend && line.size() > 2) {
            std::istringstream fields(line.substr(1));
            int colour = -1;
            fields >> colour;
            legend[line[0]] = colour;
        } else if (in_grid && row < 10) {
            for (int x = 0; x < int(line.size()) && x < 10; ++x) {
                if (line[size_t(x)] != '.') picture[{x, row}] = legend.at(line[size_t(x)]);
            }
            ++row;
        }
    }
    return picture;
}

// Some palette entries share a colour (16 and 0 are both black): a shot tells only colours apart.
bool SameColour(int a, int b) {
    if (a < 0 || b < 0) return false;
    for (int c = 0; c < 3; ++c) {
        if (pc::kDefaultPalette[a][c] != pc::kDefaultPalette[b][c]) return false;
    }
    return true;
}

TEST(MatchPlay, TheBluePlayerWalksTwentyPixelsAndEscLeavesThroughTheResults) {
    support::TempDir dir;
    PrepareGame(dir);
    const std::string shot = dir.path() + "/walk.png";
    const support::RunResult run =
        support::RunHeadless(dir.path(), Script(shot), {{"KORVELT_CLOCK", "12:00:00.00"}});
    ASSERT_EQ(run.exit_code, 0) << run.err;

    support::Png png;
    ASSERT_TRUE(png.Load(shot));
    const auto picture = BlueRightPicture();
    ASSERT_GT(picture.size(), 40u);
    // At (30, 10), facing right, the first picture since the walk stopped.
    for (const auto& [at, colour] : picture) {
        EXPECT_TRUE(SameColour(png.IndexAt(30 + at.first, 10 + at.second), colour))
            << "pixel " << at.first << ", " << at.second;
    }
    // Its start cell is bare floor again.
    for (int y = 10; y < 20; ++y) {
        for (int x = 10; x < 20; ++x) ASSERT_EQ(png.IndexAt(x, y), 145) << x << ", " << y;
    }
}

std::string PlayLogged(const std::string& clock) {
    support::TempDir dir;
    PrepareGame(dir);
    const std::string log = dir.path() + "/frames.log";
    const support::RunResult run = support::RunHeadless(
        dir.path(), Script(dir.path() + "/walk.png"), {{"KORVELT_CLOCK", clock}, {"KORVELT_FRAMES", log}});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return dir.Read("frames.log");
}

TEST(MatchPlay, TheSameScriptAndClockGiveTheSameFrames) {
    const std::string first = PlayLogged("09:30:15.42");
    const std::string second = PlayLogged("09:30:15.42");
    ASSERT_GT(first.size(), 20 * 18u);
    EXPECT_EQ(first, second);
    // The squares fall elsewhere at another time of day.
    EXPECT_NE(first, PlayLogged("09:30:15.43"));
}

}  // namespace
