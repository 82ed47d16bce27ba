// Online play's start (KORVELT_NET). Before the session the host collects its game files
// and listens, or the guest joins in a folder of its own and takes the host's settings;
// once the PC is up the host awaits its guest, and the session plays with the connection.
// The connections and the guest's folder live as long as this object.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/session/host_session.h"
#include "host/settings/host_settings.h"
#include "host/net/net_files.h"
#include "host/net/net_play.h"
#include "host/net/net_session.h"
#include "host/session/session_dir.h"
#include "host/session/temporary_folder.h"

namespace host {

class NetSetup {
public:
    // Why the program does not go on: its exit code, and unless that is 0 a line for
    // standard error.
    struct Stop {
        int code = 0;
        std::string line;
    };

    explicit NetSetup(const HostSettings& settings);

    // The guest plays the host's game, from the host's files: its own directory is not used.
    bool Joins() const { return target_.role == net::NetTarget::Role::Join; }
    // Before the session. The host offers the files of session_dir and listens; the guest
    // joins and takes the host's card and memory into settings.
    std::optional<Stop> Connect(const SessionDir& session_dir, HostSettings& settings);
    // The guest's game directory, once it has joined.
    const std::string& GuestGameDir() const { return guest_dir_.path(); }
    // Once the PC is up: the host's text screen says where its guest is awaited until one
    // joins; then the session plays with the host's or the guest's end.
    std::optional<Stop> Start(HostSession& session);

private:
    net::NetTarget target_;
    net::SessionTimings timings_;
    PlayOptions play_options_;
    std::unique_ptr<net::NetHost> host_;
    std::unique_ptr<net::NetGuest> guest_;
    TemporaryFolder guest_dir_;   // the host's files, the guest's game directory
    net::GameOffer offer_;
    // The session's part in the game, of the one role, attached to it once connected.
    std::unique_ptr<HostPlay> host_play_;
    std::unique_ptr<GuestPlay> guest_play_;
};

}  // namespace host
