// The built game directory: every file parses as the game reads it and holds data the game
// can play with; the builder refuses faulty sources, naming the file and the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/video.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

// The path is fixed by a macro when the test is compiled, so the game directory must have been
// built before these tests run. The Built tests only read from it; the BuilderRun tests further
// down write to a temporary directory of their own.
const std::string kGame = KORVELT_BUILT_GAME_DIR;

// Binary mode keeps CR, LF and 1Ah bytes as they are on disk, which the parsers below depend on. A
// file that cannot be opened yields an empty string rather than an error, so a missing file shows
// up through the callers' checks on sizes and counts.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The integers of a sprite, picture or map file as the game reads them: runs of
// characters above 32, up to the physical end or a byte 1Ah. A run that is no integer
// would stop the game, so it fails the test.
std::vector<long> Integers(const fs::path& path) {
    std::string bytes = ReadFile(path);
    // Without a 1Ah byte, find returns npos and substr keeps the whole file.
    bytes = bytes.substr(0, bytes.find('\x1a'));
    std::vector<long> values;
    size_t i = 0;
    while (i < bytes.size()) {
        // The cast matters where char is signed: a byte above 127 would otherwise be negative and
        // pass for a blank.
        if (static_cast<unsigned char>(bytes[i]) <= 32) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) > 32) ++end;
        std::string run = bytes.substr(i, end - i);
        size_t used = 0;
        long value = 0;
        // stol accepts a numeric prefix, so success alone proves little: "12x" gives 12 with used
        // = 2, and the comparison with the run's length 3 fails the test. An exception, whether
        // for no digits or for overflow, sets used to 0, which never equals the length of a run.
        try {
            value = std::stol(run, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        EXPECT_EQ(used, run.size()) << path << ": '" << run << "' is no integer";
        // A bad run is still stored, as 0 or as its numeric prefix, so that the values after it
        // keep their place in the groups or pairs.
        values.push_back(value);
        i = end;
    }
    return values;
}

// One pixel of a sprite or picture, relative to its top left corner.
struct Group {
    int x, y, colour;
};

// x, y, colour groups, each value cut to 8 bits; a file must hold whole groups only
// (a broken last group makes a pixel silently transparent or lost).
std::vector<Group> Groups(const fs::path& path) {
    std::vector<long> values = Integers(path);
    // EXPECT records the failure and goes on, so the loop below has to cope with an incomplete
    // tail by itself.
    EXPECT_EQ(values.size() % 3, 0u) << path << ": the last group is incomplete";
    std::vector<Group> groups;
    // The bound i + 2 drops one or two left-over values instead of reading past the end. The mask
    // brings each value into 0..255, so 300 becomes 44 and -1 becomes 255; callers can rely on
    // coordinates that are never negative.
    for (size_t i = 0; i + 2 < values.size(); i += 3)
        groups.push_back({int(values[i] & 255), int(values[i + 1] & 255), int(values[i + 2] & 255)});
    return groups;
}

// Lines of a DOS text file; every line must end with CR LF.
std::vector<std::string> DosLines(const fs::path& path) {
    // The scan goes from CR to CR: for "A", CR, LF, "B", CR, LF it finds the first CR at 1, cuts
    // "A" and starts again at 3. The line ends are not part of the returned strings.
    std::string bytes = ReadFile(path);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t cr = bytes.find('\r', start);
        EXPECT_NE(cr, std::string::npos) << path << ": line " << lines.size() + 1 << " has no CR LF";
        // Text after the last CR is reported but not returned, so the line count that callers
        // assert comes out short as well.
        if (cr == std::string::npos) break;
        EXPECT_TRUE(cr + 1 < bytes.size() && bytes[cr + 1] == '\n') << path << ": CR without LF";
        std::string line = bytes.substr(start, cr - start);
        // A line ended by LF alone would be swallowed into the next one up to its CR; the LF left
        // inside the text gives it away.
        EXPECT_EQ(line.find('\n'), std::string::npos) << path << ": a lone LF in line " << lines.size() + 1;
        lines.push_back(line);
        start = cr + 2;
    }
    return lines;
}

// Accepts digits without sign, blanks or leading zeros, so "0" and "160" pass while "007" and "-5"
// fail. Only texts of fewer than six digits are converted, which keeps stoi within range;
// otherwise the result is -1.
int PlainNumber(const std::string& text) {
    bool digits = !text.empty() && std::all_of(text.begin(), text.end(), ::isdigit);
    EXPECT_TRUE(digits && (text.size() == 1 || text[0] != '0')) << "'" << text << "' is no plain number";
    return digits && text.size() < 6 ? std::stoi(text) : -1;
}

// Palette indices with a meaning in play. A sprite may use neither the floor nor the stain colour,
// and the block colour is reserved for blocco, whose whole edge must have it.
constexpr int kFloor = 145, kStain = 4, kBlock = 25;

