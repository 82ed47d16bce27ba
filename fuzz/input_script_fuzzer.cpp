// Input scripts: the bytes are parsed as a script. A refusal names a line of the text.
// A script that parses is played against the whole game, headless, over the built game's
// data (shots redirected into the game directory; scripts that would wait for more than a
// bounded number of frames, points or milliseconds, or take more than a few shots, are
// only parsed). The game must end
// through its own exit path, with 0 after "exit" or 255 when the script runs out or
// breaks, and the settings and high-score files it leaves must read back without error.
#include <string>

#include "fuzz_support.h"
#include "game_run.h"
#include "host/settings/host_settings.h"
#include "host/session/script.h"
#include "shell/settings.h"

namespace {

constexpr uint64_t kMostSteps = 1500;     // frames and points waited for, in all
constexpr uint64_t kMostWaitMs = 60000;   // virtual time waited for, in all
constexpr uint64_t kMostShots = 8;        // each a whole PNG, slow under the sanitizers
constexpr int kBreakOrScriptEnd = 255;

size_t LineCount(std::string_view text) {
    size_t lines = 1;
    for (const char c : text) lines += c == '\n';
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::CopyBuiltGame();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    host::Script script;
    std::string error;
    if (!host::ParseScript(text, script, error)) {
        FUZZ_CHECK(error.rfind("line ", 0) == 0, error);
        const unsigned long line = std::stoul(error.substr(5));
        FUZZ_CHECK(line >= 1 && line <= LineCount(text), error + " in " + fuzz::Printable(text));
        return 0;
    }
    uint64_t steps = 0, wait_ms = 0, shots = 0;
    for (host::Command& command : script.commands) {
        if (command.kind == host::CommandKind::Frames || command.kind == host::CommandKind::Points)
            steps += command.count;
        if (command.kind == host::CommandKind::Wait) wait_ms += command.count;
        if (command.kind == host::CommandKind::Shot) {
            command.path = fuzz::GameDir() + "/shot.png";
            ++shots;
        }
        FUZZ_CHECK(command.line >= 1 && size_t(command.line) <= LineCount(text), "command line number");
    }
    if (steps > kMostSteps || wait_ms > kMostWaitMs || shots > kMostShots) return 0;

    fuzz::RestoreBuiltFile("options.dat");
    fuzz::RestoreBuiltFile("highscr.dat");
    host::HostSettings settings;
    settings.dir = fuzz::GameDir();
    settings.video = host::VideoKind::None;
    settings.audio = host::AudioKind::None;
    settings.frame_ms = 0;
    const int code = fuzz::RunGameHeadless(settings, std::move(script));
    FUZZ_CHECK(code == 0 || code == kBreakOrScriptEnd,
               "the game ended with " + std::to_string(code) + " on " + fuzz::Printable(text));
    if (code != 0) return 0;

    fuzz::BootedPc machine;
    const int read = fuzz::RunProgram(
        [] {
            ReadSettings();
            ReadHighScores();
        },
        {});
    FUZZ_CHECK(read == -1, "the files the game wrote do not read back");
    return 0;
}
