// What both hosts share: the input script, the recording, the frame log and the WAV file,
// and the bookkeeping of input points. A host is one subclass; the PC sees only pc::Host.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "host/frame_log.h"
#include "host/host_settings.h"
#include "host/net_session.h"
#include "host/recorder.h"
#include "host/script.h"
#include "host/script_player.h"
#include "host/wav_writer.h"
#include "platform/host.h"

namespace host {

class HostSession : public pc::Host, protected ScriptSink {
public:
    // Opens the files the settings name and starts the script. False, with error set, when
    // something cannot be opened.
    virtual bool Open(const HostSettings& settings, Script script, std::string& error);
    // The program has ended: files are completed, the window closes.
    virtual void Finish(int code);
    // An output file could not be written whole, or a shot was not taken: each said so in
    // a line on standard error.
    bool OutputFailed() const { return output_failed_; }

    // Online play: as the host, every point's events also go to the guest and its keys
    // come in at the next point; as the guest, the host's stream is played as a recording
    // and the script's keys go to the host as the guest player's.
    void AttachNetHost(net::NetHost* net) { net_host_ = net; }
    // The host waits for its guest and sends it the game, the text screen showing. False
    // when a signal or the close button gave the wait up.
    bool AwaitGuest(net::NetHost& net, const net::GameOffer& offer);
    void AttachNetGuest(net::NetGuest* net);
    // Online: the round trip to the other side, ms; nullopt offline and once the connection
    // has ended.
    std::optional<uint32_t> NetRoundTripMs() const;

    void ProgramEnding(int code) override { Finish(code); }
    void AudioOut(const pc::AudioBlock& block) override;
    uint32_t TimeOfDayHundredths() override;
    void FrameShown(const pc::DisplayView& view, uint32_t frame_number) override;
    void DisplayChanged(const pc::DisplayView& view) override { display_ = view; }
    void InputPoint(pc::InputPointKind kind) override;

protected:
    // Called by FrameShown after the frame is logged: present it and pace it.
    virtual void PresentFrame() = 0;
    // Time of day before a script's `clock` moves it, in ms since midnight.
    virtual uint64_t BaseTimeOfDayMs() = 0;
    // After the script's events of a point: the host hands over its own input.
    virtual void PointPassed() {}
    // The console read found no key: the point has passed; wait until input arrives.
    virtual void WaitForKey() = 0;

    // An input point passes: recorded, counted by the script, the script's events and the
    // host's own input handed over, then a guest's keys. frame: a ShowScreen's.
    void PassPoint(bool frame);
    // The host's own input (the script, the keyboard, the pads): to the keyboard, or, for
    // a guest, sent to the host as the guest player's keys.
    void OwnInput(const std::vector<uint8_t>& bytes);
    // Key bytes to the keyboard controller (recorded, sent to a guest): the one way in.
    void Deliver(const std::vector<uint8_t>& bytes);
    // A line of the network's for the player, each shown once: on standard error; a
    // window may show it too.
    virtual void ShowStatus(const std::string& line);
    // Called while the network keeps the program waiting (status: the line of the wait,
    // or ""): a window serves its events meanwhile. False when the player closed it.
    virtual bool NetWait(const std::string& status) { (void)status; return true; }
    // Serves the network while a key wait waits in real time (a host's guest, a guest's
    // host), so that neither side takes the other for gone.
    void ServeNetwork();
    // Ends the program as Ctrl-Break does, for a script that can never go on.
    [[noreturn]] void EndScript();
    // A signal asked the program to end: the close button is pressed. True when it was.
    bool TakeSignal();
    // Reports an output's failure (what: the setting or the kind of file); "" is none.
    void OutputError(const char* what, const std::string& error);

    // ScriptSink
    void FeedKeys(const std::vector<uint8_t>& bytes) override;
    void PressClose() override;
    void SetTimeOfDay(uint32_t hundredths) override;
    void TakeShot(const std::string& path) override;
    void SkipShot(const std::string& path) override;

    HostSettings settings_;
    ScriptPlayer player_;
    bool ending_ = false;        // the program is ending: nothing more ends it again
    bool finished_ = false;
    pc::DisplayView display_;         // what the display shows, as the PC last told it
    bool delivered_ = false;          // key bytes went out at the current point
    bool output_failed_ = false;
    net::NetGuest* net_guest_ = nullptr;

private:
    // The guest: the host's interval after the points passed so far, fetched once.
    void TakeHostInterval();
    // Shows a line of the network's through ShowStatus, each once; the sessions' wait hook.
    bool ShowNetStatus(const std::string& line);
    std::string status_shown_;
    const net::WaitHook status_hook_ = [this](const std::string& line) { return ShowNetStatus(line); };
    bool net_end_shown_ = false;
    bool closing_from_host_ = false;
    net::NetHost* net_host_ = nullptr;
    std::optional<net::GuestKeyMap> key_map_;
    uint64_t guest_points_ = 0;
    bool interval_taken_ = false;
    std::deque<uint32_t> host_clocks_;
    uint32_t last_host_clock_ = 0;

    Recorder recorder_;
    FrameLog frame_log_;
    WavWriter wav_;
    int64_t clock_offset_ms_ = 0;   // set by the script's `clock`
};

}  // namespace host