// A sprite's file name without ".imm" and the length of its side in pixels; sprites are square.
struct SpriteName {
    const char* file;
    int size;
};
// The files the game loads, with their sizes.
const SpriteName kSprites[] = {
    {"bomba", 6},    {"sparosin", 6}, {"sparodex", 6}, {"sparogiu", 6}, {"sparosu", 6},
    {"nemsu1", 10},  {"nemsu2", 10},  {"nemgiu1", 10}, {"nemgiu2", 10}, {"nemsin1", 10},
    {"nemsin2", 10}, {"nemdex1", 10}, {"nemdex2", 10}, {"p1su1", 10},   {"p1su2", 10},
    {"p1giu1", 10},  {"p1giu2", 10},  {"p1sin1", 10},  {"p1sin2", 10},  {"p1dex1", 10},
    {"p1dex2", 10},  {"p2su1", 10},   {"p2su2", 10},   {"p2giu1", 10},  {"p2giu2", 10},
    {"p2sin1", 10},  {"p2sin2", 10},  {"p2dex1", 10},  {"p2dex2", 10},  {"blocco", 10},
    {"quadr1", 10},  {"quadr2", 10},  {"quadr3", 10},  {"quadr4", 10},  {"quadr5", 10},
};

// The sprite as the loader fills it, pixel (x, y) at index size * x + y.
std::vector<int> LoadSprite(const std::string& name, int size) {
    // Pixels that no group names stay 0, which the tests below treat as transparent. Storage runs
    // column by column: in a 10x10 sprite, pixel (3, 2) is at index 32.
    std::vector<int> sprite(size_t(size * size), 0);
    for (const Group& g : Groups(fs::path(kGame) / "gfx" / (name + ".imm"))) {
        EXPECT_TRUE(g.x < size && g.y < size) << name << ": pixel (" << g.x << ", " << g.y << ") outside";
        // The test is repeated because EXPECT does not stop the function; without it, a bad group
        // would write outside the vector or into another column. Where a pixel is given twice, the
        // later group wins.
        if (g.x < size && g.y < size) sprite[size_t(size * g.x + g.y)] = g.colour;
    }
    return sprite;
}

// Works on the raw groups instead of LoadSprite, because loading would hide two of the faults
// looked for here: a pixel given twice and a group with colour 0.
TEST(BuiltSprites, EveryGroupLiesInsideItsSpriteAndNothingIsWalkableOrStopsShots) {
    for (const SpriteName& s : kSprites) {
        SCOPED_TRACE(s.file);
        std::vector<Group> groups = Groups(fs::path(kGame) / "gfx" / (std::string(s.file) + ".imm"));
        EXPECT_GE(groups.size(), 4u) << "hardly anything to see";
        std::set<std::pair<int, int>> seen;
        for (const Group& g : groups) {
            EXPECT_LT(g.x, s.size);
            EXPECT_LT(g.y, s.size);
            EXPECT_NE(g.colour, 0) << "a group that only clears a pixel";
            // insert reports false in second when the pair is already in the set, which marks the
            // repeated pixel.
            EXPECT_TRUE(seen.insert({g.x, g.y}).second) << "pixel (" << g.x << ", " << g.y << ") given twice";
            EXPECT_NE(g.colour, kFloor) << "floor colour: players would walk through it";
            EXPECT_NE(g.colour, kStain) << "stain colour: players would walk through it";
            if (std::string(s.file) != "blocco") {
                EXPECT_NE(g.colour, kBlock) << "block colour stops shots";
            }
        }
    }
}

// All 100 pixels must be drawn and none may have the floor colour. The 36 edge pixels must have
// the block colour exactly, while the inside may use other colours.
TEST(BuiltSprites, TheBlockIsSolidWithItsColourAllRoundTheEdge) {
    std::vector<int> block = LoadSprite("blocco", 10);
    for (int x = 0; x < 10; ++x) {
        for (int y = 0; y < 10; ++y) {
            int c = block[size_t(10 * x + y)];
            EXPECT_NE(c, 0) << "hole at (" << x << ", " << y << ")";
            EXPECT_NE(c, kFloor);
            if (x == 0 || y == 0 || x == 9 || y == 9) {
                EXPECT_EQ(c, kBlock) << "edge pixel (" << x << ", " << y << ")";
            }
        }
    }
}

// Walking shows two different pictures, and every direction has its own.
TEST(BuiltSprites, EveryWalkerHasTwoPicturesPerDirectionAndFourDirections) {
    for (std::string who : {"p1", "p2", "nem"}) {
        // Whole pictures are the set's elements, so identical ones collapse. Four directions with
        // two frames each must leave 8; a frame reused in another direction leaves 7 or fewer.
        std::set<std::vector<int>> pictures;
        for (std::string way : {"su", "giu", "sin", "dex"}) {
            SCOPED_TRACE(who + way);
            std::vector<int> first = LoadSprite(who + way + "1", 10);
            std::vector<int> second = LoadSprite(who + way + "2", 10);
            EXPECT_NE(first, second) << "the walking frames are the same picture";
            pictures.insert(first);
            pictures.insert(second);
        }
        EXPECT_EQ(pictures.size(), 8u) << who << ": directions share pictures";
    }
    std::set<std::vector<int>> shots;
    for (std::string way : {"su", "giu", "sin", "dex"}) shots.insert(LoadSprite("sparo" + way, 6));
    EXPECT_EQ(shots.size(), 4u) << "every shot direction has its own picture";
    EXPECT_NE(LoadSprite("p1dex1", 10), LoadSprite("p2dex1", 10)) << "the two players look alike";
}

