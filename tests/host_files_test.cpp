// The files a session reads and writes, held to one set of rules: no output goes over a
// file the session reads or over another output, and recordings are written so that they
// play.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;

constexpr const char* kStartAndExit =
    "tap Space\ntap Down\ntap Down\ntap Down\ntap Enter\nframes 100000\n";

// An output named as an input, another output or a link to either is refused before
// anything is written: one line, exit code 2, every file as it was.
TEST(OutputPaths, AnOutputOverAFileOfTheSessionIsRefusedAtStart) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> env;   // "@" stands for the test's folder
        const char* line;                         // after "korvelt: ", "@" as above
        const char* links = "";                   // "link" to make @/link lead to @/script.txt
    } const cases[] = {
        {"the recording over the script", {{"KORVELT_RECORD", "@/script.txt"}},
         "KORVELT_RECORD: '@/script.txt' is the same file as KORVELT_INPUT ('@/script.txt')"},
        {"the frame log over the script", {{"KORVELT_FRAMES", "@/script.txt"}},
         "KORVELT_FRAMES: '@/script.txt' is the same file as KORVELT_INPUT ('@/script.txt')"},
        {"the WAV over the script", {{"KORVELT_AUDIO", "wav:@/script.txt"}},
         "KORVELT_AUDIO: '@/script.txt' is the same file as KORVELT_INPUT ('@/script.txt')"},
        {"through a link", {{"KORVELT_RECORD", "@/link"}},
         "KORVELT_RECORD: '@/link' is the same file as KORVELT_INPUT ('@/script.txt')", "link"},
        {"through a hard link", {{"KORVELT_FRAMES", "@/hard"}},
         "KORVELT_FRAMES: '@/hard' is the same file as KORVELT_INPUT ('@/script.txt')", "hard"},
        {"by another name of its folder", {{"KORVELT_FRAMES", "@/./sub/../script.txt"}},
         "KORVELT_FRAMES: '@/./sub/../script.txt' is the same file as KORVELT_INPUT ('@/script.txt')"},
        {"over the config file", {{"KORVELT_CONFIG", "@/my.cfg"}, {"KORVELT_RECORD", "@/my.cfg"}},
         "KORVELT_RECORD: '@/my.cfg' is the same file as the config file ('@/my.cfg')"},
        {"two outputs in one new file", {{"KORVELT_RECORD", "@/new.txt"}, {"KORVELT_FRAMES", "@/new.txt"}},
         "KORVELT_FRAMES: '@/new.txt' is the same file as KORVELT_RECORD ('@/new.txt')"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        support::TempDir dir;
        support::CopyBuiltGame(dir);
        const std::string d = dir.path();
        auto at = [&d](std::string text) {
            for (size_t i; (i = text.find('@')) != std::string::npos;) text.replace(i, 1, d);
            return text;
        };
        dir.Write("script.txt", kStartAndExit);
        dir.Write("my.cfg", "# my settings\nvolume = 50\n");
        fs::create_directory(d + "/sub");
        if (std::string(c.links) == "link") fs::create_symlink(d + "/script.txt", d + "/link");
        if (std::string(c.links) == "hard") fs::create_hard_link(d + "/script.txt", d + "/hard");
        const auto before = support::FilesUnder(d);
        std::map<std::string, std::string> env = {{"KORVELT_VIDEO", "none"},
                                                  {"KORVELT_DIR", d},
                                                  {"KORVELT_INPUT", d + "/script.txt"}};
        for (const auto& [name, value] : c.env) env[name] = at(value);
        support::TempDir work;   // standard output and error, away from the folder
        const std::string out = work.path() + "/out.txt", err = work.path() + "/err.txt";
        const support::RunResult run =
            support::WaitForRun(support::StartBinary(d, env, out, err), out, err, support::kRunTimeoutSeconds);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(run.err, "korvelt: " + at(c.line) + "; an output never goes over another file of the session\n");
        auto now = support::FilesUnder(d);
        now.erase(".korvelt.lock");
        EXPECT_TRUE(now == before) << "a file was changed";
    }
}

// The command line's way of saying the same: --play P --record P.
TEST(OutputPaths, PlayingAndRecordingOneFileIsRefused) {
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    const std::string d = dir.path();
    dir.Write("replay.txt", std::string("# KORVELT recording\n") + kStartAndExit);
    const support::RunResult run = support::RunCommand(
        d, std::string("'") + KORVELT_BINARY + "' --headless --dir . --play replay.txt --record replay.txt",
        {{"KORVELT_CONFIG", "none"}}, support::kRunTimeoutSeconds);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err, "korvelt: KORVELT_RECORD: 'replay.txt' is the same file as KORVELT_INPUT "
                       "('replay.txt'); an output never goes over another file of the session\n");
    EXPECT_EQ(dir.Read("replay.txt"), std::string("# KORVELT recording\n") + kStartAndExit);
}

