// What the window draws over the picture: where the note and the key help sit (never over
// a player's starting corner), and, on an X screen of the test's own whose picture it reads
// back, F1's help with both players' keys over a frozen game that any key sends on, and
// the volume's note at the bottom; neither is ever in the game's frames. The window's
// icon, drawn from the game's sprites, and when the pointer shows; what the window writes
// back into the config file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/window/key_help.h"
#include "host/window/overlay.h"
#include "host/window/pointer.h"
#include "host/window/window_icon.h"
#include "platform/video.h"
#include "support/test_support.h"

namespace {

using host::Overlay;
using host::OverlayPlace;

// Where the 320x200 picture lies in an output of that size at 4:3, and a picture pixel's
// rectangle there.
SDL_Rect PictureRect(int x, int y, int w, int h, int output_w, int output_h) {
    double scale_x = double(output_w) / 320, scale_y = double(output_h) / 240;
    const double scale = scale_x < scale_y ? scale_x : scale_y;
    const double left = (output_w - 320 * scale) / 2, top = (output_h - 240 * scale) / 2;
    return SDL_Rect{int(left + x * scale), int(top + y * 1.2 * scale), int(w * scale + 1),
                    int(h * 1.2 * scale + 1)};
}

bool Meet(const SDL_Rect& a, const SDL_Rect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// Blue starts at (10, 10) and red at (300, 10), 10x10 each; a player's first steps stay
// within a sprite of its corner.
std::vector<SDL_Rect> StartingCorners(int output_w, int output_h) {
    return {PictureRect(0, 0, 40, 40, output_w, output_h), PictureRect(280, 0, 40, 40, output_w, output_h)};
}

TEST(Overlay, TheNoteAndTheHelpFitTheWindowAndCoverNeitherStartingCorner) {
    const std::vector<std::string> help = host::KeyHelpLines({});
    size_t widest = 0;
    for (const std::string& line : help) widest = std::max(widest, line.size());
    const int help_w = int(widest) * 8 + 12, help_h = int(help.size()) * 16 + 12;
    const int note_w = int(std::string("paused, volume 200%").size()) * 8 + 12, note_h = 16 + 12;
    struct Size {
        int w, h;
    };
    for (const Size size : {Size{960, 720}, Size{320, 240}, Size{640, 400}, Size{1920, 1080}, Size{1280, 1024},
                            Size{1120, 840}, Size{3840, 2160}, Size{400, 900}}) {
        const SDL_Rect note = Overlay::Place(OverlayPlace::BottomMiddle, note_w, note_h, size.w, size.h);
        const SDL_Rect panel = Overlay::Place(OverlayPlace::Middle, help_w, help_h, size.w, size.h);
        for (const auto& [r, unit] : {std::pair{note, note_w}, std::pair{panel, help_w}}) {
            EXPECT_GE(r.x, 0) << size.w << "x" << size.h;
            EXPECT_LE(r.x + r.w, size.w) << size.w << "x" << size.h;
            EXPECT_GE(r.y, 0) << size.w << "x" << size.h;
            EXPECT_LE(r.y + r.h, size.h) << size.w << "x" << size.h;
            // Whole multiples of the font's pixels, sharp, where the window has room.
            if (size.w >= 640 && size.h >= 480) {
                EXPECT_EQ(r.w % unit, 0) << size.w << "x" << size.h;
            }
        }
        for (const SDL_Rect& corner : StartingCorners(size.w, size.h))
            EXPECT_FALSE(Meet(note, corner)) << "the note at " << size.w << "x" << size.h;
        // The middle of the screen, where the help sits while the game stands still.
        EXPECT_NEAR(panel.x + panel.w / 2, size.w / 2, 1);
        EXPECT_NEAR(panel.y + panel.h / 2, size.h / 2, 1);
        EXPECT_NEAR(note.x + note.w / 2, size.w / 2, 1);
    }
}

TEST(KeyHelp, NamesTheKeysAsSetAndEveryWindowKey) {
    const std::vector<std::string> standard = host::KeyHelpLines({});
    std::string text;
    for (const std::string& line : standard) text += line + "\n";
    for (const char* expected : {"blue  up W  down S  left A  right D  mine R\n",
                                 "red   up Up  down Down  left Left  right Right  mine RCtrl\n",
                                 "  F11", "  F12", "  F10", "  Pause", "  F8", "  F9", "  F7", "  F1"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    const std::vector<std::string> moved =
        host::KeyHelpLines({{"blue_up", "I"}, {"red_mine", "Space"}, {"key_help", "Home"}});
    text.clear();
    for (const std::string& line : moved) text += line + "\n";
    EXPECT_NE(text.find("blue  up I  down S"), std::string::npos) << text;
    EXPECT_NE(text.find("mine Space\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  Home "), std::string::npos) << text;
    EXPECT_EQ(text.find("  F1 "), std::string::npos) << text;
    for (const std::string& line : standard) EXPECT_LE(line.size(), 80u) << line;
}

// ---- an X screen of the test's own, read back ----------------------------------------

// Xvfb with its frame buffer in a file (XWD), on a display it picks itself.
class XScreen {
public:
    XScreen() {
        int fds[2];
        if (pipe(fds) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            dup2(fds[1], 3);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-fbdir",
                   dir_.path().c_str(), "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        // Xvfb writes the number and the newline in two writes, and dies of a pipe closed
        // between them: read up to the newline (or its end) before closing.
        std::string number;
        char c = 0;
        while (number.size() < 16 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (c == '\n' && !number.empty()) display_ = ":" + number;
    }
    ~XScreen() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& display() const { return display_; }

    // The screen's pixels as 0xRRGGBB, row by row (1280x1024).
    std::vector<uint32_t> Read() const {
        std::ifstream in(dir_.path() + "/Xvfb_screen0", std::ios::binary);
        const std::string d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<uint32_t> pixels;
        if (d.size() < 100) return pixels;
        auto field = [&](int i) {
            const auto* p = reinterpret_cast<const uint8_t*>(d.data()) + i * 4;
            return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        };
        const uint32_t header = field(0), width = field(4), height = field(5), bytes_per_line = field(12),
                       colours = field(19);
        const size_t start = header + size_t(colours) * 12;
        if (d.size() < start + size_t(bytes_per_line) * height) return pixels;
        pixels.resize(size_t(width) * height);
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                const auto* p = reinterpret_cast<const uint8_t*>(d.data()) + start + size_t(y) * bytes_per_line + x * 4;
                pixels[size_t(y) * width + x] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            }
        }
        return pixels;
    }

private:
    support::TempDir dir_;
    pid_t pid_ = -1;
    std::string display_;
};

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;
// With no window manager the 960x720 window sits in the middle of the screen.
constexpr int kWindowLeft = (kScreenWidth - 960) / 2;
constexpr int kWindowTop = (kScreenHeight - 720) / 2;

uint32_t At(const std::vector<uint32_t>& screen, int x, int y) {
    return screen[size_t(kWindowTop + y) * kScreenWidth + size_t(kWindowLeft + x)];
}

// How many pixels of a window rectangle differ between two readings.
int Differ(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, const SDL_Rect& r) {
    int n = 0;
    for (int y = r.y; y < r.y + r.h; ++y) {
        for (int x = r.x; x < r.x + r.w; ++x) n += At(a, x, y) != At(b, x, y);
    }
    return n;
}

// Reads the screen until it holds what wanted asks for, for up to 10 s. The picture must
// read the same twice in a row: a reading taken while the window presents can catch half of
// the new picture over the old one.
template <typename Wanted>
std::vector<uint32_t> ReadUntil(const XScreen& screen, Wanted wanted) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<uint32_t> last;
    do {
        std::vector<uint32_t> pixels = screen.Read();
        const bool whole = pixels.size() == size_t(kScreenWidth) * kScreenHeight;
        if (whole && pixels == last && wanted(pixels)) return pixels;
        last = whole ? std::move(pixels) : std::vector<uint32_t>{};
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < until);
    return {};
}

// The window's rectangles at 960x720 (4:3, 3x).
const std::vector<SDL_Rect> kCorners = StartingCorners(960, 720);
const SDL_Rect kMiddle{330, 260, 300, 200};
const SDL_Rect kBottom{300, 620, 360, 100};
const SDL_Rect kTop{0, 0, 960, 360};
const SDL_Rect kWhole{0, 0, 960, 720};

int White(const std::vector<uint32_t>& screen, const SDL_Rect& r) {
    int n = 0;
    for (int y = r.y; y < r.y + r.h; ++y) {
        for (int x = r.x; x < r.x + r.w; ++x) n += At(screen, x, y) == 0xFFFFFF;
    }
    return n;
}

TEST(Overlay, F1ShowsTheKeysOverAFrozenGameAnyKeyGoesOnAndTheVolumeNoteSitsAtTheBottom) {
    if (std::system("command -v Xvfb xwininfo > /dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
    XScreen screen;
    ASSERT_FALSE(screen.display().empty()) << "Xvfb did not start";
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    // Past the prompt to the menu; in the window then F1, Down (which only closes the
    // help: the menu's frame stays), F8 (the volume's note), and the close button.
    dir.Write("script.txt", "tap Space\nwait 5000\nclose\n");
    const std::string keys = "frame ms:1000 F1 ms:2000 Down ms:1500 F8";
    const pid_t child = support::StartBinary(
        dir.path(),
        {{"DISPLAY", screen.display()},
         {"KORVELT_VIDEO", "window"},
         {"KORVELT_AUDIO", "none"},
         {"KORVELT_CARD", "none"},
         {"KORVELT_INPUT", dir.path() + "/script.txt"},
         {"KORVELT_FRAMES", dir.path() + "/frames.log"},
         {"KORVELT_WINDOW_KEYS", keys}},
        dir.path() + "/out.txt", dir.path() + "/err.txt");
    ASSERT_GT(child, 0);
    // The menu: a picture that is not black in the window's top half.
    const std::vector<uint32_t> menu = ReadUntil(screen, [](const std::vector<uint32_t>& s) {
        int lit = 0;
        for (int y = 0; y < 360; y += 7) {
            for (int x = 0; x < 960; x += 7) lit += At(s, x, y) != 0;
        }
        return lit > 2000;
    });
    ASSERT_FALSE(menu.empty()) << "no menu in the window";
    const std::vector<uint32_t> help =
        ReadUntil(screen, [&](const std::vector<uint32_t>& s) { return White(s, kMiddle) > 500; });
    ASSERT_FALSE(help.empty()) << "no help in the middle";
    for (const SDL_Rect& corner : kCorners) EXPECT_EQ(Differ(menu, help, corner), 0) << "a starting corner covered";
    EXPECT_GT(Differ(menu, help, kWhole), 100000) << "the help is a panel over most of the picture";
    // Down closes the help, and only that: the menu is as it was.
    const std::vector<uint32_t> after =
        ReadUntil(screen, [&](const std::vector<uint32_t>& s) { return Differ(menu, s, kMiddle) == 0; });
    ASSERT_FALSE(after.empty()) << "the help stayed";
    EXPECT_EQ(Differ(menu, after, kWhole), 0) << "the key went to the game";
    const std::vector<uint32_t> note =
        ReadUntil(screen, [&](const std::vector<uint32_t>& s) { return White(s, kBottom) > 50; });
    ASSERT_FALSE(note.empty()) << "no volume note at the bottom";
    EXPECT_EQ(Differ(menu, note, kTop), 0) << "the note reaches into the top half";
    const support::RunResult run =
        support::WaitForRun(child, dir.path() + "/out.txt", dir.path() + "/err.txt", 60);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // Neither is in the game's frames: the menu's frames from the start to the end are one
    // picture (the menu waited for a key, and Down never came).
    std::istringstream frames(dir.Read("frames.log"));
    std::string number, crc, first;
    while (frames >> number >> crc) {
        if (first.empty()) first = crc;
        EXPECT_EQ(crc, first) << "frame " << number;
    }
    EXPECT_FALSE(first.empty());
}

TEST(Pointer, HiddenInFullScreenAndAfterTwoStillSeconds) {
    host::PointerRule pointer;
    struct Case {
        uint64_t moved_us, now_us;
        bool full_screen, shown;
    };
    for (const Case c : {Case{0, 0, false, true}, Case{0, 1999999, false, true}, Case{0, 2000000, false, false},
                         Case{5000000, 6500000, false, true}, Case{5000000, 7000001, false, false},
                         Case{5000000, 5000000, true, false}, Case{0, 100, true, false}}) {
        pointer.Moved(c.moved_us);
        EXPECT_EQ(pointer.Visible(c.full_screen, c.now_us), c.shown)
            << c.moved_us << " " << c.now_us << " " << c.full_screen;
    }
}

std::string OnScreen(const std::string& command, const std::string& display) {
    return support::RunCommand("/", "DISPLAY=" + display + " " + command, {}, 10).out;
}

TEST(WindowIcon, TheWindowShowsTheGamesIconDrawnFromItsSprites) {
    if (std::system("command -v Xvfb xwininfo xprop > /dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
    XScreen screen;
    ASSERT_FALSE(screen.display().empty()) << "Xvfb did not start";
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    // The window stays up until the icon has been read, then TERM ends the game.
    dir.Write("script.txt", "wait 20000\nbreak\n");
    const pid_t child = support::StartBinary(dir.path(),
                                             {{"DISPLAY", screen.display()},
                                              {"KORVELT_VIDEO", "window"},
                                              {"KORVELT_AUDIO", "none"},
                                              {"KORVELT_CARD", "none"},
                                              {"KORVELT_INPUT", dir.path() + "/script.txt"}},
                                             dir.path() + "/out.txt", dir.path() + "/err.txt");
    ASSERT_GT(child, 0);
    std::string icon;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (icon.find("= 64, 64,") == std::string::npos && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::istringstream tree(OnScreen("xwininfo -root -tree", screen.display()));
        for (std::string line; std::getline(tree, line);) {
            if (line.find("\"KORVELT\"") == std::string::npos) continue;
            std::istringstream words(line);
            std::string id;
            words >> id;
            icon = OnScreen("xprop -id " + id + " -f _NET_WM_ICON 32c _NET_WM_ICON", screen.display());
            if (icon.find("= 64, 64,") != std::string::npos) break;
        }
    }
    kill(child, SIGTERM);
    const support::RunResult run = support::WaitForRun(child, dir.path() + "/out.txt", dir.path() + "/err.txt", 30);
    ASSERT_NE(icon.find("= 64, 64,"), std::string::npos) << icon << run.err;
    // The same picture as the installed icons: the sprites through the game's palette.
    std::string error;
    const std::vector<int> picture = host::IconPicture({dir.path()}, error);
    ASSERT_FALSE(picture.empty()) << error;
    const std::vector<uint32_t> expected = host::IconPixels(picture, pc::kDefaultPalette, 2);
    std::istringstream values(icon.substr(icon.find("= ") + 2));
    std::vector<uint32_t> got;
    for (std::string value; std::getline(values, value, ',');) got.push_back(uint32_t(std::stoul(value)));
    ASSERT_EQ(got.size(), 2 + expected.size());
    EXPECT_EQ(std::vector<uint32_t>(got.begin() + 2, got.end()), expected);
    EXPECT_EQ(expected[0] >> 24, 0u) << "see-through corners";
    EXPECT_EQ(expected[size_t(32 * 64 + 32)] >> 24, 0xFFu);
}

// xwininfo's line for the game's window: "... 1120x840+40+30 ...", or "".
std::string Geometry(const std::string& tree) {
    std::istringstream lines(tree);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("\"KORVELT\"") == std::string::npos) continue;
        std::istringstream words(line.substr(line.find("\"KORVELT\"") + 9));
        std::string word;
        while (words >> word) {
            if (word.find('x') != std::string::npos && word.find('+') != std::string::npos) return word;
        }
    }
    return "";
}

// What the window remembers in the config file, as F11's full screen is: the volume and
// mute the player set with F8, F9 and F7, the size and place they gave the window; every
// other line of the file, comments after a value included, stays as the player wrote it.
TEST(WindowRemembers, VolumeMuteSizeAndPlaceGoBackIntoTheConfigFileKeepingItsOtherLines) {
    if (std::system("command -v Xvfb xwininfo > /dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
    // A screen of its own: no other test's window is taken for this one's.
    XScreen screen;
    ASSERT_FALSE(screen.display().empty()) << "Xvfb did not start";
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    const std::string config =
        "# mine\n"
        "volume = 50 # half, for the night\n"
        "# the window's size at start\n"
        "# window_size = 960x720\n"
        "scale = aspect\n";
    dir.Write("korvelt.cfg", config);
    const support::RunResult run = support::RunHeadless(
        dir.path(), "tap Space\nwait 2500\nclose\n",
        {{"DISPLAY", screen.display()},
         {"KORVELT_VIDEO", "window"},
         {"KORVELT_AUDIO", "none"},
         {"KORVELT_CARD", "none"},
         {"KORVELT_CONFIG", dir.path() + "/korvelt.cfg"},
         {"KORVELT_WINDOW_KEYS", "frame F9 F9 F7 size:1120x840 place:40,30 ms:500"}});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(dir.Read("korvelt.cfg"),
              "# mine\n"
              "volume = 70 # half, for the night\n"
              "# the window's size at start\n"
              "window_size = 1120x840\n"
              "scale = aspect\n"
              "mute = yes\n"
              "window_place = 40,30\n");

    // The next start opens the window so, and a start that changes nothing writes nothing.
    const std::string remembered = dir.Read("korvelt.cfg");
    dir.Write("again.txt", "tap Space\nwait 1500\nclose\n");
    const pid_t child = support::StartBinary(dir.path(),
                                             {{"DISPLAY", screen.display()},
                                              {"KORVELT_VIDEO", "window"},
                                              {"KORVELT_AUDIO", "none"},
                                              {"KORVELT_CARD", "none"},
                                              {"KORVELT_DIR", dir.path()},
                                              {"KORVELT_CONFIG", dir.path() + "/korvelt.cfg"},
                                              {"KORVELT_INPUT", dir.path() + "/again.txt"}},
                                             dir.path() + "/out.txt", dir.path() + "/err.txt");
    ASSERT_GT(child, 0);
    std::string geometry;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (geometry.empty() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        geometry = Geometry(OnScreen("xwininfo -root -tree", screen.display()));
    }
    const support::RunResult again = support::WaitForRun(child, dir.path() + "/out.txt", dir.path() + "/err.txt", 60);
    EXPECT_EQ(again.exit_code, 0) << again.err;
    EXPECT_EQ(geometry, "1120x840+40+30");
    EXPECT_EQ(dir.Read("korvelt.cfg"), remembered);
}

}  // namespace
