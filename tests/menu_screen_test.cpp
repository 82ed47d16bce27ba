// The main menu end to end: the first screen, the cursor frame, the letters that share the
// arrows' codes, the key left over from the start-up prompt, the map cycle and the exit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "menu_fixture.h"

namespace {

using menu_test::At;
using menu_test::BandEmpty;
using menu_test::ExpectCleanExit;
using menu_test::ExpectGlyphRow;
using menu_test::Game;
using menu_test::MenuFrameRow;
using menu_test::Script;
using menu_test::Settings;

// From the frame on "play", to "exit" and out.
Script& ExitFromPlay(Script& script) { return script.Key("Down", 3).Raw("tap Enter"); }

bool SpriteShown(const support::Png& png, int x, int y, int colour) {
    for (int dx = 0; dx < 10; ++dx) {
        for (int dy = 0; dy < 10; ++dy) {
            if (At(png, x + dx, y + dy) != colour) return false;
        }
    }
    return true;
}

TEST(MenuScreen, FirstScreen) {
    Game game;
    Script script;
    script.Shot(game.Path("menu.png"));
    ExpectCleanExit(game.Run(ExitFromPlay(script)));
    const support::Png png = game.LoadShot("menu.png");

    // The panel, x 119 to 200, on rows where nothing is drawn on it; the arena beside it.
    for (int y : {0, 5, 19, 100, 105, 150, 160, 169, 180, 199}) {
        for (int x = 119; x <= 200; ++x) EXPECT_EQ(At(png, x, y), menu_test::kPanel) << x << "," << y;
    }
    for (int y : {20, 100, 150}) {
        EXPECT_EQ(At(png, 118, y), menu_test::kFloor) << "row " << y;
        EXPECT_EQ(At(png, 201, y), menu_test::kFloor) << "row " << y;
    }
    // The stored map's block behind the panel's left, the two pictures at their origins.
    EXPECT_EQ(At(png, 55, 75), menu_test::kBlock);
    EXPECT_EQ(At(png, 138, 20), menu_test::kTitle);
    EXPECT_EQ(At(png, 148, 25), menu_test::kTitle);
    EXPECT_EQ(At(png, 136, 170), menu_test::kZelvo);
    EXPECT_EQ(At(png, 156, 173), menu_test::kZelvo);
    // Both players in their start corners.
    EXPECT_TRUE(SpriteShown(png, 10, 10, menu_test::kBlue));
    EXPECT_TRUE(SpriteShown(png, 300, 10, menu_test::kRed));

    // "play": p, l, a, y.
    ExpectGlyphRow(png, 149, 61, "####.");
    ExpectGlyphRow(png, 149, 65, "#....");
    ExpectGlyphRow(png, 154, 61, "#....");
    ExpectGlyphRow(png, 159, 61, ".##..");
    ExpectGlyphRow(png, 164, 61, "#...#");
    // "map:" with the colon in column 148, then "ALPHA" from 151 without ".MAP".
    ExpectGlyphRow(png, 132, 71, "#...#");
    ExpectGlyphRow(png, 148, 72, "#..");
    ExpectGlyphRow(png, 151, 71, ".##..");
    ExpectGlyphRow(png, 156, 71, "#....");
    ExpectGlyphRow(png, 161, 71, "####.");
    ExpectGlyphRow(png, 166, 71, "#..#.");
    ExpectGlyphRow(png, 171, 73, "####.");
    EXPECT_TRUE(BandEmpty(png, 176, 200, 71));
    // "options" (o), "exit" (e), "best killers" (b): their third rows.
    ExpectGlyphRow(png, 144, 83, "#..#.");
    ExpectGlyphRow(png, 152, 93, "###..");
    ExpectGlyphRow(png, 134, 113, "###..");
    // The three best killers: names at 123, kills at 176.
    ExpectGlyphRow(png, 123, 121, ".##..");   // ace
    ExpectGlyphRow(png, 176, 121, ".#.");     // 10: 1, advance 3
    ExpectGlyphRow(png, 179, 121, ".##..");   //     0
    ExpectGlyphRow(png, 123, 133, "###..");   // bob
    ExpectGlyphRow(png, 176, 131, "####.");   // 5
    ExpectGlyphRow(png, 176, 133, "###..");
    ExpectGlyphRow(png, 123, 141, ".###.");   // cid
    ExpectGlyphRow(png, 176, 141, "###..");   // 3
    ExpectGlyphRow(png, 176, 143, ".##..");
    // The frame on "play" only.
    EXPECT_EQ(MenuFrameRow(png), 58);
    EXPECT_NE(At(png, 128, 58), menu_test::kFrame);
    EXPECT_NE(At(png, 191, 58), menu_test::kFrame);
    EXPECT_NE(At(png, 129, 57), menu_test::kFrame);
    EXPECT_NE(At(png, 130, 67), menu_test::kFrame);
}

TEST(MenuScreen, BlueCornerFollowsTheMode) {
    struct Case {
        int mode;
        bool blue;
    };
    for (const Case c : {Case{0, true}, Case{1, true}, Case{2, false}}) {
        Game game;
        Settings settings;
        settings.mode = c.mode;
        game.WriteSettings(settings);
        Script script;
        script.Shot(game.Path("menu.png"));
        ExpectCleanExit(game.Run(ExitFromPlay(script)));
        const support::Png png = game.LoadShot("menu.png");
        EXPECT_EQ(SpriteShown(png, 10, 10, menu_test::kBlue), c.blue) << "mode " << c.mode;
        EXPECT_EQ(SpriteShown(png, 10, 10, menu_test::kFloor), !c.blue) << "mode " << c.mode;
        EXPECT_TRUE(SpriteShown(png, 300, 10, menu_test::kRed)) << "mode " << c.mode;
    }
}

TEST(MenuScreen, CursorStopsAtTheEnds) {
    Game game;
    Script script;
    script.Key("Up").Shot(game.Path("up.png"));
    script.Key("Down").Shot(game.Path("d1.png"));
    script.Key("Down").Shot(game.Path("d2.png"));
    script.Key("Down").Shot(game.Path("d3.png"));
    script.Key("Down").Shot(game.Path("d4.png"));
    script.Raw("tap Enter");
    ExpectCleanExit(game.Run(script));
    const std::pair<const char*, int> expected[] = {{"up.png", 58}, {"d1.png", 68}, {"d2.png", 78},
                                                    {"d3.png", 88}, {"d4.png", 88}};
    for (const auto& [shot, row] : expected) EXPECT_EQ(MenuFrameRow(game.LoadShot(shot)), row) << shot;
    // Nothing of a frame below "exit": the one at 88 ends on row 98.
    const support::Png last = game.LoadShot("d4.png");
    for (int y = 99; y <= 108; ++y) {
        EXPECT_NE(At(last, 129, y), menu_test::kFrame) << y;
        EXPECT_NE(At(last, 190, y), menu_test::kFrame) << y;
    }
}

// The loop compares raw values: "P" and "H" are 80 and 72, the codes of Down and Up;
// "K" and "M" (Left and Right) do nothing on the main menu, nor does Esc or "p".
TEST(MenuScreen, LettersShareTheArrowsCodes) {
    Game game;
    Script script;
    script.Type("P", 1).Shot(game.Path("p1.png"));
    script.Type("P", 1).Shot(game.Path("p2.png"));
    script.Type("H", 1).Shot(game.Path("h1.png"));
    script.Type("K", 1).Type("M", 1).Key("Esc").Key("p").Shot(game.Path("rest.png"));
    script.Key("Down", 2).Raw("tap Enter");
    ExpectCleanExit(game.Run(script));
    EXPECT_EQ(MenuFrameRow(game.LoadShot("p1.png")), 68);
    EXPECT_EQ(MenuFrameRow(game.LoadShot("p2.png")), 78);
    EXPECT_EQ(MenuFrameRow(game.LoadShot("h1.png")), 68);
    const support::Png rest = game.LoadShot("rest.png");
    EXPECT_EQ(MenuFrameRow(rest), 68);
    ExpectGlyphRow(rest, 149, 61, "####.");   // still the main menu's "play"
}

// An arrow at the "Press any key..." prompt leaves its scan code for the menu.
TEST(MenuScreen, ArrowAtThePromptMovesTheCursor) {
    Game game;
    Script script("Down", 2);
    script.Shot(game.Path("menu.png"));
    script.Key("Down", 2).Raw("tap Enter");
    ExpectCleanExit(game.Run(script));
    EXPECT_EQ(MenuFrameRow(game.LoadShot("menu.png")), 68);
}

// Which fixture map a shot shows: the first letter of its name behind "map:" and the
// block that only that map holds.
int MapShown(const support::Png& png) {
    struct Map {
        const char* top_row;   // first glyph of A, B, C
        int block_x, block_y;
    };
    const Map maps[] = {{".##..", 55, 75}, {"####.", 65, 85}, {".###.", 75, 95}};
    int shown = -1;
    for (int i = 0; i < 3; ++i) {
        bool name = true;
        for (int c = 0; c < 5; ++c) {
            const int want = maps[i].top_row[c] == '#' ? menu_test::kText : menu_test::kPanel;
            if (At(png, 151 + c, 71) != want) name = false;
        }
        const bool block = At(png, maps[i].block_x, maps[i].block_y) == menu_test::kBlock;
        EXPECT_EQ(name, block) << "map " << i << ": name and backdrop disagree";
        if (name && block) {
            EXPECT_EQ(shown, -1) << "two maps at once";
            shown = i;
        }
    }
    return shown;
}

int FixtureIndex(const std::string& name) {
    if (name == "ALPHA.MAP") return 0;
    if (name == "BRAVO.MAP") return 1;
    if (name == "CHARLIE.MAP") return 2;
    return -1;
}

// "map:" continues the directory search in the directory's own order and wraps round;
// the stored map is the second the directory lists.
TEST(MenuScreen, MapCycleFollowsTheDirectoryAndWraps) {
    Game game;
    const std::vector<std::string> order = game.MapsInDirectoryOrder();
    ASSERT_EQ(order.size(), 3u);
    Settings settings;
    settings.map = order[1];
    game.WriteSettings(settings);

    Script script;
    script.Shot(game.Path("m0.png")).Key("Down");
    for (int i = 1; i <= 4; ++i) script.Key("Enter").Shot(game.Path("m" + std::to_string(i) + ".png"));
    script.Key("Down", 2).Raw("tap Enter");
    ExpectCleanExit(game.Run(script));

    for (int i = 0; i <= 4; ++i) {
        const std::string shot = "m" + std::to_string(i) + ".png";
        const support::Png png = game.LoadShot(shot);
        EXPECT_EQ(MapShown(png), FixtureIndex(order[size_t(i + 1) % 3])) << shot;
        if (i > 0) {
            EXPECT_EQ(MenuFrameRow(png), 68) << shot;
        }
    }
    // The map shown last is the one written at exit: order[(1 + 4) % 3].
    const std::vector<std::string> lines = game.SettingsLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], order[2]);
}

