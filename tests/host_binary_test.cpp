// The real binary under the headless host: settings and scripts that stop it before it
// starts, the end of a script, the frame log, text shots and recordings.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host_shots.h"
#include "support/test_support.h"

namespace {

// Space answers the "Press any key..." prompt, and the Downs and the Enter work the menu to a
// normal end. The large frame count after them keeps the script from running out while the game is
// still closing: a script that runs out ends the program with 255, and the tests that use this one
// expect 0.
constexpr const char* kStartAndExit =
    "tap Space\ntap Down\ntap Down\ntap Down\ntap Enter\nframes 100000\n";

// getline drops the newline and adds no empty line after a final one, so "a\n" and "a" both give
// one line and an empty text gives none.
std::vector<std::string> LinesOf(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The name of a map file of the built game.
std::string FirstMapName() {
    // The directory's order is not fixed, so this may be a different map from run to run; the
    // caller needs no more than a name that exists in the build. A missing maps directory throws.
    for (const auto& entry : std::filesystem::directory_iterator(support::BuiltGameDir() + "/maps"))
        return entry.path().filename().string();
    return "";
}

// Every test gets its own fresh copy of the built game, because the game writes its settings into
// the directory it runs in and one test must not see what another left.
class Binary : public ::testing::Test {
protected:
    support::TempDir dir;
    void SetUp() override { support::CopyBuiltGame(dir); }
};

TEST_F(Binary, EachBadSettingStopsBeforeStartUpNamingIt) {
    // One pair is set per run, so the name looked for in the error can come from no other bad
    // setting. The last value is a well-formed path to a directory that was not made.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"KORVELT_VIDEO", "vga"},          {"KORVELT_AUDIO", "loud"},
        {"KORVELT_CLOCK", "noon"},         {"KORVELT_CARD", "A220 I7"},
        {"KORVELT_XMS_KB", "many"},        {"KORVELT_HEAP_KB", "9999"},
        {"KORVELT_FRAME_MS", "soon"},      {"KORVELT_DIR", dir.path() + "/missing"},
    };
    for (const auto& [name, value] : bad) {
        const support::RunResult run = support::RunHeadless(dir.path(), kStartAndExit,
                                                            {{name, value}});
        EXPECT_EQ(run.exit_code, 2) << name;
        // Start-up prints text such as "Press any key...", so an empty standard output shows that
        // the program stopped before it.
        EXPECT_EQ(run.out, "") << name;
        EXPECT_NE(run.err.find(name), std::string::npos) << run.err;
        EXPECT_EQ(LinesOf(run.err).size(), 1u) << run.err;
    }
}

TEST_F(Binary, ABadScriptLineOrAMissingScriptStopsBeforeStartUp) {
    const support::RunResult run =
        support::RunHeadless(dir.path(), "tap Space\n\n# a comment\npress Hyper\n");
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("KORVELT_INPUT"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("line 4"), std::string::npos) << run.err;

    const support::RunResult missing = support::RunHeadless(
        dir.path(), "", {{"KORVELT_INPUT", dir.path() + "/no-such-script.txt"}});
    // A script that cannot be opened gives the same code as a bad setting, 2, and not the 255 of a
    // script that ran out.
    EXPECT_EQ(missing.exit_code, 2);
    EXPECT_NE(missing.err.find("KORVELT_INPUT"), std::string::npos) << missing.err;
}

TEST_F(Binary, TheCloseCommandEndsTheGameTheNormalWay) {
    // Closed while the menu waits for a key: the settings are written, the code is 0.
    dir.Write("options.dat", dir.Read("options.dat") + "\n");
    // The newline added above makes the file differ from what the game itself writes. Without it,
    // unchanged settings could be written back byte for byte and the comparison at the end could
    // not tell that from no writing.
    const std::string before = dir.Read("options.dat");
    const support::RunResult run =
        support::RunHeadless(dir.path(), "tap Space\nframes 1\nclose\nframes 100000\n");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(dir.Read("options.dat"), before);
}

TEST_F(Binary, HeadlessWithoutAScriptIsRefusedBeforeItStarts) {
    for (const char* how : {"--headless", "--headless --no-sound --dir ."}) {
        // env -u takes the variable out of the child's environment, so a script named in the shell
        // that runs the tests cannot stand in for the missing one.
        const support::RunResult run = support::RunCommand(
            dir.path(), std::string("env -u KORVELT_INPUT '") + KORVELT_BINARY + "' " + how,
            {{"KORVELT_CONFIG", "none"}, {"KORVELT_DIR", dir.path()}}, 30);
        EXPECT_EQ(run.exit_code, 2) << how;
        EXPECT_EQ(run.err, "korvelt: a headless game needs an input script to play (--play PATH, or KORVELT_INPUT)\n")
            << how;
        EXPECT_EQ(run.out, "") << "nothing started";
    }
}

TEST_F(Binary, AnExhaustedScriptEndsWith255) {
    // A script of comments alone is valid but holds no command, so it gets past the check for bad
    // lines (code 2) and ends at the first wait for input with 255.
    const support::RunResult run = support::RunHeadless(dir.path(), "# nothing to do\n");
    EXPECT_EQ(run.exit_code, 255);
    EXPECT_NE(run.err.find("input script ended"), std::string::npos) << run.err;
    // The settings are not written by such an end.
    const support::RunResult after = support::RunHeadless(dir.path(), "tap Space\n");
    EXPECT_EQ(after.exit_code, 255);
    EXPECT_NE(after.out.find("Press any key..."), std::string::npos) << after.out;
}

TEST_F(Binary, TheFrameLogHasALinePerShowScreenAndRunsRepeat) {
    const std::string script = std::string("tap Space\ntap Down\nframes 1\n") + kStartAndExit;
    std::vector<std::string> logs;
    // Both runs start from a new copy of the game, since the first changes the files in its
    // directory. The fixture's own directory holds just the two logs.
    for (const char* name : {"a.log", "b.log"}) {
        support::TempDir game;
        support::CopyBuiltGame(game);
        const support::RunResult run = support::RunHeadless(
            game.path(), script, {{"KORVELT_FRAMES", dir.path() + "/" + name}});
        EXPECT_EQ(run.exit_code, 0) << run.err;
        logs.push_back(dir.Read(name));
    }
    const std::vector<std::string> lines = LinesOf(logs[0]);
    ASSERT_FALSE(lines.empty()) << "the menu shows frames";
    for (size_t i = 0; i < lines.size(); ++i) {
        // A line is its number counted from 1, a space and eight lowercase hex digits. rfind with
        // position 0 tests for a prefix, and the ASSERT stops before substr could throw on a
        // shorter line.
        const std::string count = std::to_string(i + 1) + " ";
        ASSERT_EQ(lines[i].rfind(count, 0), 0u) << lines[i];
        const std::string crc = lines[i].substr(count.size());
        EXPECT_EQ(crc.size(), 8u) << lines[i];
        EXPECT_EQ(crc.find_first_not_of("0123456789abcdef"), std::string::npos) << lines[i];
    }
    EXPECT_EQ(logs[0], logs[1]);
}

TEST_F(Binary, AShotInTextModeShowsTheStartUpText) {
    // Without a card the first input point is the prompt's key read.
    const std::string shot = dir.path() + "/prompt.png";
    const support::RunResult run =
        support::RunHeadless(dir.path(), "shot " + shot + "\n", {{"KORVELT_CARD", "none"}});
    // The shot is the script's one command, so the run ends with 255 right after taking it.
    EXPECT_EQ(run.exit_code, 255) << run.err;
    support::Png png;
    ASSERT_TRUE(png.Load(shot));
    ASSERT_EQ(png.width, 640);
    ASSERT_EQ(png.height, 400);
    const std::vector<std::string> rows = hosttest::ReadTextShot(png);
    // The screen holds what standard output got, line for line.
    const std::vector<std::string> printed = LinesOf(run.out);
    // The checks below index the last two printed lines; with fewer than two, the unsigned
    // subtraction would wrap round to a huge index.
    ASSERT_GE(printed.size(), 2u);
    for (size_t i = 0; i < printed.size(); ++i) EXPECT_EQ(rows[i], printed[i]) << i;
    EXPECT_EQ(rows[printed.size() - 1], "Press any key...");
    EXPECT_EQ(rows[printed.size() - 2], "Loading images...");
    // The row below the last printed line is blank, so the screen shows nothing beyond the output
    // there.
    EXPECT_EQ(rows[printed.size()], "");
}

TEST_F(Binary, ARecordingReplaysToTheSameFrameLog) {
    const std::string script =
        std::string("tap Space\nframes 1\ntap Down\nframes 2\ntap Up\n") + kStartAndExit;
    support::TempDir first_game, second_game;
    support::CopyBuiltGame(first_game);
    support::CopyBuiltGame(second_game);
    const support::RunResult first = support::RunHeadless(
        first_game.path(), script,
        {{"KORVELT_FRAMES", dir.path() + "/first.log"},
         {"KORVELT_RECORD", dir.path() + "/rec.txt"},
         {"KORVELT_CLOCK", "09:15:00.00"}});
    EXPECT_EQ(first.exit_code, 0) << first.err;
    const std::string recording = dir.Read("rec.txt");
    // 39h is the scan code of Space going down, and B9h is the same code with the release bit 80h
    // set.
    EXPECT_NE(recording.find("byte 39 B9"), std::string::npos) << recording;

    // The replay runs under another clock, so equal logs show that the frames do not hang on the
    // time the game is started with.
    const support::RunResult second = support::RunHeadless(
        second_game.path(), recording,
        {{"KORVELT_FRAMES", dir.path() + "/second.log"}, {"KORVELT_CLOCK", "21:00:00.00"}});
    EXPECT_EQ(second.exit_code, first.exit_code) << second.err;
    EXPECT_EQ(second.out, first.out);
    EXPECT_FALSE(dir.Read("first.log").empty());
    EXPECT_EQ(dir.Read("second.log"), dir.Read("first.log"));
}

TEST_F(Binary, WithoutAGameDirectoryTheUserDataDirectoryLiesOverTheBuild) {
    // Run in a working directory without options.dat.
    support::TempDir home;
    // XDG_DATA_HOME is set apart from HOME's usual place, so files found under data/korvelt show
    // that the variable was followed.
    const std::map<std::string, std::string> env = {
        {"KORVELT_DIR", ""}, {"HOME", home.path()}, {"XDG_DATA_HOME", home.path() + "/data"}};
    const support::RunResult run = support::RunHeadless(home.path(), kStartAndExit, env);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("Press any key..."), std::string::npos) << run.out;
    // The settings files are made there; the data is read from the build.
    EXPECT_EQ(home.Read("data/korvelt/highscr.dat"), dir.Read("highscr.dat"));
    EXPECT_FALSE(home.Exists("data/korvelt/maps/" + FirstMapName()));
    // The game's own writing stays there: the next run does not copy over it.
    home.Write("data/korvelt/highscr.dat", "kept");
    // The result is not looked at: this script runs out after the prompt, and all that matters is
    // that a second start took place.
    support::RunHeadless(home.path(), "tap Space\n", env);
    EXPECT_EQ(home.Read("data/korvelt/highscr.dat"), "kept");
}

