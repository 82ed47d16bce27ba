// The installation: cmake --install lays out the binary, the data, the menu entry, the
// icons and the AppStream file, the installed binary started from anywhere finds its data,
// a second install leaves the player's files alone, and the package is clean to lintian.
#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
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

// Every installation test shares one installation, made as the README's line makes it: a
// player's own ~/.local (a home of the test's), the binary stripped.
class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        home_ = new support::TempDir;
        install_status_ = Install(home_->path() + "/install.log");
    }
    static void TearDownTestSuite() {
        delete home_;
        home_ = nullptr;
    }
    void SetUp() override {
        ASSERT_EQ(install_status_, 0) << home_->Read("install.log");
    }
    static int Install(const std::string& log) {
        const std::string build = fs::path(KORVELT_BINARY).parent_path().string();
        const std::string command = "cmake --install " + Quoted(build) + " --prefix " +
                                    Quoted(Prefix()) + " --strip > " + Quoted(log) + " 2>&1";
        return std::system(command.c_str());
    }
    static std::string Home() { return home_->path(); }
    static std::string Prefix() { return home_->path() + "/.local"; }
    static std::string Read(const std::string& relative) { return home_->Read(".local/" + relative); }
    // The installed binary as a player starts it: from another folder, with nothing in its
    // environment but a PATH and this home, headless with a script.
    static support::RunResult Play(const std::string& script, const std::string& dir,
                                   const std::string& extra_env = "") {
        support::TempDir elsewhere;
        std::ofstream(dir + "/script.txt") << script;
        const std::string command =
            "cd " + Quoted(elsewhere.path()) + " && env -i PATH=/usr/bin:/bin HOME=" + Quoted(Home()) +
            " KORVELT_VIDEO=none KORVELT_INPUT=" + Quoted(dir + "/script.txt") + " " + extra_env + " " +
            Quoted(Prefix() + "/bin/korvelt") + " > " + Quoted(dir + "/out.txt") + " 2> " +
            Quoted(dir + "/err.txt");
        const int status = std::system(command.c_str());
        support::RunResult result;
        result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = ReadFile(dir + "/out.txt");
        result.err = ReadFile(dir + "/err.txt");
        EXPECT_TRUE(FilesUnder(elsewhere.path()).empty()) << "the working directory is never written";
        return result;
    }
    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static support::TempDir* home_;
    static int install_status_;
};
support::TempDir* Installed::home_ = nullptr;
// Starts as a failure, so SetUp passes only once the command has really run and returned 0.
int Installed::install_status_ = -1;

constexpr const char* kStartAndExit = "tap Space\ntap Down\ntap Down\ntap Down\ntap Enter\nframes 100000\n";

std::string FirstLine(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }

