// The config file as a file: what is read (regular files of a config's size, a byte order
// mark taken away) and how it is written back (as the game saves its own files).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/settings/config_file.h"
#include "host/settings/options.h"
#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;

TEST(ConfigFile, OnlyARegularFileOfAConfigsSizeIsRead) {
    support::TempDir dir;
    const std::string d = dir.path();
    ASSERT_EQ(mkfifo((d + "/fifo.cfg").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", d + "/zero.cfg");
    fs::create_directory(d + "/folder.cfg");
    {
        std::ofstream(d + "/huge.cfg");
        ASSERT_EQ(truncate((d + "/huge.cfg").c_str(), off_t(1) << 30), 0);   // sparse
        std::ofstream(d + "/over.cfg") << std::string(size_t(host::kMostConfigBytes) + 1, '#');
        std::ofstream(d + "/most.cfg") << std::string(size_t(host::kMostConfigBytes), '#');
    }
    const struct {
        const char* name;
        const char* error;   // after "the config file '<path>'"
    } cases[] = {
        {"fifo.cfg", " is not a regular file"},
        {"zero.cfg", " is not a regular file"},
        {"folder.cfg", " is not a regular file"},
        {"huge.cfg", " is larger than 1 MB"},
        {"over.cfg", " is larger than 1 MB"},
        {"most.cfg", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines;
        bool exists = false;
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        const bool read = host::ReadConfigLines(d + "/" + c.name, lines, exists, error);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "it waited";
        EXPECT_TRUE(exists);
        if (*c.error == '\0') {
            EXPECT_TRUE(read) << error;
            EXPECT_EQ(lines.size(), 1u);
        } else {
            EXPECT_FALSE(read);
            EXPECT_EQ(error, "the config file '" + d + "/" + c.name + "'" + c.error);
        }
    }
    std::vector<std::string> lines = {"left"};
    bool exists = true;
    std::string error;
    EXPECT_TRUE(host::ReadConfigLines(d + "/none.cfg", lines, exists, error));
    EXPECT_FALSE(exists);
    EXPECT_TRUE(lines.empty());
}

TEST(ConfigFile, AByteOrderMarkAtTheStartIsTakenAway) {
    support::TempDir dir;
    dir.Write("bom.cfg", "\xEF\xBB\xBFvolume = 50\r\n# \xEF\xBB\xBF inside stays\nmute = yes");
    std::vector<std::string> lines;
    bool exists = false;
    std::string error;
    ASSERT_TRUE(host::ReadConfigLines(dir.path() + "/bom.cfg", lines, exists, error)) << error;
    EXPECT_EQ(lines, (std::vector<std::string>{"volume = 50\r", "# \xEF\xBB\xBF inside stays", "mute = yes"}));
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Written back through a link to the file it leads to, with its mode; a read-only file is
// left as it was; nothing is left beside it.
TEST(ConfigFile, IsWrittenBackAsTheGameSavesItsFiles) {
    support::TempDir dir;
    const std::string d = dir.path();
    fs::create_directory(d + "/dotfiles");
    dir.Write("dotfiles/korvelt.cfg", "volume = 50\n");
    ASSERT_EQ(chmod((d + "/dotfiles/korvelt.cfg").c_str(), 0600), 0);
    fs::create_symlink(d + "/dotfiles/korvelt.cfg", d + "/korvelt.cfg");
    EXPECT_EQ(host::WriteConfigLines(d + "/korvelt.cfg", {"volume = 60", "mute = yes"}), "");
    EXPECT_TRUE(fs::is_symlink(d + "/korvelt.cfg"));
    EXPECT_EQ(dir.Read("dotfiles/korvelt.cfg"), "volume = 60\nmute = yes\n");
    EXPECT_EQ(ModeOf(d + "/dotfiles/korvelt.cfg"), mode_t(0600));
    dir.Write("locked.cfg", "volume = 50\n");
    ASSERT_EQ(chmod((d + "/locked.cfg").c_str(), 0444), 0);
    EXPECT_EQ(host::WriteConfigLines(d + "/locked.cfg", {"volume = 60"}), "read-only");
    EXPECT_EQ(dir.Read("locked.cfg"), "volume = 50\n");
    EXPECT_EQ(ModeOf(d + "/locked.cfg"), mode_t(0444));
    size_t entries = 0;
    for (const auto& entry : fs::recursive_directory_iterator(d)) entries += entry.path().filename() != "";
    EXPECT_EQ(entries, 4u) << "dotfiles, its file, the link, locked.cfg";
}

constexpr const char* kStartAndExit =
    "tap Space\ntap Down\ntap Down\ntap Down\ntap Enter\nframes 100000\n";

// The program with a config file of its own: what it says and how it ends.
support::RunResult RunWithConfig(const support::TempDir& dir, const std::string& config) {
    return support::WaitForRun(
        support::StartBinary(dir.path(), {{"KORVELT_VIDEO", "none"}, {"KORVELT_DIR", dir.path()},
                                          {"KORVELT_INPUT", dir.path() + "/script.txt"},
                                          {"KORVELT_CONFIG", config}},
                             dir.path() + "/out.txt", dir.path() + "/err.txt"),
        dir.path() + "/out.txt", dir.path() + "/err.txt", 20);
}

// A config that is no regular file, or one of a gigabyte, is one line naming it and exit
// code 2, at once; one saved with a byte order mark is read as it is meant.
TEST(ConfigFileRun, IsARegularFileOfAConfigsSizeAndMayStartWithAByteOrderMark) {
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    const std::string d = dir.path();
    dir.Write("script.txt", kStartAndExit);
    ASSERT_EQ(mkfifo((d + "/fifo.cfg").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", d + "/zero.cfg");
    std::ofstream(d + "/huge.cfg");
    ASSERT_EQ(truncate((d + "/huge.cfg").c_str(), off_t(1) << 30), 0);
    dir.Write("bom.cfg", "\xEF\xBB\xBFvolume = 50\n");
    const struct {
        const char* name;
        int exit_code;
        const char* err;   // after "korvelt: the config file '<path>'"
    } cases[] = {
        {"fifo.cfg", 2, " is not a regular file\n"},
        {"zero.cfg", 2, " is not a regular file\n"},
        {"huge.cfg", 2, " is larger than 1 MB\n"},
        {"bom.cfg", 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const support::RunResult run = RunWithConfig(dir, d + "/" + c.name);
        EXPECT_EQ(run.exit_code, c.exit_code);
        EXPECT_EQ(run.err, c.err == nullptr ? "" : "korvelt: the config file '" + d + "/" + c.name + "'" + c.err);
        EXPECT_LT(run.max_rss_kb, support::kPlainSessionKb);
    }
}

// A bad line's key or text is echoed to 80 characters, however long (half a megabyte here).
TEST(ConfigFileRun, ABadLineIsEchoedToEightyCharacters) {
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    const std::string d = dir.path();
    dir.Write("script.txt", kStartAndExit);
    const std::string key(1 << 19, 'k');
    dir.Write("key.cfg", "# a key of half a megabyte\n" + key + " = 1\n");
    dir.Write("text.cfg", key + "\n");
    const std::string cut = "'" + key.substr(0, 80) + "...'";
    support::RunResult run = RunWithConfig(dir, d + "/key.cfg");
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err, "korvelt: " + d + "/key.cfg:2: unknown setting " + cut + "\n");
    run = RunWithConfig(dir, d + "/text.cfg");
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err, "korvelt: " + d + "/text.cfg:1: not a setting (key = value): " + cut + "\n");
}

// F11's setting is written back through a link, with the file's mode; a read-only file is
// left as it was and says why; no file is left beside the config.
TEST(ConfigFileRun, ARememberedSettingIsSavedAsTheGameSavesItsFiles) {
    support::TempDir dir;
    const std::string d = dir.path();
    fs::create_directory(d + "/dotfiles");
    dir.Write("dotfiles/korvelt.cfg", host::ConfigTemplate());
    ASSERT_EQ(chmod((d + "/dotfiles/korvelt.cfg").c_str(), 0640), 0);
    fs::create_symlink(d + "/dotfiles/korvelt.cfg", d + "/korvelt.cfg");
    std::string why;
    ASSERT_TRUE(host::RememberSetting(d + "/korvelt.cfg", "fullscreen", "yes", &why)) << why;
    EXPECT_TRUE(fs::is_symlink(d + "/korvelt.cfg"));
    EXPECT_NE(dir.Read("dotfiles/korvelt.cfg").find("\nfullscreen = yes\n"), std::string::npos);
    EXPECT_EQ(ModeOf(d + "/dotfiles/korvelt.cfg"), mode_t(0640));

    dir.Write("locked.cfg", "volume = 50\n");
    ASSERT_EQ(chmod((d + "/locked.cfg").c_str(), 0444), 0);
    EXPECT_FALSE(host::RememberSetting(d + "/locked.cfg", "fullscreen", "yes", &why));
    EXPECT_EQ(why, "cannot write the config file '" + d + "/locked.cfg' (read-only)");
    EXPECT_EQ(dir.Read("locked.cfg"), "volume = 50\n");
    EXPECT_EQ(ModeOf(d + "/locked.cfg"), mode_t(0444));
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(d))
        names.push_back(entry.path().lexically_relative(d).string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"dotfiles", "dotfiles/korvelt.cfg", "korvelt.cfg", "locked.cfg"}));
}

// The same from the window: F11 writes its setting through the link, the mode kept.
TEST(ConfigFileRun, F11InTheWindowKeepsTheLinkAndTheMode) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (./check uses Xvfb)";
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    const std::string d = dir.path();
    fs::create_directory(d + "/dotfiles");
    dir.Write("dotfiles/korvelt.cfg", "# mine\nvolume = 80\n");
    ASSERT_EQ(chmod((d + "/dotfiles/korvelt.cfg").c_str(), 0600), 0);
    fs::create_symlink(d + "/dotfiles/korvelt.cfg", d + "/korvelt.cfg");
    dir.Write("script.txt", "tap Space\nwait 500\ntap Down\ntap Down\ntap Down\ntap Enter\nframes 100000\n");
    const support::RunResult run = support::WaitForRun(
        support::StartBinary(d, {{"KORVELT_VIDEO", "window"}, {"KORVELT_AUDIO", "none"}, {"KORVELT_CARD", "none"},
                                 {"KORVELT_DIR", d}, {"KORVELT_INPUT", d + "/script.txt"},
                                 {"KORVELT_CONFIG", d + "/korvelt.cfg"}, {"KORVELT_WINDOW_KEYS", "frame F11"}},
                             d + "/out.txt", d + "/err.txt"),
        d + "/out.txt", d + "/err.txt", 60);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_TRUE(fs::is_symlink(d + "/korvelt.cfg")) << "the link was cut";
    EXPECT_EQ(dir.Read("dotfiles/korvelt.cfg"), "# mine\nvolume = 80\nfullscreen = yes\n");
    EXPECT_EQ(ModeOf(d + "/dotfiles/korvelt.cfg"), mode_t(0600));
}

// A word of the command line is echoed to 80 characters too.
TEST(ConfigFileRun, ABadWordOfTheCommandLineIsEchoedToEightyCharacters) {
    support::TempDir dir;
    const std::string word = "--" + std::string(50000, 'w');
    const support::RunResult run = support::RunCommand(
        dir.path(), std::string("'") + KORVELT_BINARY + "' " + word + " x" + std::string(50000, 'y'),
        {{"KORVELT_CONFIG", "none"}}, 30);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err, "korvelt: unknown option '" + word.substr(0, 80) + "...'\nTry 'korvelt --help' for the options.\n");
}

}  // namespace