// A player that meets an insect square on samples three pixels of the insect's near side
// (its ends and its middle); one of them must be solid, or the player steps into the
// insect's box, where no insect can touch it.
TEST(BuiltSprites, InsectsAreSolidWhereAPlayerMeetingThemSquareOnLooks) {
    // The three sample points on one side of the 10x10 insect, as parallel x and y arrays.
    struct Side {
        const char* name;
        int x[3], y[3];
    };
    // The middle sample is not the same on all sides: it is y 5 on the left and right, but x 4 at
    // the top and bottom. A picture that is solid only at the other middle pixel would not pass.
    const Side sides[] = {{"left", {0, 0, 0}, {0, 5, 9}},
                          {"right", {9, 9, 9}, {0, 5, 9}},
                          {"top", {0, 4, 9}, {0, 0, 0}},
                          {"bottom", {0, 4, 9}, {9, 9, 9}}};
    for (std::string name : {"nemsu1", "nemsu2", "nemgiu1", "nemgiu2", "nemsin1", "nemsin2", "nemdex1", "nemdex2"}) {
        std::vector<int> insect = LoadSprite(name, 10);
        for (const Side& side : sides) {
            bool solid = false;
            // One drawn pixel among the three is enough. The index follows LoadSprite's layout, so
            // the right side's middle (9, 5) is element 95.
            for (int i = 0; i < 3; ++i) solid = solid || insect[size_t(10 * side.x[i] + side.y[i])] != 0;
            EXPECT_TRUE(solid) << name << ": a player walks into its " << side.name << " side";
        }
    }
}

// A hatching square visibly ripens: every stage shows more than the one before.
TEST(BuiltSprites, HatchingStagesGrowTowardsTheInsect) {
    // Starting from 0 means that the first stage must draw at least one pixel. The comparison is
    // strict, so two stages with equally many drawn pixels fail too.
    int previous = 0;
    for (int stage = 1; stage <= 5; ++stage) {
        std::vector<int> sprite = LoadSprite("quadr" + std::to_string(stage), 10);
        int drawn = int(std::count_if(sprite.begin(), sprite.end(), [](int c) { return c != 0; }));
        EXPECT_GT(drawn, previous) << "stage " << stage << " shows no more than the one before";
        previous = drawn;
    }
}

// A picture's screen position and the rows open to it. The origin is added to each group's
// coordinates to get the screen pixel.
struct PictureRule {
    const char* file;
    int origin_x, origin_y;
    int top, bottom;   // screen rows it must keep within, clear of the menu's text
};

TEST(BuiltPictures, BothFitThePanelAtTheirOriginsAndLeaveTheMenuTextAlone) {
    // The panel spans x 119..200; the menu's items start at row 58 (the cursor frame) and
    // the last high-score row ends at row 145.
    const PictureRule rules[] = {{"title.dat", 138, 20, 0, 57}, {"zelvo.dat", 136, 170, 146, 199}};
    for (const PictureRule& rule : rules) {
        SCOPED_TRACE(rule.file);
        std::vector<Group> groups = Groups(fs::path(kGame) / rule.file);
        EXPECT_GE(groups.size(), 50u);
        for (const Group& g : groups) {
            // For title.dat the origin (138, 20) leaves x offsets up to 62 and y offsets up to 37;
            // for zelvo.dat at (136, 170) the limits are 64 and 29. Offsets are never negative, so
            // a picture can only overrun to the right or downwards.
            int x = rule.origin_x + g.x, y = rule.origin_y + g.y;
            EXPECT_TRUE(x >= 119 && x <= 200) << "x " << x << " leaves the panel";
            EXPECT_TRUE(y >= rule.top && y <= rule.bottom) << "y " << y << " runs into the menu text";
        }
    }
}

// A map as its file gives it: the cells are (column, row) pairs, unchecked and possibly repeated
// or outside the grid.
struct MapFile {
    std::string name;                     // as on disk
    std::vector<std::pair<long, long>> cells;
};

// Reads every entry of the maps directory, whatever its extension, so that a stray file is checked
// as a map too. The order is that of the directory iterator and is not defined, so callers must
// not rely on it.
std::vector<MapFile> BuiltMaps() {
    std::vector<MapFile> maps;
    for (const auto& entry : fs::directory_iterator(fs::path(kGame) / "maps")) {
        MapFile map{entry.path().filename().string(), {}};
        std::vector<long> values = Integers(entry.path());
        EXPECT_EQ(values.size() % 2, 0u) << map.name << ": an odd count puts a block on the top border";
        // An unpaired last value is left out here; the check above has already reported it.
        for (size_t i = 0; i + 1 < values.size(); i += 2) map.cells.push_back({values[i], values[i + 1]});
        maps.push_back(map);
    }
    return maps;
}