TEST_F(Installed, TheBinaryAndEveryDataFileLandInTheirPlaces) {
    struct stat st {};
    ASSERT_EQ(stat((Prefix() + "/bin/korvelt").c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IXUSR, 0u);
    const std::set<std::string> built = FilesUnder(support::BuiltGameDir());
    // The data in Debian's place for games, apart from the user's folder.
    EXPECT_EQ(FilesUnder(Prefix() + "/share/games/korvelt"), built);
    EXPECT_FALSE(fs::exists(Prefix() + "/share/korvelt"));
    EXPECT_GE(built.size(), 35u + 5u);
    EXPECT_TRUE(built.count("options.dat") && built.count("gfx/p1dex1.imm"));
    // The data builder and the icon maker are build tools, not part of the game.
    EXPECT_EQ(FilesUnder(Prefix() + "/bin"), (std::set<std::string>{"korvelt"}));
    // --strip: no symbol table and no debug information, a fraction of the built binary.
    const support::RunResult sections =
        support::RunCommand(Home(), "readelf -S " + Quoted(Prefix() + "/bin/korvelt"), {}, 30);
    ASSERT_EQ(sections.exit_code, 0) << sections.err;
    EXPECT_EQ(sections.out.find(".symtab"), std::string::npos);
    EXPECT_EQ(sections.out.find(".debug_info"), std::string::npos);
    EXPECT_LT(fs::file_size(Prefix() + "/bin/korvelt"), fs::file_size(KORVELT_BINARY));
}

TEST_F(Installed, ASecondInstallKeepsThePlayersSettingsAndDeletingThemStartsAfresh) {
    support::TempDir files;
    const std::string user = Home() + "/.local/share/korvelt";
    const std::string shipped = Read("share/games/korvelt/options.dat");
    const std::string shipped_scores = Read("share/games/korvelt/highscr.dat");
    // The menu's "map:" moves the stored map on; then "exit" saves it.
    support::RunResult run = Play("tap Space\ntap Down\ntap Enter\ntap Down\ntap Down\ntap Enter\nframes 100000\n",
                                  files.path());
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string changed = ReadFile(user + "/options.dat");
    ASSERT_NE(FirstLine(changed), FirstLine(shipped)) << "the stored map did not change";

    ASSERT_EQ(Install(files.path() + "/again.log"), 0) << ReadFile(files.path() + "/again.log");
    EXPECT_EQ(ReadFile(files.path() + "/again.log").find(user), std::string::npos)
        << "the install wrote into the user's folder";
    EXPECT_EQ(ReadFile(user + "/options.dat"), changed);
    run = Play(kStartAndExit, files.path());
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(FirstLine(ReadFile(user + "/options.dat")), FirstLine(changed));

    // The README's way to start afresh: the game then starts from the shipped files.
    fs::remove(user + "/options.dat");
    fs::remove(user + "/highscr.dat");
    run = Play(kStartAndExit, files.path());
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(FirstLine(ReadFile(user + "/options.dat")), FirstLine(shipped));
    EXPECT_EQ(ReadFile(user + "/highscr.dat"), shipped_scores);
    EXPECT_EQ(Read("share/games/korvelt/options.dat"), shipped) << "the data folder is never written";
}

TEST_F(Installed, TheMenuEntryStartsTheGameWithItsIcon) {
    const std::string entry = Read("share/applications/korvelt.desktop");
    ASSERT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u) << entry;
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
    support::TempDir files, built_copy;
    fs::remove_all(Home() + "/.local/share/korvelt");
    const support::RunResult run =
        Play("tap Space\nframes 1\nshot " + files.path() + "/menu.png\n"
             "tap Down\ntap Down\ntap Down\ntap Enter\nframes 100000\n",
             files.path(), "KORVELT_FRAMES=" + Quoted(files.path() + "/installed.log"));
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("Loading images..."), std::string::npos);
    // The user's data directory holds what the game wrote (and its lock); the data is
    // read from the installation.
    EXPECT_EQ(FilesUnder(Home() + "/.local/share/korvelt"),
              (std::set<std::string>{".korvelt.lock", "highscr.dat", "options.dat"}));

    // The same frames as the built game in its own directory.
    support::CopyBuiltGame(built_copy);
    const support::RunResult from_build = support::RunHeadless(
        built_copy.path(), "tap Space\nframes 1\ntap Down\ntap Down\ntap Down\ntap Enter\nframes 100000\n",
        {{"KORVELT_FRAMES", files.path() + "/built.log"}});
    ASSERT_EQ(from_build.exit_code, 0) << from_build.err;
    EXPECT_FALSE(files.Read("built.log").empty());
    EXPECT_EQ(files.Read("installed.log"), files.Read("built.log"));
    support::Png menu;
    ASSERT_TRUE(menu.Load(files.path() + "/menu.png"));
    EXPECT_EQ(menu.width, 320);
}

bool HasTool(const std::string& tool) {
    return std::system(("command -v " + tool + " > /dev/null 2>&1").c_str()) == 0;
}

