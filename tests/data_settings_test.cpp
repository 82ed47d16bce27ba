// options.dat, highscr.dat and the search over maps\*.map.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "shell/settings.h"
#include "support/test_support.h"

namespace {

// Checks how options.dat and highscr.dat are read and written and how the map search steps through
// maps/, all by way of global variables such as MapName, GameMode and HighScores. ClearSettings
// empties the map name and fills the rest with stale values, before each test and again before
// some reads, so a value the reader fails to set is noticed. The search keeps a position:
// FindStoredMap or ReadSettings sets it, and NextMap moves on from there. Expected map order is
// taken from the directory itself, and calls that should end the program run through ExitCodeOf.
void ClearSettings() {
    MapName.Clear();
    GameMode = 99;
    RedName = "stale red";
    BlueName = "stale blue";
    GameSpeed = 99;
    InsectRate = 999;
    for (HighScoreEntry& entry : HighScores) {
        entry.Name = "stale";
        entry.Kills = 999;
    }
}

std::string Upper(std::string text) {
    // The cast matters: toupper is undefined for a negative char other than EOF.
    for (char& c : text) c = char(std::toupper(uint8_t(c)));
    return text;
}

std::string Lower(std::string text) {
    for (char& c : text) c = char(std::tolower(uint8_t(c)));
    return text;
}

class SettingsTest : public ::testing::Test {
protected:
    support::Machine machine;

    void SetUp() override { ClearSettings(); }

    void WriteMaps(const std::vector<std::string>& names) {
        // Every map gets the same content, because these tests look at the file names only.
        for (const std::string& name : names) machine.dir.Write("maps/" + name, "5 7\r\n");
    }

    // The .map entries of maps/ as the file system lists them, upper-cased.
    std::vector<std::string> DirectoryOrder() {
        std::vector<std::string> names;
        DIR* dir = opendir((machine.dir.path() + "/maps").c_str());
        // An empty list makes the callers' size checks fail, where reading a null directory would
        // crash.
        if (dir == nullptr) return names;
        while (dirent* entry = readdir(dir)) {
            // Names come back in capitals whatever their case on disk, so "Beta.MAP" and
            // "alpha.map" are both expected in upper case.
            const std::string name = Upper(entry->d_name);
            // More than four characters means there is something before the extension; a file
            // called just ".map" is left out.
            if (name.size() > 4 && name.ends_with(".MAP")) names.push_back(name);
        }
        closedir(dir);
        return names;
    }

    void MakeReadOnly(const std::string& relative) {
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(chmod((machine.dir.path() + "/" + relative).c_str(), 0444), 0);
    }

