// A session's part in online play, at each place it takes part: the input point, a key
// delivery, a clock read, a frame, the close button and the end. As the host, every
// point's events also go to the guest and its keys come in at the next point; as the
// guest, the host's stream is played as a recording and the session's own keys go to the
// host as the guest player's. With neither end attached the session plays alone: every
// call leaves things as they are (SendOwnKeys and Leave are the guest's alone).
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "host/net/net_session.h"
#include "host/session/online_play.h"

namespace host {

class NetPlay final : public OnlinePlay {
public:
    explicit NetPlay(NetPlaySink& session) : session_(session) {}
    NetPlay(const NetPlay&) = delete;
    NetPlay& operator=(const NetPlay&) = delete;

    // The host waits for its guest and sends it the game, the text screen showing; then
    // the session plays with it. False when a signal or the close button gave the wait up.
    // corrupt_frame: tests, this frame's CRC is sent wrong, as a desync would show.
    bool HostGame(net::NetHost& net, const net::GameOffer& offer, uint32_t corrupt_frame);
    // The session plays the game the guest joined.
    void JoinGame(net::NetGuest& net, uint32_t corrupt_frame);

    bool Guest() const override { return guest_ != nullptr; }
    // The round trip to the other side, ms; nullopt offline and once the connection has
    // ended.
    std::optional<uint32_t> RoundTripMs() const override;

    // An input point passes, after it is recorded: the host's stream moves on to it; the
    // guest takes the host's interval up to it, its keys delivered.
    void PointBegins() override;
    // After the point's script events and the session's own input: the host hands over
    // its guest's keys, and says once why its guest is gone (a desync ends the game).
    void PointEnds() override;
    // Key bytes went to the keyboard: the host streams them.
    void Delivered(const std::vector<uint8_t>& bytes) override;
    // The close button went to the program: the host streams it.
    void CloseDelivered() override;
    // The time of day read, hundredths: the host streams it; the guest reads the host's
    // instead, in the same order, and gets that back.
    uint32_t ClockRead(uint32_t hundredths) override;
    // A frame shown: its CRC goes to the other side to be compared.
    void FrameShown(uint32_t frame_number, const uint8_t* pixels) override;
    // The guest's own keys, mapped to its player's, go to the host.
    void SendOwnKeys(const std::vector<uint8_t>& bytes) override;
    // The guest's close button: it leaves the game at once, the host plays on.
    [[noreturn]] void Leave() override;
    // Serves the network: the host's guest, or the guest's host.
    void Serve() override;
    // The program has ended: the other side is told. A guest's ended where the host's
    // did, and first waits for the host's word.
    void Finish() override;

private:
    // The guest: the host's interval after the points passed so far, fetched once.
    void TakeHostInterval();
    // Shows a line of the network's through ShowStatus, each once; the ends' wait hook.
    bool ShowNetStatus(const std::string& line);

    NetPlaySink& session_;
    net::NetHost* host_ = nullptr;
    net::NetGuest* guest_ = nullptr;
    uint32_t corrupt_frame_ = 0;
    std::string status_shown_;
    const net::WaitHook status_hook_ = [this](const std::string& line) { return ShowNetStatus(line); };
    bool end_shown_ = false;
    std::optional<net::GuestKeyMap> key_map_;
    uint64_t guest_points_ = 0;
    bool interval_taken_ = false;
    std::deque<uint32_t> host_clocks_;
    uint32_t last_host_clock_ = 0;
};

}  // namespace host