TEST(DebianPackage, HoldsTheInstallationUnderUsrAndLintianFindsNothingToSay) {
    if (!HasTool("dpkg-deb")) GTEST_SKIP() << "no dpkg-deb";
    support::TempDir out;
    const std::string build = fs::path(KORVELT_BINARY).parent_path().string();
    const std::string command = "cpack --config " + Quoted(build + "/CPackConfig.cmake") +
                                " -B " + Quoted(out.path()) + " > " +
                                Quoted(out.path() + "/cpack.log") + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << out.Read("cpack.log");
    std::string deb;
    for (const auto& entry : fs::directory_iterator(out.path())) {
        if (entry.path().extension() == ".deb") deb = entry.path().string();
    }
    ASSERT_FALSE(deb.empty()) << out.Read("cpack.log");
    EXPECT_EQ(fs::path(deb).filename().string().rfind("korvelt_", 0), 0u) << deb;
    ASSERT_EQ(std::system(("dpkg-deb -c " + Quoted(deb) + " > " + Quoted(out.path() + "/files.txt") +
                           " && dpkg-deb -f " + Quoted(deb) + " > " +
                           Quoted(out.path() + "/control.txt"))
                              .c_str()),
              0);
    const std::string files = out.Read("files.txt");
    for (const char* path : {"./usr/games/korvelt", "./usr/share/games/korvelt/options.dat",
                             "./usr/share/doc/korvelt/copyright", "./usr/share/doc/korvelt/changelog.gz",
                             "./usr/share/man/man6/korvelt.6.gz",
                             "./usr/share/games/korvelt/gfx/p1dex1.imm", "./usr/share/games/korvelt/frandel.SND",
                             "./usr/share/applications/korvelt.desktop",
                             "./usr/share/metainfo/net.korvelt.korvelt.metainfo.xml",
                             "./usr/share/icons/hicolor/64x64/apps/korvelt.png",
                             "./usr/share/icons/hicolor/256x256/apps/korvelt.png"})
        EXPECT_NE(files.find(std::string(path) + "\n"), std::string::npos) << path;
    EXPECT_EQ(files.find("./usr/share/korvelt/"), std::string::npos) << files;
    const std::string control = out.Read("control.txt");
    EXPECT_NE(control.find("Package: korvelt"), std::string::npos) << control;
    EXPECT_NE(control.find("libsdl2"), std::string::npos) << control;
    EXPECT_NE(control.find("Section: games"), std::string::npos) << control;
    EXPECT_EQ(files.find("./usr/bin/"), std::string::npos) << files;
    // The VGA font of the text screen; the program has a readable one of its own without it.
    EXPECT_NE(control.find("\nRecommends: console-setup-linux\n"), std::string::npos) << control;
    // The description: a summary and lines within 80 columns.
    const size_t description = control.find("\nDescription: ");
    ASSERT_NE(description, std::string::npos) << control;
    std::istringstream lines(control.substr(description + 1));
    int description_lines = 0;
    for (std::string line; std::getline(lines, line) && (description_lines == 0 || line.rfind(' ', 0) == 0);) {
        EXPECT_LE(line.size(), 80u) << line;
        ++description_lines;
    }
    EXPECT_GE(description_lines, 3) << control;

    // Lintian, with its notes too: nothing at all, hardening (fortify, stack protector,
    // relro, bindnow) included; only the game's own DOS-era spelling and the compiler's
    // note section may be named.
    ASSERT_TRUE(HasTool("lintian")) << "lintian is missing (.ci/install installs it)";
    const support::RunResult lintian =
        support::RunCommand(out.path(), "lintian --info --display-info --fail-on error,warning " + Quoted(deb), {}, 300);
    EXPECT_EQ(lintian.exit_code, 0) << lintian.out << lintian.err;
    // The sanitizers' build leaves the release hardening out on purpose: no package is made
    // from it, so its binary's missing hardening is no fault.
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool kHardened = false;
#else
    constexpr bool kHardened = true;
#endif
    std::istringstream tags(lintian.out);
    for (std::string line; std::getline(tags, line);) {
        if (line.rfind("N:", 0) == 0 || line.empty()) continue;
        const bool hardening = line.find("hardening-") != std::string::npos;
        const bool allowed = line.find("spelling-error-in-binary") != std::string::npos ||
                             line.find("binary-has-unneeded-section .comment") != std::string::npos ||
                             (hardening && !kHardened);
        EXPECT_TRUE(allowed) << line;
        if (kHardened) {
            EXPECT_FALSE(hardening) << line;
        }
    }
}

