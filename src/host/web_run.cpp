#include "host/web_run.h"

#include <cstdio>
#include <string>

#include "host/settings/game_dir.h"
#include "host/session/script.h"
#include "host/web/page_bridge.h"
#include "host/web/web_host.h"
#include "platform/machine.h"

namespace {

// The page's files: the game's data built in, read-only, and the browser's store, where the
// game's own folder is made on the first visit with the installed settings and high scores.
constexpr const char* kDataDir = "/game";
constexpr const char* kSavesDir = "/saves";
// The default card's BLASTER, as DOSBox sets it.
constexpr const char* kBlaster = "A220 I7 D1 H5 T6";
constexpr int kSettingsError = 2;

int Refuse(const std::string& what) {
    std::fprintf(stderr, "korvelt: %s\n", what.c_str());
    host::page::Ended(kSettingsError);
    return kSettingsError;
}

}  // namespace

int RunKorveltWeb(ProgramEntry program, const host::GameFiles& files) {
    host::page::MountSaves(kSavesDir);
    host::page::SyncSaves(true);
    while (!host::page::SavesSynced()) host::page::Sleep(1);

    std::string error;
    host::Script script;
    if (const std::string text = host::page::ScriptText(); !text.empty() && !host::ParseScript(text, script, error))
        return Refuse("input script: " + error);

    host::GameDirPlaces places;
    places.xdg_data_home = kSavesDir;
    places.data_dirs = {kDataDir};
    places.files = files;
    const host::GameDir resolved = host::ResolveGameDir(places, error);
    if (resolved.dir.empty()) return Refuse(error);

    pc::MachineConfig config;
    config.game_dir = resolved.dir;
    config.read_only_dirs = resolved.read_only;
    config.environment.emplace_back("BLASTER", kBlaster);

    host::WebHost web(std::move(script), host::page::KeepFrameLog());
    pc::Boot(config, &web);
    const int code = pc::RunProgram(program);
    std::fflush(stdout);
    web.ProgramEnding(code);
    pc::Shutdown();
    return code;
}
