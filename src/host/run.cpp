#include "host/run.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>

#include "host/capture.h"
#include "host/game_dir.h"
#include "host/game_lock.h"
#include "host/headless_host.h"
#include "host/host_settings.h"
#include "host/replay_header.h"
#include "host/script.h"
#include "host/sdl_host.h"
#include "platform/dos_files.h"
#include "platform/machine.h"
#include "platform/runtime.h"

namespace {

constexpr int kSettingsError = 2;

int Refuse(const std::string& what) {
    std::fprintf(stderr, "korvelt: %s\n", what.c_str());
    return kSettingsError;
}

std::string BinaryPath(const char* argv0) {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec) return self.string();
    return argv0 != nullptr ? argv0 : "";
}

std::string EnvOr(const char* name, const char* otherwise = "") {
    const char* value = std::getenv(name);
    return value != nullptr ? value : otherwise;
}

// A directory of its own for a replay's game files, removed with them when it goes.
class ReplayDir {
public:
    ~ReplayDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    bool Make() {
        const std::string base = EnvOr("TMPDIR", "/tmp");
        std::string name = base + "/korvelt-replay-XXXXXX";
        if (mkdtemp(name.data()) == nullptr) return false;
        path_ = name;
        return true;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

int RunKorvelt(int argc, char** argv, ProgramEntry program) {
    std::string error;
    auto settings = host::ReadHostSettings(std::getenv, error);
    if (!settings) return Refuse(error);

    host::Script script;
    if (!settings->input_path.empty() && !host::LoadScript(settings->input_path, script, error))
        return Refuse("KORVELT_INPUT: " + error);

    host::GameDirPlaces places;
    places.configured = settings->dir;
    std::error_code ec;
    places.working_dir = std::filesystem::current_path(ec).string();
    places.xdg_data_home = EnvOr("XDG_DATA_HOME");
    places.home = EnvOr("HOME");
    places.data_dirs = host::DataDirsFor(BinaryPath(argc > 0 ? argv[0] : nullptr));
    const host::GameDir resolved = host::ResolveGameDir(places, error);
    if (resolved.dir.empty()) return Refuse(error);
    const std::string& game_dir = resolved.dir;

    // A recording with a header plays on a copy of the files it was recorded with, laid
    // over the game directory, which it never writes; anything else runs on the game
    // directory itself, one program at a time.
    std::optional<host::ReplayHeader> replay;
    if (!settings->input_path.empty() && !host::ReadReplayHeader(settings->input_path, replay, error))
        return Refuse("KORVELT_INPUT: " + error);
    pc::MachineConfig config;
    ReplayDir replay_dir;
    host::GameLock lock;
    if (replay) {
        if (!replay_dir.Make() || !host::RestoreFiles(*replay, replay_dir.path(), error))
            return Refuse("cannot make a directory for the replay" + (error.empty() ? "" : ": " + error));
        config.game_dir = replay_dir.path();
        config.read_only_dirs.push_back(game_dir);
        settings->card = replay->card;
        settings->xms_present = replay->xms_present;
        settings->xms_kb = replay->xms_kb;
        settings->clock_hundredths = replay->clock_hundredths;
    } else {
        if (!lock.Take(game_dir, error)) return Refuse(error);
        pc::RemoveStaleTemporaries(game_dir, lock.taken_at());
        config.game_dir = game_dir;
    }
    config.read_only_dirs.insert(config.read_only_dirs.end(), resolved.read_only.begin(),
                                 resolved.read_only.end());
    std::vector<std::string> layers = {config.game_dir};
    layers.insert(layers.end(), config.read_only_dirs.begin(), config.read_only_dirs.end());
    if (replay) {
        const std::string differs = host::Differences(
            *replay, host::DescribeSession(layers, settings->card, settings->xms_present,
                                           settings->xms_kb, settings->clock_hundredths));
        if (!differs.empty()) std::fprintf(stderr, "korvelt: %s\n", differs.c_str());
    }

    if (settings->record_path == host::kRecordAuto)
        settings->record_path = host::ReplayFile(game_dir, std::time(nullptr));
    if (!settings->record_path.empty()) {
        settings->record_header = host::FormatReplayHeader(host::DescribeSession(
            layers, settings->card, settings->xms_present, settings->xms_kb, settings->clock_hundredths));
    }

    config.heap_kb = settings->heap_kb;
    config.xms_present = settings->xms_present;
    config.xms_kb = settings->xms_kb;
    config.card = settings->card;
    // A PC with the card installed has BLASTER set to match it; one set on this machine
    // is passed on as it is.
    if (const char* blaster = std::getenv("BLASTER"); blaster != nullptr)
        config.environment.emplace_back("BLASTER", blaster);
    else if (settings->card.present)
        config.environment.emplace_back("BLASTER", host::BlasterFor(settings->card));

    std::unique_ptr<host::HostSession> session;
    if (settings->video == host::VideoKind::None) session = std::make_unique<host::HeadlessHost>();
    else session = host::MakeSdlHost(game_dir);
    if (!session->Open(*settings, std::move(script), error)) return Refuse(error);

    pc::Boot(config, session.get());
    int code = 0;
    try {
        program();
    } catch (const pc::ProgramExit& exit) {
        code = exit.code;
    }
    std::fflush(stdout);
    session->Finish(code);
    pc::Shutdown();
    return code;
}
