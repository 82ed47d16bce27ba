// The computer player in the real binary, headless: set from the environment, the config
// file or the command line, it plays a match against a scripted random walker; its keys are
// in the recording, and the recording plays the same frames back without it. Esc still
// ends a match it plays, and the settings it cannot take are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/settings/bot_choice.h"
#include "support/test_support.h"

namespace {

// A random walk of one player's keys for `spans` spans of 1 to 40 frames at 10 ms each (the
// stored game speed), without mines, so that the match lasts; then Esc, the results left
// with Enter, and "exit".
std::string WalkerScript(int player, uint32_t seed, int spans) {
    static const char* const kKeys[2][4] = {{"W", "S", "A", "D"}, {"Up", "Down", "Left", "Right"}};
    std::mt19937 rng(seed);
    std::ostringstream s;
    s << "tap Space\nwait 1\ntap Enter\n";
    int held = -1;
    for (int i = 0; i < spans; ++i) {
        s << "wait " << 10 * (1 + rng() % 40) << "\n";
        const int way = int(rng() % 5) - 1;
        if (held >= 0) s << "release " << kKeys[player][held] << "\n";
        if (way >= 0) s << "press " << kKeys[player][way] << "\n";
        held = way;
    }
    if (held >= 0) s << "release " << kKeys[player][held] << "\n";
    s << "wait 10\npress Esc\nwait 10\nrelease Esc\nwait 10\ntap Enter\nwait 10\n"
         "tap Down\ntap Down\ntap Down\ntap Enter\nframes 100000\n";
    return s.str();
}

// The make codes a player's keys send the match: up, down, left, right, mine.
const char* const kMakes[2][5] = {{"11", "1F", "1E", "20", "13"}, {"48", "50", "4B", "4D", "1D"}};

// The key bytes of a recording or script's `byte` lines.
std::vector<std::string> ByteWords(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("byte ", 0) != 0) continue;
        std::istringstream w(line.substr(5));
        for (std::string word; w >> word;) words.push_back(word);
    }
    return words;
}

int Lines(const std::string& text) { return int(std::count(text.begin(), text.end(), '\n')); }

struct Way {
    const char* name;
    int bot_player;
    // How the bot is asked for: variables, a config file's line ("" none), options.
    std::map<std::string, std::string> env;
    std::string config;
    std::string options;
};

class BotSession : public testing::TestWithParam<Way> {};

