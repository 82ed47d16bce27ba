// The options screen end to end: opening and leaving it, the mode cycle, name entry, the
// speed and insect bars at their limits, and the changed settings written at exit.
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
using menu_test::OptionsFrameRow;
using menu_test::Script;
using menu_test::Settings;

// From the main menu's frame on "play" into the options screen.
Script& OpenOptions(Script& script) { return script.Key("Down", 2).Key("Enter"); }
// From anywhere on the options screen: Esc, then "exit".
Script& LeaveAndExit(Script& script) { return script.Key("Esc").Key("Down", 3).Raw("tap Enter"); }

TEST(OptionsScreen, OpensInThePanelAndEscLeaves) {
    Game game;
    Script script;
    OpenOptions(script).Shot(game.Path("options.png"));
    script.Key("Down").Key("Esc").Shot(game.Path("back.png"));
    script.Key("Down", 3).Raw("tap Enter");
    ExpectCleanExit(game.Run(script));

    const support::Png png = game.LoadShot("options.png");
    EXPECT_EQ(OptionsFrameRow(png), 58);
    ExpectGlyphRow(png, 139, 61, ".###.");   // "game mode"
    ExpectGlyphRow(png, 144, 71, "#...#");   // "vs mode"
    ExpectGlyphRow(png, 136, 84, "#.#..");   // "red player": r's fourth row
    ExpectGlyphRow(png, 136, 94, "#.#..");   // "redman"
    ExpectGlyphRow(png, 133, 103, "###..");  // "blue player": b's third row
    ExpectGlyphRow(png, 133, 113, "###..");  // "blueman"
    ExpectGlyphRow(png, 136, 121, ".###.");  // "game speed"
    ExpectGlyphRow(png, 145, 141, "#.#..#.");// "insects": i, then n
    // The items and the high-score rows are gone: "cid" at 123 and its kills.
    EXPECT_TRUE(BandEmpty(png, 119, 144, 141));
    EXPECT_TRUE(BandEmpty(png, 119, 135, 121));
    // The title pictures stay.
    EXPECT_EQ(At(png, 138, 20), menu_test::kTitle);
    EXPECT_EQ(At(png, 136, 170), menu_test::kZelvo);

    // Esc: the main menu again, frame on "play", the options gone.
    const support::Png back = game.LoadShot("back.png");
    EXPECT_EQ(MenuFrameRow(back), 58);
    ExpectGlyphRow(back, 149, 61, "####.");
    ExpectGlyphRow(back, 123, 141, ".###.");
    EXPECT_TRUE(BandEmpty(back, 139, 175, 131));   // no speed bar
    EXPECT_TRUE(BandEmpty(back, 139, 175, 151));   // no insect bar
}

TEST(OptionsScreen, CursorMovesInStepsOfTwentyAndStops) {
    Game game;
    Script script;
    OpenOptions(script).Key("Up").Shot(game.Path("o0.png"));
    for (int i = 1; i <= 5; ++i) script.Key("Down").Shot(game.Path("o" + std::to_string(i) + ".png"));
    LeaveAndExit(script);
    ExpectCleanExit(game.Run(script));
    const int rows[] = {58, 78, 98, 118, 138, 138};
    for (int i = 0; i <= 5; ++i) {
        const std::string shot = "o" + std::to_string(i) + ".png";
        EXPECT_EQ(OptionsFrameRow(game.LoadShot(shot)), rows[i]) << shot;
    }
}

// The mode name's first glyph: v of "vs mode", the space before "agonia", 1 of "1p mode".
std::string ModeShown(const support::Png& png) {
    if (BandEmpty(png, 144, 177, 71)) return "none";
    if (At(png, 144, 71) == menu_test::kText) return "vs mode";
    if (At(png, 144, 72) == menu_test::kText) return "1p mode";
    if (At(png, 148, 71) == menu_test::kText && At(png, 147, 72) == menu_test::kText) return " agonia";
    return "?";
}

bool BlueShown(const support::Png& png) { return At(png, 10, 10) == menu_test::kBlue; }
bool FloorAtBlue(const support::Png& png) {
    for (int x = 10; x < 20; ++x) {
        for (int y = 10; y < 20; ++y) {
            if (At(png, x, y) != menu_test::kFloor) return false;
        }
    }
    return true;
}

