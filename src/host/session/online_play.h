// The session's part in online play, seen from the session: what it tells the network at
// each place online play takes part (the input point, a key delivery, a clock read, a
// frame, the close button and the end), and what the network asks of the session back.
// The network's ends implement OnlinePlay (net/net_play.h); the wiring attaches one to the
// session. A session with none attached plays alone (OfflinePlay).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

// What online play asks of the session it plays in.
class NetPlaySink {
public:
    // Key bytes to the keyboard controller, recorded and streamed as the session's own.
    virtual void Deliver(const std::vector<uint8_t>& bytes) = 0;
    // The close button as the program sees it, recorded and streamed.
    virtual void DeliverClose() = 0;
    // A line of the network's for the player: on standard error; a window may show it too.
    // "" when the wait whose line was shown is over.
    virtual void ShowStatus(const std::string& line) = 0;
    // Called while the network keeps the program waiting (status: the line of the wait,
    // or ""): a window serves its events meanwhile. False when the player closed it.
    virtual bool NetWait(const std::string& status) = 0;
    // The program is ending: nothing more ends it again.
    virtual bool Ending() const = 0;
    virtual void SetEnding() = 0;

protected:
    ~NetPlaySink() = default;
};

// What the session tells online play.
class OnlinePlay {
public:
    // The session is the guest's: its own keys go to the host (SendOwnKeys), and its close
    // button leaves the game (Leave).
    virtual bool Guest() const = 0;
    // The round trip to the other side, ms; nullopt offline and once the connection has
    // ended.
    virtual std::optional<uint32_t> RoundTripMs() const = 0;
    // An input point passes, after it is recorded.
    virtual void PointBegins() = 0;
    // After the point's script events and the session's own input.
    virtual void PointEnds() = 0;
    // Key bytes went to the keyboard.
    virtual void Delivered(const std::vector<uint8_t>& bytes) = 0;
    // The close button went to the program.
    virtual void CloseDelivered() = 0;
    // The time of day read, hundredths: what the program is to read.
    virtual uint32_t ClockRead(uint32_t hundredths) = 0;
    // A frame shown.
    virtual void FrameShown(uint32_t frame_number, const uint8_t* pixels) = 0;
    // The guest's own keys.
    virtual void SendOwnKeys(const std::vector<uint8_t>& bytes) = 0;
    // The guest's close button: it leaves the game, and the program ends.
    virtual void Leave() = 0;
    // Serves the network while a wait waits in real time.
    virtual void Serve() = 0;
    // The player paused the game (on), or went on: the other side is told.
    virtual void Paused(bool on) = 0;
    // The program has ended.
    virtual void Finish() = 0;

protected:
    ~OnlinePlay() = default;
};

// Playing alone: every call leaves things as they are.
class OfflinePlay final : public OnlinePlay {
public:
    bool Guest() const override { return false; }
    std::optional<uint32_t> RoundTripMs() const override { return std::nullopt; }
    void PointBegins() override {}
    void PointEnds() override {}
    void Delivered(const std::vector<uint8_t>&) override {}
    void CloseDelivered() override {}
    uint32_t ClockRead(uint32_t hundredths) override { return hundredths; }
    void FrameShown(uint32_t, const uint8_t*) override {}
    void SendOwnKeys(const std::vector<uint8_t>&) override {}
    void Leave() override {}
    void Serve() override {}
    void Paused(bool) override {}
    void Finish() override {}
};

}  // namespace host
