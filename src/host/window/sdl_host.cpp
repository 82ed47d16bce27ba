#include "host/window/sdl_host.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <thread>

#include "host/window/audio_device.h"
#include "host/session/audio_outputs.h"
#include "host/session/frame_log.h"
#include "host/settings/window_keys.h"
#include "host/window/key_help.h"
#include "host/window/latency_log.h"
#include "host/window/pointer.h"
#include "host/window/window_icon.h"
#include "host/settings/options.h"
#include "host/window/real_clock.h"
#include "host/window/test_input.h"
#include "host/window/window.h"
#include "host/window/window_capture.h"
#include "host/window/window_input.h"
#include "platform/machine.h"

namespace host {
namespace {

// A wait on the window's events lasts this long at a time, then the sound card is served:
// well within one of its 23 ms blocks, and few enough wake-ups for an idle menu to sleep.
constexpr int kEventWaitMs = 10;
// While the card sounds it is served this often instead, so that the audio device's queue
// needs only a short lead to play without gaps, and a sound is heard that much sooner.
constexpr int kSoundWaitMs = 2;
// The longest step of a wait for time while the card is silent.
constexpr int kStepMs = 5;
constexpr uint64_t kTextRedrawUs = 20000;
// The volume keys' step and how long their figure stays.
constexpr int kVolumeStepPercent = 10;
constexpr uint64_t kFigureUs = 1500000;
// A line of the network's shows over the picture this long; a wait's, until it is over.
constexpr uint64_t kStatusUs = 4000000;
// Online, the title bar shows the round trip to the other player, renewed this often.
constexpr uint64_t kTitleEveryUs = 500000;
// The icon at twice the picture's 32x32.
constexpr int kIconScale = 2;

// SDL's drivers that show nothing: taken only when the user names them.
bool ShowsNothing(const char* driver) {
    return driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}
bool NamedByUser(const char* driver) {
    const char* named = std::getenv("SDL_VIDEODRIVER");
    return named != nullptr && driver != nullptr && std::strstr(named, driver) != nullptr;
}

// The window events after which the picture must be presented again as it is: the window
// shown, uncovered or of another size. The others (the pointer coming and going, the focus
// coming, a move) leave the picture on the screen as it was.
bool NeedsDrawing(uint8_t window_event) {
    switch (window_event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED:
            return true;
        default:
            return false;
    }
}

// The title online: the round trip to the other player, and in a match the input delay and
// the rollbacks of the last second.
std::string OnlineTitle(const OnlinePlay& online) {
    const std::optional<uint32_t> ms = online.RoundTripMs();
    if (!ms) return kWindowTitle;
    std::string title = std::string(kWindowTitle) + " (round trip " + std::to_string(*ms) + " ms";
    if (const auto figures = online.Figures()) {
        title += ", delay " + std::to_string(figures->delay) + ", " +
                 std::to_string(figures->rollbacks_per_s) + " rollbacks/s";
    }
    return title + ")";
}

int64_t LocalTimeOfDayMs() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count() % 1000;
    return ((int64_t(local.tm_hour) * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 + ms;
}

// The window's part of a session: the parts of the window, each owning its SDL objects and
// fields, and what joins them: the clock and its pacing, the event pump and pause.
class WindowPart final : public SessionPart {
public:
    WindowPart(const std::string& game_dir, std::vector<std::string> sprite_dirs)
        : capture_(game_dir), sprite_dirs_(std::move(sprite_dirs)) {}

    bool Open(HostSession& session, const HostSettings& settings, std::string& error) override;
    void Close() override { CloseWindow(); }

    uint64_t NowMicros() override { return clock_.Micros() - paused_us_ + shift_us_; }
    void Delay(uint32_t ms) override {
        if (Paced()) WaitUntil(NowMicros() + uint64_t(ms) * 1000);
    }
    uint64_t BaseTimeOfDayMs() override { return uint64_t(day_start_ms_) + NowMicros() / 1000; }
    void PresentFrame() override;
    void PointPassed() override;
    // The key wait: the window's events a turn at a time, the network served.
    void KeyWaitBegins() override {
        if (dirty_) Draw();
    }
    bool AwaitInput(std::optional<uint64_t> deadline) override;
    void InputAwaited() override { HandOverKeys(); }
    bool NetWait(const std::string& status) override;
    void ShowStatus(const std::string& line) override;
    void DisplayChanged() override;
    bool TakesAudio() override { return true; }
    void AudioOut(const pc::AudioBlock& block) override { audio_.Play(block); }
    void Idle(uint32_t ms) override { WaitStep(int(ms)); }
    void ResumeClock(uint64_t now_us) override { shift_us_ += int64_t(now_us) - int64_t(NowMicros()); }

private:
    // A guest online keeps no pace of its own: the host's stream comes at the host's pace,
    // and the guest waits for it alone, so that it catches up after its late start or a
    // hold-up instead of staying behind.
    // A networked match's clock paces both sides itself.
    bool Paced() const { return !session_->Online().Guest() && !session_->MatchClockOn(); }
    // Fails Open: what was opened closes.
    bool Refuse(std::string& error, const std::string& why);
    void CloseWindow();
    // The one step of every wait, and the only place the window's events are taken: those
    // of up to wait_ms, the sound card served (it stands still while paused), the window
    // drawn when it has to be.
    void WaitStep(int wait_ms);
    void HandleEvents(int wait_ms);
    // Sleeps until the given time, keeping the window and the sound card served.
    void WaitUntil(uint64_t until_us);
    // The keyboard's repeats, then every key byte waiting, handed over as the host's own.
    void HandOverKeys();
    void Draw();
    void WindowKey(WindowAction action);
    // Pause: the virtual PC stands still (no frames, no time, the card silent) until Pause
    // again, or the window closes.
    // With help, the key help shows meanwhile, and any key goes on.
    void RunPaused(bool help);
    // The pointer shown while it moves, in a window.
    void UpdatePointer();
    // The volume a step up or down, or the sound off or on again; its figure shows a while.
    void StepVolume(int step_percent);
    void ToggleMute();
    void ShowVolume();
    // The window's size and place, when the player changed them, into the config file.
    void RememberPlacement();
    // Online: the round trip in the title bar, while the connection lasts.
    void ShowRoundTrip();

    HostSession* session_ = nullptr;
    // The note over the picture is the network's (a status or a wait), not a figure's.
    std::string net_note_;
    bool sdl_up_ = false;
    RealClock clock_;
    LatencyLog latency_{clock_};
    Window window_;
    WindowInput input_{latency_};
    AudioDevice audio_{clock_, latency_, kEventWaitMs};
    TestInput test_input_;
    WindowCapture capture_;
    std::vector<std::string> sprite_dirs_;
    std::vector<int> icon_;        // the icon's picture, until the window has it
    PointerRule pointer_;
    bool paused_ = false;
    bool focus_paused_ = false;    // the pause came with the focus going, and goes with its return
    SDL_Rect opened_{-1, -1, -1, -1};   // the window's place and size as it opened
    uint64_t paused_us_ = 0;       // spent paused so far
    int64_t shift_us_ = 0;         // how far a networked match's clock moved the time on
    int64_t day_start_ms_ = 0;     // local time of day at start, ms
    uint64_t last_draw_us_ = 0;
    uint64_t title_shown_us_ = 0;
    bool dirty_ = true;
};

bool WindowPart::Refuse(std::string& error, const std::string& why) {
    if (!why.empty()) error = why;
    CloseWindow();
    return false;
}

bool WindowPart::Open(HostSession& session, const HostSettings& settings, std::string& error) {
    session_ = &session;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // TERM, INT and HUP are the host's own (end_signals.h), the same in both hosts.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Without a Wayland display SDL need not ask for one: the attempt only writes the
    // client library's complaint to standard error.
    if (std::getenv("SDL_VIDEODRIVER") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm,offscreen,dummy");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = NoWindowLine(SDL_GetError());
        return false;
    }
    sdl_up_ = true;
    // Without a display SDL falls back to a driver that shows nothing, and the game would
    // wait for a key no one can see to press.
    if (const char* driver = SDL_GetCurrentVideoDriver(); ShowsNothing(driver) && !NamedByUser(driver)) {
        return Refuse(error, std::string("no display to open a window on (SDL has only its '") + driver +
                                 "' driver, which shows nothing): run headless with KORVELT_VIDEO=none "
                                 "(--headless), or under xvfb-run");
    }
    if (!input_.Configure(settings, error)) return Refuse(error, "");
    audio_.level().SetVolumePercent(settings.volume_percent);
    audio_.level().SetMuted(settings.muted);
    if (!test_input_.Configure(settings.window_keys, settings.window_pads, error)) return Refuse(error, "");
    if (test_input_.HasPads()) SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // Gamepads are a comfort, not a need: without the subsystem there are none.
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    // The program's thread serves the sound card: asked to run ahead of the machine's other
    // work, it is late less often when every core is busy, and the audio device's queue can
    // keep a shorter lead. Without the right to (no rtkit, no privilege) it runs as before.
    SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH);
    clock_.Start();
    day_start_ms_ = LocalTimeOfDayMs();
    if (!window_.Open(settings, error)) return Refuse(error, "");
    // As it opened: a size or place the player gives it is written back at the end.
    if (!window_.Placement(opened_.w, opened_.h, opened_.x, opened_.y)) opened_ = {-1, -1, -1, -1};
    // The icon takes its colours from the PC's palette, at the first picture; without the
    // sprites the window keeps the desktop's own icon.
    std::string no_icon;
    icon_ = IconPicture(sprite_dirs_, no_icon);
    // Without an audio device the game plays on, its sound reaching no speaker.
    if (AudioOutputsFor(VideoKind::Window, settings.audio).device) audio_.Init();
    if (!settings.latency_path.empty() && !latency_.Open(settings.latency_path))
        return Refuse(error, "KORVELT_LATENCY_LOG: cannot write " + QuoteValue(settings.latency_path));
    dirty_ = true;
    return true;
}

void WindowPart::CloseWindow() {
    if (window_.IsOpen()) RememberPlacement();
    session_->OutputError("KORVELT_LATENCY_LOG", latency_.Close());
    if (capture_.GifRunning()) session_->OutputError("capture", capture_.ToggleGif(session_->display(), NowMicros()));
    input_.ClosePads();
    audio_.Close();
    window_.Close();
    if (sdl_up_) SDL_Quit();
    sdl_up_ = false;
}

void WindowPart::Draw() {
    const pc::DisplayView& view = session_->display();
    if (!icon_.empty() && view.palette != nullptr) {
        window_.SetIcon(IconPixels(icon_, view.palette, kIconScale), kIconSide * kIconScale);
        icon_.clear();
    }
    window_.Draw(view);
    last_draw_us_ = NowMicros();
    dirty_ = false;
}

void WindowPart::DisplayChanged() {
    dirty_ = true;
    // Text written in bursts is drawn at most every few frames' time.
    if (NowMicros() - last_draw_us_ >= kTextRedrawUs) Draw();
}

bool WindowPart::NetWait(const std::string& status) {
    // A wait's line stays over the picture until the wait is over.
    if (!status.empty() && status != net_note_) {
        window_.ShowNote(status, clock_.Micros(), 0);
        net_note_ = status;
        dirty_ = true;
    }
    WaitStep(0);
    // A guest's own close button leaves at once; the close it finds pressed came in the
    // host's stream, and its game ends where the host's does.
    return session_->Online().Guest() || !pc::ClosePressed();
}

void WindowPart::ShowStatus(const std::string& line) {
    // The network's word over the picture as well, never in the game's memory (shots and
    // GIFs leave it out); "" when a wait is over takes its line away.
    if (latency_.IsOpen())
        latency_.Log("status", Crc32(reinterpret_cast<const uint8_t*>(line.data()), uint32_t(line.size())));
    if (line.empty()) {
        if (!net_note_.empty()) window_.HideNote();
    } else {
        window_.ShowNote(line, clock_.Micros(), kStatusUs);
    }
    net_note_ = line;
    dirty_ = true;
    Draw();
}

void WindowPart::PresentFrame() {
    const uint64_t started_us = NowMicros();
    test_input_.FrameShown();
    capture_.Frame(session_->display(), started_us);
    // Drawing may hold the thread a while (a software GL with every core busy): the card's
    // output so far goes to the audio device first.
    if (!paused_) pc::ServeDevices();
    Draw();
    if (latency_.IsOpen()) latency_.Log("frame", Crc32(session_->display().pixels, pc::kScreenBytes));
    WaitStep(0);
    if (Paced()) WaitUntil(started_us + uint64_t(session_->settings().frame_ms) * 1000);
}

void WindowPart::WaitUntil(uint64_t until_us) {
    for (;;) {
        const uint64_t now = NowMicros();
        if (now >= until_us) return;
        const uint64_t left_ms = (until_us - now) / 1000;
        if (left_ms == 0) {
            // Under a millisecond to go: sleep it off rather than spin on the scheduler.
            std::this_thread::sleep_for(std::chrono::microseconds(until_us - now));
            pc::ServeDevices();
        } else {
            const int step = audio_.Sounding() ? kSoundWaitMs : kStepMs;
            WaitStep(int(left_ms) < step ? int(left_ms) : step);
        }
    }
}

void WindowPart::WaitStep(int wait_ms) {
    HandleEvents(wait_ms);
    if (!paused_) pc::ServeDevices();
    if (dirty_) Draw();
    ShowRoundTrip();
}

void WindowPart::ShowRoundTrip() {
    const uint64_t now = clock_.Micros();
    if (now - title_shown_us_ < kTitleEveryUs) return;
    title_shown_us_ = now;
    window_.SetTitle(OnlineTitle(session_->Online()));
}

void WindowPart::PointPassed() {
    test_input_.PushKeys(clock_.Micros(), window_.Id());
    while (test_input_.RunPads(pc::ProgramOwnsKeyboard())) WaitStep(0);
    WaitStep(0);
    HandOverKeys();
}

void WindowPart::HandOverKeys() {
    const std::vector<uint8_t> bytes = input_.TakeBytes(NowMicros());
    if (!bytes.empty()) session_->OwnInput(bytes);
}

bool WindowPart::AwaitInput(std::optional<uint64_t>) {
    // A test's keys come while the game waits, as a player's do.
    test_input_.PushKeys(clock_.Micros(), window_.Id());
    WaitStep(audio_.Sounding() ? kSoundWaitMs : kEventWaitMs);
    session_->ServeNetwork();
    return true;
}

void WindowPart::HandleEvents(int wait_ms) {
    audio_.CheckTaken();
    if (window_.NoteRunsOut(clock_.Micros())) dirty_ = true;
    SDL_Event event;
    bool have = wait_ms > 0 ? SDL_WaitEventTimeout(&event, wait_ms) != 0 : SDL_PollEvent(&event) != 0;
    while (have) {
        if (event.type == SDL_QUIT) {
            session_->PressClose();
        } else if (event.type == SDL_MOUSEMOTION) {
            pointer_.Moved(clock_.Micros());
        } else if (event.type == SDL_WINDOWEVENT) {
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                session_->PressClose();
            } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                input_.ReleaseHeld(NowMicros());
                // Away from the window the game waits for its player, if asked to; never
                // while another player plays online.
                const HostSettings& settings = session_->settings();
                if (settings.pause_on_focus_loss && settings.net.empty() && !paused_) {
                    focus_paused_ = true;
                    RunPaused(false);
                }
            } else if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED && focus_paused_) {
                paused_ = false;   // RunPaused, further down the stack, returns
            } else if (NeedsDrawing(event.window.event)) {
                window_.Invalidate();
                dirty_ = true;
            }
        } else if (event.type == SDL_RENDER_TARGETS_RESET || event.type == SDL_RENDER_DEVICE_RESET) {
            window_.Invalidate();
            dirty_ = true;
        } else if (const auto action = input_.Event(event, NowMicros(), paused_, pc::ProgramOwnsKeyboard())) {
            WindowKey(*action);
        }
        have = SDL_PollEvent(&event) != 0;
    }
    UpdatePointer();
}

