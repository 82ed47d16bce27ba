// The window opened as its settings ask, each read from its setting as the program reads
// it: vsync reaches the renderer, high_dpi the window. Needs an X display (./check runs the
// tests under Xvfb).
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "host/settings/host_settings.h"
#include "host/window/window.h"

namespace {

// Each of the four ways: the renderer presents in step with the display only with vsync,
// the window asks for the display's own pixels only with high_dpi.
TEST(WindowSettings, VsyncAndHighDpiReachTheRendererAndTheWindow) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (./check uses Xvfb)";
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    for (const char* vsync : {"yes", "no"}) {
        for (const char* high_dpi : {"yes", "no"}) {
            SCOPED_TRACE(std::string("vsync ") + vsync + ", high_dpi " + high_dpi);
            const std::map<std::string, std::string> env = {{"KORVELT_VSYNC", vsync},
                                                            {"KORVELT_HIGH_DPI", high_dpi}};
            std::string error;
            const std::optional<host::HostSettings> settings = host::ReadHostSettings(
                [&](const char* name) -> const char* {
                    const auto it = env.find(name);
                    return it != env.end() ? it->second.c_str() : nullptr;
                },
                error);
            ASSERT_TRUE(settings) << error;
            host::Window window;
            ASSERT_TRUE(window.Open(*settings, error)) << error;
            SDL_Window* sdl_window = SDL_GetWindowFromID(window.Id());
            ASSERT_NE(sdl_window, nullptr);
            SDL_RendererInfo info{};
            ASSERT_EQ(SDL_GetRendererInfo(SDL_GetRenderer(sdl_window), &info), 0) << SDL_GetError();
            EXPECT_EQ((info.flags & SDL_RENDERER_PRESENTVSYNC) != 0, std::string(vsync) == "yes");
            EXPECT_EQ((SDL_GetWindowFlags(sdl_window) & SDL_WINDOW_ALLOW_HIGHDPI) != 0,
                      std::string(high_dpi) == "yes");
        }
    }
    SDL_Quit();
}

}  // namespace
