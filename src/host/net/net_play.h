// A session's part in online play, one object for each role: the input point, a key
// delivery, a clock read, a frame, the close button and the end. Outside a match the host's
// play streams every point's events to its guest and hands the guest's keys over at its
// next point; the guest's play runs the host's stream as a recording and sends its own keys
// to the host as the guest player's. In a match both sides play it (match_play.h). What
// both do alike (the lines shown, the frame CRCs, the match) is written once, in
// NetPlayCommon.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "host/net/match_play.h"
#include "host/net/net_session.h"
#include "host/session/online_play.h"

namespace host {

// How a side plays: tests' wrong CRC, and its input delay in a match.
struct PlayOptions {
    uint32_t corrupt_frame = 0;
    uint32_t input_delay = net::kAutoDelay;
    std::string stats_path;   // the matches' figures, written there at the end (tests)
};

// What both roles' play share.
class NetPlayCommon {
protected:
    // options.corrupt_frame: tests, this frame's CRC is sent wrong, as a desync would show.
    NetPlayCommon(NetPlaySink& session, MatchSink& match_sink, net::Link& link, bool host,
                  const PlayOptions& options, net::MatchPlay::Role role);
    ~NetPlayCommon() = default;

    // The match's part of OnlinePlay, both roles alike.
    bool InMatchPoint(pc::InputPointKind kind) { return match_.Point(kind); }
    bool InRerun() const { return match_.Rerunning(); }
    bool OwnKeysToMatch(const std::vector<uint8_t>& bytes);
    std::optional<OnlinePlay::MatchFigures> FiguresOfMatch() const;

    // Shows a line of the network's through ShowStatus, each once ("": the wait is
    // over); the ends' wait hook.
    bool ShowNetStatus(const std::string& line);
    // The game goes on: a wait's line shown is taken away.
    void WaitOver();
    // The CRC a frame is compared by.
    uint32_t FrameCrcOf(uint32_t frame_number, const uint8_t* pixels) const;
    uint32_t CorruptedFor(uint32_t frame_number, uint32_t crc) const;
    // The matches' figures to the stats file, when one is named.
    void WriteStats() const;

    NetPlaySink& session_;
    const net::WaitHook status_hook_ = [this](const std::string& line) { return ShowNetStatus(line); };

private:
    uint32_t corrupt_frame_;
    std::string stats_path_;
    std::string status_shown_;

protected:
    net::MatchPlay match_;
};

// The host's: its game, streamed to its guest.
class HostPlay final : public OnlinePlay, private NetPlayCommon {
public:
    HostPlay(NetPlaySink& session, MatchSink& match_sink, net::NetHost& net, const PlayOptions& options);
    HostPlay(const HostPlay&) = delete;
    HostPlay& operator=(const HostPlay&) = delete;

    // Waits for the guest and sends it the game, the text screen showing. False when a
    // signal or the close button gave the wait up.
    bool AwaitGuest(const net::GameOffer& offer);

    bool Guest() const override { return false; }
    std::optional<uint32_t> RoundTripMs() const override;
    bool MatchPoint(pc::InputPointKind kind) override { return InMatchPoint(kind); }
    bool Rerunning() const override { return InRerun(); }
    bool TakeOwnKeys(const std::vector<uint8_t>& bytes) override { return OwnKeysToMatch(bytes); }
    bool TakeOwnClose() override;
    bool MatchEnding() override;
    std::optional<MatchFigures> Figures() const override { return FiguresOfMatch(); }
    // The host's stream moves on to the point (in a match it only counts it: the match's
    // keys go their own way).
    void PointBegins() override;
    // After the point's script events and the session's own input: the guest's keys are
    // handed over, and the player hears once why its guest is gone (a desync ends the
    // game).
    void PointEnds() override;
    void Delivered(const std::vector<uint8_t>& bytes) override { net_.Keys(bytes); }
    void CloseDelivered() override { net_.Close(); }
    uint32_t ClockRead(uint32_t hundredths) override;
    void FrameShown(uint32_t frame_number, const uint8_t* pixels) override;
    void SendOwnKeys(const std::vector<uint8_t>&) override {}
    void Leave() override {}
    void Serve() override { net_.Poll(status_hook_); }
    void Paused(bool on) override { net_.SendPaused(on); }
    // The guest is told, and served until it has the end.
    void Finish() override {
        WriteStats();
        net_.Finish();
    }

private:
    // Says what the guest did: paused, went on, left (a desync ends the game).
    void ShowGuest();

    net::NetHost& net_;
    bool end_shown_ = false;
    bool guest_paused_ = false;   // as last shown
    std::vector<uint8_t> after_match_;   // own keys the match's frames did not take
};

// The guest's: the host's game, played from its stream.
class GuestPlay final : public OnlinePlay, private NetPlayCommon {
public:
    GuestPlay(NetPlaySink& session, MatchSink& match_sink, net::NetGuest& net, const PlayOptions& options);
    GuestPlay(const GuestPlay&) = delete;
    GuestPlay& operator=(const GuestPlay&) = delete;

    bool Guest() const override { return true; }
    std::optional<uint32_t> RoundTripMs() const override;
    bool MatchPoint(pc::InputPointKind kind) override { return InMatchPoint(kind); }
    bool Rerunning() const override { return InRerun(); }
    bool MatchEnding() override;
    std::optional<MatchFigures> Figures() const override { return FiguresOfMatch(); }
    // The host's interval up to the point is taken, its keys delivered (in a match the
    // point is only counted).
    void PointBegins() override;
    // In a match, the match's point ends; a host gone ends the game once all it sent is
    // played.
    void PointEnds() override;
    void Delivered(const std::vector<uint8_t>&) override {}
    void CloseDelivered() override {}
    // The guest reads the host's times instead, in the same order, and gets that back.
    uint32_t ClockRead(uint32_t hundredths) override;
    void FrameShown(uint32_t frame_number, const uint8_t* pixels) override;
    // The guest's own keys, mapped to its player's, go to the host.
    void SendOwnKeys(const std::vector<uint8_t>& bytes) override;
    // The guest's close button: it leaves the game at once, the host plays on.
    [[noreturn]] void Leave() override;
    void Serve() override { net_.Poll(); }
    void Paused(bool on) override { net_.SendPaused(on); }
    // The guest's game ended where the host's did: it first waits for the host's word.
    void Finish() override;

private:
    // The host's interval after the points passed so far, fetched once.
    void TakeHostInterval();
    // The host's game, or the connection, is over: the guest's ends with it.
    [[noreturn]] void EndWithHost();

    net::NetGuest& net_;
    net::GuestKeyMap key_map_;
    uint64_t points_ = 0;
    bool interval_taken_ = false;
    std::deque<uint32_t> host_clocks_;
    uint32_t last_host_clock_ = 0;
};

}  // namespace host