void WindowPart::UpdatePointer() { window_.ShowPointer(pointer_.Visible(window_.FullScreen(), clock_.Micros())); }

void WindowPart::WindowKey(WindowAction action) {
    const std::string& config_path = session_->settings().config_path;
    switch (action) {
        case WindowAction::FullScreen: {
            const bool full = window_.ToggleFullScreen();
            dirty_ = true;
            // The next start comes up as this one was left.
            std::string why;
            if (!config_path.empty() && !RememberSetting(config_path, "fullscreen", full ? "yes" : "no", &why))
                std::fprintf(stderr, "korvelt: fullscreen not remembered: %s\n", why.c_str());
            break;
        }
        case WindowAction::Shot: session_->OutputError("shot", capture_.Shot(session_->display())); break;
        case WindowAction::Gif:
            session_->OutputError("capture", capture_.ToggleGif(session_->display(), NowMicros()));
            break;
        case WindowAction::Pause:
        case WindowAction::Help:
            if (paused_) paused_ = false;   // RunPaused, further down the stack, returns
            else RunPaused(action == WindowAction::Help);
            break;
        case WindowAction::VolumeDown: StepVolume(-kVolumeStepPercent); break;
        case WindowAction::VolumeUp: StepVolume(kVolumeStepPercent); break;
        case WindowAction::Mute: ToggleMute(); break;
    }
}

