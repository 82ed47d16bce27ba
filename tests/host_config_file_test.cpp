// The config file as a file: what is read (regular files of a config's size, a byte order
// mark taken away) and how it is written back (as the game saves its own files).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/settings/config_file.h"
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

}  // namespace
