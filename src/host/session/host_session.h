// The session, the one pc::Host of a run: the input script, the recording, the frame log and
// the WAV file, the bookkeeping of input points, the key wait, and a part in online play
// (online_play.h). What differs between a window and no window is the session's part
// (SessionPart): its clock, its pace, its own input and outputs.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/session/bot.h"
#include "host/session/frame_log.h"
#include "host/session/match_clock.h"
#include "host/session/match_outputs.h"
#include "host/session/online_play.h"
#include "host/session/recorder.h"
#include "host/session/script.h"
#include "host/session/script_player.h"
#include "host/session/wav_writer.h"
#include "host/settings/host_settings.h"
#include "platform/host.h"

namespace host {

class HostSession;

// What the window or the headless part does for the session, at the places they differ.
class SessionPart {
public:
    virtual ~SessionPart() = default;
    // Before the session opens its files. False, with error set, when the part cannot start.
    virtual bool Open(HostSession& session, const HostSettings& settings, std::string& error) = 0;
    // The session has ended, or did not open: what the part opened closes.
    virtual void Close() {}

    virtual uint64_t NowMicros() = 0;
    virtual void Delay(uint32_t ms) = 0;
    // Time of day before a script's `clock` moves it, in ms since midnight.
    virtual uint64_t BaseTimeOfDayMs() = 0;
    // A frame was shown and logged: present it and pace it.
    virtual void PresentFrame() = 0;
    // After the script's events of a point: the part hands over its own input.
    virtual void PointPassed() {}
    // The program waits for a key; each turn of the wait waits once for input, until the
    // script's deadline when it has one. False when no input can come.
    virtual void KeyWaitBegins() {}
    virtual bool AwaitInput(std::optional<uint64_t> deadline) = 0;
    // After a turn of the wait and the script's events due by then.
    virtual void InputAwaited() {}
    // While the network keeps the program waiting (status: the line of the wait, or "");
    // false when the player closed the window.
    virtual bool NetWait(const std::string& status) {
        (void)status;
        return true;
    }
    // A line of the network's for the player, after it went to standard error; "" when the
    // wait whose line was shown is over.
    virtual void ShowStatus(const std::string& line) { (void)line; }
    virtual void DisplayChanged() {}
    // The part takes the card's output too (an audio device).
    virtual bool TakesAudio() { return false; }
    virtual void AudioOut(const pc::AudioBlock& block) { (void)block; }
    // Whether the part's time is real time (a networked match's clock is paced to it).
    virtual bool RealTime() const { return true; }
    // Waits up to ms of real time, serving the window's events (a networked match paces
    // itself, or waits for the other side's keys).
    virtual void Idle(uint32_t ms) = 0;
    // A networked match's delay is about to pass on the match's own clock.
    virtual void MatchDelay() {}
    // The part's clock goes on from now_us (a networked match's clock, after the match).
    virtual void ResumeClock(uint64_t now_us) = 0;
};

class HostSession final : public pc::Host, ScriptSink, NetPlaySink, MatchSink {
public:
    explicit HostSession(std::unique_ptr<SessionPart> part) : part_(std::move(part)) {}
    ~HostSession() override;
    HostSession(const HostSession&) = delete;
    HostSession& operator=(const HostSession&) = delete;

    // Opens the part, the files the settings name and starts the script. False, with error
    // set, when something cannot be opened.
    bool Open(const HostSettings& settings, Script script, std::string& error);
    // The program has ended: files are completed, the part closes.
    void Finish(int code);
    // An output file could not be written whole, or a shot was not taken: each said so in
    // a line on standard error.
    bool OutputFailed() const { return output_failed_; }

    // Online play: the host's or the guest's end, attached once the game is connected,
    // and what it asks of this session.
    void AttachOnline(OnlinePlay& play) { online_ = &play; }
    NetPlaySink& OnlineSink() { return *this; }
    MatchSink& OnlineMatchSink() { return *this; }
    // A networked match runs on its own clock, which paces it: the part keeps no pace.
    bool MatchClockOn() const { return match_clock_.On(); }
    const OnlinePlay& Online() const { return *online_; }