using support::Le32;

TEST_F(Binary, TheSoundCardsOutputGoesIntoAWavFile) {
    // Half a second of virtual time in the menu, where the menu sound plays.
    const std::string wav = dir.path() + "/out.wav";
    const support::RunResult run = support::RunHeadless(
        dir.path(), "tap Space\ntap Down\nwait 500\ntap Down\ntap Down\ntap Enter\nframes 100000\n",
        {{"KORVELT_AUDIO", "wav:" + wav}});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    const std::string file = dir.Read("out.wav");
    ASSERT_GE(file.size(), 44u);
    EXPECT_EQ(file.substr(0, 4), "RIFF");
    EXPECT_EQ(file.substr(8, 4), "WAVE");
    // Byte 40 of the 44-byte header holds the length of the sample data. It is known only when the
    // sound has ended, so a match shows that the header was completed.
    EXPECT_EQ(Le32(file, 40), file.size() - 44);
    const uint32_t rate = Le32(file, 24);
    ASSERT_GT(rate, 4000u);
    // The card played for the half second, not silence.
    const size_t samples = (file.size() - 44) / 2;
    // Samples are 16 bits, one channel, hence two bytes each. Half a second is rate / 2 samples,
    // and a tenth of a second either way is allowed: at a rate of 10000 that is 4000 to 6000.
    EXPECT_GE(samples, rate * 4 / 10);
    EXPECT_LE(samples, rate * 6 / 10);
    int loud = 0;
    for (size_t i = 0; i < samples; ++i) {
        // The low byte comes first. The casts to uint8_t keep a negative char from spreading its
        // sign over the other byte: 0C FE gives FE0Ch, which is -500 and just not loud.
        const int16_t v = int16_t(uint8_t(file[44 + 2 * i]) | uint8_t(file[45 + 2 * i]) << 8);
        loud += v > 500 || v < -500;
    }
    EXPECT_GT(loud, 100);
}

}  // namespace
