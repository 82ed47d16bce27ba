// The command line and the config file: which source wins, what --help lists, and the one
// line a bad option or a bad config line gives.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

#include "host/settings/options.h"
#include "support/test_support.h"

namespace {

// What one call of the program is given: the words after the program's name, and its environment.
struct Run {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
};

host::CommandLine Read(const Run& run) {
    // The program's own name goes first, as in a real argv, where the options start at index 1.
    std::vector<std::string> words = {"korvelt"};
    words.insert(words.end(), run.args.begin(), run.args.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of words, so they are taken only once words is complete;
    // a later insert could move the strings and leave them dangling.
    for (std::string& word : words) argv.push_back(word.data());
    // argv ends with a null pointer that the count passed below leaves out.
    argv.push_back(nullptr);
    // Variables are looked up in the map alone, so the HOME or KORVELT_ variables of the machine
    // that runs the tests cannot change a result. A name that is not in the map gives null, as
    // getenv does; one set to "" gives an empty string.
    return host::ReadCommandLine(int(words.size()), argv.data(), [&](const char* name) -> const char* {
        const auto it = run.env.find(name);
        return it == run.env.end() ? nullptr : it->second.c_str();
    });
}

// Counts newlines, so a last line without one is not counted.
size_t Lines(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

TEST(CommandLine, AnOptionWinsOverItsVariableAndTheVariableOverTheConfigFile) {
    support::TempDir dir;
    const std::string cfg = dir.path() + "/korvelt.cfg";
    dir.Write("korvelt.cfg", "scale = integer\nvolume = 30\nfullscreen = yes\nframe_ms = 7\n");
    // With no option and no variable but the one that names the file, every value checked here can
    // only have come from the file.
    const auto only_file = Read({{}, {{"KORVELT_CONFIG", cfg}}});
    ASSERT_TRUE(only_file.settings) << only_file.err;
    EXPECT_EQ(only_file.settings->scale, host::ScaleKind::Integer);
    EXPECT_EQ(only_file.settings->volume_percent, 30);
    EXPECT_TRUE(only_file.settings->fullscreen);
    EXPECT_EQ(only_file.settings->frame_ms, 7u);
    EXPECT_EQ(only_file.settings->config_path, cfg);

    // The scale and the volume are now set in both places with different values, 150 against the
    // file's 30, so the result shows which source won.
    const auto env = Read({{}, {{"KORVELT_CONFIG", cfg}, {"KORVELT_SCALE", "aspect"}, {"KORVELT_VOLUME", "150"}}});
    ASSERT_TRUE(env.settings) << env.err;
    EXPECT_EQ(env.settings->scale, host::ScaleKind::Aspect);
    EXPECT_EQ(env.settings->volume_percent, 150);

    // --scale goes against both the variable and the file, and --window against the file's
    // fullscreen = yes.
    const auto option = Read({{"--scale", "integer", "--window", "--headless", "--no-sound"},
                              {{"KORVELT_CONFIG", cfg}, {"KORVELT_SCALE", "aspect"}}});
    ASSERT_TRUE(option.settings) << option.err;
    EXPECT_EQ(option.settings->scale, host::ScaleKind::Integer);
    EXPECT_FALSE(option.settings->fullscreen);
    EXPECT_EQ(option.settings->video, host::VideoKind::None);
    EXPECT_EQ(option.settings->audio, host::AudioKind::None);
}

TEST(CommandLine, OptionsSetTheirSettings) {
    // Covers both ways to give a value, after '=' and as the next word. --record stands last with
    // nothing after it, which selects the automatic file name.
    const auto run = Read({{"--dir=/tmp", "--play", "in.txt", "--fullscreen", "--record"},
                           {{"KORVELT_CONFIG", "none"}}});
    ASSERT_TRUE(run.settings) << run.err;
    EXPECT_EQ(run.settings->dir, "/tmp");
    EXPECT_EQ(run.settings->input_path, "in.txt");
    EXPECT_TRUE(run.settings->fullscreen);
    EXPECT_EQ(run.settings->record_path, host::kRecordAuto);
    EXPECT_EQ(run.settings->config_path, "");
    for (const auto& args : {std::vector<std::string>{"--record", "a.txt"},
                             std::vector<std::string>{"--record=a.txt"}}) {
        const auto named = Read({args, {{"KORVELT_CONFIG", "none"}}});
        ASSERT_TRUE(named.settings) << named.err;
        EXPECT_EQ(named.settings->record_path, "a.txt");
    }
}

TEST(CommandLine, HostAndJoinSetTheNetworkTarget) {
    // --host may stand alone, so it takes the next word only if that is not another option:
    // "--host 7421" gives host:7421, while "--host --headless" gives host.
    const struct {
        std::vector<std::string> args;
        const char* net;
    } cases[] = {
        {{"--host"}, "host"},
        {{"--host", "7421"}, "host:7421"},
        {{"--host=7421"}, "host:7421"},
        {{"--host", "--headless"}, "host"},
        {{"--join", "example.org"}, "join:example.org"},
        {{"--join=10.0.0.2:7421"}, "join:10.0.0.2:7421"},
        {{"--join", "127.0.0.1:7421", "--headless"}, "join:127.0.0.1:7421"},
    };
    for (const auto& c : cases) {
        // KORVELT_NET names another target in every case, so an option that was ignored would show
        // up as join:elsewhere.
        const auto run = Read({c.args, {{"KORVELT_CONFIG", "none"}, {"KORVELT_NET", "join:elsewhere"}}});
        ASSERT_TRUE(run.settings) << c.args[0] << ": " << run.err;
        EXPECT_EQ(run.settings->net, c.net) << c.args[0];
    }
    // -h and --help are still help, though --host and --headless begin the same way.
    for (const char* help : {"-h", "--help"}) {
        // Only a prefix of the output is compared; the error text is added to the message for the
        // case that help was not taken.
        const auto run = Read({{help}, {{"KORVELT_CONFIG", "none"}}});
        EXPECT_EQ(run.out.rfind("Usage: korvelt", 0), 0u) << help << run.err;
    }
    const auto timings = Read({{}, {{"KORVELT_CONFIG", "none"}, {"KORVELT_NET_STALL_MS", "200"},
                                    {"KORVELT_NET_GIVE_UP_MS", "900"}}});
    ASSERT_TRUE(timings.settings) << timings.err;
    EXPECT_EQ(timings.settings->net_stall_ms, 200u);
    EXPECT_EQ(timings.settings->net_give_up_ms, 900u);
}

TEST(CommandLine, ABadOptionGivesOneLineAndTheUsageHint) {
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--scale", "huge"}, "--scale: bad value 'huge' (aspect or integer)"},
        {{"--scale"}, "needs a value"},
        {{"--headless", "extra"}, "unexpected argument 'extra'"},
        {{"--fullscreen=yes"}, "'--fullscreen=yes'"},
        {{"--host", "70000"}, "--host: bad value '70000'"},
        {{"--host=x"}, "--host: bad value 'x'"},
        {{"--join"}, "needs a value"},
        {{"--join", "a:b:7420"}, "--join: bad value 'a:b:7420'"},
        {{"--h"}, "unknown option '--h'"},
    };
    // Among the cases, 70000 is above the highest port, 65535, and a:b:7420 has one colon too many
    // for HOST:PORT. --h must not pass as a short form of --help.
    for (const auto& c : cases) {
        const auto run = Read({c.args, {{"KORVELT_CONFIG", "none"}}});
        EXPECT_FALSE(run.settings) << c.args[0];
        EXPECT_EQ(run.exit_code, 2) << c.args[0];
        // One line for the error and one for the hint; a bad line in the config file, tested
        // further down, gives the error alone.
        EXPECT_EQ(Lines(run.err), 2u) << run.err;
        EXPECT_EQ(run.err.rfind("korvelt: ", 0), 0u) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("\nTry 'korvelt --help'"), std::string::npos) << run.err;
    }
}

TEST(CommandLine, HelpFitsEightyColumnsWithTheTestsVariablesApart) {
    const auto run = Read({{"--help"}, {{"HOME", "/home/player"}}});
    std::istringstream lines(run.out);
    // Measured in bytes, which equals columns as long as the help text is plain ASCII.
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
    const size_t tests = run.out.find("\nFor tests only:\n");
    ASSERT_NE(tests, std::string::npos) << run.out;
    int for_tests = 0;
    for (const host::Setting& setting : host::SettingTable()) {
        // The table also holds names that are not the game's own variables; the check passes over
        // these.
        if (setting.name.rfind("KORVELT_", 0) != 0) continue;
        // The line start, the indent and the '=' make this the entry itself: KORVELT_NET= does not
        // match KORVELT_NET_STALL_MS=, nor a mention within another entry.
        const size_t at = run.out.find("\n  " + setting.name + "=");
        ASSERT_NE(at, std::string::npos) << setting.name;
        // Checks both ways: a variable for tests must come after the heading, and a variable for
        // players before it.
        EXPECT_EQ(at > tests, host::SettingForTests(setting)) << setting.name;
        for_tests += host::SettingForTests(setting);
    }
    // A fixed number, so a variable that joins or leaves the test group has to be counted here as
    // well.
    EXPECT_EQ(for_tests, 5);
    EXPECT_GT(run.out.find("KORVELT_WINDOW_KEYS="), tests);
}

TEST(CommandLine, AnOptionsBadArgumentIsQuotedAsTyped) {
    for (const auto& [args, says] :
         {std::pair{std::vector<std::string>{"--host", "99999"},
                    "korvelt: --host: bad value '99999' (a port from 0 to 65535, or ADDRESS:PORT)\n"},
          std::pair{std::vector<std::string>{"--host=7x"},
                    "korvelt: --host: bad value '7x' (a port from 0 to 65535, or ADDRESS:PORT)\n"},
          std::pair{std::vector<std::string>{"--join", "a:b:c"},
                    "korvelt: --join: bad value 'a:b:c' (HOST or HOST:PORT, a port from 1 to 65535)\n"}}) {
        const auto run = Read({args, {{"KORVELT_CONFIG", "none"}}});
        EXPECT_EQ(run.exit_code, 2);
        // The whole text is compared. The setting behind --host holds values such as host:7421,
        // yet the message has to show 99999 or 7x without that prefix.
        EXPECT_EQ(run.err, says + std::string("Try 'korvelt --help' for the options.\n"));
    }
}

TEST(CommandLine, HelpListsEveryOptionEveryVariableAndTheConfigFile) {
    const auto run = Read({{"--help"}, {{"HOME", "/home/player"}}});
    EXPECT_FALSE(run.settings);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out.rfind("Usage: korvelt", 0), 0u);
    for (const host::OptionInfo& option : host::OptionTable())
        EXPECT_NE(run.out.find(std::string("--") + option.name), std::string::npos) << option.name;
    for (const host::Setting& setting : host::SettingTable()) {
        // Unlike the test above, this one asks only that the name is listed, wherever it stands.
        if (setting.name.rfind("KORVELT_", 0) != 0) continue;
        EXPECT_NE(run.out.find(setting.name + "="), std::string::npos) << setting.name;
    }
    // Without XDG_CONFIG_HOME the file lies under .config in HOME. When that variable is set, as
    // in the next call, its directory is used directly, with no .config in between.
    EXPECT_NE(run.out.find("/home/player/.config/korvelt/korvelt.cfg"), std::string::npos);
    const auto xdg = Read({{"-h"}, {{"HOME", "/home/player"}, {"XDG_CONFIG_HOME", "/cfg"}}});
    EXPECT_NE(xdg.out.find("Config file: /cfg/korvelt/korvelt.cfg"), std::string::npos) << xdg.out;
    // The version needs no environment at all, not even a HOME.
    const auto version = Read({{"--version"}, {}});
    EXPECT_EQ(version.out, std::string("korvelt ") + host::kVersion + "\n");
}