    // pc::Host
    uint64_t NowMicros() override { return match_clock_.On() ? match_clock_.Now() : part_->NowMicros(); }
    void Delay(uint32_t ms) override;
    bool SavableFramesEnding() override { return online_->MatchEnding(); }
    void ProgramEnding(int code) override { Finish(code); }
    void AudioOut(const pc::AudioBlock& block) override;
    bool TakesAudio() override { return wav_.IsOpen() || part_->TakesAudio(); }
    uint32_t TimeOfDayHundredths() override;
    void FrameShown(const pc::DisplayView& view, uint32_t frame_number) override;
    void DisplayChanged(const pc::DisplayView& view) override;
    void InputPoint(pc::InputPointKind kind) override;

    // For the part.
    const HostSettings& settings() const { return settings_; }
    // What the display shows, as the PC last told it.
    const pc::DisplayView& display() const { return display_; }
    // The part's own input (the keyboard, the pads): to the keyboard, or, for a guest,
    // sent to the host as the guest player's keys.
    void OwnInput(const std::vector<uint8_t>& bytes);
    // The close button: a guest leaves the game; otherwise the program is told.
    void PressClose() override;
    // The player paused the game (on), or went on: online, the other side is told.
    void Paused(bool on) { online_->Paused(on); }
    // Serves the network while a wait waits in real time (a host's guest, a guest's host),
    // so that neither side takes the other for gone.
    void ServeNetwork() { online_->Serve(); }
    // A signal asked the program to end: the close button is pressed. True when it was.
    bool TakeSignal();
    // Reports an output's failure (what: the setting or the kind of file); "" is none.
    void OutputError(const char* what, const std::string& error);
    // The script has run out while the program goes on, where nothing else can give it
    // input (a headless delay): the program is to end.
    bool ScriptSpent() const;
    // Ends the program as Ctrl-Break does, for a script that can never go on.
    [[noreturn]] void EndScript();

private:
    // An input point passes: recorded, counted by the script (a frame's apart from the
    // others), the script's events and the part's own input handed over, online play taking
    // its part before and after them.
    void PassPoint(pc::InputPointKind kind);
    // The console read found no key: the point has passed; wait until input arrives.
    void WaitForKey();

    // NetPlaySink. Deliver and DeliverClose are the one way in for keys and the close
    // button (recorded, streamed to a guest).
    void Deliver(const std::vector<uint8_t>& bytes) override;
    void DeliverClose() override;
    void ShowStatus(const std::string& line) override;
    bool NetWait(const std::string& status) override;
    bool Ending() const override { return ending_; }
    void SetEnding() override { ending_ = true; }

    // MatchSink
    void StartMatchClock(uint64_t now_us) override { match_clock_.Start(now_us, part_->RealTime()); }
    void SetMatchClock(uint64_t now_us) override { match_clock_.Set(now_us); }
    void SlowMatchClock(uint32_t us) override { match_clock_.Slow(us); }
    void StopMatchClock() override;
    void Rerun(bool on) override;
    void Feed(const std::vector<uint8_t>& bytes, bool close) override;
    void Restored(uint32_t frame) override { match_outputs_.Restored(frame); }
    void Confirm(uint32_t before_frame) override;
    void IdleMs(uint32_t ms) override { part_->Idle(ms); }
    // Lets a networked match's time pass on its clock.
    void MatchTimePasses(uint64_t us);

    // ScriptSink
    void FeedKeys(const std::vector<uint8_t>& bytes) override;
    void SetTimeOfDay(uint32_t hundredths) override;
    void TakeShot(const std::string& path) override;
    void SkipShot(const std::string& path) override;

    std::unique_ptr<SessionPart> part_;
    HostSettings settings_;
    ScriptPlayer player_;
    bool ending_ = false;        // the program is ending: nothing more ends it again
    bool finished_ = false;
    pc::DisplayView display_;
    bool delivered_ = false;     // key bytes went out at the current point
    bool output_failed_ = false;
    OfflinePlay offline_;
    OnlinePlay* online_ = &offline_;
    Recorder recorder_;
    FrameLog frame_log_;
    WavWriter wav_;
    int64_t clock_offset_ms_ = 0;   // set by the script's `clock`
    // The computer player, when one plays: it sees each frame and hands its keys over at
    // the point after it, recorded and delivered as any other keys. A replay holds them.
    std::unique_ptr<Bot> bot_;
    bool bot_delivering_ = false;
    // A networked match: its clock, its outputs until confirmed, and whether its frames
    // are being played again.
    MatchClock match_clock_;
    MatchOutputs match_outputs_;
    bool in_match_ = false;
    bool rerun_ = false;
    uint32_t shown_frame_ = 0;   // the number of the last frame shown
};

}  // namespace host
