#include "host/run.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>

#include "host/session/capture.h"
#include "host/session/end_signals.h"
#include "host/settings/game_dir.h"
#include "host/session/headless_host.h"
#include "host/settings/host_settings.h"
#include "host/settings/options.h"
#include "host/session/output_paths.h"
#include "host/net/net_setup.h"
#include "host/session/script.h"
#include "host/window/sdl_host.h"
#include "host/session/session_dir.h"
#include "host/session/temporary_folder.h"
#include "platform/machine.h"

namespace {

constexpr int kSettingsError = 2;

// The input script, its keys moved as the players' key settings move the keyboard's.
// Headless, the keys come only from a script: without one the game would end at its first
// wait for a key, a failure that looked like Ctrl-Break (online, the other side's come too).
bool LoadInput(const host::HostSettings& settings, host::Script& script, std::string& error) {
    if (settings.video == host::VideoKind::None && settings.input_path.empty() && settings.net.empty()) {
        error = "a headless game needs an input script to play (--play PATH, or KORVELT_INPUT)";
        return false;
    }
    host::KeyRemap keys;
    if (!keys.Configure(settings.keys, error)) return false;
    if (!settings.input_path.empty() && !host::LoadScript(settings.input_path, script, error, keys)) {
        error = "KORVELT_INPUT: " + error;
        return false;
    }
    return true;
}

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

int Stopped(const host::NetSetup::Stop& stop) {
    if (stop.code != 0) std::fprintf(stderr, "korvelt: %s\n", stop.line.c_str());
    return stop.code;
}

// Where the game directory may be: the one configured, else the user's folder over the data.
host::GameDirPlaces PlacesFor(const host::HostSettings& settings, const host::GameFiles& files,
                              const char* argv0) {
    host::GameDirPlaces places;
    places.configured = settings.dir;
    places.files = files;
    std::error_code ec;
    places.working_dir = std::filesystem::current_path(ec).string();
    places.xdg_data_home = EnvOr("XDG_DATA_HOME");
    places.home = EnvOr("HOME");
    places.data_dirs = host::DataDirsFor(BinaryPath(argv0));
    return places;
}

}  // namespace

int RunKorvelt(int argc, char** argv, ProgramEntry program, const host::GameFiles& files) {
    // A reader that goes away (of standard output, a frame log, a recording or a WAV in a
    // pipe) is a write that fails, said in one line at the end, never an end on the spot.
    std::signal(SIGPIPE, SIG_IGN);
    std::string error;
    host::CommandLine command_line = host::ReadCommandLine(argc, argv, std::getenv);
    std::fputs(command_line.out.c_str(), stdout);
    std::fputs(command_line.err.c_str(), stderr);
    if (!command_line.settings) return command_line.exit_code;
    auto& settings = command_line.settings;
    // Online each side is a person: the computer player plays at one keyboard only.
    if (settings->bot.on && !settings->net.empty())
        return Refuse("KORVELT_BOT: the computer player plays offline only, not with KORVELT_NET");

    host::Script script;
    if (!LoadInput(*settings, script, error)) return Refuse(error);

    const host::GameDir resolved =
        host::ResolveGameDir(PlacesFor(*settings, files, argc > 0 ? argv[0] : nullptr), error);
    if (resolved.dir.empty()) return Refuse(error);
    const std::string& game_dir = resolved.dir;

    // From here a signal ends the program the normal way, a join to a host included, so
    // that the guest's temporary folder goes with it.
    host::InstallEndSignals();
    // What replays that were killed left in the temporary folder goes.
    host::SweepTemporaryFolders("replay");
    host::SessionDir session_dir;
    // Online play: the host waits for its guest before the program starts; the guest
    // plays the host's game, from the host's files in a folder of its own.
    host::NetSetup online(*settings);
    if (!online.Joins() && !session_dir.Prepare(resolved, *settings, error)) return Refuse(error);
    // Before a file is opened for writing: none of them is one the session reads.
    if (const std::string clash = host::OutputOverInput(*settings); !clash.empty()) return Refuse(clash);
    if (const auto stop = online.Connect(session_dir, *settings)) return Stopped(*stop);
    pc::MachineConfig config;
    if (online.Joins()) {
        config.game_dir = online.GuestGameDir();
    } else {
        config.game_dir = session_dir.writable();
        config.read_only_dirs = session_dir.read_only();
    }
    static_cast<pc::MachineShape&>(config) = settings->machine;
    // A PC with the card installed has BLASTER set to match it; one set on this machine
    // is passed on as it is.
    if (const char* blaster = std::getenv("BLASTER"); blaster != nullptr)
        config.environment.emplace_back("BLASTER", blaster);
    else if (config.card.present)
        config.environment.emplace_back("BLASTER", host::BlasterFor(config.card));

    std::unique_ptr<host::HostSession> session;
    if (settings->video == host::VideoKind::None) session = host::MakeHeadlessSession();
    else {
        std::vector<std::string> sprite_dirs = {config.game_dir};
        sprite_dirs.insert(sprite_dirs.end(), config.read_only_dirs.begin(), config.read_only_dirs.end());
        session = host::MakeWindowSession(game_dir, std::move(sprite_dirs));
    }
    if (!session->Open(*settings, std::move(script), error)) return Refuse(error);
    pc::Boot(config, session.get());
    if (const auto stop = online.Start(*session)) {
        pc::Shutdown();
        return Stopped(*stop);
    }
    const int code = pc::RunProgram(program);
    session->Finish(code);
    bool output_failed = session->OutputFailed();
    if (const int lost = pc::StandardOutputError(); lost != 0) {
        std::fprintf(stderr, "korvelt: cannot write standard output (%s)\n", std::strerror(lost));
        output_failed = true;
    }
    pc::Shutdown();
    // A game that ended well whose output was lost ends as an error, for a script to see.
    if (code == 0 && output_failed) return kSettingsError;
    return code;
}