// Enter on "game mode" cycles 0, 1, 2, 0; the blue corner follows into the backdrop.
TEST(OptionsScreen, ModeCycle) {
    struct Case {
        int start;
        std::vector<std::string> names;   // at opening, then after each Enter
        std::vector<bool> blue;
        int written;
    };
    const Case cases[] = {
        {0, {"vs mode", " agonia", "1p mode", "vs mode"}, {true, true, false, true}, 0},
        {2, {"1p mode", "vs mode", " agonia"}, {false, true, true}, 1},
        {7, {"none", "vs mode"}, {true, true}, 0},   // a mode the game does not know
    };
    for (const Case& c : cases) {
        Game game;
        Settings settings;
        settings.mode = c.start;
        game.WriteSettings(settings);
        Script script;
        OpenOptions(script).Shot(game.Path("mode0.png"));
        for (size_t i = 1; i < c.names.size(); ++i) script.Key("Enter").Shot(game.Path("mode" + std::to_string(i) + ".png"));
        LeaveAndExit(script);
        ExpectCleanExit(game.Run(script));
        for (size_t i = 0; i < c.names.size(); ++i) {
            const std::string shot = "mode" + std::to_string(i) + ".png";
            const support::Png png = game.LoadShot(shot);
            EXPECT_EQ(ModeShown(png), c.names[i]) << "from " << c.start << ", " << shot;
            EXPECT_EQ(BlueShown(png), c.blue[i]) << "from " << c.start << ", " << shot;
            if (!c.blue[i]) {
                EXPECT_TRUE(FloorAtBlue(png)) << "from " << c.start << ", " << shot;
            }
            EXPECT_EQ(OptionsFrameRow(png), 58) << shot;
        }
        const std::vector<std::string> lines = game.SettingsLines();
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines[1], std::to_string(c.written)) << "from " << c.start;
    }
}

// Capitals, "x", Backspace and Esc are not taken; Enter after one or two characters
// does not end the entry; Ctrl+Left gives 0 and then 115, an "s".
TEST(OptionsScreen, RedNameEntry) {
    Game game;
    Script script;
    OpenOptions(script).Key("Down").KeyShowing("Enter", 1).Shot(game.Path("erased.png"));
    script.KeyShowing("X", 0).Type("A", 0).KeyShowing("Backspace", 0).KeyShowing("Esc", 0);
    script.KeyShowing("A", 1).KeyShowing("Enter", 0).KeyShowing("B", 1).KeyShowing("Enter", 0);
    script.Raw("press LCtrl").Raw("tap Left").Raw("release LCtrl").Raw("frames 1").Shot(game.Path("typed.png"));
    // Enter with three characters ends the entry; the loop has the keys again.
    script.Key("Enter").Key("Down").Shot(game.Path("after.png"));
    LeaveAndExit(script);
    ExpectCleanExit(game.Run(script));

    const support::Png erased = game.LoadShot("erased.png");
    EXPECT_TRUE(BandEmpty(erased, 136, 200, 91));
    ExpectGlyphRow(erased, 133, 111, "####.");   // the blue name stays

    const support::Png typed = game.LoadShot("typed.png");
    ExpectGlyphRow(typed, 136, 91, ".##..");   // a
    ExpectGlyphRow(typed, 141, 91, "####.");   // b
    ExpectGlyphRow(typed, 146, 91, ".###.");   // s
    ExpectGlyphRow(typed, 146, 93, "####.");
    EXPECT_TRUE(BandEmpty(typed, 151, 200, 91));
    EXPECT_EQ(OptionsFrameRow(typed), 78);

    EXPECT_EQ(OptionsFrameRow(game.LoadShot("after.png")), 98);
    const std::vector<std::string> lines = game.SettingsLines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[2], "abs");
    EXPECT_EQ(lines[3], "blueman");
}

// The eighth character ends the entry at once; what follows goes to the menu loop.
TEST(OptionsScreen, EighthCharacterEndsBlueNameEntry) {
    Game game;
    Script script;
    OpenOptions(script).Key("Down", 2).KeyShowing("Enter", 1).Shot(game.Path("erased.png"));
    script.Type("1z w!9", 6).Type("y", 1).Type("0", 2).Shot(game.Path("typed.png"));
    script.Type("i", 1).Key("Down").Shot(game.Path("after.png"));
    LeaveAndExit(script);
    ExpectCleanExit(game.Run(script));

    EXPECT_TRUE(BandEmpty(game.LoadShot("erased.png"), 133, 200, 111));
    const support::Png typed = game.LoadShot("typed.png");
    ExpectGlyphRow(typed, 133, 112, "##...");   // 1
    ExpectGlyphRow(typed, 136, 111, "####.");   // z
    // 1 z space w ! 9 y 0: 3 + 5 + 3 + 6 + 3 + 5 + 6 + 5 = 36 columns.
    ExpectGlyphRow(typed, 164, 111, ".##..");   // the final 0
    EXPECT_TRUE(BandEmpty(typed, 169, 200, 111));
    EXPECT_EQ(OptionsFrameRow(game.LoadShot("after.png")), 118);
    const std::vector<std::string> lines = game.SettingsLines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[3], "1z w!9y0");
    EXPECT_EQ(lines[2], "redman");
}

// Bar columns: speed at x 121 + i (i = 1 to 75), rows 131 to 135; insects at 129 + i
// (i = 1 to 59), rows 151 to 155. Everything else from the base to the panel's right edge
// is panel.
void ExpectBar(const support::Png& png, int base, int top, int length, const std::string& what) {
    for (int i = 0; base + i <= 200; ++i) {
        const int want = (i >= 1 && i <= length) ? menu_test::kText : menu_test::kPanel;
        for (int y = top; y < top + 5; ++y) {
            if (At(png, base + i, y) != want) {
                ADD_FAILURE() << what << ": column " << base + i << " row " << y << " is " << At(png, base + i, y)
                              << ", bar length " << length;
                return;
            }
        }
    }
}

