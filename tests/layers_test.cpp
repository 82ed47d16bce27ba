// The layers of src/: tools/check_includes passes on the sources as they are and fails, naming
// the file and the line, on an include that points up or sideways, planted in a copy; the host
// reaches the platform only through its two headers.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace {

const std::string kCheck = std::string(KORVELT_SOURCE_DIR) + "/tools/check_includes";

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

support::RunResult Check(const std::string& src_dir) {
    return support::RunCommand(src_dir, Quoted(kCheck) + " " + Quoted(src_dir), {}, 60);
}

TEST(Layers, TheSourcesIncludeOnlyDownward) {
    const support::RunResult run = Check(std::string(KORVELT_SOURCE_DIR) + "/src");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

struct Plant {
    const char* file;       // under src/
    const char* include;    // the line put first in it
    const char* reported;   // expected on standard error; empty when the include is allowed
};

const Plant kPlants[] = {
    {"match/arena.cpp", "#include \"shell/settings.h\"", "src/match/arena.cpp:1: match includes shell/settings.h"},
    {"match/splatter.cpp", "#include \"../shell/menu.h\"", "src/match/splatter.cpp:1: match includes shell/menu.h"},
    {"match/state.h", "#include \"host/run.h\"", "src/match/state.h:1: match includes host/run.h"},
    {"platform/pic.cpp", "#include \"sound/mixer.h\"", "src/platform/pic.cpp:1: platform includes sound/mixer.h"},
    {"platform/video.h", "#include \"graphics/video.h\"", "src/platform/video.h:1: platform includes graphics/video.h"},
    {"platform/ports.cpp", "#include \"host/keys.h\"", "src/platform/ports.cpp:1: platform includes host/keys.h"},
    {"graphics/font.cpp", "#include \"match/state.h\"", "src/graphics/font.cpp:1: graphics includes match/state.h"},
    {"sound/mixer.cpp", "#include \"shell/results.h\"", "src/sound/mixer.cpp:1: sound includes shell/results.h"},
    {"shell/menu.cpp", "#include \"host/display.h\"", "src/shell/menu.cpp:1: shell includes host/display.h"},
    {"host/script.cpp", "#include \"shell/settings.h\"", "src/host/script.cpp:1: host includes shell/settings.h"},
    {"host/run.cpp", "#include \"match/options.h\"", "src/host/run.cpp:1: host includes match/options.h"},
    // The host works the PC through its two headers only.
    {"host/sdl_host.cpp", "#include \"platform/keyboard.h\"", "src/host/sdl_host.cpp:1: host includes platform/keyboard.h"},
    {"host/capture.cpp", "#include \"../platform/video.h\"", "src/host/capture.cpp:1: host includes platform/video.h"},
    {"host/display.h", "#include \"platform/display.h\"", "src/host/display.h:1: host includes platform/display.h"},
    {"graphics/video.cpp", "#include <SDL2/SDL.h>", "src/graphics/video.cpp:1: graphics includes <SDL2/SDL.h>"},
    {"platform/clock.cpp", "  #  include <zlib.h>", "src/platform/clock.cpp:1: platform includes <zlib.h>"},
    // Downward and sideways within the game's order: allowed.
    {"match/arena.cpp", "#include \"sound/cues.h\"", ""},
    {"shell/menu.cpp", "#include \"match/options.h\"", ""},
    {"host/script.cpp", "#include <SDL2/SDL.h>", ""},
    {"host/script.cpp", "#include \"platform/machine.h\"", ""},
    {"host/keys.h", "#include \"platform/host.h\"", ""},
};

TEST(Layers, AnIncludeAgainstTheLayersFailsTheCheck) {
    for (const Plant& plant : kPlants) {
        support::TempDir copy;
        const support::RunResult cp = support::RunCommand(
            copy.path(), "cp -r " + Quoted(std::string(KORVELT_SOURCE_DIR) + "/src") + " src", {}, 60);
        ASSERT_EQ(cp.exit_code, 0) << cp.err;
        const std::string file = std::string("src/") + plant.file;
        ASSERT_TRUE(copy.Exists(file)) << file;
        copy.Write(file, std::string(plant.include) + "\n" + copy.Read(file));

        const support::RunResult run = Check(copy.path() + "/src");
        const std::string reported = plant.reported;
        if (reported.empty()) {
            EXPECT_EQ(run.exit_code, 0) << plant.file << ": " << run.err;
            continue;
        }
        EXPECT_EQ(run.exit_code, 1) << plant.file << ": " << plant.include;
        EXPECT_NE(run.err.find(reported), std::string::npos) << run.err;
        // Only the planted line is reported.
        EXPECT_NE(run.err.find("check_includes: 1 include(s) against the layers"), std::string::npos)
            << run.err;
    }
}

}  // namespace
