// The window presents a picture only when it differs from the one last presented: another
// pixel, palette entry, text cell or cursor place, another note over it, or the window
// asking to be drawn again. Needs an X display (./check runs the tests under Xvfb).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/settings/host_settings.h"
#include "host/window/window.h"

namespace {

struct Screen {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(pc::kScreenBytes, 7);
    uint8_t palette[256][3] = {};
    std::vector<pc::TextCell> cells = std::vector<pc::TextCell>(pc::kTextRows * pc::kTextColumns, {'A', 0x07});

    pc::DisplayView Graphics() const {
        pc::DisplayView view;
        view.mode = pc::DisplayMode::Graphics;
        view.pixels = pixels.data();
        view.palette = palette;
        return view;
    }
    pc::DisplayView Text(int cursor_x, int cursor_y) const {
        pc::DisplayView view;
        view.mode = pc::DisplayMode::Text;
        view.cells = cells.data();
        view.palette = palette;
        view.cursor_x = cursor_x;
        view.cursor_y = cursor_y;
        return view;
    }
};

class WindowPresent : public testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (./check uses Xvfb)";
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        std::string error;
        ASSERT_TRUE(window.Open(host::HostSettings{}, error)) << error;
        for (int i = 0; i < 256; ++i) screen.palette[i][0] = screen.palette[i][1] = screen.palette[i][2] = uint8_t(i / 4);
    }
    void TearDown() override {
        window.Close();
        SDL_Quit();
    }
    host::Window window;
    Screen screen;
};

TEST_F(WindowPresent, OnlyAChangedPictureIsPresented) {
    ASSERT_TRUE(window.Draw(screen.Graphics()));   // the first picture after the black start
    EXPECT_FALSE(window.Draw(screen.Graphics()));
    EXPECT_FALSE(window.Draw(screen.Graphics()));
    // What each change is, and that the picture so changed is presented once.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"a pixel", [&] { screen.pixels[pc::kScreenBytes - 1] = 8; }},
        {"the colour the pixels show", [&] { screen.palette[7][2] = 40; }},
        {"a note over it", [&] { window.ShowNote("volume 90%", 0, 0); }},
        {"the note hidden", [&] { window.HideNote(); }},
        {"the window asking to be drawn again", [&] { window.Invalidate(); }},
    };
    for (const auto& [what, change] : changes) {
        change();
        EXPECT_TRUE(window.Draw(screen.Graphics())) << what;
        EXPECT_FALSE(window.Draw(screen.Graphics())) << what;
    }
}

TEST_F(WindowPresent, TheTextScreenIsPresentedWhenItsCellsOrItsCursorChange) {
    ASSERT_TRUE(window.Draw(screen.Text(0, 0)));
    EXPECT_FALSE(window.Draw(screen.Text(0, 0)));
    EXPECT_TRUE(window.Draw(screen.Text(1, 0))) << "the cursor moved";
    EXPECT_FALSE(window.Draw(screen.Text(1, 0)));
    screen.cells[80 * 24 + 79] = {'B', 0x07};
    EXPECT_TRUE(window.Draw(screen.Text(1, 0))) << "a cell changed";
    EXPECT_FALSE(window.Draw(screen.Text(1, 0)));
    // From the text screen to graphics and back: each mode change is presented.
    EXPECT_TRUE(window.Draw(screen.Graphics()));
    EXPECT_TRUE(window.Draw(screen.Text(1, 0)));
    EXPECT_FALSE(window.Draw(screen.Text(1, 0)));
}

// A note shown for a time is presented when it goes.
TEST_F(WindowPresent, ANoteThatRunsOutIsPresentedGone) {
    window.ShowNote("volume 110%", 1000, 500);
    ASSERT_TRUE(window.Draw(screen.Graphics()));
    EXPECT_FALSE(window.NoteRunsOut(1400));
    EXPECT_FALSE(window.Draw(screen.Graphics()));
    EXPECT_TRUE(window.NoteRunsOut(1500));
    EXPECT_TRUE(window.Draw(screen.Graphics()));
    EXPECT_FALSE(window.Draw(screen.Graphics()));
}

}  // namespace