TEST(BuiltMaps, EveryPairLiesInsideTheGridAndLeavesTheStartCellsFree) {
    std::vector<MapFile> maps = BuiltMaps();
    EXPECT_GE(maps.size(), 4u);
    int open = 0;
    for (const MapFile& map : maps) {
        SCOPED_TRACE(map.name);
        std::string stem = fs::path(map.name).stem().string();
        EXPECT_EQ(fs::path(map.name).extension(), ".map");
        EXPECT_TRUE(!stem.empty() && stem.size() <= 8) << "the directory search skips names beyond 8.3";
        // Holds the distinct blocks off the border. Border cells are wall in any case and must not
        // count against the free floor, and a pair given twice must count once.
        std::set<std::pair<long, long>> inside;
        for (auto [column, row] : map.cells) {
            EXPECT_TRUE(column >= 0 && column <= 31 && row >= 0 && row <= 19)
                << "pair (" << column << ", " << row << ") outside the 32x20 grid";
            if (column > 0 && column < 31 && row > 0 && row < 19) inside.insert({column, row});
        }
        // The start cells are the inner top corners, (1, 1) and (30, 1), the same two cells from
        // which the reach test below begins.
        EXPECT_FALSE(inside.count({1, 1})) << "a block on the blue player's start";
        EXPECT_FALSE(inside.count({30, 1})) << "a block on the red player's start";
        // Each half needs free floor for the hatching squares (18 x 14 cells a half).
        int left = 0, right = 0;
        // Columns 1 to 15 count as left and 16 to 30 as right, including the two columns that the
        // middle wall takes in vs mode.
        for (auto [column, row] : inside) (column < 16 ? left : right)++;
        // The limit is 252 / 2 = 126, so 125 blocks in a half still pass and 126 fail.
        EXPECT_LT(left, 18 * 14 / 2);
        EXPECT_LT(right, 18 * 14 / 2);
        // A map counts as open when it has no inner block, even if its file lists border cells.
        if (inside.empty()) ++open;
    }
    EXPECT_GE(open, 1) << "no open map";
}

// Insects hatch on any free cell; one hatched in a pocket no player can reach can never
// be shot. In vs mode each half must be open to its own player, in the other modes the
// whole arena to both.
TEST(BuiltMaps, EveryFloorCellIsWithinThePlayersReachInEveryMode) {
    for (const MapFile& map : BuiltMaps()) {
        for (bool middle_wall : {true, false}) {
            SCOPED_TRACE(map.name + (middle_wall ? " in vs mode" : " without the middle wall"));
            // Starts as all floor; the border, the middle wall and the map's own blocks are then
            // laid over it, in no order that matters, because each only sets cells to true.
            bool block[32][20] = {};
            for (int c = 0; c < 32; ++c) block[c][0] = block[c][19] = true;
            for (int r = 0; r < 20; ++r) block[0][r] = block[31][r] = true;
            if (middle_wall) {
                for (int r = 0; r < 20; ++r) block[15][r] = block[16][r] = true;
            }
            for (auto [column, row] : map.cells) {
                // Pairs outside the grid are skipped to keep the write inside the array; the grid
                // test above is the one that reports them.
                if (column >= 0 && column < 32 && row >= 0 && row < 20) block[column][row] = true;
            }
            bool reached[32][20] = {};
            // A flood fill from both start cells. With the middle wall in place the two fills
            // cannot meet, so a cell in columns 1 to 14 can only be reached from (1, 1), and one
            // in columns 17 to 30 only from (30, 1).
            std::vector<std::pair<int, int>> open{{1, 1}, {30, 1}};
            while (!open.empty()) {
                // The pair has to be copied before pop_back, since a reference into the vector
                // would no longer be valid.
                auto [c, r] = open.back();
                open.pop_back();
                // Neighbours are pushed unchecked and sorted out here. The range tests must come
                // first, because they keep the array reads after them in bounds. The reached test
                // lets a cell spread only once, which is what ends the loop.
                if (c < 0 || c > 31 || r < 0 || r > 19 || block[c][r] || reached[c][r]) continue;
                reached[c][r] = true;
                open.insert(open.end(), {{c + 1, r}, {c - 1, r}, {c, r + 1}, {c, r - 1}});
            }
            for (int c = 0; c < 32; ++c) {
                for (int r = 0; r < 20; ++r) {
                    EXPECT_TRUE(block[c][r] || reached[c][r]) << "cell (" << c << ", " << r << ") is out of reach";
                }
            }
        }
    }
}

TEST(BuiltSettings, OptionsNameAnExistingMapAndValuesTheOptionsScreenCanShow) {
    std::vector<std::string> lines = DosLines(fs::path(kGame) / "options.dat");
    // ASSERT stops the test here, because the lines are read by fixed index from now on.
    ASSERT_EQ(lines.size(), 6u);
    // The map is found by comparing with the name the directory search reports: upper case.
    std::set<std::string> reported;
    for (const MapFile& map : BuiltMaps()) {
        std::string upper = map.name;
        // The extension is raised along with the stem, so open.map is reported as OPEN.MAP and the
        // options line must match that in full.
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        reported.insert(upper);
    }
    EXPECT_TRUE(reported.count(lines[0])) << "'" << lines[0] << "' is none of the built maps";
    EXPECT_LE(PlainNumber(lines[1]), 2);
    for (int name : {2, 3}) {
        EXPECT_TRUE(lines[size_t(name)].size() >= 1 && lines[size_t(name)].size() <= 8) << lines[size_t(name)];
    }
    int speed = PlainNumber(lines[4]);
    // Even numbers from 0 to 150. The lower bound also catches the -1 that PlainNumber returns for
    // text it does not convert.
    EXPECT_TRUE(speed >= 0 && speed <= 150 && speed % 2 == 0) << speed;
    int rate = PlainNumber(lines[5]);
    // Multiples of 8 from 8 to 480: 160 passes, while 100 fails because it leaves a remainder of
    // 4.
    EXPECT_TRUE(rate >= 8 && rate <= 480 && rate % 8 == 0) << rate;
}

