// The layers of src/: tools/check_includes passes on the sources as they are and fails, naming
// the file and the line, on an include that points up or sideways, planted in a copy; the host
// reaches the platform only through its two headers, and each room of the host includes only
// the rooms below it.
#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace {

// The script is run from the source tree itself, so the tests judge the sources with the same tool
// a developer runs by hand.
const std::string kCheck = std::string(KORVELT_SOURCE_DIR) + "/tools/check_includes";

// Single quotes keep a path with spaces as one word of the command. The string itself must hold no
// single quote, since that would end the quoting early.
std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// Runs the check on one tree, given by the path of its src directory, and hands back the exit code
// and standard error for the caller to judge. Both tests go through here, so the real sources and
// the planted copies are checked by the same command.
support::RunResult Check(const std::string& src_dir) {
    return support::RunCommand(src_dir, Quoted(kCheck) + " " + Quoted(src_dir), {}, 60);
}

// This is also the ground the planted test stands on: its copies are made from these sources, so
// an include already against the layers would raise the count of one that every failing row there
// expects.
TEST(Layers, TheSourcesIncludeOnlyDownward) {
    const support::RunResult run = Check(std::string(KORVELT_SOURCE_DIR) + "/src");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // A passing run has to be silent as well; a warning printed beside exit code 0 fails the test.
    EXPECT_EQ(run.err, "");
}

// One row is one include put into one file. The fields are plain C strings and none may be null,
// because the test builds std::string values from them.
struct Plant {
    // The file must exist in the sources, as the test stops at a row whose file is missing.
    const char* file;       // under src/
    // Written out whole, with its own # and spacing, so a row can also try an unusual form such as
    // "  #  include <zlib.h>".
    const char* include;    // the line put first in it
    // Looked for as a part of the output, so it may follow a longer path. The line number in it is
    // 1 because the include is planted at the top.
    const char* reported;   // expected on standard error; empty when the include is allowed
};