// Nothing of a bar reaches the arena beside the panel.
void ExpectArenaBesideBars(const support::Png& png, const std::string& what) {
    for (int y : {131, 133, 135, 151, 153, 155}) {
        for (int x = 10; x < 119; ++x) EXPECT_EQ(At(png, x, y), menu_test::kFloor) << what << " " << x << "," << y;
        for (int x = 201; x < 310; ++x) EXPECT_EQ(At(png, x, y), menu_test::kFloor) << what << " " << x << "," << y;
    }
}

TEST(OptionsScreen, BarsAndTheirLimits) {
    struct Case {
        const char* what;
        int speed, rate;
        const char* speed_key;
        const char* insect_key;
        int speed_after, rate_after;
        int speed_bar, insect_bar;   // lengths when opened, then after the keys
        int speed_bar_after, insect_bar_after;
    };
    const Case cases[] = {
        {"full bars, Right does nothing", 0, 8, "Right", "Right", 0, 8, 75, 59, 75, 59},
        {"empty bars, Left does nothing", 150, 480, "Left", "Left", 150, 480, 0, 0, 0, 0},
        {"full bars, Left shortens", 0, 8, "Left", "Left", 2, 16, 75, 59, 74, 58},
        {"empty bars, Right lengthens", 150, 480, "Right", "Right", 148, 472, 0, 0, 1, 1},
        {"middle values", 40, 240, "Right", "Left", 38, 248, 55, 30, 56, 29},
        // Values from the settings file outside the ranges: kept as they are, each step
        // painting the one column its value names, and nothing beyond the panel.
        {"too slow and too rare", 255, 1000, "Right", "Right", 253, 992, 0, 0, 0, 0},
        {"odd speed stops at 0, negative rate", 1, -100, "Right", "Left", 0, -92, 74, 71, 75, 71},
        {"rate 0 reaches x 189, Left takes that column", 40, 0, "Right", "Left", 38, 8, 55, 60, 56, 59},
        {"rate 9 down to 1 adds the one column at x 188", 40, 9, "Left", "Right", 42, 1, 55, 58, 54, 59},
    };
    for (const Case& c : cases) {
        Game game;
        Settings settings;
        settings.speed = c.speed;
        settings.rate = c.rate;
        game.WriteSettings(settings);
        Script script;
        OpenOptions(script).Shot(game.Path("open.png"));
        // Left and Right on the rows above the bars change nothing.
        script.Key("Left").Key("Right").Key("Down").Key("Left").Key("Down").Key("Right").Key("Down");
        script.Key(c.speed_key).Key("Down").Key(c.insect_key).Shot(game.Path("after.png"));
        LeaveAndExit(script);
        ExpectCleanExit(game.Run(script));

        const support::Png open = game.LoadShot("open.png");
        ExpectBar(open, 121, 131, c.speed_bar, std::string(c.what) + ", speed bar opened");
        ExpectBar(open, 129, 151, c.insect_bar, std::string(c.what) + ", insect bar opened");
        ExpectArenaBesideBars(open, c.what);
        const support::Png after = game.LoadShot("after.png");
        ExpectBar(after, 121, 131, c.speed_bar_after, std::string(c.what) + ", speed bar after");
        ExpectBar(after, 129, 151, c.insect_bar_after, std::string(c.what) + ", insect bar after");
        ExpectArenaBesideBars(after, c.what);
        const std::vector<std::string> lines = game.SettingsLines();
        ASSERT_EQ(lines.size(), 6u) << c.what;
        EXPECT_EQ(lines[4], std::to_string(c.speed_after)) << c.what;
        EXPECT_EQ(lines[5], std::to_string(c.rate_after)) << c.what;
        EXPECT_EQ(lines[1], "0") << c.what;
        EXPECT_EQ(lines[2], "redman") << c.what;
    }
}

// Leaving with Esc undoes nothing: the changes show when the screen opens again and are
// written at exit.
TEST(OptionsScreen, EscKeepsTheChanges) {
    Game game;
    Script script;
    OpenOptions(script).Key("Enter").Key("Down", 3).Key("Left").Key("Down").Key("Right").Key("Esc");
    OpenOptions(script).Shot(game.Path("again.png"));
    LeaveAndExit(script);
    ExpectCleanExit(game.Run(script));
    const support::Png again = game.LoadShot("again.png");
    EXPECT_EQ(ModeShown(again), " agonia");
    ExpectBar(again, 121, 131, 54, "speed bar reopened");
    ExpectBar(again, 129, 151, 31, "insect bar reopened");
    EXPECT_EQ(game.SettingsLines(), (std::vector<std::string>{"ALPHA.MAP", "1", "redman", "blueman", "42", "232"}));
}

// The close button ends a name entry with what was typed and the program as "exit" does.
TEST(OptionsScreen, CloseDuringNameEntry) {
    Game game;
    Script script;
    OpenOptions(script).Key("Down").KeyShowing("Enter", 1).Type("abcd", 4).Raw("close");
    ExpectCleanExit(game.Run(script));
    const std::vector<std::string> lines = game.SettingsLines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[2], "abcd");
}

}  // namespace