TEST(BuiltSettings, HighScoresAreThreeEntriesBestFirst) {
    std::vector<std::string> lines = DosLines(fs::path(kGame) / "highscr.dat");
    ASSERT_EQ(lines.size(), 6u);
    // Serves as the entry above the first one, so the best score is itself limited to 32767, the
    // largest signed 16-bit value.
    int previous = 32767;
    for (size_t entry = 0; entry < 3; ++entry) {
        const std::string& name = lines[2 * entry];
        EXPECT_TRUE(name.size() >= 1 && name.size() <= 8) << "'" << name << "'";
        int kills = PlainNumber(lines[2 * entry + 1]);
        EXPECT_LE(kills, previous) << "entry " << entry + 1 << " beats the one above";
        previous = kills;
    }
}

// The lowest palette index showing the same colour as c: what a shot's pixel reads back as.
int Shown(int c) {
    // Searching upwards gives the lowest match: if entries 3 and 9 held the same three components,
    // Shown(9) would be 3. For c from 0 to 255 the loop finds c itself at the latest.
    for (int i = 0; i < 256; ++i) {
        if (std::equal(pc::kDefaultPalette[i], pc::kDefaultPalette[i] + 3, pc::kDefaultPalette[c])) return i;
    }
    return c;
}

// The real game draws the built pictures and the players' menu sprites where they belong.
TEST(BuiltGame, TheMenuShowsThePicturesAndPlayersPixelForPixel) {
    // The game runs on a copy in a temporary directory, so that the run cannot alter the built
    // files which the other tests read.
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    const std::string shot = dir.path() + "/menu.png";
    support::RunResult run = support::RunHeadless(dir.path(), "tap Enter\nframes 1\nshot " + shot + "\n");
    EXPECT_EQ(run.exit_code, 255) << run.err;   // the script ends at the menu
    support::Png png;
    // Without a loaded screenshot the pixel comparisons below mean nothing, so the test ends here.
    ASSERT_TRUE(png.Load(shot));

    struct Placed {
        const char* file;
        int x, y;
    };
    for (const Placed& picture : {Placed{"title.dat", 138, 20}, Placed{"zelvo.dat", 136, 170}}) {
        // Keyed by screen position, so that only the colour left visible is compared. Groups with
        // colour 0 stay in: a picture draws 0 as a colour, whereas in a sprite it means
        // transparent.
        std::map<std::pair<int, int>, int> last;   // a later group covers an earlier one
        for (const Group& g : Groups(fs::path(kGame) / picture.file)) last[{picture.x + g.x, picture.y + g.y}] = g.colour;
        ASSERT_FALSE(last.empty());
        for (auto [where, colour] : last)
            ASSERT_EQ(png.IndexAt(where.first, where.second), Shown(colour)) << picture.file << " at " << where.first << ", " << where.second;
    }
    // The positions are the start cells (1, 1) and (30, 1) at 10 pixels a cell: the first player
    // faces right from (10, 10), the second left from (300, 10).
    for (const Placed& sprite : {Placed{"p1dex1", 10, 10}, Placed{"p2sin1", 300, 10}}) {
        std::vector<int> pixels = LoadSprite(sprite.file, 10);
        for (int x = 0; x < 10; ++x) {
            for (int y = 0; y < 10; ++y) {
                int c = pixels[size_t(10 * x + y)];
                int shown = png.IndexAt(sprite.x + x, sprite.y + y);
                if (c != 0) {
                    ASSERT_EQ(shown, Shown(c)) << sprite.file << " pixel " << x << ", " << y;
                } else {
                    // An undrawn sprite pixel must show the arena floor behind it, not colour 0.
                    ASSERT_EQ(shown, kFloor) << sprite.file << " is transparent at " << x << ", " << y;
                }
            }
        }
    }
}

// ---- the builder itself ----------------------------------------------------