// The part after the line number names the room of the including file: host/session/script.cpp is
// in host/session, host/run.cpp in host, and web_main.cpp, directly under src, in a room written
// as a dot. A relative include is reported by where it leads, so ../shell/menu.h in
// match/splatter.cpp comes out as shell/menu.h. Library headers keep their angle brackets and name
// the room that owns them. The rows with an empty report guard the other way: a check that refused
// everything would fail on them.
const Plant kPlants[] = {
    {"match/arena.cpp", "#include \"shell/settings.h\"", "src/match/arena.cpp:1: match includes shell/settings.h"},
    {"match/splatter.cpp", "#include \"../shell/menu.h\"", "src/match/splatter.cpp:1: match includes shell/menu.h"},
    {"match/state.h", "#include \"host/run.h\"", "src/match/state.h:1: match includes host/run.h"},
    {"platform/pic.cpp", "#include \"sound/mixer.h\"", "src/platform/pic.cpp:1: platform includes sound/mixer.h"},
    {"platform/video.h", "#include \"graphics/video.h\"", "src/platform/video.h:1: platform includes graphics/video.h"},
    {"platform/ports.cpp", "#include \"host/settings/keys.h\"", "src/platform/ports.cpp:1: platform includes host/settings/keys.h"},
    {"graphics/font.cpp", "#include \"match/state.h\"", "src/graphics/font.cpp:1: graphics includes match/state.h"},
    {"sound/mixer.cpp", "#include \"shell/results.h\"", "src/sound/mixer.cpp:1: sound includes shell/results.h"},
    {"shell/menu.cpp", "#include \"host/session/display.h\"", "src/shell/menu.cpp:1: shell includes host/session/display.h"},
    {"host/session/script.cpp", "#include \"shell/settings.h\"", "src/host/session/script.cpp:1: host/session includes shell/settings.h"},
    {"host/run.cpp", "#include \"match/options.h\"", "src/host/run.cpp:1: host includes match/options.h"},
    {"shell/menu.cpp", "#include \"host/run.h\"", "src/shell/menu.cpp:1: shell includes host/run.h"},
    // The host works the PC through its two headers only.
    {"host/window/sdl_host.cpp", "#include \"platform/keyboard.h\"", "src/host/window/sdl_host.cpp:1: host/window includes platform/keyboard.h"},
    {"host/session/capture.cpp", "#include \"../../platform/video.h\"", "src/host/session/capture.cpp:1: host/session includes platform/video.h"},
    {"host/session/display.h", "#include \"platform/display.h\"", "src/host/session/display.h:1: host/session includes platform/display.h"},
    {"host/net/net_play.cpp", "#include \"platform/memory.h\"", "src/host/net/net_play.cpp:1: host/net includes platform/memory.h"},
    {"host/settings/options.cpp", "#include \"platform/dos_files.h\"", "src/host/settings/options.cpp:1: host/settings includes platform/dos_files.h"},
    // Each room of the host: the settings include only themselves, the session no window and
    // no network, the window and the network never each other; each library in its rooms.
    {"host/settings/host_settings.cpp", "#include \"host/session/script.h\"", "src/host/settings/host_settings.cpp:1: host/settings includes host/session/script.h"},
    {"host/settings/options.h", "#include \"host/net/net_session.h\"", "src/host/settings/options.h:1: host/settings includes host/net/net_session.h"},
    {"host/settings/window_keys.h", "#include <SDL.h>", "src/host/settings/window_keys.h:1: host/settings includes <SDL.h>, a library of host/window"},
    {"host/settings/game_lock.cpp", "#include \"host/run.h\"", "src/host/settings/game_lock.cpp:1: host/settings includes host/run.h"},
    {"host/session/host_session.h", "#include \"host/net/net_play.h\"", "src/host/session/host_session.h:1: host/session includes host/net/net_play.h"},
    {"host/session/headless_host.cpp", "#include \"host/window/window.h\"", "src/host/session/headless_host.cpp:1: host/session includes host/window/window.h"},
    {"host/session/recorder.cpp", "#include <enet/enet.h>", "src/host/session/recorder.cpp:1: host/session includes <enet/enet.h>, a library of host/net"},
    {"host/session/frame_log.cpp", "#include <SDL2/SDL.h>", "src/host/session/frame_log.cpp:1: host/session includes <SDL2/SDL.h>, a library of host/window"},
    {"host/window/sdl_host.cpp", "#include \"host/net/net_play.h\"", "src/host/window/sdl_host.cpp:1: host/window includes host/net/net_play.h"},
    {"host/window/window.cpp", "#include <enet/enet.h>", "src/host/window/window.cpp:1: host/window includes <enet/enet.h>, a library of host/net"},
    {"host/net/net_play.cpp", "#include \"host/window/window.h\"", "src/host/net/net_play.cpp:1: host/net includes host/window/window.h"},
    {"host/net/net_transport.cpp", "#include <SDL.h>", "src/host/net/net_transport.cpp:1: host/net includes <SDL.h>, a library of host/window"},
    {"host/net/net_files.cpp", "#include <png.h>", "src/host/net/net_files.cpp:1: host/net includes <png.h>, a library of host/session"},
    {"host/net/net_setup.cpp", "#include \"host/run.h\"", "src/host/net/net_setup.cpp:1: host/net includes host/run.h"},
    // The web page is built without SDL, ENet, libpng and zlib, and never reaches into the
    // window or the network; emscripten's headers are its own.
    {"host/web/web_host.cpp", "#include <SDL.h>", "src/host/web/web_host.cpp:1: host/web includes <SDL.h>, a library of host/window"},
    {"host/web/page_keys.cpp", "#include <SDL2/SDL_keyboard.h>", "src/host/web/page_keys.cpp:1: host/web includes <SDL2/SDL_keyboard.h>, a library of host/window"},
    {"host/web/page_bridge.cpp", "#include <enet/enet.h>", "src/host/web/page_bridge.cpp:1: host/web includes <enet/enet.h>, a library of host/net"},
    {"host/web/crc32.cpp", "#include <zlib.h>", "src/host/web/crc32.cpp:1: host/web includes <zlib.h>, a library of host/session"},
    {"host/web/page_font.cpp", "#include <png.h>", "src/host/web/page_font.cpp:1: host/web includes <png.h>, a library of host/session"},
    {"host/web/page_pads.cpp", "#include \"host/window/gamepads.h\"", "src/host/web/page_pads.cpp:1: host/web includes host/window/gamepads.h"},
    {"host/web/web_host.h", "#include \"host/net/net_play.h\"", "src/host/web/web_host.h:1: host/web includes host/net/net_play.h"},
    {"host/web/page_keys.h", "#include \"host/run.h\"", "src/host/web/page_keys.h:1: host/web includes host/run.h"},
    {"host/web/web_host.cpp", "#include \"shell/startup.h\"", "src/host/web/web_host.cpp:1: host/web includes shell/startup.h"},
    {"host/web/web_host.cpp", "#include \"platform/video.h\"", "src/host/web/web_host.cpp:1: host/web includes platform/video.h"},
    {"host/window/window.cpp", "#include <emscripten.h>", "src/host/window/window.cpp:1: host/window includes <emscripten.h>, a library of host/web"},
    {"host/session/headless_host.cpp", "#include \"host/web/page_keys.h\"", "src/host/session/headless_host.cpp:1: host/session includes host/web/page_keys.h"},
    {"host/window/sdl_host.cpp", "#include \"host/web/web_host.h\"", "src/host/window/sdl_host.cpp:1: host/window includes host/web/web_host.h"},
    {"web_main.cpp", "#include \"host/web/web_host.h\"", "src/web_main.cpp:1: . includes host/web/web_host.h"},
    {"graphics/video.cpp", "#include <SDL2/SDL.h>", "src/graphics/video.cpp:1: graphics includes <SDL2/SDL.h>, a library of host/window"},
    {"platform/clock.cpp", "  #  include <zlib.h>", "src/platform/clock.cpp:1: platform includes <zlib.h>, a library of host/session"},
    // Downward and sideways within the game's order, and down the host's rooms: allowed.
    {"match/arena.cpp", "#include \"sound/cues.h\"", ""},
    {"shell/menu.cpp", "#include \"match/options.h\"", ""},
    {"host/window/window.cpp", "#include <SDL2/SDL.h>", ""},
    {"host/session/script.cpp", "#include \"platform/machine.h\"", ""},
    {"host/settings/keys.h", "#include \"platform/host.h\"", ""},
    {"host/web/page_bridge.cpp", "#include <emscripten/html5.h>", ""},
    {"host/web/page_keys.cpp", "#include \"host/session/script.h\"", ""},
    {"host/web/web_host.h", "#include \"host/settings/keys.h\"", ""},
    {"host/web_run.cpp", "#include \"host/web/web_host.h\"", ""},
    {"host/session/recorder.cpp", "#include \"host/settings/options.h\"", ""},
    {"host/window/window.cpp", "#include \"host/session/script.h\"", ""},
    {"host/net/net_play.cpp", "#include \"host/session/host_session.h\"", ""},
    {"host/net/net_files.cpp", "#include \"host/settings/game_dir.h\"", ""},
    {"host/run.cpp", "#include \"host/net/net_play.h\"", ""},
    {"host/run.cpp", "#include \"host/window/window.h\"", ""},
    {"host/session/frame_log.cpp", "#include <png.h>", ""},
};