TEST(MenuScreen, SingleMapSelectsItselfAgain) {
    Game game;
    game.SetMaps({{"BRAVO.MAP", "6 8\r\n"}});
    Settings settings;
    settings.map = "BRAVO.MAP";
    game.WriteSettings(settings);
    Script script;
    script.Key("Down").Key("Enter").Key("Enter").Shot(game.Path("again.png"));
    script.Key("Down", 2).Raw("tap Enter");
    ExpectCleanExit(game.Run(script));
    const support::Png png = game.LoadShot("again.png");
    EXPECT_EQ(MapShown(png), 1);
    EXPECT_EQ(MenuFrameRow(png), 68);
}

// "exit" writes the settings and the high scores as they stand.
TEST(MenuScreen, ExitWritesTheSettings) {
    Game game;
    Settings settings;
    settings.map = "CHARLIE.MAP";
    settings.mode = 1;
    settings.red = "Red Baron!";
    settings.blue = "abcdefghijkl";
    settings.speed = 64;
    settings.rate = -16;
    game.WriteSettings(settings);
    game.WriteHighScores({{"one", 30}, {"two", 20}, {"three", 0}});
    Script script;
    ExpectCleanExit(game.Run(ExitFromPlay(script)));
    EXPECT_EQ(game.SettingsLines(),
              (std::vector<std::string>{"CHARLIE.MAP", "1", "Red Baron!", "abcdefghijkl", "64", "-16"}));
    EXPECT_EQ(Game::Lines(game.dir().Read("highscr.dat")),
              (std::vector<std::string>{"one", "30", "two", "20", "three", "0"}));
}