class BuilderRun : public ::testing::Test {
protected:
    // Gives each test a fresh directory. mkdtemp replaces the six X characters in place, so it
    // needs the string's own writable buffer, and dir_ can be set only afterwards.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "korvelt-build-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Creates the parent directories and replaces an existing file. Binary mode matters because
    // some cases differ only in CR LF against LF. The stream is a temporary that closes at the end
    // of its statement, so the text is on disk before a following Build.
    void Write(const std::string& relative, const std::string& text) {
        fs::path path = dir_ / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    fs::path Path(const std::string& relative) const { return dir_ / relative; }

    // Runs the builder with the arguments; returns its exit code, keeps standard error.
    int Build(const std::vector<std::string>& args) {
        // Each argument goes to the shell in single quotes, which protects blanks in paths; an
        // argument must therefore not contain a single quote itself.
        std::string command = std::string("'") + KORVELT_BUILD_DATA + "'";
        for (const std::string& arg : args) command += " '" + arg + "'";
        command += " 2> '" + (dir_ / "stderr.txt").string() + "'";
        // system returns a wait status, not the exit code, so it has to be decoded. If the shell
        // did not exit normally the result is -1, which is neither the 0 nor the 1 the tests
        // expect.
        int status = std::system(command.c_str());
        error_ = ReadFile(dir_ / "stderr.txt");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir_;
    // What the latest Build wrote to standard error; each call replaces it.
    std::string error_;
};

// Copies the real sprite sources, so that a case can spoil one of them.
void CopySprites(const fs::path& to) {
    // copy_file throws if the target exists, so the directory must not already hold files with
    // these names.
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(fs::path(KORVELT_SOURCE_DIR) / "data" / "sprites"))
        fs::copy_file(entry.path(), to / entry.path().filename());
}

TEST_F(BuilderRun, ASpriteGridBecomesGroupsOfColumnRowAndColour) {
    // The builder demands the complete set of sprites, so the real ones are copied first and only
    // bomba is replaced.
    CopySprites(Path("sprites"));
    // An asymmetric picture: a transposed or mirrored build shows at once.
    Write("sprites/bomba.txt",
          "# test mine\nlegend\nA 40\nB 7  note\ngrid\n"
          "A.....\n"
          "..B...\n"
          "......\n"
          "......\n"
          "......\n"
          ".....A\n");
    ASSERT_EQ(Build({"sprites", Path("sprites").string(), Path("gfx").string()}), 0) << error_;
    std::vector<long> values = Integers(Path("gfx/bomba.imm"));
    std::multiset<std::vector<long>> groups;
    // The multiset leaves the order of the groups open but still notices a repeated one. In the
    // grid above, B stands in column 2 of row 1 and so must come out as 2, 1, 7; a transposed
    // build would give 1, 2, 7.
    for (size_t i = 0; i + 2 < values.size(); i += 3) groups.insert({values[i], values[i + 1], values[i + 2]});
    EXPECT_EQ(values.size(), 9u);
    EXPECT_EQ(groups, (std::multiset<std::vector<long>>{{0, 0, 40}, {2, 1, 7}, {5, 5, 40}}));
    // The first LF must come directly after the first CR. With no line end at all the two sides
    // are npos - 1 and npos, so the check fails then too.
    EXPECT_EQ(ReadFile(Path("gfx/bomba.imm")).find('\n') - 1, ReadFile(Path("gfx/bomba.imm")).find('\r'))
        << "lines end with CR LF";
    // One output for each of the game's 35 sprites, with nothing extra in the directory.
    EXPECT_EQ(std::distance(fs::directory_iterator(Path("gfx")), fs::directory_iterator()), 35);
}

TEST_F(BuilderRun, AMapGridBecomesThePairsOfItsInnerBlocks) {
    std::string rows;
    // A walled arena with three inner blocks: two side by side in row 7 and one at (30, 18), the
    // inner cell closest to the bottom right corner.
    for (int row = 0; row < 20; ++row) {
        std::string line(32, '.');
        line[0] = line[31] = '#';
        if (row == 0 || row == 19) line = std::string(32, '#');
        if (row == 7) line[5] = line[6] = '#';
        if (row == 18) line[30] = '#';
        rows += line + "\n";
    }
    Write("maps/test.txt", "# test\ngrid\n" + rows);
    ASSERT_EQ(Build({"map", Path("maps/test.txt").string(), Path("out/test.map").string()}), 0) << error_;
    // The border is not written to the file. The last pair shows that cells right next to the
    // border are kept and that column comes before row.
    EXPECT_EQ(Integers(Path("out/test.map")), (std::vector<long>{5, 7, 6, 7, 30, 18}));
}

TEST_F(BuilderRun, APictureGridIsDrawnRowByRowIncludingColourZero) {
    Write("title.txt", "legend\nK 0 black\nY 44\ngrid\nK.Y\n.Y.\n");
    ASSERT_EQ(Build({"picture", Path("title.txt").string(), Path("out/title.dat").string()}), 0) << error_;
    // The order counts here, unlike in the sprite test, because later groups cover earlier ones on
    // screen. K gives 0, 0, 0 in spite of its colour 0, while the dots give nothing.
    EXPECT_EQ(Integers(Path("out/title.dat")), (std::vector<long>{0, 0, 0, 2, 0, 44, 1, 1, 44}));
}

// One spoiled source and the complaint it must cause. The file is relative to the test's
// directory, and the expected text is joined to that file's parent directory.
struct Refusal {
    const char* what;
    const char* command;       // sprites, picture, map, options, highscores
    const char* file;          // the source that is spoiled
    std::string text;
    const char* expected;      // "file:line" part of the message, relative to the file
};

// The 20 rows of an empty walled arena with one row replaced; -1 replaces none. The replacement is
// taken as given, so that it may have the wrong width or characters.
std::string MapRows(int changed_row, const std::string& changed) {
    std::string rows;
    for (int row = 0; row < 20; ++row) {
        std::string line = row == 0 || row == 19 ? std::string(32, '#') : "#" + std::string(30, '.') + "#";
        rows += (row == changed_row ? changed : line) + "\n";
    }
    return rows;
}

// An open arena with some rows replaced.
std::string MapGrid(const std::map<int, std::string>& changed) {
    std::string rows;
    for (int row = 0; row < 20; ++row) {
        auto it = changed.find(row);
        // An unchanged row is 32 characters plus LF, so row r starts at 33 * r in the plain arena;
        // row 3 begins at 99.
        rows += (it != changed.end() ? it->second : MapRows(-1, "").substr(size_t(33 * row), 32)) + "\n";
    }
    return rows;
}

const std::string kSpriteHead = "# spoiled\nlegend\nK 16\n";   // grid starts on line 5
std::string SpriteRows(int changed_row, const std::string& changed, char fill = 'K') {
    std::string rows;
    for (int row = 0; row < 10; ++row) rows += (row == changed_row ? changed : std::string(10, fill)) + "\n";
    return rows;
}

TEST_F(BuilderRun, FaultySourcesAreRefusedWithTheirFileAndLine) {
    const Refusal cases[] = {
        {"a character missing from the legend", "sprites", "sprites/p1su1.txt",
         kSpriteHead + "grid\n" + SpriteRows(2, "KKKKZKKKKK"), "p1su1.txt:7: column 5"},
        {"a short row", "sprites", "sprites/p1su1.txt", kSpriteHead + "grid\n" + SpriteRows(3, "KKKKKKKKK"),
         "p1su1.txt:8:"},
        {"a 10x10 grid for a 6x6 sprite", "sprites", "sprites/bomba.txt", kSpriteHead + "grid\n" + SpriteRows(-1, ""),
         "bomba.txt:5:"},
        {"a palette index above 255", "sprites", "sprites/p1su1.txt",
         "legend\nK 16\nQ 256\ngrid\n" + SpriteRows(-1, ""), "p1su1.txt:3:"},
        {"a palette index that is no number", "sprites", "sprites/p1su1.txt",
         "legend\nK 1x6\ngrid\n" + SpriteRows(-1, ""), "p1su1.txt:2:"},
        {"a legend character given twice", "sprites", "sprites/p1su1.txt",
         "legend\nK 16\nK 17\ngrid\n" + SpriteRows(-1, ""), "p1su1.txt:3:"},
        {"floor colour in a player", "sprites", "sprites/p1su1.txt",
         "legend\nK 16\nF 145\ngrid\n" + SpriteRows(9, "KKKFKKKKKK"), "p1su1.txt:14: column 4"},
        {"block colour in an insect", "sprites", "sprites/nemsu1.txt",
         "legend\nK 16\nB 25\ngrid\n" + SpriteRows(0, "BKKKKKKKKK"), "nemsu1.txt:5: column 1"},
        {"a hole in the block's edge", "sprites", "sprites/blocco.txt",
         "legend\nG 25\ngrid\n" + SpriteRows(2, "GGGGGGGGG.", 'G'), "blocco.txt:6: column 10"},
        {"text before the legend", "sprites", "sprites/p1su1.txt", "lgend\nK 16\ngrid\n" + SpriteRows(-1, ""),
         "p1su1.txt:1:"},
        {"a map row too wide", "map", "maps/bad.txt", "grid\n" + MapRows(4, "#" + std::string(31, '.') + "#"),
         "bad.txt:6:"},
        {"a map with a foreign character", "map", "maps/bad.txt",
         "# x\ngrid\n" + MapRows(9, "#....X" + std::string(25, '.') + "#"), "bad.txt:12: column 6"},
        {"a gap in the map's border", "map", "maps/bad.txt", "grid\n" + MapRows(19, std::string(31, '#') + "."),
         "bad.txt:21: column 32"},
        {"a block on the red player's start", "map", "maps/bad.txt",
         "grid\n" + MapRows(1, "#" + std::string(29, '.') + "##"), "bad.txt:3: column 31"},
        {"a pocket the middle wall of vs mode closes", "map", "maps/bad.txt",
         "grid\n" + MapGrid({{7, "#" + std::string(13, '.') + "#" + std::string(16, '.') + "#"},
                             {8, "#" + std::string(12, '.') + "#" + std::string(17, '.') + "#"},
                             {9, "#" + std::string(13, '.') + "#" + std::string(16, '.') + "#"}}),
         "bad.txt:10: column 15"},
        {"a sealed room", "map", "maps/bad.txt",
         "grid\n" + MapGrid({{3, "#...###" + std::string(24, '.') + "#"},
                             {4, "#...#.#" + std::string(24, '.') + "#"},
                             {5, "#...###" + std::string(24, '.') + "#"}}),
         "bad.txt:6: column 6"},
        {"a map with 19 rows", "map", "maps/bad.txt", "grid\n" + MapRows(-1, "").substr(33), "bad.txt:20:"},
        {"a picture too wide for its origin", "picture", "pictures/title.dat",
         "legend\nY 44\ngrid\n" + std::string(183, 'Y') + "\n", "title.dat:4:"},
        {"options naming a map that does not exist", "options", "options.dat",
         "NOWHERE.MAP\r\n0\r\nred\r\nblue\r\n10\r\n160\r\n", "options.dat:1:"},
        {"options with a lower-case map name", "options", "options.dat",
         "open.map\r\n0\r\nred\r\nblue\r\n10\r\n160\r\n", "options.dat:1:"},
        {"options with LF line ends", "options", "options.dat", "OPEN.MAP\n0\nred\nblue\n10\n160\n",
         "options.dat:1:"},
        {"an odd game speed", "options", "options.dat", "OPEN.MAP\r\n0\r\nred\r\nblue\r\n11\r\n160\r\n",
         "options.dat:5:"},
        {"an insect rate off the options screen's steps", "options", "options.dat",
         "OPEN.MAP\r\n0\r\nred\r\nblue\r\n10\r\n100\r\n", "options.dat:6:"},
        {"a name with a character the font lacks", "options", "options.dat",
         "OPEN.MAP\r\n0\r\nred.\r\nblue\r\n10\r\n160\r\n", "options.dat:3:"},
        {"options of five lines", "options", "options.dat", "OPEN.MAP\r\n0\r\nred\r\nblue\r\n10\r\n",
         "options.dat:6:"},
        {"kills that are no number", "highscores", "highscr.dat", "ann\r\n12\r\nbob\r\n1o\r\ncid\r\n3\r\n",
         "highscr.dat:4:"},
        {"a high-score name of 9 characters", "highscores", "highscr.dat",
         "ann\r\n12\r\nbobbobbob\r\n5\r\ncid\r\n3\r\n", "highscr.dat:3:"},
        {"a table that is not best first", "highscores", "highscr.dat", "ann\r\n12\r\nbob\r\n5\r\ncid\r\n30\r\n",
         "highscr.dat:6:"},
    };
    // A map for the options cases to point at.
    Write("maps/open.txt", "grid\n" + MapRows(-1, ""));
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        // The directory is emptied and copied anew for each case, so that a sprite spoiled by an
        // earlier case cannot cause the refusal. The spoiled file must be written after the copy
        // in order to replace the real one.
        fs::remove_all(Path("sprites"));
        CopySprites(Path("sprites"));
        Write(c.file, c.text);
        std::string command = c.command;
        std::vector<std::string> args{command};
        if (command == "sprites") {
            args.insert(args.end(), {Path("sprites").string(), Path("gfx").string()});
        } else if (command == "options") {
            // The options command also takes the directory of map sources, against which it checks
            // the map name; maps/open.txt, written before the loop, is what makes OPEN.MAP valid.
            args.insert(args.end(), {Path(c.file).string(), Path("maps").string(), Path("out/options.dat").string()});
        } else if (command == "picture") {
            args.insert(args.end(), {Path(c.file).string(), Path("out/title.dat").string()});
        } else {
            args.insert(args.end(), {Path(c.file).string(), Path("out/built").string()});
        }
        EXPECT_EQ(Build(args), 1);
        // The whole path is looked for, so the message must give the source as it was passed,
        // directly followed by the line and, where the case has one, the column.
        std::string where = (Path(c.file).parent_path() / c.expected).string();
        EXPECT_NE(error_.find(where), std::string::npos) << "expected " << where << " in: " << error_;
        // No case builds sprites successfully, so the directory must be absent through the whole
        // loop, even though only one sprite of the set is faulty.
        EXPECT_FALSE(fs::exists(Path("gfx"))) << "a refused build wrote sprites";
        EXPECT_FALSE(fs::exists(Path("out/built")) || fs::exists(Path("out/options.dat"))) << "a refused build wrote";
    }
}