// Devices are no files of the session's: several outputs may go to the null device.
TEST(OutputPaths, OutputsMayShareADevice) {
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    const support::RunResult run = support::RunHeadless(
        dir.path(), kStartAndExit,
        {{"KORVELT_FRAMES", "/dev/null"}, {"KORVELT_RECORD", "/dev/null"}, {"KORVELT_AUDIO", "wav:/dev/null"}});
    EXPECT_EQ(run.exit_code, 0) << run.err;
}

// The replays' folders in a temporary folder.
std::set<std::string> ReplayFolders(const std::string& tmp) {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(tmp)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("korvelt-replay-", 0) == 0) found.insert(name);
    }
    return found;
}

// A replay that was killed leaves its folder; the next start removes it, and never the
// folder of a replay still playing.
TEST(TemporaryFolders, AKilledReplaysFolderGoesAtTheNextStart) {
    support::TempDir dir, tmp;
    support::CopyBuiltGame(dir);
    const std::string d = dir.path();
    const std::map<std::string, std::string> in_tmp = {{"TMPDIR", tmp.path()}};
    // A recording's header, then a wait on the real clock in the menu.
    std::map<std::string, std::string> record = in_tmp;
    record["KORVELT_RECORD"] = d + "/rec.txt";
    ASSERT_EQ(support::RunHeadless(d, kStartAndExit, record).exit_code, 0);
    const std::string recording = dir.Read("rec.txt");
    std::string header;
    for (size_t at = 0; at < recording.size() && recording[at] == '#';) {
        const size_t end = recording.find('\n', at) + 1;
        header += recording.substr(at, end - at);
        at = end;
    }
    ASSERT_NE(header.find("\n#: file options.dat"), std::string::npos) << header;
    dir.Write("replay.txt", header + "tap Space\nwait 60000\n");
    auto start_replay = [&] {
        std::map<std::string, std::string> env = in_tmp;
        env.insert({{"KORVELT_VIDEO", "none"}, {"KORVELT_DIR", d}, {"KORVELT_INPUT", d + "/replay.txt"},
                    {"KORVELT_REALTIME", "1"}});
        return support::StartBinary(d, env);
    };
    auto wait_for_folders = [&](size_t count) {
        for (int i = 0; i < 1000 && ReplayFolders(tmp.path()).size() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return ReplayFolders(tmp.path());
    };
    const pid_t first = start_replay();
    ASSERT_GT(first, 0);
    const std::set<std::string> first_folder = wait_for_folders(1);
    ASSERT_EQ(first_folder.size(), 1u);
    const pid_t second = start_replay();
    ASSERT_GT(second, 0);
    const std::set<std::string> both = wait_for_folders(2);
    ASSERT_EQ(both.size(), 2u);

    // Another start while both play leaves both.
    support::TempDir other;
    support::CopyBuiltGame(other);
    ASSERT_EQ(support::RunHeadless(other.path(), kStartAndExit, in_tmp).exit_code, 0);
    EXPECT_EQ(ReplayFolders(tmp.path()), both);

    kill(first, SIGKILL);
    ASSERT_EQ(waitpid(first, nullptr, 0), first);
    EXPECT_EQ(ReplayFolders(tmp.path()), both) << "a killed replay removes nothing itself";
    ASSERT_EQ(support::RunHeadless(other.path(), kStartAndExit, in_tmp).exit_code, 0);
    std::set<std::string> left = both;
    left.erase(*first_folder.begin());
    EXPECT_EQ(ReplayFolders(tmp.path()), left) << "the killed replay's folder is still there";

    kill(second, SIGKILL);
    ASSERT_EQ(waitpid(second, nullptr, 0), second);
    ASSERT_EQ(support::RunHeadless(other.path(), kStartAndExit, in_tmp).exit_code, 0);
    EXPECT_TRUE(ReplayFolders(tmp.path()).empty());
}

// The settings the game writes, padded to size bytes with lines it never reads.
std::string PaddedOptions(const std::string& options, size_t size) {
    std::string padded = options;
    while (padded.size() + 10 <= size) padded += "padding.\r\n";
    return padded + std::string(size - padded.size(), '.');
}

// A recording carries options.dat and highscr.dat in its header: up to the limit it is
// written and plays back; past it the recording is refused at start in one line, never
// written as a file that playback would refuse.
TEST(Recordings, CarryTheSettingsFilesUpToTheLimitAndAlwaysPlay) {
    struct Case {
        const char* file;
        size_t size;
        bool records;
    } const cases[] = {
        {"options.dat", 16 * 1024, true},
        {"highscr.dat", 16 * 1024, true},
        {"options.dat", 16 * 1024 + 1, false},
        {"highscr.dat", 40000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " of " + std::to_string(c.size) + " bytes");
        support::TempDir dir;
        support::CopyBuiltGame(dir);
        const std::string d = dir.path();
        dir.Write(c.file, PaddedOptions(dir.Read(c.file), c.size));
        const support::RunResult recorded =
            support::RunHeadless(d, kStartAndExit, {{"KORVELT_RECORD", d + "/rec.txt"}});
        if (!c.records) {
            EXPECT_EQ(recorded.exit_code, 2);
            EXPECT_EQ(recorded.err, "korvelt: KORVELT_RECORD: cannot record with " + std::string(c.file) +
                                        " of " + std::to_string(c.size) +
                                        " bytes: a recording carries at most 16384\n");
            EXPECT_FALSE(fs::exists(d + "/rec.txt"));
            continue;
        }
        ASSERT_EQ(recorded.exit_code, 0) << recorded.err;
        std::map<std::string, std::string> play = {{"KORVELT_INPUT", d + "/rec.txt"}};
        const support::RunResult replayed = support::RunHeadless(d, "", play);
        EXPECT_EQ(replayed.exit_code, 0) << replayed.err;
        EXPECT_EQ(replayed.err, "");
    }
}

// Nothing a recording's header or its data check reads is held whole: a header of tens of
// megabytes, a huge stray file among the sprites and a huge settings file all run in the
// memory of a plain session.
TEST(Recordings, AreReadAndCheckedInFlatMemory) {
    using support::kPlainSessionKb;
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    const std::string d = dir.path();
    ASSERT_EQ(support::RunHeadless(d, kStartAndExit, {{"KORVELT_RECORD", d + "/rec.txt"}}).exit_code, 0);
    // 40 MB of header lines of a later version's, before the recorded input.
    const std::string recording = dir.Read("rec.txt");
    const size_t body = recording.find("\npoints") + 1;
    std::string note = "#: note " + std::string(60000, 'n') + "\n";
    {
        std::ofstream out(d + "/long.txt", std::ios::binary);
        out << recording.substr(0, body);
        for (int i = 0; i < 700; ++i) out << note;
        out << recording.substr(body);
    }
    support::RunResult run = support::RunHeadless(d, "", {{"KORVELT_INPUT", d + "/long.txt"}});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_LT(run.max_rss_kb, kPlainSessionKb) << "a long header";

    // A stray gigabyte (sparse: no disk) beside the sprites, recording and replaying.
    const std::string stray = d + "/gfx/stray.bin";
    ASSERT_EQ(truncate((std::ofstream(stray), stray).c_str(), off_t(1) << 30), 0);
    run = support::RunHeadless(d, kStartAndExit, {{"KORVELT_RECORD", d + "/rec2.txt"}});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_LT(run.max_rss_kb, kPlainSessionKb) << "recording beside a stray file";
    run = support::RunHeadless(d, "", {{"KORVELT_INPUT", d + "/rec2.txt"}});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_LT(run.max_rss_kb, kPlainSessionKb) << "replaying beside a stray file";
    fs::remove(stray);

    // A gigabyte of settings: too large to record, said at once.
    const std::string options = d + "/options.dat";
    ASSERT_EQ(truncate(options.c_str(), off_t(1) << 30), 0);
    run = support::RunHeadless(d, kStartAndExit, {{"KORVELT_RECORD", d + "/rec3.txt"}});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err, "korvelt: KORVELT_RECORD: cannot record with options.dat of 1073741824 bytes: "
                       "a recording carries at most 16384\n");
    EXPECT_LT(run.max_rss_kb, kPlainSessionKb) << "a huge options.dat";
}

// A value a message echoes (a path, a word) is cut at 80 characters, however long.
TEST(Messages, EchoedValuesAreCutAtEightyCharacters) {
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    const std::string d = dir.path();
    const std::string long_path = "/nowhere/" + std::string(100000, 'p');
    const std::string cut = long_path.substr(0, 80) + "...";
    const struct {
        const char* setting;
        std::string value;
        std::string err;
    } cases[] = {
        {"KORVELT_DIR", long_path, "korvelt: KORVELT_DIR: '" + cut + "' is not a directory\n"},
        {"KORVELT_FRAMES", long_path, "korvelt: KORVELT_FRAMES: cannot write '" + cut + "'\n"},
        {"KORVELT_RECORD", long_path, "korvelt: KORVELT_RECORD: cannot write '" + cut + "'\n"},
        {"KORVELT_AUDIO", "wav:" + long_path, "korvelt: KORVELT_AUDIO: cannot write '" + cut + "'\n"},
        {"KORVELT_INPUT", long_path, "korvelt: KORVELT_INPUT: cannot read '" + cut + "' (File name too long)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        const support::RunResult run = support::RunHeadless(d, kStartAndExit, {{c.setting, c.value}});
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(run.err, c.err);
    }
}

}  // namespace