// The window's close button leaves the menu as "exit" does: the settings are saved.
TEST(MenuScreen, CloseLeavesLikeExit) {
    Game game;
    Script script;
    script.Key("Down").Key("Enter").Raw("close");
    const support::RunResult run = game.Run(script);
    ExpectCleanExit(run);
    const std::vector<std::string> lines = game.SettingsLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0], "ALPHA.MAP");   // the next map was selected before the close
}

// "play": the match (left at once with Esc), the results over its last frame, Enter, and
// the menu composed again with the frame on "play". At game speed 0 the wait passes only
// once the results screen waits for its key.
TEST(MenuScreen, PlayLeadsThroughTheResultsBackToTheMenu) {
    Game game;
    Settings settings;
    settings.speed = 0;
    game.WriteSettings(settings);
    Script script;
    script.Raw("tap Enter").Raw("frames 3").Raw("press Esc").Raw("wait 10").Shot(game.Path("results.png"));
    script.Raw("release Esc").Raw("tap Enter").Raw("frames 2").Shot(game.Path("menu.png"));
    ExpectCleanExit(game.Run(ExitFromPlay(script)));

    const support::Png results = game.LoadShot("results.png");
    ExpectGlyphRow(results, 132, 58, ".###.");   // "game results"
    ExpectGlyphRow(results, 132, 68, "###..");   // "drawn match": both alive
    ExpectGlyphRow(results, 132, 91, "#.#..");   // "redman"
    ExpectGlyphRow(results, 132, 98, ".##..");   // 0
    ExpectGlyphRow(results, 140, 98, "#..#.");   // " kills"
    ExpectGlyphRow(results, 132, 130, "###..");  // "blueman"
    ExpectGlyphRow(results, 132, 138, ".##..");
    EXPECT_TRUE(BandEmpty(results, 119, 200, 108));   // no "highscore!" for 0 kills
    EXPECT_TRUE(BandEmpty(results, 119, 200, 148));
    EXPECT_EQ(At(results, 138, 20), menu_test::kTitle);
    EXPECT_EQ(MenuFrameRow(results), -1);

    const support::Png menu = game.LoadShot("menu.png");
    EXPECT_EQ(MenuFrameRow(menu), 58);
    ExpectGlyphRow(menu, 149, 61, "####.");
    ExpectGlyphRow(menu, 123, 121, ".##..");   // the table as it was: "ace" first
    EXPECT_EQ(Game::Lines(game.dir().Read("highscr.dat")),
              (std::vector<std::string>{"ace", "10", "bob", "5", "cid", "3"}));
}

