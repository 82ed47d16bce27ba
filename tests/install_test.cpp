// The installation: cmake --install lays out the binary, the data, the menu entry and the
// icons, and the installed binary started from anywhere finds its data.
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/video.h"
#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;

// A decoded PNG held as four bytes per pixel, red, green, blue and alpha, row after row from the
// top with no padding. Width and height stay 0 until Load succeeds.
struct Rgba {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    bool Load(const std::string& path) {
        png_image image;
        std::memset(&image, 0, sizeof image);
        // libpng's simplified reader refuses an image whose version is not set, and the other
        // fields must start as zero, hence the memset before it.
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
        // The format has to be set between the two read calls: PNG_IMAGE_SIZE works out the buffer
        // from it, and the finishing call converts to it, whatever colour type the file has.
        image.format = PNG_FORMAT_RGBA;
        pixels.resize(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return false;
        width = int(image.width);
        height = int(image.height);
        return true;
    }
    // No bounds are checked, so call it only after a successful Load and with a point inside the
    // image. In a 64-wide image At(3, 2) starts at byte (2 * 64 + 3) * 4 = 524.
    const uint8_t* At(int x, int y) const { return &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

// Compares red, green and blue only; alpha is the caller's business.
bool IsPaletteColour(const uint8_t* p, int index) {
    for (int c = 0; c < 3; ++c) {
        const uint8_t v = pc::kDefaultPalette[index][c];
        // Widens a six-bit palette component to eight bits by repeating its top two bits at the
        // bottom, so 0 stays 0, 32 becomes 130 and 63 becomes 255. The icons must have been made
        // with the same rounding to match exactly.
        if (p[c] != uint8_t(v << 2 | v >> 4)) return false;
    }
    return true;
}

// Names are relative to root, so two trees in different places can be compared as sets.
// Directories are not listed, so an empty one goes unnoticed.
std::set<std::string> FilesUnder(const std::string& root) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) names.insert(fs::relative(entry.path(), root).string());
    }
    return names;
}

// For one argument of a shell command: spaces and dollar signs lose their meaning, but the text
// must not hold a single quote itself.
std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// Every installation test shares one installation.
class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        prefix_ = new support::TempDir;
        // The build tree is taken to be the directory that holds the built binary.
        const std::string build = fs::path(KORVELT_BINARY).parent_path().string();
        // The log lies at the top of the prefix, outside bin and share, so it does not show up in
        // the listings the tests compare.
        const std::string command = "cmake --install " + Quoted(build) + " --prefix " +
                                    Quoted(prefix_->path()) + " > " +
                                    Quoted(prefix_->path() + "/install.log") + " 2>&1";
        install_status_ = std::system(command.c_str());
    }
    static void TearDownTestSuite() {
        delete prefix_;
        prefix_ = nullptr;
    }
    void SetUp() override {
        // A fatal failure here keeps the test's body from running, so after a failed installation
        // each test reports the log instead of its own missing files.
        ASSERT_EQ(install_status_, 0) << prefix_->Read("install.log");
    }
    static std::string Prefix() { return prefix_->path(); }

    static support::TempDir* prefix_;
    static int install_status_;
};
support::TempDir* Installed::prefix_ = nullptr;
// Starts as a failure, so SetUp passes only once the command has really run and returned 0.
int Installed::install_status_ = -1;

TEST_F(Installed, TheBinaryAndEveryDataFileLandInTheirPlaces) {
    struct stat st {};
    ASSERT_EQ(stat((Prefix() + "/bin/korvelt").c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IXUSR, 0u);
    const std::set<std::string> built = FilesUnder(support::BuiltGameDir());
    // Equal sets mean nothing is missing and nothing extra was installed. Names are compared, not
    // contents.
    EXPECT_EQ(FilesUnder(Prefix() + "/share/korvelt"), built);
    // Guards the comparison above, which two empty directories would also pass.
    EXPECT_GE(built.size(), 35u + 5u);
    EXPECT_TRUE(built.count("options.dat") && built.count("gfx/p1dex1.imm"));
    // The data builder and the icon maker are build tools, not part of the game.
    EXPECT_EQ(FilesUnder(Prefix() + "/bin"), (std::set<std::string>{"korvelt"}));
}

TEST_F(Installed, TheMenuEntryStartsTheGameWithItsIcon) {
    const std::string entry = prefix_->Read("share/applications/korvelt.desktop");
    // rfind with position 0 can match only at the very start, so this means "begins with".
    ASSERT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u) << entry;
    // The newlines on both sides make each a whole line: an Exec line with an argument after
    // korvelt would not match.
    for (const char* line : {"\nType=Application\n", "\nName=KORVELT\n", "\nExec=korvelt\n",
                             "\nIcon=korvelt\n", "\nTerminal=false\n"})
        EXPECT_NE(entry.find(line), std::string::npos) << line;
    EXPECT_NE(entry.find("\nCategories=Game;"), std::string::npos);
}

