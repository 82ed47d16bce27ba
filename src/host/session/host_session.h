// What both hosts share: the input script, the recording, the frame log and the WAV file,
// the bookkeeping of input points, and a part in online play (online_play.h). A host is one
// subclass; the PC sees only pc::Host.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/session/frame_log.h"
#include "host/session/online_play.h"
#include "host/settings/host_settings.h"
#include "host/session/recorder.h"
#include "host/session/script.h"
#include "host/session/script_player.h"
#include "host/session/wav_writer.h"
#include "platform/host.h"

namespace host {

class HostSession : public pc::Host, protected ScriptSink, protected NetPlaySink {
public:
    // Opens the files the settings name and starts the script. False, with error set, when
    // something cannot be opened.
    virtual bool Open(const HostSettings& settings, Script script, std::string& error);
    // The program has ended: files are completed, the window closes.
    virtual void Finish(int code);
    // An output file could not be written whole, or a shot was not taken: each said so in
    // a line on standard error.
    bool OutputFailed() const { return output_failed_; }

    // Online play: the host's or the guest's end, attached once the game is connected,
    // and what it asks of this session.
    void AttachOnline(OnlinePlay& play) { online_ = &play; }
    NetPlaySink& OnlineSink() { return *this; }

    void ProgramEnding(int code) override { Finish(code); }
    void AudioOut(const pc::AudioBlock& block) override;
    // The WAV file is the one taker here; a host with a sound device takes it too.
    bool TakesAudio() override { return wav_.IsOpen(); }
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
    // host's own input handed over, online play taking its part before and after them.
    // frame: a ShowScreen's.
    void PassPoint(bool frame);
    // The host's own input (the script, the keyboard, the pads): to the keyboard, or, for
    // a guest, sent to the host as the guest player's keys.
    void OwnInput(const std::vector<uint8_t>& bytes);
    // Serves the network while a wait waits in real time (a host's guest, a guest's host),
    // so that neither side takes the other for gone.
    void ServeNetwork() { online_->Serve(); }
    // Ends the program as Ctrl-Break does, for a script that can never go on.
    [[noreturn]] void EndScript();
    // A signal asked the program to end: the close button is pressed. True when it was.
    bool TakeSignal();
    // Reports an output's failure (what: the setting or the kind of file); "" is none.
    void OutputError(const char* what, const std::string& error);

    // NetPlaySink. Deliver and DeliverClose are the one way in for keys and the close
    // button (recorded, streamed to a guest).
    void Deliver(const std::vector<uint8_t>& bytes) override;
    void DeliverClose() override;
    void ShowStatus(const std::string& line) override;
    bool NetWait(const std::string& status) override { (void)status; return true; }
    bool Ending() const override { return ending_; }
    void SetEnding() override { ending_ = true; }

    // ScriptSink
    void FeedKeys(const std::vector<uint8_t>& bytes) override;
    // The close button: a guest leaves the game; otherwise the program is told.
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

    OnlinePlay& Online() const { return *online_; }

private:
    OfflinePlay offline_;
    OnlinePlay* online_ = &offline_;
    Recorder recorder_;
    FrameLog frame_log_;
    WavWriter wav_;
    int64_t clock_offset_ms_ = 0;   // set by the script's `clock`
};

}  // namespace host
