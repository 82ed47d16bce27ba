#include "host/run.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>

#include "host/capture.h"
#include "host/end_signals.h"
#include "host/game_dir.h"
#include "host/headless_host.h"
#include "host/host_settings.h"
#include "host/options.h"
#include "host/net_files.h"
#include "host/net_session.h"
#include "host/script.h"
#include "host/sdl_host.h"
#include "host/session_dir.h"
#include "platform/machine.h"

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

}  // namespace

int RunKorvelt(int argc, char** argv, ProgramEntry program) {
    std::string error;
    host::CommandLine command_line = host::ReadCommandLine(argc, argv, std::getenv);
    std::fputs(command_line.out.c_str(), stdout);
    std::fputs(command_line.err.c_str(), stderr);
    if (!command_line.settings) return command_line.exit_code;
    auto& settings = command_line.settings;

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

    // Online play: the host waits for its guest before the program starts; the guest
    // plays the host's game, from the host's files in a folder of its own.
    host::net::NetTarget net_target;
    if (!settings->net.empty()) host::net::ParseNetTarget(settings->net, net_target);
    // From here a signal ends the program the normal way, a join to a host included, so
    // that the guest's temporary folder goes with it.
    host::InstallEndSignals();
    // The guest's game is the host's, in a folder of its own: its own directory is not used.
    host::SessionDir session_dir;
    if (net_target.role != host::net::NetTarget::Role::Join &&
        !session_dir.Prepare(resolved, *settings, error))
        return Refuse(error);
    host::net::SessionTimings net_timings;
    net_timings.added_delay_ms = settings->net_delay_ms;
    net_timings.stall_ms = settings->net_stall_ms;
    net_timings.give_up_ms = settings->net_give_up_ms;
    std::unique_ptr<host::net::NetHost> net_host;
    std::unique_ptr<host::net::NetGuest> net_guest;
    host::net::GuestDir guest_dir;
    host::net::GameOffer net_offer;
    if (net_target.role == host::net::NetTarget::Role::Host) {
        host::net::GameOffer offer;
        offer.card = settings->card;
        offer.xms_present = settings->xms_present;
        offer.xms_kb = settings->xms_kb;
        offer.heap_kb = settings->heap_kb;
        std::vector<std::string> layers = {session_dir.writable()};
        layers.insert(layers.end(), session_dir.read_only().begin(), session_dir.read_only().end());
        if (!host::net::CollectGameFiles(layers, offer.files, error)) return Refuse(error);
        net_host = std::make_unique<host::net::NetHost>(KORVELT_VERSION, net_timings);
        if (!net_host->Listen(net_target.host_name, net_target.port, error)) return Refuse(error);
        net_offer = std::move(offer);
    } else if (net_target.role == host::net::NetTarget::Role::Join) {
        if (!guest_dir.Make(error)) return Refuse(error);
        net_guest = std::make_unique<host::net::NetGuest>(KORVELT_VERSION, net_timings);
        // "joining HOST:PORT" on standard output while the host is asked and its files come.
        std::string shown;
        const auto show_join = [&shown](const std::string& line) {
            if (!line.empty() && line != shown) {
                std::printf("%s\n", line.c_str());
                std::fflush(stdout);
            }
            shown = line;
            return !host::EndSignalPending();
        };
        if (!net_guest->Join(net_target.host_name, net_target.port, guest_dir.path(), show_join)) {
            // A signal gave the join up: nothing to say.
            if (net_guest->End().kind == host::net::EndKind::None) return 0;
            std::fprintf(stderr, "korvelt: %s\n", net_guest->End().line.c_str());
            return 1;
        }
        const host::net::Welcome& welcome = net_guest->Settings();
        settings->card = welcome.card;
        settings->xms_present = welcome.xms_present;
        settings->xms_kb = welcome.xms_kb;
        settings->heap_kb = welcome.heap_kb;
    }
    pc::MachineConfig config;
    if (net_guest) {
        config.game_dir = guest_dir.path();
    } else {
        config.game_dir = session_dir.writable();
        config.read_only_dirs = session_dir.read_only();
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
    if (net_host) {
        // The host's start-up text screen says where its guest is awaited until one joins;
        // the program then starts, and clears the screen as it always does.
        pc::WriteHostLine("waiting for a player on port " + std::to_string(net_host->Port()));
        std::fflush(stdout);
        if (!session->AwaitGuest(*net_host, net_offer)) {
            const std::string line = net_host->End().line;
            pc::Shutdown();
            // A signal or the close button gave up the wait; nothing else ends it.
            if (line.empty()) return 0;
            return Refuse(line);
        }
        session->AttachNetHost(net_host.get());
    }
    if (net_guest) session->AttachNetGuest(net_guest.get());
    const int code = pc::RunProgram(program);
    std::fflush(stdout);
    session->Finish(code);
    pc::Shutdown();
    // A game that ended well whose output was lost ends as an error, for a script to see.
    if (code == 0 && session->OutputFailed()) return kSettingsError;
    return code;
}
