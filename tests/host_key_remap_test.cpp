// The players' keys moved: a setting moves an action to another key and takes it from its
// own, a swap works both ways, a key given two actions is refused; and headless, a
// script's keys go through the same moves while a recording keeps the game's bytes.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/settings/key_names.h"
#include "host/settings/key_remap.h"
#include "support/test_support.h"

namespace {

using Keys = std::vector<std::pair<std::string, std::string>>;

// The make code a key's place sends, 0 for nothing.
int MakeOf(const host::KeyRemap& remap, const char* name) {
    const std::optional<host::KeyCode> key = remap.KeyFor(host::UsageForName(name));
    return key ? key->make : 0;
}

int OwnMake(const char* name) { return host::PcKeyForUsage(host::UsageForName(name))->make; }

TEST(KeyRemap, AMovedActionLeavesItsOwnKeyAndASwapWorksBothWays) {
    struct Case {
        const char* what;
        Keys keys;
        std::vector<std::pair<const char*, const char*>> sends;   // key, the key whose code it sends ("" nothing)
    };
    const Case cases[] = {
        {"no settings", {}, {{"W", "W"}, {"I", "I"}, {"Up", "Up"}, {"RCtrl", "RCtrl"}}},
        {"blue up on I", {{"blue_up", "I"}}, {{"I", "W"}, {"W", ""}, {"S", "S"}, {"Esc", "Esc"}}},
        {"W given down as well", {{"blue_up", "I"}, {"blue_down", "W"}}, {{"I", "W"}, {"W", "S"}, {"S", ""}}},
        {"a swap", {{"blue_up", "S"}, {"blue_down", "W"}}, {{"S", "W"}, {"W", "S"}}},
        {"red's mine on Space", {{"red_mine", "Space"}}, {{"Space", "RCtrl"}, {"RCtrl", ""}, {"LCtrl", "LCtrl"}}},
        {"a setting to its own key", {{"red_up", "Up"}}, {{"Up", "Up"}}},
        {"the last setting of one action counts", {{"blue_up", "I"}, {"blue_up", "O"}}, {{"O", "W"}, {"I", "I"}, {"W", ""}}},
    };
    for (const Case& c : cases) {
        host::KeyRemap remap;
        std::string error;
        ASSERT_TRUE(remap.Configure(c.keys, error)) << c.what << ": " << error;
        for (const auto& [key, sends] : c.sends)
            EXPECT_EQ(MakeOf(remap, key), *sends ? OwnMake(sends) : 0) << c.what << ": " << key;
    }
}

TEST(KeyRemap, AKeyGivenTwoActionsIsRefusedNamingBoth) {
    struct Case {
        Keys keys;
        const char* error;
    };
    const Case cases[] = {
        {{{"blue_mine", "W"}}, "blue_mine: W is already the key of blue_up"},
        {{{"blue_up", "I"}, {"red_up", "I"}}, "red_up: I is also given to blue_up"},
        {{{"red_left", "Up"}}, "red_left: Up is already the key of red_up"},
    };
    for (const Case& c : cases) {
        host::KeyRemap remap;
        std::string error;
        EXPECT_FALSE(remap.Configure(c.keys, error)) << c.error;
        EXPECT_EQ(error, c.error);
        // Nothing is moved by a refused set.
        EXPECT_EQ(MakeOf(remap, "W"), OwnMake("W"));
    }
}

// A match: blue walks right for a while with the key the script names, then the menu's
// "exit" after the results.
std::string Walk(const char* key) {
    return std::string("tap Space\nframes 1\ntap Enter\nframes 3\npress ") + key + "\nframes 40\nrelease " + key +
           "\nframes 5\npress Esc\nwait 50\nrelease Esc\ntap Enter\nwait 50\n"
           "tap Down\ntap Down\ntap Down\ntap Enter\nframes 100000\n";
}

struct Played {
    std::string frames, recording;
};

Played Play(const char* key, const char* config) {
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    std::map<std::string, std::string> env = {{"KORVELT_FRAMES", dir.path() + "/frames.log"},
                                              {"KORVELT_RECORD", dir.path() + "/rec.txt"}};
    if (*config != '\0') {
        dir.Write("korvelt.cfg", config);
        env["KORVELT_CONFIG"] = dir.path() + "/korvelt.cfg";
    }
    const support::RunResult run = support::RunHeadless(dir.path(), Walk(key), env);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return {dir.Read("frames.log"), dir.Read("rec.txt")};
}

TEST(KeyRemap, AScriptsKeysAreMovedAsTheKeyboardsAndARecordingHoldsTheGamesBytes) {
    const Played own = Play("D", "");
    const Played still = Play("K", "");
    ASSERT_NE(own.frames, still.frames) << "D walks blue";
    // blue_right = L: L walks blue as D did, frame for frame; D walks no one.
    const Played moved = Play("L", "blue_right = L\n");
    EXPECT_EQ(moved.frames, own.frames);
    EXPECT_EQ(Play("D", "blue_right = L\n").frames, still.frames);
    // The recording holds D's bytes (20h, A0h), not L's (26h): played back without the
    // setting it is the same match.
    EXPECT_NE(moved.recording.find("byte 20"), std::string::npos) << moved.recording;
    EXPECT_EQ(moved.recording.find("byte 26"), std::string::npos) << moved.recording;
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    dir.Write("rec.txt", moved.recording);
    const support::RunResult replay = support::RunHeadless(
        dir.path(), "", {{"KORVELT_INPUT", dir.path() + "/rec.txt"}, {"KORVELT_FRAMES", dir.path() + "/frames.log"}});
    EXPECT_EQ(replay.exit_code, 0) << replay.err;
    EXPECT_EQ(dir.Read("frames.log"), own.frames);
}

}  // namespace