TEST_F(BuilderRun, RebuildingTheMapsRemovesTheMapOfADeletedSource) {
    Write("maps/first.txt", "grid\n" + MapRows(-1, ""));
    Write("maps/second.txt", "grid\n" + MapRows(-1, ""));
    ASSERT_EQ(Build({"maps", Path("maps").string(), Path("game/maps").string()}), 0) << error_;
    EXPECT_TRUE(fs::exists(Path("game/maps/first.map")));
    EXPECT_TRUE(fs::exists(Path("game/maps/second.map")));
    // The second build goes into the directory left by the first, so second.map is gone only if
    // the builder clears out maps that no longer have a source.
    fs::remove(Path("maps/second.txt"));
    ASSERT_EQ(Build({"maps", Path("maps").string(), Path("game/maps").string()}), 0) << error_;
    EXPECT_TRUE(fs::exists(Path("game/maps/first.map")));
    EXPECT_FALSE(fs::exists(Path("game/maps/second.map"))) << "the game would still offer it";

    // The capital letter is the only thing wrong, as the grid is the same as before. The fault
    // lies in the name, so the expected message has no line number.
    Write("maps/Big.txt", "grid\n" + MapRows(-1, ""));
    EXPECT_EQ(Build({"maps", Path("maps").string(), Path("game/maps").string()}), 1);
    EXPECT_NE(error_.find("Big.txt: a map's name"), std::string::npos) << error_;
}

TEST_F(BuilderRun, AMissingOrUnknownSpriteIsRefused) {
    CopySprites(Path("sprites"));
    fs::remove(Path("sprites/quadr3.txt"));
    EXPECT_EQ(Build({"sprites", Path("sprites").string(), Path("gfx").string()}), 1);
    EXPECT_NE(error_.find("quadr3.txt: missing"), std::string::npos) << error_;

    // A second complete copy is needed: the first one now lacks quadr3, and its remaining files
    // would make copy_file throw.
    CopySprites(Path("more"));
    // The content is a valid sprite, so only the unknown name can be the reason for the refusal.
    fs::copy_file(Path("more/bomba.txt"), Path("more/bomb.txt"));
    EXPECT_EQ(Build({"sprites", Path("more").string(), Path("gfx").string()}), 1);
    EXPECT_NE(error_.find("bomb.txt: not one of the game's 35 sprites"), std::string::npos) << error_;
    // Both builds had gfx as their target, so this covers the missing sprite as well as the
    // unknown one.
    EXPECT_FALSE(fs::exists(Path("gfx")));
}

}  // namespace