TEST(ConfigFile, TheFirstRunWritesEverySettingCommentedOutAtItsDefault) {
    support::TempDir home;
    // HOME is an empty directory and no config file is named, so the default file does not exist
    // yet and has to be made.
    const auto first = Read({{}, {{"HOME", home.path()}}});
    ASSERT_TRUE(first.settings) << first.err;
    const std::string text = home.Read(".config/korvelt/korvelt.cfg");
    EXPECT_EQ(text, host::ConfigTemplate());
    for (const host::Setting& setting : host::SettingTable()) {
        // A setting without a key cannot be set in the config file, so the template has no line
        // for it.
        if (setting.key.empty()) continue;
        EXPECT_NE(text.find("\n# " + setting.key + " = " + setting.fallback + "\n"), std::string::npos)
            << setting.key;
    }
    // Taking every '#' away gives the defaults: each default is a value the file takes.
    std::string uncommented;
    for (size_t at = 0; at < text.size();) {
        // The template has to end with a newline: without one, find gives npos, end + 1 wraps to 0
        // and the loop starts over.
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        // Only lines of the form "# key = value" are taken, with the two characters in front cut
        // off. Explanations stay out as long as they hold no " = ", since the file would be
        // refused with them in it.
        if (line.find(" = ") != std::string::npos && line.rfind("# ", 0) == 0) uncommented += line.substr(2) + "\n";
        at = end + 1;
    }
    home.Write("all.cfg", uncommented);
    const auto all = Read({{}, {{"KORVELT_CONFIG", home.path() + "/all.cfg"}}});
    ASSERT_TRUE(all.settings) << all.err;
    // The values are written out here and not read from the table, so changing a default in the
    // table shows up in this test.
    EXPECT_EQ(all.settings->volume_percent, 100);
    EXPECT_EQ(all.settings->window_width, 960);
    EXPECT_EQ(all.settings->scale, host::ScaleKind::Aspect);
    EXPECT_EQ(all.settings->machine.xms_kb, 16384u);
}

