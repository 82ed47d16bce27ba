#include "host/web/web_host.h"

#include <cstdio>
#include <ctime>

#include "host/session/console_font.h"
#include "host/session/display.h"
#include "host/session/png_writer.h"
#include "host/web/crc32.h"
#include "host/web/page_bridge.h"
#include "platform/machine.h"

namespace host {

namespace {

constexpr int64_t kMsPerDay = int64_t(kHundredthsPerDay) * 10;
// The least time of one ShowScreen, as in the window, so that game speed 0 stays playable.
constexpr uint64_t kFrameUs = 10000;
// The browser gets its turn at least this often, so the page draws and answers.
constexpr uint64_t kTurnEveryUs = 20000;
// A scripted session runs as fast as it can; the page still answers a few times a second.
constexpr uint64_t kScriptTurnEveryUs = 100000;
// The longest single sleep of a wait: input is taken between them.
constexpr uint32_t kWaitStepMs = 5;
// A paused game looks at the page's keys this often.
constexpr uint32_t kPausedStepMs = 50;
// The text cursor's grey, a 6-bit DAC value, as the window's.
constexpr uint8_t kCursorGrey = 42;
// Text written in bursts is drawn at most every few frames' time.
constexpr uint64_t kTextRedrawUs = 30000;

int64_t LocalTimeOfDayMs(double page_ms) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const int64_t ms_in_second = int64_t(page_ms) % 1000;
    return (int64_t(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec) * 1000 + ms_in_second;
}

}  // namespace

WebHost::WebHost(Script script, bool frame_log)
    : scripted_(!script.commands.empty() || script.file != nullptr), frame_log_(frame_log) {
    day_start_ms_ = LocalTimeOfDayMs(page::NowMs());
    player_.Start(std::move(script), this, NowMicros());
}

uint64_t WebHost::NowMicros() {
    if (scripted_) return clock_->NowMicros();
    return uint64_t(page::NowMs() * 1000.0) - paused_us_;
}

uint32_t WebHost::TimeOfDayHundredths() {
    const int64_t base = scripted_ ? int64_t(NowMicros() / 1000) : day_start_ms_ + int64_t(NowMicros() / 1000);
    int64_t ms = (base + clock_offset_ms_) % kMsPerDay;
    if (ms < 0) ms += kMsPerDay;
    return uint32_t(ms / 10);
}

void WebHost::SetTimeOfDay(uint32_t hundredths) {
    const int64_t base = scripted_ ? int64_t(NowMicros() / 1000) : day_start_ms_ + int64_t(NowMicros() / 1000);
    clock_offset_ms_ = int64_t(hundredths) * 10 - base % kMsPerDay;
}

void WebHost::Delay(uint32_t ms) {
    if (scripted_) ScriptDelay(ms);
    else WaitUntil(NowMicros() + uint64_t(ms) * 1000);
}

void WebHost::InputPoint(pc::InputPointKind kind) {
    delivered_ = false;
    const bool frame = kind == pc::InputPointKind::Frame;
    if (frame) player_.FrameCompleted(NowMicros());
    else player_.InputPoint(NowMicros());
    if (scripted_) {
        Turn(0);
        if (kind == pc::InputPointKind::KeyWait) ScriptWaitForKey();
        return;
    }
    TakePageInput();
    if (kind != pc::InputPointKind::KeyWait) return;
    Draw();
    for (;;) {
        if (delivered_ || pc::KeyboardHolding() || pc::ClosePressed()) return;
        WaitUntil(NowMicros() + kWaitStepMs * 1000);
    }
}

void WebHost::FrameShown(const pc::DisplayView& view, uint32_t frame_number) {
    const uint64_t started_us = NowMicros();
    display_ = view;
    char line[32] = "";
    if (frame_log_) std::snprintf(line, sizeof line, "%u %08x", frame_number, Crc32Of(view.pixels, pc::kScreenBytes));
    page::Frame(frame_number, line);
    // A scripted session is drawn when the browser gets its turn, which is when a page
    // shows anything.
    if (scripted_) return;
    Draw();
    WaitUntil(started_us + kFrameUs);
}

void WebHost::DisplayChanged(const pc::DisplayView& view) {
    display_ = view;
    if (NowMicros() - last_text_draw_us_ >= kTextRedrawUs) Draw();
}

void WebHost::AudioOut(const pc::AudioBlock& block) {
    page::Sound(block.samples, block.count, block.rate_hz, block.sixteen_bit);
}

// Asked as a transfer starts, and the card's auto-initialised transfer may last the whole
// session: the output is always taken, and the page drops it until its sound has started.
bool WebHost::TakesAudio() { return true; }

void WebHost::ProgramEnding(int code) {
    if (ending_) return;
    ending_ = true;
    Draw();
    // What the game wrote reaches the browser's store before the page says it has ended.
    page::SyncSaves(false);
    while (!page::SavesSynced()) page::Sleep(kWaitStepMs);
    page::Ended(code);
}

void WebHost::FeedKeys(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return;
    for (uint8_t b : bytes) pc::FeedKeyboard(b);
    delivered_ = true;
}

void WebHost::PressClose() {
    pc::PressClose();
    delivered_ = true;
}

void WebHost::TakeShot(const std::string& path) {
    std::fprintf(stderr, "shot: %s not taken in the page\n", QuoteValue(path).c_str());
}

void WebHost::ScriptDelay(uint32_t ms) {
    if (!ending_ && !pc::ProgramFinishing() && player_.Exhausted()) EndScript();
    clock_->AdvanceTo(NowMicros() + uint64_t(ms) * 1000);
}

void WebHost::ScriptWaitForKey() {
    for (;;) {
        if (delivered_ || pc::KeyboardHolding() || pc::ClosePressed()) return;
        // A wait while the program waits for a key lets its time pass at once.
        if (const auto deadline = player_.WaitDeadline()) {
            clock_->AdvanceTo(*deadline);
            player_.CompleteWait(NowMicros());
            continue;
        }
        // A program already ending that waits for a key gets none: it is answered as a
        // closed window answers, so that it can finish.
        if (ending_ || pc::ProgramFinishing()) {
            pc::PressClose();
            return;
        }
        EndScript();
    }
}

void WebHost::EndScript() {
    ending_ = true;
    std::fputs("input script ended\n", stderr);
    std::fflush(stderr);
    pc::EndProgram(255);
}

void WebHost::WaitUntil(uint64_t until_us) {
    for (;;) {
        const uint64_t now = NowMicros();
        if (now >= until_us) break;
        const uint64_t left_ms = (until_us - now) / 1000;
        if (left_ms == 0) {
            // Under a millisecond: the card is served until it has passed.
            pc::ServeDevices();
            continue;
        }
        Turn(uint32_t(left_ms < kWaitStepMs ? left_ms : kWaitStepMs));
        pc::ServeDevices();
    }
    pc::ServeDevices();
}

void WebHost::Turn(uint32_t sleep_ms) {
    const uint64_t real_now = uint64_t(page::NowMs() * 1000.0);
    const uint64_t every = scripted_ ? kScriptTurnEveryUs : kTurnEveryUs;
    if (sleep_ms == 0 && real_now - last_turn_us_ < every) return;
    if (scripted_) Draw();
    page::Sleep(sleep_ms);
    last_turn_us_ = uint64_t(page::NowMs() * 1000.0);
    if (!scripted_) TakePageInput();
}

void WebHost::TakePageInput() {
    if (page::LostFocus()) {
        keyboard_.ReleaseAll();
        std::vector<uint8_t> bytes;
        pads_.ReleaseAll(bytes);
        FeedKeys(bytes);
    }
    page::KeyEvent event;
    while (page::NextKey(event)) {
        const auto action = keyboard_.Event(event.code, event.down, event.repeat, event.alt, in_pause_);
        if (!action) continue;
        if (*action == PageAction::FullScreen) page::ToggleFullScreen();
        else if (in_pause_) paused_ = !paused_;
        else pause_asked_ = true;
    }
    FeedKeys(keyboard_.TakeBytes());
    if (!in_pause_) {
        std::vector<uint8_t> bytes;
        const int pads = page::PadCount();
        for (int i = 0; i < pads; ++i) {
            PadReading reading;
            uint8_t buttons[PadReading::kButtons] = {};
            double axes[3] = {};
            const bool connected = page::ReadPad(i, buttons, axes);
            for (int b = 0; b < PadReading::kButtons; ++b) reading.buttons[size_t(b)] = buttons[b] != 0;
            reading.stick_x = axes[0];
            reading.stick_y = axes[1];
            reading.trigger = axes[2];
            if (pads_.Poll(i, connected, reading, pc::ProgramOwnsKeyboard(), bytes)) pause_asked_ = true;
        }
        FeedKeys(bytes);
    }
    if (!in_pause_ && (pause_asked_ || page::Hidden())) Pause();
}

void WebHost::Pause() {
    // The PC stands still: no frames, no time, the card silent, until Pause again and the
    // page is in view.
    paused_ = pause_asked_;
    pause_asked_ = false;
    in_pause_ = true;
    const uint64_t since = uint64_t(page::NowMs() * 1000.0);
    std::vector<uint8_t> bytes;
    keyboard_.ReleaseAll();
    pads_.ReleaseAll(bytes);
    FeedKeys(keyboard_.TakeBytes());
    FeedKeys(bytes);
    page::HoldSound(true);
    // Pause again goes on; a pause that only the hidden page made ends when it shows. The
    // gamepads' Guide button is read only between pauses.
    while (paused_ || page::Hidden()) {
        page::ShowNote(paused_ ? "paused (Pause goes on)" : "paused while the page is hidden");
        page::Sleep(kPausedStepMs);
        TakePageInput();
    }
    paused_ = false;
    in_pause_ = false;
    paused_us_ += uint64_t(page::NowMs() * 1000.0) - since;
    page::ShowNote("");
    page::HoldSound(false);
}

void WebHost::DrawCursor(RgbImage& image) const {
    // As the window draws it: the cell's two bottom rows in the text screen's grey.
    const int x = display_.cursor_x, y = display_.cursor_y;
    if (x < 0 || y < 0 || x >= pc::kTextColumns || y >= pc::kTextRows) return;
    const uint8_t grey = DacTo8(kCursorGrey);
    for (int row = kGlyphHeight - 2; row < kGlyphHeight; ++row) {
        for (int column = 0; column < kGlyphWidth; ++column) {
            const size_t at = (size_t(y * kGlyphHeight + row) * size_t(image.width) +
                               size_t(x * kGlyphWidth + column)) * 3;
            image.rgb[at] = image.rgb[at + 1] = image.rgb[at + 2] = grey;
        }
    }
}

void WebHost::Draw() {
    if (display_.palette == nullptr) return;
    if (display_.mode == pc::DisplayMode::Graphics && display_.pixels != nullptr) {
        for (int i = 0; i < 256; ++i) {
            const uint8_t* c = display_.palette[i];
            colours_[size_t(i)] = uint32_t(DacTo8(c[0])) | uint32_t(DacTo8(c[1])) << 8 |
                                  uint32_t(DacTo8(c[2])) << 16 | 0xFF000000u;
        }
        rgba_.resize(size_t(pc::kScreenBytes) * 4);
        uint32_t* out = reinterpret_cast<uint32_t*>(rgba_.data());
        for (uint32_t i = 0; i < pc::kScreenBytes; ++i) out[i] = colours_[display_.pixels[i]];
        page::Present(rgba_.data(), pc::kScreenWidth, pc::kScreenHeight);
    } else if (display_.cells != nullptr) {
        RgbImage image = RenderText(display_.cells, TextFont(), display_.palette);
        DrawCursor(image);
        rgba_.resize(size_t(image.width) * size_t(image.height) * 4);
        for (size_t i = 0, n = size_t(image.width) * size_t(image.height); i < n; ++i) {
            rgba_[i * 4] = image.rgb[i * 3];
            rgba_[i * 4 + 1] = image.rgb[i * 3 + 1];
            rgba_[i * 4 + 2] = image.rgb[i * 3 + 2];
            rgba_[i * 4 + 3] = 0xFF;
        }
        page::Present(rgba_.data(), image.width, image.height);
    }
    last_text_draw_us_ = NowMicros();
}

}  // namespace host
