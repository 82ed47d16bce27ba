/*
 * Turns the emulated display into an RGB picture, from video memory or the text screen by the
 * current mode, and finds unused names for files in the capture directory. The name functions make
 * the directory but not the file, so a name stays free only until something is written under it.
 */
#include "host/capture.h"

#include <cstdio>
#include <filesystem>

#include "host/display.h"
#include "platform/bios.h"
#include "platform/console.h"
#include "platform/video.h"

namespace host {
namespace fs = std::filesystem;

namespace {
constexpr int kMostCaptures = 9999;

// A failure is not reported here; NextCaptureFile tests for the directory afterwards.
fs::path CaptureDir(const std::string& game_dir) {
    const fs::path dir = fs::path(game_dir) / "capture";
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}
}  // namespace

RgbImage CaptureDisplay() {
    if (pc::VideoMode() == pc::kModeGraphics) return RenderGraphics(pc::VideoMemory(), pc::kDefaultPalette);
    return RenderText(pc::TextScreen(), TextFont(), pc::kDefaultPalette);
}

bool WriteShot(const std::string& path) { return WritePng(path, CaptureDisplay()); }

std::string NextCaptureFile(const std::string& game_dir, const std::string& extension) {
    const fs::path dir = CaptureDir(game_dir);
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return "";
    // The lowest gap is taken: with 0001 and 0003 present the result is 0002. The extension comes
    // without its dot.
    for (int n = 1; n <= kMostCaptures; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "korvelt-%04d.", n);
        const fs::path path = dir / (name + extension);
        if (!fs::exists(path, ec)) return path.string();
    }
    return "";
}

std::string ReplayFile(const std::string& game_dir, std::time_t started) {
    const fs::path dir = CaptureDir(game_dir);
    std::tm local{};
    localtime_r(&started, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "replay-%Y-%m-%d-%H%M%S", &local);
    std::error_code ec;
    for (int n = 1; n <= kMostCaptures; ++n) {
        const std::string name =
            std::string(stamp) + (n == 1 ? "" : "-" + std::to_string(n)) + ".txt";
        const fs::path path = dir / name;
        if (!fs::exists(path, ec)) return path.string();
    }
    // With every suffix taken, the plain name is returned although that file exists.
    return (dir / (std::string(stamp) + ".txt")).string();
}

}  // namespace host