TEST_F(Installed, TheIconsAreTheGamesSpritesAtTwoSizes) {
    Rgba small, large;
    ASSERT_TRUE(small.Load(Prefix() + "/share/icons/hicolor/64x64/apps/korvelt.png"));
    ASSERT_TRUE(large.Load(Prefix() + "/share/icons/hicolor/256x256/apps/korvelt.png"));
    ASSERT_EQ(small.width, 64);
    ASSERT_EQ(small.height, 64);
    ASSERT_EQ(large.width, 256);
    ASSERT_EQ(large.height, 256);
    // The large one is the small one with each pixel four times as wide and high.
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x)
            ASSERT_EQ(std::memcmp(large.At(x, y), small.At(x / 4, y / 4), 4), 0) << x << "," << y;
    }
    // Opaque pixels are colours of the palette; the corners are see-through; the
    // players' suits (blue 32, red) and the floor are there.
    std::set<int> seen;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const uint8_t* p = small.At(x, y);
            if (p[3] == 0) continue;
            ASSERT_EQ(p[3], 255);
            int index = -1;
            // Stops at the first match, so a colour that stands twice in the palette is counted
            // under its lower index. The checks for 32 and 145 below rely on no lower entry having
            // the same colour.
            for (int i = 0; i < 256 && index < 0; ++i) {
                if (IsPaletteColour(p, i)) index = i;
            }
            ASSERT_GE(index, 0) << x << "," << y;
            seen.insert(index);
        }
    }
    EXPECT_EQ(small.At(0, 0)[3], 0);
    EXPECT_TRUE(seen.count(32)) << "blue suit";
    EXPECT_TRUE(seen.count(145)) << "floor";
    EXPECT_GE(seen.size(), 8u);
}

TEST_F(Installed, TheInstalledBinaryStartedElsewhereFindsItsData) {
    // Home, working directory and test output are kept apart, so that the listings of the first
    // two show only what the game itself wrote.
    support::TempDir home, elsewhere, files, built_copy;
    const std::string script_path = files.path() + "/script.txt";
    const std::string script =
        "tap Space\nframes 1\nshot " + files.path() + "/menu.png\n"
        "tap Down\ntap Down\ntap Down\ntap Enter\nframes 100000\n";
    files.Write("script.txt", script);
    // Only what a player's shell would have: no game directory named anywhere.
    const std::string command =
        "cd " + Quoted(elsewhere.path()) + " && env -i PATH=/usr/bin:/bin HOME=" +
        Quoted(home.path()) + " KORVELT_VIDEO=none KORVELT_INPUT=" + Quoted(script_path) +
        " KORVELT_FRAMES=" + Quoted(files.path() + "/installed.log") + " " +
        Quoted(Prefix() + "/bin/korvelt") + " > " + Quoted(files.path() + "/out.txt") + " 2> " +
        Quoted(files.path() + "/err.txt");
    const int status = std::system(command.c_str());
    // The exit status below has a meaning only if the shell ended normally.
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << files.Read("err.txt");
    EXPECT_NE(files.Read("out.txt").find("Loading images..."), std::string::npos);
    // The user's data directory holds what the game wrote (and its lock); the data is
    // read from the installation.
    EXPECT_EQ(FilesUnder(home.path() + "/.local/share/korvelt"),
              (std::set<std::string>{".korvelt.lock", "highscr.dat", "options.dat"}));
    EXPECT_TRUE(FilesUnder(elsewhere.path()).empty());

    // The same frames as the built game in its own directory.
    support::CopyBuiltGame(built_copy);
    // The same keys and frame counts as above, without the shot, so the two frame logs can be
    // compared whole.
    const support::RunResult from_build = support::RunHeadless(
        built_copy.path(), "tap Space\nframes 1\ntap Down\ntap Down\ntap Down\ntap Enter\nframes 100000\n",
        {{"KORVELT_FRAMES", files.path() + "/built.log"}});
    ASSERT_EQ(from_build.exit_code, 0) << from_build.err;
    // Two empty logs would be equal and prove nothing.
    EXPECT_FALSE(files.Read("built.log").empty());
    EXPECT_EQ(files.Read("installed.log"), files.Read("built.log"));
    support::Png menu;
    ASSERT_TRUE(menu.Load(files.path() + "/menu.png"));
    EXPECT_EQ(menu.width, 320);
}