void WindowPart::StepVolume(int step_percent) {
    OutputLevel& level = audio_.level();
    level.SetVolumePercent(level.VolumePercent() + step_percent);
    ShowVolume();
    // The next start comes up as loud as this one was left.
    const std::string& config_path = session_->settings().config_path;
    if (!config_path.empty()) RememberSetting(config_path, "volume", std::to_string(level.VolumePercent()));
}

void WindowPart::ToggleMute() {
    OutputLevel& level = audio_.level();
    level.SetMuted(!level.Muted());
    ShowVolume();
    const std::string& config_path = session_->settings().config_path;
    if (!config_path.empty()) RememberSetting(config_path, "mute", level.Muted() ? "yes" : "no");
}

void WindowPart::RememberPlacement() {
    const std::string& config_path = session_->settings().config_path;
    int width = 0, height = 0, x = 0, y = 0;
    if (config_path.empty() || !window_.Placement(width, height, x, y)) return;
    if (width != opened_.w || height != opened_.h)
        RememberSetting(config_path, "window_size", std::to_string(width) + "x" + std::to_string(height));
    if (x != opened_.x || y != opened_.y)
        RememberSetting(config_path, "window_place", std::to_string(x) + "," + std::to_string(y));
}

void WindowPart::ShowVolume() {
    const OutputLevel& level = audio_.level();
    char figure[32];
    if (level.Muted()) std::snprintf(figure, sizeof figure, "sound off");
    else std::snprintf(figure, sizeof figure, "volume %d%%", level.VolumePercent());
    window_.ShowNote(paused_ ? std::string("paused, ") + figure : figure, clock_.Micros(),
                     paused_ ? 0 : kFigureUs);
    dirty_ = true;
    if (!paused_) Draw();
}

