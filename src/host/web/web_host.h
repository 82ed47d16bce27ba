// The web host: the page's canvas, keyboard, pads and sound, the game's speed from the
// page's clock, pause on the Pause key and while the page is hidden. With an input script
// (the page's settings) it plays it as the headless host does, on the virtual clock and
// with the same frame log, so that a browser can be held to the same frames.
//
// The program blocks at its input points; at each the host hands the browser its turn
// (page::Sleep), so the page draws and takes its events while the game waits.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/session/headless_clock.h"
#include "host/session/png_writer.h"
#include "host/session/script.h"
#include "host/session/script_player.h"
#include "host/web/page_keys.h"
#include "host/web/page_pads.h"
#include "platform/host.h"

namespace host {

class WebHost final : public pc::Host, private ScriptSink {
public:
    // script: played on the virtual clock when it has commands; otherwise the page's own
    // keyboard and pads play on the page's clock. frame_log: each frame's line goes to the page.
    WebHost(Script script, bool frame_log);

    uint64_t NowMicros() override;
    uint32_t TimeOfDayHundredths() override;
    void Delay(uint32_t ms) override;
    void InputPoint(pc::InputPointKind kind) override;
    void FrameShown(const pc::DisplayView& view, uint32_t frame_number) override;
    void DisplayChanged(const pc::DisplayView& view) override;
    void AudioOut(const pc::AudioBlock& block) override;
    bool TakesAudio() override;
    void ProgramEnding(int code) override;

private:
    // ScriptSink
    void FeedKeys(const std::vector<uint8_t>& bytes) override;
    void PressClose() override;
    void SetTimeOfDay(uint32_t hundredths) override;
    void TakeShot(const std::string& path) override;

    // The scripted session's waits, as the headless host's.
    void ScriptDelay(uint32_t ms);
    void ScriptWaitForKey();
    [[noreturn]] void EndScript();

    // The page's: lets time pass until until_us, the card served and the browser given
    // its turns; the page's events are taken meanwhile.
    void WaitUntil(uint64_t until_us);
    // The browser's turn, at least every kTurnEveryUs, and the page's input taken.
    void Turn(uint32_t sleep_ms);
    void TakePageInput();
    void Pause();
    void Draw();
    void DrawCursor(RgbImage& image) const;

    bool scripted_;
    bool frame_log_;
    ScriptPlayer player_;
    std::unique_ptr<HeadlessClock> clock_ = MakeHeadlessClock(ClockKind::Virtual);
    int64_t clock_offset_ms_ = 0;   // set by the script's `clock`
    bool delivered_ = false;        // key bytes went out at the current point
    bool ending_ = false;

    PageKeyboard keyboard_;
    PagePads pads_;
    bool paused_ = false;        // Pause was pressed
    bool in_pause_ = false;      // the PC stands still (Pause, or the page hidden)
    bool pause_asked_ = false;
    uint64_t paused_us_ = 0;
    uint64_t last_turn_us_ = 0;
    uint64_t last_text_draw_us_ = 0;
    int64_t day_start_ms_ = 0;

    pc::DisplayView display_;
    std::array<uint32_t, 256> colours_{};   // RGBA of the palette's entries
    std::vector<uint8_t> rgba_;
};

}  // namespace host