TEST(DebianPackage, HoldsTheInstallationUnderUsrAndNamesTheLibraries) {
    if (std::system("command -v dpkg-deb > /dev/null 2>&1") != 0) GTEST_SKIP() << "no dpkg-deb";
    support::TempDir out;
    const std::string build = fs::path(KORVELT_BINARY).parent_path().string();
    const std::string command = "cpack --config " + Quoted(build + "/CPackConfig.cmake") +
                                " -B " + Quoted(out.path()) + " > " +
                                Quoted(out.path() + "/cpack.log") + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << out.Read("cpack.log");
    std::string deb;
    // The package's full file name is not fixed here, so it is found by its extension in a
    // directory that was fresh for this run.
    for (const auto& entry : fs::directory_iterator(out.path())) {
        if (entry.path().extension() == ".deb") deb = entry.path().string();
    }
    ASSERT_FALSE(deb.empty()) << out.Read("cpack.log");
    EXPECT_EQ(fs::path(deb).filename().string().rfind("korvelt_", 0), 0u) << deb;
    // Joined by &&, so the status is 0 only if both the file list and the control fields were
    // written.
    ASSERT_EQ(std::system(("dpkg-deb -c " + Quoted(deb) + " > " + Quoted(out.path() + "/files.txt") +
                           " && dpkg-deb -f " + Quoted(deb) + " > " +
                           Quoted(out.path() + "/control.txt"))
                              .c_str()),
              0);
    const std::string files = out.Read("files.txt");
    for (const char* path : {"./usr/games/korvelt", "./usr/share/korvelt/options.dat",
                             "./usr/share/doc/korvelt/copyright", "./usr/share/man/man6/korvelt.6.gz",
                             "./usr/share/korvelt/gfx/p1dex1.imm", "./usr/share/korvelt/frandel.SND",
                             "./usr/share/applications/korvelt.desktop",
                             "./usr/share/icons/hicolor/64x64/apps/korvelt.png",
                             "./usr/share/icons/hicolor/256x256/apps/korvelt.png"})
        EXPECT_NE(files.find(std::string(path) + "\n"), std::string::npos) << path;
    const std::string control = out.Read("control.txt");
    EXPECT_NE(control.find("Package: korvelt"), std::string::npos) << control;
    EXPECT_NE(control.find("libsdl2"), std::string::npos) << control;
    EXPECT_NE(control.find("Section: games"), std::string::npos) << control;
    // The package puts the binary in usr/games, unlike the plain installation, which uses bin.
    EXPECT_EQ(files.find("./usr/bin/"), std::string::npos) << files;
    // The VGA font of the text screen; the program has a readable one of its own without it.
    EXPECT_NE(control.find("\nRecommends: console-setup-linux\n"), std::string::npos) << control;
}

TEST_F(Installed, TheManualPageNamesEveryOptionAndTheCopyrightFileIsThere) {
    // Debian's manual pages are gzip-compressed.
    std::string page;
    gzFile manual = gzopen((Prefix() + "/share/man/man6/korvelt.6.gz").c_str(), "rb");
    ASSERT_NE(manual, nullptr);
    char chunk[4096];
    // gzread gives 0 at the end and -1 on an error, and both end the loop. Each chunk is appended
    // by its length, as it has no terminating zero.
    for (int n; (n = gzread(manual, chunk, sizeof chunk)) > 0;) page.append(chunk, size_t(n));
    gzclose(manual);
    ASSERT_EQ(page.rfind(".TH KORVELT 6", 0), 0u);
    const support::RunResult help =
        support::RunCommand(Prefix(), "bin/korvelt --help", {{"HOME", Prefix()}}, 30);
    ASSERT_EQ(help.exit_code, 0) << help.err;
    // Every option --help gives, as the page writes it (roff escapes each '-').
    for (size_t at = help.out.find("--"); at != std::string::npos; at = help.out.find("--", at + 2)) {
        // An option ends at a space, an equals sign or a line end. With none of them left, end is
        // npos and substr takes the rest of the text.
        const size_t end = help.out.find_first_of(" =\n", at);
        std::string roff;
        // Turns --help into \-\-help, the form searched for in the page.
        for (char c : help.out.substr(at, end - at)) roff += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(page.find(roff), std::string::npos) << help.out.substr(at, end - at);
    }
    for (const char* section : {".SH OPTIONS", ".SH ENVIRONMENT", ".SH FILES", ".SH KEYS"})
        EXPECT_NE(page.find(section), std::string::npos) << section;
    for (const char* key : {"F11", "F12", "F10", "Pause", "F8", "F9", "F7", "korvelt.cfg"})
        EXPECT_NE(page.find(key), std::string::npos) << key;
    EXPECT_NE(prefix_->Read("share/doc/korvelt/copyright").find("Upstream-Name: korvelt"), std::string::npos);
}

}  // namespace