void WindowPart::RunPaused(bool help) {
    paused_ = true;
    const uint64_t since = clock_.Micros();
    latency_.Log("pause", 0);
    audio_.Pause(true);
    if (help) window_.ShowHelp(KeyHelpLines(session_->settings().keys));
    else window_.ShowNote("paused", since, 0);
    input_.TakeKeyDown();
    Draw();
    session_->Paused(true);
    // A guest's player lets go of its keys: the host's game goes on meanwhile.
    if (session_->Online().Guest()) {
        input_.ReleaseHeld(NowMicros());
        HandOverKeys();
    }
    while (paused_ && !pc::ClosePressed()) {
        // A signal ends a paused game as the close button does.
        if (session_->TakeSignal()) break;
        test_input_.PushKeys(clock_.Micros(), window_.Id());
        WaitStep(kEventWaitMs);
        // Any key ends the help: a window key does its own work too.
        if (help && input_.TakeKeyDown()) paused_ = false;
        // Online, the other side keeps hearing from this one: a pause is no lost connection.
        session_->ServeNetwork();
    }
    paused_ = false;
    focus_paused_ = false;
    session_->Paused(false);
    paused_us_ += clock_.Micros() - since;
    window_.HideHelp();
    window_.HideNote();
    audio_.Pause(false);
    latency_.Log("resume", 0);
    Draw();
}

}  // namespace

std::unique_ptr<HostSession> MakeWindowSession(const std::string& game_dir, std::vector<std::string> sprite_dirs) {
    return std::make_unique<HostSession>(std::make_unique<WindowPart>(game_dir, std::move(sprite_dirs)));
}

}  // namespace host