// The frame log of one session: every key value shows one frame (the 0 before an arrow's
// scan code shows the screen unchanged), a name entry shows the erased name and each
// accepted character, and leaving the results shows the menu twice (once composed, once
// from the loop).
std::vector<std::string> FrameCrcs(const std::string& log) {
    std::vector<std::string> crcs;
    size_t start = 0;
    for (size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = log.substr(start, end - start);
        const size_t space = line.find(' ');
        EXPECT_EQ(line.substr(0, space), std::to_string(crcs.size() + 1)) << line;
        crcs.push_back(line.substr(space + 1));
    }
    return crcs;
}

TEST(MenuScreen, EachStepShowsItsFrames) {
    Game game;
    Script script;                                 // 1: the first menu screen
    script.Key("Down").Key("Enter");               // 2 = 1, 3; 4: the next map
    script.Key("Down").Key("Enter");               // 5 = 4, 6; 7: the options screen
    script.Key("Down").KeyShowing("Enter", 1);     // 8 = 7, 9; 10: the red name erased
    script.Type("ab", 2).Type("X", 0).Type("c", 1);   // 11, 12, 13; "X" shows nothing
    script.KeyShowing("Enter", 1);                 // 14 = 13: the entry ends, the loop shows
    script.Key("Esc");                             // 15: the main menu again
    ExitFromPlay(script);                          // 16 to 21, then 22 = 21 for the exit
    const support::RunResult run = support::RunHeadless(
        game.dir().path(), script.Text(), {{"KORVELT_CARD", "none"}, {"KORVELT_FRAMES", game.Path("frames.txt")}});
    ExpectCleanExit(run);
    const std::vector<std::string> f = FrameCrcs(game.dir().Read("frames.txt"));
    ASSERT_EQ(f.size(), 22u);
    const auto same = [&](int a, int b) { return f[size_t(a - 1)] == f[size_t(b - 1)]; };
    for (const int zero : {2, 5, 8, 16, 18, 20}) EXPECT_TRUE(same(zero, zero - 1)) << "frame " << zero;
    for (const int changed : {3, 4, 6, 7, 9, 10, 11, 12, 13, 15, 17, 19, 21}) {
        EXPECT_FALSE(same(changed, changed - 1)) << "frame " << changed;
    }
    EXPECT_TRUE(same(14, 13));
    EXPECT_TRUE(same(22, 21));
}

TEST(MenuScreen, LeavingTheResultsShowsTheMenuTwice) {
    Game game;
    Settings settings;
    settings.speed = 0;
    game.WriteSettings(settings);
    Script script;
    script.Raw("tap Enter").Raw("frames 3").Raw("press Esc").Raw("wait 10");
    script.Raw("release Esc").Raw("tap Enter").Raw("frames 2");
    ExitFromPlay(script);
    const support::RunResult run = support::RunHeadless(
        game.dir().path(), script.Text(), {{"KORVELT_CARD", "none"}, {"KORVELT_FRAMES", game.Path("frames.txt")}});
    ExpectCleanExit(run);
    const std::vector<std::string> f = FrameCrcs(game.dir().Read("frames.txt"));
    // From the end: seven frames of the way to "exit", the menu twice, the results once,
    // and the last frame of the match before them.
    ASSERT_GE(f.size(), 11u);
    const size_t n = f.size();
    const std::string& menu = f[n - 8];
    EXPECT_EQ(f[n - 9], menu);
    EXPECT_EQ(f[n - 7], menu);   // the 0 of the first Down
    EXPECT_NE(f[n - 10], menu);  // the results
    EXPECT_NE(f[n - 11], f[n - 10]);   // the match's last frame, then the results once
}

}  // namespace