TEST(ConfigFile, ABadLineStopsTheProgramNamingFileAndLine) {
    const struct {
        const char* text;
        const char* says;
    } cases[] = {
        {"# fine\nvolume = 50\nvolume 60\n", ":3: not a setting"},
        {"\n\ncolour = red\n", ":3: unknown setting 'colour'"},
        {"volume = 201\n", ":1: volume: bad value '201' (0 to 200"},
        {"scale = square\n", ":1: scale: bad value 'square'"},
        {"blue_up = NoSuchKey\n", ":1: blue_up: bad value 'NoSuchKey'"},
        {"key_pause = P\n", ":1: key_pause: bad value 'P'"},
        {"dir = /tmp\n", ":1: unknown setting 'dir'"},
        {"key_mute = F8\n", ":1: key_volume_down and key_mute are the same key"},
        // A key given two actions, refused with the line that gave it the second.
        {"blue_mine = W\n", ":1: blue_mine: W is already the key of blue_up"},
        {"# mine\nblue_up = I\nred_up = I\n", ":3: red_up: I is also given to blue_up"},
        {"volume = 20\nblue_up = F1\n", ":2: blue_up: F1 is already the key of key_help"},
    };
    // Each expected text starts with the line number between colons, which comes right after the
    // file's name. Comments and blank lines count: "volume 60" below two other lines is :3. Where
    // only one key is given, as with key_mute = F8 or blue_mine = W, the clash is with another
    // action's default.
    for (const auto& c : cases) {
        support::TempDir dir;
        dir.Write("korvelt.cfg", c.text);
        const auto run = Read({{}, {{"KORVELT_CONFIG", dir.path() + "/korvelt.cfg"}}});
        EXPECT_FALSE(run.settings) << c.text;
        EXPECT_EQ(run.exit_code, 2) << c.text;
        // A bad line gives just the error. The hint at --help that follows a bad option is not
        // printed here.
        EXPECT_EQ(Lines(run.err), 1u) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}

TEST(ConfigFile, ACommentMayFollowAValue) {
    support::TempDir dir;
    dir.Write("korvelt.cfg", "volume = 50 # half\nscale = integer\t# square pixels\nblue_up = I #left hand\n");
    const auto run = Read({{}, {{"KORVELT_CONFIG", dir.path() + "/korvelt.cfg"}}});
    ASSERT_TRUE(run.settings) << run.err;
    EXPECT_EQ(run.settings->volume_percent, 50);
    EXPECT_EQ(run.settings->scale, host::ScaleKind::Integer);
    // "#left hand" shows that a comment needs no space after the '#'. The list holds only the keys
    // the file sets, not the defaults.
    EXPECT_EQ(run.settings->keys, (std::vector<std::pair<std::string, std::string>>{{"blue_up", "I"}}));
    // A value that is only a comment is no value, as an empty one is none.
    dir.Write("korvelt.cfg", "volume = # loud\n");
    const auto empty = Read({{}, {{"KORVELT_CONFIG", dir.path() + "/korvelt.cfg"}}});
    EXPECT_FALSE(empty.settings);
    EXPECT_NE(empty.err.find(":1: volume: bad value ''"), std::string::npos) << empty.err;
}

TEST(ConfigFile, ANamedFileThatIsNotThereIsAnErrorAndOnlyTheDefaultOneIsMade) {
    support::TempDir home;
    // The leading :: is needed because a test body is a member of a class derived from
    // testing::Test, which has a function named Run that would be found first.
    for (const ::Run& named : {::Run{{"--config", home.path() + "/missing/dir/x.cfg"}, {{"HOME", home.path()}}},
                             ::Run{{}, {{"HOME", home.path()}, {"KORVELT_CONFIG", home.path() + "/missing/dir/x.cfg"}}}}) {
        const auto run = Read(named);
        EXPECT_FALSE(run.settings);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_NE(run.err.find(": no config file '" + home.path() + "/missing/dir/x.cfg' (none: no file)\n"),
                  std::string::npos)
            << run.err;
        // The message starts with the place the name came from: the option if the case has
        // arguments, otherwise the variable.
        EXPECT_EQ(run.err.rfind(named.args.empty() ? "korvelt: KORVELT_CONFIG: " : "korvelt: --config: ", 0), 0u)
            << run.err;
        // Neither the missing directories nor the default file under HOME may appear, as the
        // directory must stay empty.
        EXPECT_FALSE(support::FilesUnder(home.path()).size()) << "nothing made";
    }
    const auto first = Read({{}, {{"HOME", home.path()}}});
    ASSERT_TRUE(first.settings) << first.err;
    EXPECT_TRUE(home.Exists(".config/korvelt/korvelt.cfg"));
}

TEST(ConfigFile, ASettingRememberedTakesItsLineAndKeepsTheRest) {
    support::TempDir dir;
    dir.Write("korvelt.cfg", host::ConfigTemplate());
    const std::string path = dir.path() + "/korvelt.cfg";
    ASSERT_TRUE(host::RememberSetting(path, "fullscreen", "yes"));
    std::string text = dir.Read("korvelt.cfg");
    EXPECT_NE(text.find("\nfullscreen = yes\n"), std::string::npos);
    // The setting took the place of its commented line; had it been added at the end, the old line
    // would still be there.
    EXPECT_EQ(text.find("# fullscreen ="), std::string::npos);
    EXPECT_NE(text.find("# volume = 100\n"), std::string::npos);
    ASSERT_TRUE(host::RememberSetting(path, "fullscreen", "no"));
    // "no" is one byte shorter than "yes". The size falls by just that one, so the line was
    // replaced and no second one was added.
    EXPECT_EQ(dir.Read("korvelt.cfg").size(), text.size() - 1);
    const auto run = Read({{}, {{"KORVELT_CONFIG", path}}});
    ASSERT_TRUE(run.settings) << run.err;
    // The changed file is read back through the normal path, which shows that it is still a valid
    // config file.
    EXPECT_FALSE(run.settings->fullscreen);
}

TEST(CommandLineBinary, AnUnknownOptionEndsBeforeStartUpAndHelpEndsAtOnce) {
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    // These runs go through the real main, so they also cover the exit code and which stream the
    // text goes to, which Read cannot show. The quotes keep a path with spaces together in the
    // shell.
    const support::RunResult bad =
        support::RunCommand(dir.path(), std::string("'") + KORVELT_BINARY + "' --bogus", {{"KORVELT_CONFIG", "none"}}, 30);
    EXPECT_EQ(bad.exit_code, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "korvelt: unknown option '--bogus'\nTry 'korvelt --help' for the options.\n");
    const support::RunResult help =
        support::RunCommand(dir.path(), std::string("'") + KORVELT_BINARY + "' --help", {}, 30);
    EXPECT_EQ(help.exit_code, 0) << help.err;
    EXPECT_NE(help.out.find("--no-sound"), std::string::npos);
    // --headless --dir --play run a session to its end.
    dir.Write("exit.txt", "tap Space\ntap Down\ntap Down\ntap Down\ntap Enter\nframes 100000\n");
    // Started in "/", where neither the game nor the script lies, so it can reach them only
    // through --dir and --play.
    const support::RunResult play = support::RunCommand(
        "/", std::string("'") + KORVELT_BINARY + "' --headless --dir '" + dir.path() + "' --play '" +
                 dir.path() + "/exit.txt'",
        {{"KORVELT_CONFIG", "none"}}, 60);
    // Code 0 means the script led the game to its own end; had it run out first, the code would be
    // 255.
    EXPECT_EQ(play.exit_code, 0) << play.err;
    EXPECT_NE(play.out.find("Press any key..."), std::string::npos);
}

}  // namespace