// Each row is a full round of copy, plant and check. Expectations that fail let the remaining rows
// run, while a failed copy or a missing file ends the test.
TEST(Layers, AnIncludeAgainstTheLayersFailsTheCheck) {
    for (const Plant& plant : kPlants) {
        // Declared inside the loop, so each row starts from unchanged sources. With one shared
        // copy the includes of earlier rows would pile up and the count of one would be wrong from
        // the second failing row on.
        support::TempDir copy;
        // The command runs inside the temporary directory, so the bare target name makes src
        // there. The copy has to keep that name, as the expected reports begin with src/.
        const support::RunResult cp = support::RunCommand(
            copy.path(), "cp -r " + Quoted(std::string(KORVELT_SOURCE_DIR) + "/src") + " src", {}, 60);
        ASSERT_EQ(cp.exit_code, 0) << cp.err;
        const std::string file = std::string("src/") + plant.file;
        // A row left behind after its file was renamed or removed stops here, instead of trying
        // the check on a file the program does not have.
        ASSERT_TRUE(copy.Exists(file)) << file;
        copy.Write(file, std::string(plant.include) + "\n" + copy.Read(file));

        const support::RunResult run = Check(copy.path() + "/src");
        const std::string reported = plant.reported;
        // An allowed include needs just a clean exit; the report and the count below apply to
        // refused ones.
        if (reported.empty()) {
            EXPECT_EQ(run.exit_code, 0) << plant.file << ": " << run.err;
            continue;
        }
        // Exactly 1, not just any failure: a shell that cannot find the script gives 127, which
        // must not pass for a refused include.
        EXPECT_EQ(run.exit_code, 1) << plant.file << ": " << plant.include;
        // A search and not a comparison, since standard error also carries the summary line that
        // is looked for next.
        EXPECT_NE(run.err.find(reported), std::string::npos) << run.err;
        // Only the planted line is reported.
        EXPECT_NE(run.err.find("check_includes: 1 include(s) against the layers"), std::string::npos)
            << run.err;
    }
}

}  // namespace
