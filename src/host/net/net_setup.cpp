#include "host/net/net_setup.h"

#include <cstdio>
#include <vector>

#include "host/session/end_signals.h"
#include "platform/machine.h"

namespace host {

namespace {
// A game that cannot be offered, or a folder not made, stops the program as settings
// that cannot start it do; a host that could not be joined as a networked game's fault.
constexpr int kCannotStart = 2;
constexpr int kJoinFailed = 1;
// The guest's folders in the temporary folder: korvelt-guest-XXXXXX.
constexpr const char* kGuestFolder = "guest";
}

NetSetup::NetSetup(const HostSettings& settings) {
    play_options_.corrupt_frame = settings.net_corrupt_frame;
    play_options_.stats_path = settings.net_stats_path;
    play_options_.input_delay = settings.net_input_delay == HostSettings::kAutoInputDelay
                                    ? net::kAutoDelay
                                    : settings.net_input_delay;
    if (!settings.net.empty()) net::ParseNetTarget(settings.net, target_);
    timings_.added_delay_ms = settings.net_delay_ms;
    timings_.stall_ms = settings.net_stall_ms;
    timings_.give_up_ms = settings.net_give_up_ms;
}

std::optional<NetSetup::Stop> NetSetup::Connect(const SessionDir& session_dir, HostSettings& settings) {
    std::string error;
    if (target_.role == net::NetTarget::Role::Host) {
        offer_.shape = settings.machine;
        std::vector<std::string> layers = {session_dir.writable()};
        layers.insert(layers.end(), session_dir.read_only().begin(), session_dir.read_only().end());
        if (!net::CollectGameFiles(layers, session_dir.files(), offer_.files, error)) return Stop{kCannotStart, error};
        host_ = std::make_unique<net::NetHost>(KORVELT_VERSION, timings_);
        if (!host_->Listen(target_.host_name, target_.port, error)) return Stop{kCannotStart, error};
    } else if (target_.role == net::NetTarget::Role::Join) {
        // A guest killed outright left its folder behind, held by nobody.
        SweepTemporaryFolders(kGuestFolder);
        if (!guest_dir_.Make(kGuestFolder, error)) return Stop{kCannotStart, error};
        guest_ = std::make_unique<net::NetGuest>(KORVELT_VERSION, timings_);
        // "joining HOST:PORT" on standard output while the host is asked and its files come.
        std::string shown;
        const auto show_join = [&shown](const std::string& line) {
            if (!line.empty() && line != shown) {
                std::printf("%s\n", line.c_str());
                std::fflush(stdout);
            }
            shown = line;
            return !EndSignalPending();
        };
        if (!guest_->Join(target_.host_name, target_.port, guest_dir_.path(), show_join)) {
            // A signal gave the join up: nothing to say.
            if (guest_->End().kind == net::EndKind::None) return Stop{};
            return Stop{kJoinFailed, guest_->End().line};
        }
        const net::Welcome& welcome = guest_->Settings();
        static_cast<pc::MachineShape&>(settings.machine) = welcome.shape;
    }
    return std::nullopt;
}

std::optional<NetSetup::Stop> NetSetup::Start(HostSession& session) {
    if (host_) {
        host_play_ = std::make_unique<HostPlay>(session.OnlineSink(), session.OnlineMatchSink(), *host_, play_options_);
        session.AttachOnline(*host_play_);
        // The program then starts, and clears the screen as it always does.
        pc::WriteHostLine("waiting for a player on port " + std::to_string(host_->Port()));
        std::fflush(stdout);
        if (!host_play_->AwaitGuest(offer_)) {
            // A signal or the close button gave up the wait; nothing else ends it.
            const std::string& line = host_->End().line;
            return Stop{line.empty() ? 0 : kCannotStart, line};
        }
    }
    if (guest_) {
        guest_play_ = std::make_unique<GuestPlay>(session.OnlineSink(), session.OnlineMatchSink(), *guest_, play_options_);
        session.AttachOnline(*guest_play_);
    }
    return std::nullopt;
}

}  // namespace host