TEST_P(BotSession, ItsKeysAreRecordedAndTheRecordingReplaysTheSameFramesWithoutIt) {
    const Way& way = GetParam();
    support::TempDir game;
    support::CopyBuiltGame(game);
    const std::string script = WalkerScript(1 - way.bot_player, 4242, 60);
    game.Write("walker.txt", script);
    std::map<std::string, std::string> env = way.env;
    env["KORVELT_VIDEO"] = "none";
    env["KORVELT_DIR"] = game.path();
    env["KORVELT_CLOCK"] = "12:34:56.78";
    env["KORVELT_RECORD"] = game.path() + "/recording.txt";
    env["KORVELT_FRAMES"] = game.path() + "/played.log";
    if (!way.config.empty()) {
        game.Write("korvelt.cfg", way.config + "\n");
        env["KORVELT_CONFIG"] = game.path() + "/korvelt.cfg";
    }
    const std::string command = std::string("'") + KORVELT_BINARY + "' " + way.options + " --play walker.txt";
    const support::RunResult played = support::RunCommand(game.path(), command, env, support::kRunTimeoutSeconds);
    ASSERT_EQ(played.exit_code, 0) << played.err;
    const std::string recording = game.Read("recording.txt");
    const std::string frames = game.Read("played.log");
    // A match was played, for longer than the bot's reaction takes.
    EXPECT_GT(Lines(frames), 300);

    // The bot's keys, which the script never pressed, are in the recording.
    const std::vector<std::string> scripted = ByteWords(script), recorded = ByteWords(recording);
    int bot_presses = 0;
    for (const char* make : kMakes[way.bot_player]) {
        EXPECT_EQ(std::count(scripted.begin(), scripted.end(), make), 0);
        bot_presses += int(std::count(recorded.begin(), recorded.end(), make));
    }
    EXPECT_GT(bot_presses, 3) << recording;

    // The recording needs no bot: played back alone, and played back with the bot still
    // asked for (a replay leaves it out), it shows the same frames.
    for (const bool bot_asked : {false, true}) {
        std::map<std::string, std::string> replay_env = {{"KORVELT_VIDEO", "none"},
                                                         {"KORVELT_DIR", game.path()},
                                                         {"KORVELT_FRAMES", game.path() + "/replayed.log"}};
        if (bot_asked) replay_env.insert(way.env.begin(), way.env.end());
        const support::RunResult replay = support::RunCommand(
            game.path(), std::string("'") + KORVELT_BINARY + "' --play recording.txt", replay_env,
            support::kRunTimeoutSeconds);
        ASSERT_EQ(replay.exit_code, 0) << replay.err;
        EXPECT_TRUE(game.Read("replayed.log") == frames) << "the replay's frames differ (bot asked: " << bot_asked << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, BotSession,
    testing::Values(Way{"EnvironmentRed", 1, {{"KORVELT_BOT", "red"}}, "", ""},
                    Way{"EnvironmentBlueEasy", 0, {{"KORVELT_BOT", "blue:easy"}}, "", ""},
                    Way{"ConfigRedHard", 1, {}, "bot = red:hard", ""},
                    Way{"OptionBlueHard", 0, {}, "", "--bot blue:hard"}),
    [](const testing::TestParamInfo<Way>& way) { return std::string(way.param.name); });

TEST(BotSessionEsc, EscHeldEndsAMatchTheBotPlays) {
    support::TempDir game;
    support::CopyBuiltGame(game);
    // Blue stands still; after 150 frames Esc goes down, and the results and "exit" follow.
    const std::string script =
        "tap Space\nwait 1\ntap Enter\nframes 150\npress Esc\nframes 1\nrelease Esc\nwait 10\ntap Enter\nwait 10\n"
        "tap Down\ntap Down\ntap Down\ntap Enter\nframes 100000\n";
    const support::RunResult run = support::RunHeadless(
        game.path(), script, {{"KORVELT_BOT", "red"}, {"KORVELT_FRAMES", game.path() + "/frames.log"}});
    // Had a key of the bot's come after the Esc, the match would have gone on and the
    // script's menu keys would have been lost in it.
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_LT(Lines(game.Read("frames.log")), 150 + 20);
}

TEST(BotSessionRefused, ABadValueOrOnlinePlayEndsWithALineNamingIt) {
    struct Case {
        std::map<std::string, std::string> env;
        std::string options;
        std::string says;
    };
    const Case cases[] = {
        {{{"KORVELT_BOT", "green"}}, "", "KORVELT_BOT: bad value 'green'"},
        {{{"KORVELT_BOT", "red:expert"}}, "", "KORVELT_BOT: bad value 'red:expert'"},
        {{}, "--bot purple", "--bot: bad value 'purple'"},
        {{{"KORVELT_BOT", "red"}}, "--host 0", "offline only"},
        {{}, "--bot blue --join 127.0.0.1:9", "offline only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        support::TempDir game;
        std::map<std::string, std::string> env = c.env;
        env["KORVELT_VIDEO"] = "none";
        env["KORVELT_DIR"] = game.path();
        const support::RunResult run = support::RunCommand(
            game.path(), std::string("'") + KORVELT_BINARY + "' " + c.options, env, support::kRunTimeoutSeconds);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}

TEST(BotChoice, ParsesAColourAndALevel) {
    struct Case {
        const char* text;
        bool ok, on;
        int player;
        host::BotLevel level;
    };
    const Case cases[] = {
        {"none", true, false, 1, host::BotLevel::Normal},   {"red", true, true, 1, host::BotLevel::Normal},
        {"blue", true, true, 0, host::BotLevel::Normal},    {"red:easy", true, true, 1, host::BotLevel::Easy},
        {"blue:hard", true, true, 0, host::BotLevel::Hard}, {"blue:normal", true, true, 0, host::BotLevel::Normal},
        {"Red", false, false, 0, host::BotLevel::Normal},   {"red:", false, false, 0, host::BotLevel::Normal},
        {"red:Hard", false, false, 0, host::BotLevel::Normal}, {"", false, false, 0, host::BotLevel::Normal},
        {":hard", false, false, 0, host::BotLevel::Normal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        host::BotChoice choice;
        choice.player = 7;   // untouched on a refusal
        EXPECT_EQ(host::ParseBot(c.text, choice), c.ok);
        if (!c.ok) {
            EXPECT_EQ(choice.player, 7);
            continue;
        }
        EXPECT_EQ(choice.on, c.on);
        if (c.on) {
            EXPECT_EQ(choice.player, c.player);
            EXPECT_EQ(choice.level, c.level);
        }
    }
}

}  // namespace