TEST_F(Installed, TheAppStreamFileValidatesAndNamesTheLicence) {
    ASSERT_TRUE(HasTool("appstreamcli")) << "appstreamcli is missing (.ci/install installs appstream)";
    const std::string metainfo = Prefix() + "/share/metainfo/net.korvelt.korvelt.metainfo.xml";
    const support::RunResult validate =
        support::RunCommand(Home(), "appstreamcli validate --no-net --pedantic " + Quoted(metainfo), {}, 120);
    EXPECT_EQ(validate.exit_code, 0) << validate.out << validate.err;
    // Not even a pedantic remark.
    EXPECT_EQ(validate.out.find("P: "), std::string::npos) << validate.out;
    EXPECT_EQ(validate.out.find("W: "), std::string::npos) << validate.out;
    const std::string text = Read("share/metainfo/net.korvelt.korvelt.metainfo.xml");
    EXPECT_NE(text.find("<project_license>MIT</project_license>"), std::string::npos);
    EXPECT_NE(text.find("<metadata_license>MIT</metadata_license>"), std::string::npos);
    EXPECT_NE(text.find("<launchable type=\"desktop-id\">korvelt.desktop</launchable>"), std::string::npos);
    EXPECT_NE(text.find("<release version=\"" KORVELT_VERSION "\""), std::string::npos) << text;
}

// The licence's own text, with the line breaks and the copyright file's indents taken out.
std::string Words(const std::string& text) {
    std::string words;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        if (word == ".") continue;   // an empty line of a copyright paragraph
        words += (words.empty() ? "" : " ") + word;
    }
    return words;
}

TEST_F(Installed, TheCopyrightFileIsMachineReadableAndGrantsTheLicenceAtTheRoot) {
    const std::string copyright = Read("share/doc/korvelt/copyright");
    ASSERT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0), 0u);
    EXPECT_NE(copyright.find("\nUpstream-Name: korvelt\n"), std::string::npos);
    EXPECT_NE(copyright.find("\nFiles: *\n"), std::string::npos);
    EXPECT_NE(copyright.find("\nLicense: MIT\n"), std::string::npos);
    EXPECT_EQ(copyright.find("none-granted"), std::string::npos);
    // The stand-alone licence paragraph holds the text of LICENSE from "Permission" on.
    std::ifstream in(std::string(KORVELT_SOURCE_DIR) + "/LICENSE");
    const std::string licence((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(licence.rfind("MIT License\n", 0), 0u) << licence;
    const size_t grant = licence.find("Permission is hereby granted");
    ASSERT_NE(grant, std::string::npos);
    const size_t paragraph = copyright.rfind("\nLicense: MIT\n");
    ASSERT_NE(paragraph, copyright.find("\nLicense: MIT\n")) << "no stand-alone licence paragraph";
    EXPECT_EQ(Words(copyright.substr(paragraph + 14)), Words(licence.substr(grant)));
}

TEST_F(Installed, TheManualPageNamesEveryOption) {
    // Debian's manual pages are gzip-compressed.
    std::string page;
    gzFile manual = gzopen((Prefix() + "/share/man/man6/korvelt.6.gz").c_str(), "rb");
    ASSERT_NE(manual, nullptr);
    char chunk[4096];
    for (int n; (n = gzread(manual, chunk, sizeof chunk)) > 0;) page.append(chunk, size_t(n));
    gzclose(manual);
    ASSERT_EQ(page.rfind(".TH KORVELT 6", 0), 0u);
    const support::RunResult help =
        support::RunCommand(Prefix(), "bin/korvelt --help", {{"HOME", Prefix()}}, 30);
    ASSERT_EQ(help.exit_code, 0) << help.err;
    // Every option --help gives, as the page writes it (roff escapes each '-').
    for (size_t at = help.out.find("--"); at != std::string::npos; at = help.out.find("--", at + 2)) {
        const size_t end = help.out.find_first_of(" =\n", at);
        std::string roff;
        for (char c : help.out.substr(at, end - at)) roff += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(page.find(roff), std::string::npos) << help.out.substr(at, end - at);
    }
    for (const char* section : {".SH OPTIONS", ".SH ENVIRONMENT", ".SH FILES", ".SH KEYS"})
        EXPECT_NE(page.find(section), std::string::npos) << section;
    for (const char* key : {"F11", "F12", "F10", "Pause", "F8", "F9", "F7", "F1", "korvelt.cfg"})
        EXPECT_NE(page.find(key), std::string::npos) << key;
}

}  // namespace
