// The files a session reads and writes, held to one set of rules: no output goes over a
// file the session reads or over another output, and recordings are written so that they
// play.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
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

}  // namespace