    std::vector<std::string> DirectoryEntries() {
        std::vector<std::string> names;
        DIR* dir = opendir(machine.dir.path().c_str());
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        closedir(dir);
        // readdir promises no order, so the names are sorted to be compared with a fixed list. A
        // temporary file left behind by a write would show up here as an extra entry.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Mixed case on purpose, and enough names that the tests can pick one that is neither first nor
// last.
const std::vector<std::string> kMaps = {"alpha.map", "Beta.MAP", "gamma.map", "delta.map",
                                        "epsilon.map"};

TEST_F(SettingsTest, RoundTripWritesCrLfLinesAndReadsThemBack) {
    WriteMaps(kMaps);
    machine.dir.Write("maps/readme.txt", "not a map");
    const std::vector<std::string> order = DirectoryOrder();
    ASSERT_EQ(order.size(), kMaps.size());
    // A map from the middle: falling back to the first would be noticed, and there is still one
    // after it for NextMap.
    const std::string chosen = order[2];

    // Sets MapName and the search position together; the name must be one the search can find
    // again when the settings are read.
    FindStoredMap(chosen);
    ASSERT_EQ(MapName.View(), chosen);
    GameMode = 1;
    RedName = "Red Guy!";
    BlueName = "b l u e";
    GameSpeed = 150;
    InsectRate = -8;
    WriteSettings();
    EXPECT_EQ(machine.dir.Read("options.dat"),
              chosen + "\r\n1\r\nRed Guy!\r\nb l u e\r\n150\r\n-8\r\n");

    // Wipes the values just written, so what is checked below can only have come from the file.
    ClearSettings();
    ReadSettings();
    EXPECT_EQ(MapName.View(), chosen);
    EXPECT_EQ(GameMode, 1);
    EXPECT_EQ(RedName.View(), "Red Guy!");
    EXPECT_EQ(BlueName.View(), "b l u e");
    EXPECT_EQ(GameSpeed, 150);
    EXPECT_EQ(InsectRate, -8);
    // The search stands on the stored map: "map:" goes on from there.
    NextMap();
    EXPECT_EQ(MapName.View(), order[3]);
}

struct ReadCase {
    const char* what;
    std::string bytes;
    // 0 to 4 with the five maps of kMaps; 0 is also where a name that is not found ends up.
    int map_index;   // into the directory order
    int mode;
    std::string red, blue;
    int speed, rate;
};

TEST_F(SettingsTest, ReadSettingsCases) {
    WriteMaps(kMaps);
    const std::vector<std::string> order = DirectoryOrder();
    ASSERT_EQ(order.size(), kMaps.size());
    const std::string last = order.back();
    // Most cases store the last map, so finding it (index 4) cannot be confused with the fallback
    // to index 0. In the final case the mode and speed keep 8 bits and the rate 16: 258 becomes 2,
    // -2 becomes 254 and 65544 becomes 8. The literal holding 1Ah is split because the d after it
    // would be read as another hex digit.
    const ReadCase cases[] = {
        {"all six lines", last + "\r\n2\r\nAnna\r\nBo\r\n40\r\n480\r\n", 4, 2, "Anna", "Bo", 40,
         480},
        {"no line end at the end", last + "\r\n0\r\nAnna\r\nBo\r\n0\r\n8", 4, 0, "Anna", "Bo", 0,
         8},
        {"names longer than 12 keep their first 12",
         last + "\r\n1\r\nABCDEFGHIJKLMNOP\r\nabcdefghijklm\r\n2\r\n16\r\n", 4, 1, "ABCDEFGHIJKL",
         "abcdefghijkl", 2, 16},
        {"rest of a number's line is skipped", last + "\r\n1 and more\r\nR\r\nB\r\n6 x\r\n-24 y\r\n",
         4, 1, "R", "B", 6, -24},
        {"only the map line", last + "\r\n", 4, 0, "", "", 0, 0},
        {"Ctrl-Z ends the file early", last + "\r\n1\r\nRe\x1a" "d\r\nBlue\r\n10\r\n8\r\n", 4, 1,
         "Re", "", 0, 0},
        {"a stored name that differs in case selects the first map",
         Lower(last) + "\r\n1\r\nR\r\nB\r\n2\r\n8\r\n", 0, 1, "R", "B", 2, 8},
        {"a name no longer among the maps selects the first", "OMEGA.MAP\r\n1\r\nR\r\nB\r\n2\r\n8\r\n",
         0, 1, "R", "B", 2, 8},
        {"values are kept as their variables hold them", last + "\r\n258\r\nR\r\nB\r\n-2\r\n65544\r\n",
         4, 2, "R", "B", 254, 8},
    };
    for (const ReadCase& c : cases) {
        // Without this, values read in the case before could hide a field that this one leaves
        // unset.
        ClearSettings();
        machine.dir.Write("options.dat", c.bytes);
        ReadSettings();
        EXPECT_EQ(MapName.View(), order[size_t(c.map_index)]) << c.what;
        EXPECT_EQ(GameMode, c.mode) << c.what;
        EXPECT_EQ(RedName.View(), c.red) << c.what;
        EXPECT_EQ(BlueName.View(), c.blue) << c.what;
        EXPECT_EQ(GameSpeed, c.speed) << c.what;
        EXPECT_EQ(InsectRate, c.rate) << c.what;
    }
}

TEST_F(SettingsTest, NextMapVisitsEveryMapInDirectoryOrderThenWraps) {
    WriteMaps(kMaps);
    machine.dir.Write("maps/notes.txt", "");
    const std::vector<std::string> order = DirectoryOrder();
    ASSERT_EQ(order.size(), kMaps.size());
    // No map has this name, so the search starts at the first one, a known position for the steps
    // below.
    FindStoredMap("NO SUCH MAP");
    EXPECT_EQ(MapName.View(), order[0]);
    std::vector<std::string> visited;
    // Eleven steps for five maps, which passes the wrap from last to first twice.
    for (size_t i = 0; i < 2 * order.size() + 1; ++i) {
        NextMap();
        visited.emplace_back(MapName.View());
    }
    std::vector<std::string> expected;
    for (size_t i = 0; i < 2 * order.size() + 1; ++i) {
        // The first NextMap already leaves map 0, hence i + 1: step i = 4 gives 5 % 5 = 0, the
        // first wrap.
        expected.push_back(order[(i + 1) % order.size()]);
    }
    EXPECT_EQ(visited, expected);
}

TEST_F(SettingsTest, EveryStoredMapIsFoundAgain) {
    WriteMaps(kMaps);
    const std::vector<std::string> order = DirectoryOrder();
    for (size_t i = 0; i < order.size(); ++i) {
        FindStoredMap(order[i]);
        EXPECT_EQ(MapName.View(), order[i]);
        NextMap();
        // For the last map the index wraps to 0, so stepping on is checked from every position,
        // the end included.
        EXPECT_EQ(MapName.View(), order[(i + 1) % order.size()]);
    }
}

TEST_F(SettingsTest, WithoutMapFilesTheNameStaysAsItWas) {
    machine.dir.Write("maps/readme.txt", "");
    FindStoredMap("ALPHA.MAP");
    // Still the empty name from ClearSettings: with no map to fall back on, the search does not
    // store the name it was asked for.
    EXPECT_EQ(MapName.View(), "");
    MapName = "OLD.MAP";
    NextMap();
    EXPECT_EQ(MapName.View(), "OLD.MAP");

    // A single map: "map:" stays on it.
    WriteMaps({"only.map"});
    // The map was added after the searches above found nothing, so this also shows that a new
    // search looks at the directory again.
    FindStoredMap("ALPHA.MAP");
    EXPECT_EQ(MapName.View(), "ONLY.MAP");
    NextMap();
    EXPECT_EQ(MapName.View(), "ONLY.MAP");
}

TEST_F(SettingsTest, HighScoresReadAndWrite) {
    // "Federico!" is one character too long, and the text after 31 on its line is skipped. The
    // literal is split after 1Ah because the C of "Carla" is a hex digit too.
    machine.dir.Write("highscr.dat",
                      "Federico!\r\n31 kills\r\nAl Bo\r\n-2\r\n\x1a" "Carla\r\n7\r\n");
    ReadHighScores();
    EXPECT_EQ(HighScores[0].Name.View(), "Federico");   // first 8 characters
    EXPECT_EQ(HighScores[0].Kills, 31);
    EXPECT_EQ(HighScores[1].Name.View(), "Al Bo");
    EXPECT_EQ(HighScores[1].Kills, -2);
    EXPECT_EQ(HighScores[2].Name.View(), "");           // the file ended early
    EXPECT_EQ(HighScores[2].Kills, 0);

    // Only the third entry is changed; the other two are written back as they were read, the first
    // one therefore in its shortened form.
    HighScores[2].Name = "Zed";
    HighScores[2].Kills = 12345;
    WriteHighScores();
    EXPECT_EQ(machine.dir.Read("highscr.dat"),
              "Federico\r\n31\r\nAl Bo\r\n-2\r\nZed\r\n12345\r\n");
    ClearSettings();
    ReadHighScores();
    EXPECT_EQ(HighScores[2].Name.View(), "Zed");
    EXPECT_EQ(HighScores[2].Kills, 12345);
    EXPECT_EQ(HighScores[0].Name.View(), "Federico");
}

TEST_F(SettingsTest, WritingReplacesTheOldFileAndLeavesNothingBeside) {
    // The old content is far longer than the new, so a write that did not replace the whole file
    // would leave a tail of # characters.
    machine.dir.Write("options.dat", std::string(300, '#') + "\r\n");
    machine.dir.Write("highscr.dat", std::string(300, '#') + "\r\n");
    // Set directly, without a search: WriteSettings stores the name as it stands, even with no
    // such map present.
    MapName = "A.MAP";
    RedName = "R";
    BlueName = "B";
    GameMode = 0;
    GameSpeed = 0;
    InsectRate = 0;
    WriteSettings();
    WriteHighScores();
    EXPECT_EQ(machine.dir.Read("options.dat"), "A.MAP\r\n0\r\nR\r\nB\r\n0\r\n0\r\n");
    EXPECT_EQ(machine.dir.Read("highscr.dat"),
              "stale\r\n999\r\nstale\r\n999\r\nstale\r\n999\r\n");
    EXPECT_EQ(DirectoryEntries(), (std::vector<std::string>{"highscr.dat", "options.dat"}));
}

// Functions without arguments to hand to ExitCodeOf, one for each call that is expected to end the
// program.
void RunReadSettings() { ReadSettings(); }
void RunReadHighScores() { ReadHighScores(); }
void RunWriteSettings() { WriteSettings(); }
void RunWriteHighScores() { WriteHighScores(); }

TEST_F(SettingsTest, MissingFilesStopWithError2) {
    // Nothing has been written yet, so neither file exists in this test's directory.
    EXPECT_EQ(support::ExitCodeOf(RunReadSettings), 2);
    EXPECT_NE(support::last_stderr.find("options.dat"), std::string::npos);
    EXPECT_EQ(support::ExitCodeOf(RunReadHighScores), 2);
    EXPECT_NE(support::last_stderr.find("highscr.dat"), std::string::npos);
}

TEST_F(SettingsTest, MalformedNumbersStopWithError106) {
    // "8x" fails although "6 x" is accepted in the cases above: the rest of a line is skipped only
    // after a blank. In the third text the empty line is passed over, and "Red" is then taken for
    // the number.
    const std::string options[] = {
        "A.MAP\r\nvs\r\nR\r\nB\r\n0\r\n8\r\n",
        "A.MAP\r\n0\r\nR\r\nB\r\n0\r\n8x\r\n",
        // An empty number line reads on into the next line, here a name.
        "A.MAP\r\n\r\nRed\r\nB\r\n0\r\n8\r\n",
    };
    for (const std::string& bytes : options) {
        machine.dir.Write("options.dat", bytes);
        EXPECT_EQ(support::ExitCodeOf(RunReadSettings), 106) << bytes;
        EXPECT_NE(support::last_stderr.find("options.dat"), std::string::npos);
    }
    // A minus sign with no digits is not a number either; the entry before it is valid, so the
    // error comes from the second one.
    machine.dir.Write("highscr.dat", "A\r\n1\r\nB\r\n-\r\nC\r\n3\r\n");
    EXPECT_EQ(support::ExitCodeOf(RunReadHighScores), 106);
    EXPECT_NE(support::last_stderr.find("highscr.dat"), std::string::npos);
}

TEST_F(SettingsTest, ReadOnlyFilesStopWithError5AndKeepTheirContent) {
    const std::string old_options = "OLD.MAP\r\n1\r\nR\r\nB\r\n2\r\n8\r\n";
    const std::string old_scores = "A\r\n1\r\nB\r\n2\r\nC\r\n3\r\n";
    machine.dir.Write("options.dat", old_options);
    machine.dir.Write("highscr.dat", old_scores);
    MakeReadOnly("options.dat");
    MakeReadOnly("highscr.dat");
    // The new map name, like the stale scores from ClearSettings, differs from the files, so a
    // write that got through would change their content.
    MapName = "NEW.MAP";
    EXPECT_EQ(support::ExitCodeOf(RunWriteSettings), 5);
    EXPECT_NE(support::last_stderr.find("options.dat"), std::string::npos);
    EXPECT_EQ(support::ExitCodeOf(RunWriteHighScores), 5);
    EXPECT_NE(support::last_stderr.find("highscr.dat"), std::string::npos);
    EXPECT_EQ(machine.dir.Read("options.dat"), old_options);
    EXPECT_EQ(machine.dir.Read("highscr.dat"), old_scores);
    // A failed write must not leave a half-finished file beside the old ones.
    EXPECT_EQ(DirectoryEntries(), (std::vector<std::string>{"highscr.dat", "options.dat"}));
}

}  // namespace
