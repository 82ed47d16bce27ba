#include "host/sdl_host.h"

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <thread>

#include "host/capture.h"
#include "host/display.h"
#include "host/end_signals.h"
#include "host/frame_log.h"
#include "host/gamepads.h"
#include "host/gif_writer.h"
#include "host/host_keys.h"
#include "host/key_remap.h"
#include "host/options.h"
#include "host/output_file.h"
#include "host/overlay.h"
#include "host/quiet_audio.h"
#include "host/sdl_keys.h"
#include "host/output_level.h"
#include "host/sound_queue.h"
#include "host/virtual_pads.h"
#include "host/window_picture.h"
#include "platform/machine.h"

namespace host {
namespace {

constexpr int kWindowScale = 3;
// 320x200 shown at 4:3: each pixel 1.2 times as high as wide.
constexpr int kAspectWidth = 320;
constexpr int kAspectHeight = 240;
// A key read waits on the window's events this long at a time, then serves the sound card:
// well within one of its 23 ms blocks, and few enough wake-ups for an idle menu to sleep.
constexpr int kEventWaitMs = 10;
// The audio device plays at the card's own rate and takes about 10 ms at a time; the queue
// before it keeps one such buffer ready plus the card's output of one 10 ms wait of the
// program, so that the device is not left short while the program waits for its next turn.
constexpr uint32_t kAudioBufferMs = 10;
constexpr uint32_t kAudioLeadMs = kEventWaitMs;
constexpr uint32_t kAudioLimitMs = 200;
constexpr uint64_t kTextRedrawUs = 20000;
// The volume keys' step and how long their figure stays.
constexpr int kVolumeStepPercent = 10;
constexpr uint64_t kFigureUs = 1500000;

// SDL's drivers that show nothing: taken only when the user names them.
bool ShowsNothing(const char* driver) {
    return driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}
bool NamedByUser(const char* driver) {
    const char* named = std::getenv("SDL_VIDEODRIVER");
    return named != nullptr && driver != nullptr && std::strstr(named, driver) != nullptr;
}

class SdlHost final : public HostSession {
public:
    explicit SdlHost(std::string game_dir) : game_dir_(std::move(game_dir)) {}
    ~SdlHost() override { CloseWindow(); }

    bool Open(const HostSettings& settings, Script script, std::string& error) override;
    void Finish(int code) override;

    uint64_t NowMicros() override;
    void Delay(uint32_t ms) override;
    void DisplayChanged(const pc::DisplayView& view) override;
    void AudioOut(const pc::AudioBlock& block) override;

protected:
    void PresentFrame() override;
    void WaitForKey() override;
    uint64_t BaseTimeOfDayMs() override;
    void PointPassed() override;

private:
    void CloseWindow();
    void HandleEvents(int wait_ms);
    // The keyboard's repeats, then every key byte waiting, handed over as the host's own.
    void HandOverKeys();
    void HandleKey(const SDL_KeyboardEvent& key);
    // A key of the virtual keyboard goes down or up (keyboard or gamepad).
    void VirtualKey(KeyCode key, bool down);
    void OpenPad(int device_index);
    void ClosePad(SDL_JoystickID id);
    void PadKeys(const std::vector<PadKeyEvent>& events);
    void Draw();
    // Keys held when the window loses the keyboard are let go, so none stays down.
    void ReleaseHeldKeys();
    void ToggleFullScreen();
    void HostKey(HostAction action);
    // Pause: the virtual PC stands still (no frames, no time, the card silent) until Pause
    // again, or the window closes.
    void RunPaused();
    void ChangeVolume(int step_percent, bool toggle_mute);
    // The time on the real clock; NowMicros is this less the time spent paused.
    uint64_t RealMicros() const;
    void Capture();
    // F10: an animated GIF of the graphics display starts, or the one running is completed.
    void ToggleGif();
    void SetScaling();
    void PushWindowKeys();
    // Sleeps until the given time, keeping the window and the sound card served.
    void WaitUntil(uint64_t until_us);
    // KORVELT_LATENCY_LOG: one line "<us> <event> <value>" per key pressed, frame shown,
    // sound starting after silence, that sound's first sample taken by the device, and
    // samples the device found missing.
    void LogLatency(const char* event, unsigned long value);
    void LogLatencyAt(uint64_t us, const char* event, unsigned long value);
    // True when the card's output turns from silence to sound.
    bool WatchSoundOnset(const int16_t* samples, uint32_t count);
    void CheckSoundTaken();
    // Opens the audio device at the card's rate; on failure sound goes nowhere until the
    // rate changes.
    void OpenAudio(uint32_t rate_hz);
    void CloseAudio();
    // The device's thread: fills its buffer from the queue.
    static void TakeSound(void* host, Uint8* stream, int bytes);

    std::string game_dir_;
    HostKeys host_keys_;
    KeyRemap remap_;
    Overlay overlay_;
    bool paused_ = false;
    uint64_t paused_us_ = 0;        // spent paused so far
    uint64_t window_key_until_ = 0; // an "ms:N" word of the window keys holds them back till then
    bool audio_failed_ = false;     // the device's failure has been told
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* graphics_ = nullptr;   // ARGB8888, written through palette_
    SDL_Texture* text_ = nullptr;
    PaletteTable palette_;
    bool audio_ready_ = false;    // SDL's audio is up; the device opens with the card's rate
    SDL_AudioDeviceID audio_ = 0;
    uint32_t audio_rate_hz_ = 0;
    uint64_t start_counter_ = 0;
    uint64_t counter_hz_ = 1;
    uint64_t last_draw_us_ = 0;
    bool dirty_ = true;
    std::vector<std::string> window_keys_;   // still to push; "frame" waits for a ShowScreen
    size_t next_window_key_ = 0;
    bool window_key_frame_ = false;          // a frame has been shown since the last "frame"
    std::vector<uint8_t> pending_;   // real key bytes waiting for the next input point
    Typematic typematic_;
    bool swallowed_[SDL_NUM_SCANCODES] = {};   // host keys: their release is swallowed too
    bool held_[SDL_NUM_SCANCODES] = {};        // keys down on the virtual keyboard

    Gamepads gamepads_;
    SDL_GameController* controllers_[kPadPlaces] = {};
    VirtualPads virtual_pads_;
    GifWriter gif_;
    std::string gif_path_;
    int64_t day_start_ms_ = 0;   // local time of day at start, ms

    OutputFile latency_;
    bool sounding_ = false;        // the last block out of the card held a non-zero sample

    // Shared with the device's thread, under the device's lock.
    SoundQueue sound_;
    OutputLevel level_;   // the player's volume, applied as the device takes
    uint64_t onset_sample_ = SoundQueue::kNone; // the queued onset, until the device takes it
    uint64_t onset_taken_us_ = 0;               // when it took it; 0 while not yet
    uint64_t short_samples_ = 0;                // missed from a filled queue since the last log
};

bool SdlHost::Open(const HostSettings& settings, Script script, std::string& error) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // TERM, INT and HUP are the host's own (end_signals.h), the same in both hosts.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A WAV file of the sound is written beside the device, not instead of it.
    const bool want_audio = settings.audio == AudioKind::Device || settings.audio == AudioKind::Wav;
    // Without a Wayland display SDL need not ask for one: the attempt only writes the
    // client library's complaint to standard error.
    if (std::getenv("SDL_VIDEODRIVER") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr)
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,kmsdrm,offscreen,dummy");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("KORVELT_VIDEO: no window can be opened (") + SDL_GetError() +
                "); KORVELT_VIDEO=none runs without one";
        return false;
    }
    // Without a display SDL falls back to a driver that shows nothing, and the game would
    // wait for a key no one can see to press.
    if (const char* driver = SDL_GetCurrentVideoDriver(); ShowsNothing(driver) && !NamedByUser(driver)) {
        error = std::string("no display to open a window on (SDL has only its '") + driver +
                "' driver, which shows nothing): run headless with KORVELT_VIDEO=none "
                "(--headless), or under xvfb-run";
        SDL_Quit();
        return false;
    }
    if (!host_keys_.Configure(settings.keys, error)) {
        SDL_Quit();
        return false;
    }
    remap_.Configure(settings.keys);
    level_.SetVolumePercent(settings.volume_percent);
    level_.SetMuted(settings.muted);
    if (!virtual_pads_.Parse(settings.window_pads, error)) {
        SDL_Quit();
        return false;
    }
    // Pads worked by a test play whether or not the window has the keyboard.
    if (!virtual_pads_.Empty()) SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // Gamepads are a comfort, not a need: without the subsystem there are none.
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    start_counter_ = SDL_GetPerformanceCounter();
    counter_hz_ = SDL_GetPerformanceFrequency();
    {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count() % 1000;
        day_start_ms_ = ((int64_t(local.tm_hour) * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 + ms;
    }
    static_assert(kAspectWidth * kWindowScale == 960 && kAspectHeight * kWindowScale == 720,
                  "the default window size of the settings");
    window_ = SDL_CreateWindow("KORVELT", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               settings.window_width, settings.window_height,
                               SDL_WINDOW_RESIZABLE |
                                   (settings.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
    if (window_ != nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ != nullptr) {
        graphics_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                      SDL_TEXTUREACCESS_STREAMING, pc::kScreenWidth,
                                      pc::kScreenHeight);
        text_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                  640, 400);
    }
    if (graphics_ == nullptr || text_ == nullptr) {
        error = std::string("KORVELT_VIDEO: no window can be opened (") + SDL_GetError() + ")";
        CloseWindow();
        return false;
    }
    // Without an audio device the game plays on, its sound reaching no speaker.
    if (want_audio) {
        QuietAudioLibraries();
        audio_ready_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
        if (!audio_ready_) {
            std::fprintf(stderr, "korvelt: no sound device (%s); the game plays on silently\n",
                         SDL_GetError());
            audio_failed_ = true;
        }
    }
    if (!settings.latency_path.empty()) {
        if (!latency_.Open(settings.latency_path, "w")) {
            error = "KORVELT_LATENCY_LOG: cannot write '" + settings.latency_path + "'";
            CloseWindow();
            return false;
        }
    }
    if (!HostSession::Open(settings, std::move(script), error)) {
        CloseWindow();
        return false;
    }
    std::istringstream names(settings.window_keys);
    for (std::string name; names >> name;) window_keys_.push_back(name);
    window_key_frame_ = false;
    SetScaling();
    // Black until the PC is up and shows something.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
    dirty_ = true;
    return true;
}

void SdlHost::CloseWindow() {
    OutputError("KORVELT_LATENCY_LOG", latency_.Close());
    if (gif_.IsOpen()) ToggleGif();
    for (SDL_GameController*& controller : controllers_) {
        if (controller != nullptr) SDL_GameControllerClose(controller);
        controller = nullptr;
    }
    CloseAudio();
    audio_ready_ = false;
    audio_rate_hz_ = 0;
    if (graphics_ != nullptr) SDL_DestroyTexture(graphics_);
    if (text_ != nullptr) SDL_DestroyTexture(text_);
    graphics_ = text_ = nullptr;
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
        SDL_Quit();
    }
    window_ = nullptr;
}

void SdlHost::Finish(int code) {
    HostSession::Finish(code);
    CloseWindow();
}

uint64_t SdlHost::RealMicros() const {
    const uint64_t ticks = SDL_GetPerformanceCounter() - start_counter_;
    return ticks / counter_hz_ * 1000000 + ticks % counter_hz_ * 1000000 / counter_hz_;
}

uint64_t SdlHost::NowMicros() { return RealMicros() - paused_us_; }

uint64_t SdlHost::BaseTimeOfDayMs() { return uint64_t(day_start_ms_) + NowMicros() / 1000; }

void SdlHost::SetScaling() {
    if (renderer_ == nullptr) return;
    if (settings_.scale == ScaleKind::Integer) {
        // Square pixels at the largest whole multiple that fits the window.
        SDL_RenderSetLogicalSize(renderer_, 320, 200);
        SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
    } else {
        SDL_RenderSetLogicalSize(renderer_, kAspectWidth, kAspectHeight);
        SDL_RenderSetIntegerScale(renderer_, SDL_FALSE);
    }
}

void SdlHost::Draw() {
    if (renderer_ == nullptr) return;
    const bool graphics = display_.mode == pc::DisplayMode::Graphics && display_.pixels != nullptr &&
                          display_.palette != nullptr;
    SDL_Texture* texture = graphics ? graphics_ : text_;
    if (graphics) {
        palette_.Update(display_.palette);
        void* memory = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(graphics_, nullptr, &memory, &pitch) == 0) {
            palette_.Convert(display_.pixels, memory, pitch);
            SDL_UnlockTexture(graphics_);
        }
    } else {
        const RgbImage image = TextPicture(display_);
        SDL_UpdateTexture(text_, nullptr, image.rgb.data(), image.width * 3);
    }
    if (settings_.scale == ScaleKind::Integer) {
        if (graphics) SDL_RenderSetLogicalSize(renderer_, pc::kScreenWidth, pc::kScreenHeight);
        else SDL_RenderSetLogicalSize(renderer_, kTextPixelWidth, kTextPixelHeight);
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture, nullptr, nullptr);
    overlay_.Draw(renderer_);
    SDL_RenderPresent(renderer_);
    last_draw_us_ = NowMicros();
    dirty_ = false;
}

void SdlHost::DisplayChanged(const pc::DisplayView& view) {
    HostSession::DisplayChanged(view);
    dirty_ = true;
    // Text written in bursts is drawn at most every few frames' time.
    if (NowMicros() - last_draw_us_ >= kTextRedrawUs) Draw();
}

void SdlHost::PresentFrame() {
    const uint64_t started_us = NowMicros();
    window_key_frame_ = true;
    virtual_pads_.FrameShown();
    if (gif_.IsOpen()) gif_.Frame(display_.pixels, started_us);
    Draw();
    if (latency_.IsOpen())
        LogLatency("frame", Crc32(display_.pixels, pc::kScreenBytes));
    HandleEvents(0);
    WaitUntil(started_us + uint64_t(settings_.frame_ms) * 1000);
}

void SdlHost::WaitUntil(uint64_t until_us) {
    for (;;) {
        const uint64_t now = NowMicros();
        if (now >= until_us) return;
        const uint64_t left_ms = (until_us - now) / 1000;
        if (left_ms == 0) {
            // Under a millisecond to go: sleep it off rather than spin on the scheduler.
            std::this_thread::sleep_for(std::chrono::microseconds(until_us - now));
        } else {
            HandleEvents(int(left_ms < 5 ? left_ms : 5));
        }
        pc::ServeDevices();
    }
}

void SdlHost::Delay(uint32_t ms) { WaitUntil(NowMicros() + uint64_t(ms) * 1000); }

void SdlHost::PointPassed() {
    PushWindowKeys();
    while (virtual_pads_.Run(pc::ProgramOwnsKeyboard())) HandleEvents(0);
    HandleEvents(0);
    HandOverKeys();
}

void SdlHost::HandOverKeys() {
    typematic_.Repeats(NowMicros(), pending_);
    if (pending_.empty()) return;
    const std::vector<uint8_t> bytes = std::move(pending_);
    pending_.clear();
    OwnInput(bytes);
}

void SdlHost::WaitForKey() {
    if (dirty_) Draw();
    for (;;) {
        if (delivered_ || pc::KeyboardHolding() || pc::ClosePressed()) return;
        if (TakeSignal()) return;
        HandleEvents(kEventWaitMs);
        pc::ServeDevices();
        if (dirty_) Draw();
        // Everything that arrives while the read waits belongs to its one point.
        if (const auto deadline = player_.WaitDeadline(); deadline && NowMicros() >= *deadline)
            player_.CompleteWait(NowMicros());
        HandOverKeys();
    }
}

void SdlHost::HandleEvents(int wait_ms) {
    CheckSoundTaken();
    if (overlay_.RunsOut(RealMicros())) dirty_ = true;
    SDL_Event event;
    bool have = wait_ms > 0 ? SDL_WaitEventTimeout(&event, wait_ms) != 0 : SDL_PollEvent(&event) != 0;
    while (have) {
        switch (event.type) {
            case SDL_QUIT: PressClose(); break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) PressClose();
                else if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) ReleaseHeldKeys();
                else dirty_ = true;
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: HandleKey(event.key); break;
            case SDL_CONTROLLERDEVICEADDED: OpenPad(event.cdevice.which); break;
            case SDL_CONTROLLERDEVICEREMOVED: ClosePad(event.cdevice.which); break;
            case SDL_CONTROLLERBUTTONDOWN:
            case SDL_CONTROLLERBUTTONUP: {
                // The Guide button is the pad's Pause.
                if (event.cbutton.button == SDL_CONTROLLER_BUTTON_GUIDE) {
                    if (event.type == SDL_CONTROLLERBUTTONDOWN) HostKey(HostAction::Pause);
                    break;
                }
                std::vector<PadKeyEvent> keys;
                gamepads_.Button(event.cbutton.which,
                                 SDL_GameControllerButton(event.cbutton.button),
                                 event.type == SDL_CONTROLLERBUTTONDOWN,
                                 pc::ProgramOwnsKeyboard(), keys);
                PadKeys(keys);
                break;
            }
            case SDL_CONTROLLERAXISMOTION: {
                std::vector<PadKeyEvent> keys;
                gamepads_.Axis(event.caxis.which, SDL_GameControllerAxis(event.caxis.axis),
                               event.caxis.value, pc::ProgramOwnsKeyboard(), keys);
                PadKeys(keys);
                break;
            }
            default: break;
        }
        have = SDL_PollEvent(&event) != 0;
    }
}

void SdlHost::HandleKey(const SDL_KeyboardEvent& key) {
    const SDL_Scancode scancode = key.keysym.scancode;
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return;
    const bool down = key.type == SDL_KEYDOWN;
    // The PC keyboard makes its own repeats.
    if (down && key.repeat != 0) return;

    if (down) {
        const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
        std::optional<HostAction> action = host_keys_.ActionFor(scancode);
        if (alt && scancode == SDL_SCANCODE_RETURN) action = HostAction::FullScreen;
        if (action) {
            swallowed_[scancode] = true;
            HostKey(*action);
            return;
        }
        // While paused the game takes no keys; a key let go is still let go.
        if (paused_) return;
        if (scancode == SDL_SCANCODE_PAUSE) {
            const std::vector<uint8_t> pause = PauseBytes();
            pending_.insert(pending_.end(), pause.begin(), pause.end());
            return;
        }
    } else if (swallowed_[scancode]) {
        swallowed_[scancode] = false;
        return;
    }
    const std::optional<KeyCode> pc_key = remap_.KeyFor(scancode);
    if (!pc_key) return;
    if (!down && !held_[scancode]) return;   // pressed before the window had the keyboard
    held_[scancode] = down;
    VirtualKey(*pc_key, down);
}

void SdlHost::VirtualKey(KeyCode key, bool down) {
    if (down) {
        if (latency_.IsOpen()) LogLatency("key", key.make);
        AppendMake(key, pending_);
        typematic_.Pressed(key, NowMicros());
    } else {
        AppendBreak(key, pending_);
        typematic_.Released(key);
    }
}

void SdlHost::OpenPad(int device_index) {
    SDL_GameController* controller = SDL_GameControllerOpen(device_index);
    if (controller == nullptr) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    const int place = gamepads_.Attach(id);
    // A third pad has no player; a pad already known stays as it is.
    if (place < 0 || controllers_[place] != nullptr) {
        SDL_GameControllerClose(controller);
        return;
    }
    controllers_[place] = controller;
}

void SdlHost::ClosePad(SDL_JoystickID id) {
    const int place = gamepads_.PlaceOf(id);
    if (place < 0) return;
    std::vector<PadKeyEvent> keys;
    gamepads_.Detach(id, keys);
    PadKeys(keys);
    if (controllers_[place] != nullptr) SDL_GameControllerClose(controllers_[place]);
    controllers_[place] = nullptr;
}

void SdlHost::PadKeys(const std::vector<PadKeyEvent>& events) {
    for (const PadKeyEvent& event : events) VirtualKey(event.key, event.down);
}

void SdlHost::ReleaseHeldKeys() {
    std::vector<PadKeyEvent> keys;
    gamepads_.ReleaseAll(keys);
    PadKeys(keys);
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
        if (!held_[scancode]) continue;
        held_[scancode] = false;
        if (const auto pc_key = remap_.KeyFor(SDL_Scancode(scancode))) {
            AppendBreak(*pc_key, pending_);
            typematic_.Released(*pc_key);
        }
    }
}

void SdlHost::ToggleFullScreen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    dirty_ = true;
    // The next start comes up as this one was left.
    if (!settings_.config_path.empty())
        RememberSetting(settings_.config_path, "fullscreen", full ? "no" : "yes");
}

void SdlHost::HostKey(HostAction action) {
    switch (action) {
        case HostAction::FullScreen: ToggleFullScreen(); break;
        case HostAction::Shot: Capture(); break;
        case HostAction::Gif: ToggleGif(); break;
        case HostAction::Pause:
            if (paused_) paused_ = false;   // RunPaused, further down the stack, returns
            else RunPaused();
            break;
        case HostAction::VolumeDown: ChangeVolume(-kVolumeStepPercent, false); break;
        case HostAction::VolumeUp: ChangeVolume(kVolumeStepPercent, false); break;
        case HostAction::Mute: ChangeVolume(0, true); break;
    }
}

void SdlHost::ChangeVolume(int step_percent, bool toggle_mute) {
    if (toggle_mute) level_.SetMuted(!level_.Muted());
    else level_.SetVolumePercent(level_.VolumePercent() + step_percent);
    char figure[32];
    if (level_.Muted()) std::snprintf(figure, sizeof figure, "sound off");
    else std::snprintf(figure, sizeof figure, "volume %d%%", level_.VolumePercent());
    overlay_.Show(renderer_, paused_ ? std::string("paused, ") + figure : figure, RealMicros(),
                  paused_ ? 0 : kFigureUs);
    dirty_ = true;
    if (!paused_) Draw();
}

void SdlHost::RunPaused() {
    paused_ = true;
    const uint64_t since = RealMicros();
    if (latency_.IsOpen()) LogLatency("pause", 0);
    // The device plays nothing while the card stands still.
    if (audio_ != 0) SDL_PauseAudioDevice(audio_, 1);
    overlay_.Show(renderer_, "paused", since, 0);
    Draw();
    while (paused_ && !pc::ClosePressed()) {
        PushWindowKeys();
        HandleEvents(kEventWaitMs);
        if (dirty_) Draw();
    }
    paused_ = false;
    paused_us_ += RealMicros() - since;
    overlay_.Hide();
    if (audio_ != 0) SDL_PauseAudioDevice(audio_, 0);
    if (latency_.IsOpen()) LogLatency("resume", 0);
    Draw();
}

void SdlHost::Capture() {
    const std::string path = NextCaptureFile(game_dir_, "png");
    const std::string error = path.empty() ? "no capture file name is free" : WriteShot(path, display_);
    if (error.empty()) return;
    output_failed_ = true;
    std::fprintf(stderr, "shot: %s %s\n", QuoteValue(path).c_str(), error.c_str());
}

void SdlHost::ToggleGif() {
    if (gif_.IsOpen()) {
        if (!gif_.Close(NowMicros())) OutputError("capture", gif_.error());
        return;
    }
    gif_path_ = NextCaptureFile(game_dir_, "gif");
    if (gif_path_.empty() || display_.palette == nullptr || !gif_.Open(gif_path_, display_.palette)) {
        OutputError("capture", "cannot write " + QuoteValue(gif_path_));
        return;
    }
    // What the display shows now is the first frame.
    if (display_.mode == pc::DisplayMode::Graphics) gif_.Frame(display_.pixels, NowMicros());
}

// Keys pushed into the window as if typed, from KORVELT_WINDOW_KEYS: at the first input
// point, and after each "frame" word at the first point after the next ShowScreen.
void SdlHost::PushWindowKeys() {
    while (next_window_key_ < window_keys_.size()) {
        const std::string& name = window_keys_[next_window_key_];
        if (name.rfind("ms:", 0) == 0) {
            if (window_key_until_ == 0)
                window_key_until_ = RealMicros() + std::strtoull(name.c_str() + 3, nullptr, 10) * 1000;
            if (RealMicros() < window_key_until_) return;
            window_key_until_ = 0;
            ++next_window_key_;
            continue;
        }
        if (name == "frame") {
            if (!window_key_frame_) return;
            window_key_frame_ = false;
            ++next_window_key_;
            continue;
        }
        ++next_window_key_;
        SDL_Scancode scancode = ScancodeForName(name);
        if (scancode == SDL_SCANCODE_UNKNOWN) scancode = HostKeyScancode(name);
        if (scancode == SDL_SCANCODE_UNKNOWN) continue;
        for (const Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
            SDL_Event event{};
            event.type = type;
            event.key.type = type;
            event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.key.windowID = SDL_GetWindowID(window_);
            event.key.keysym.scancode = scancode;
            event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
            SDL_PushEvent(&event);
        }
    }
}

void SdlHost::AudioOut(const pc::AudioBlock& block) {
    HostSession::AudioOut(block);
    const int16_t* samples = block.samples;
    const uint32_t count = block.count, rate_hz = block.rate_hz;
    if (!audio_ready_ || count == 0 || rate_hz == 0) return;
    if (rate_hz != audio_rate_hz_) OpenAudio(rate_hz);
    if (audio_ == 0) return;
    level_.SetCard(block.sixteen_bit, rate_hz);
    const bool onset = latency_.IsOpen() && WatchSoundOnset(samples, count);
    SDL_LockAudioDevice(audio_);
    const uint64_t first = sound_.Put(samples, count);
    if (onset && first != SoundQueue::kNone) {
        onset_sample_ = first;
        onset_taken_us_ = 0;
    }
    SDL_UnlockAudioDevice(audio_);
}

void SdlHost::OpenAudio(uint32_t rate_hz) {
    CloseAudio();
    audio_rate_hz_ = rate_hz;
    uint16_t buffer = 1;
    while (buffer < rate_hz * kAudioBufferMs / 1000 && buffer < 4096) buffer = uint16_t(buffer * 2);
    SDL_AudioSpec want{}, have{};
    want.freq = int(rate_hz);
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = buffer;
    want.callback = TakeSound;
    want.userdata = this;
    // The device takes the card's format as it is; SDL converts when the hardware cannot.
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (audio_ == 0) {
        if (!audio_failed_)
            std::fprintf(stderr, "korvelt: no sound device (%s); the game plays on silently\n",
                         SDL_GetError());
        audio_failed_ = true;
        return;
    }
    sound_.Reset(have.samples + rate_hz * kAudioLeadMs / 1000, rate_hz * kAudioLimitMs / 1000);
    onset_sample_ = SoundQueue::kNone;
    onset_taken_us_ = 0;
    short_samples_ = 0;
    SDL_PauseAudioDevice(audio_, 0);
}

void SdlHost::CloseAudio() {
    if (audio_ != 0) SDL_CloseAudioDevice(audio_);
    audio_ = 0;
}

void SdlHost::TakeSound(void* host, Uint8* stream, int bytes) {
    auto* self = static_cast<SdlHost*>(host);
    auto* samples = reinterpret_cast<int16_t*>(stream);
    const uint32_t count = uint32_t(bytes) / sizeof(int16_t);
    const uint32_t is_short = self->sound_.Take(samples, count);
    self->level_.Apply(samples, count);
    self->short_samples_ += is_short;
    if (self->onset_sample_ != SoundQueue::kNone && self->onset_sample_ < self->sound_.Taken()) {
        self->onset_sample_ = SoundQueue::kNone;
        self->onset_taken_us_ = self->RealMicros();
    }
}

void SdlHost::LogLatency(const char* event, unsigned long value) {
    LogLatencyAt(RealMicros(), event, value);
}

void SdlHost::LogLatencyAt(uint64_t us, const char* event, unsigned long value) {
    std::fprintf(latency_.get(), "%llu %s %lx\n", static_cast<unsigned long long>(us), event,
                 value);
    std::fflush(latency_.get());
    latency_.Check();
}

// The card hands its output over as it produces it: the first non-zero sample after a
// silent block is a sound starting.
bool SdlHost::WatchSoundOnset(const int16_t* samples, uint32_t count) {
    bool any = false;
    for (uint32_t i = 0; i < count && !any; ++i) any = samples[i] != 0;
    const bool starts = any && !sounding_;
    if (starts) LogLatency("sound", count);
    sounding_ = any;
    return starts;
}

// The device's thread noted when it took the onset; the log is written here. So is how
// short the device went of sound since the last look.
void SdlHost::CheckSoundTaken() {
    if (!latency_.IsOpen() || audio_ == 0) return;
    SDL_LockAudioDevice(audio_);
    const uint64_t taken_us = onset_taken_us_;
    onset_taken_us_ = 0;
    const uint64_t short_samples = short_samples_;
    short_samples_ = 0;
    SDL_UnlockAudioDevice(audio_);
    if (taken_us != 0) LogLatencyAt(taken_us, "played", 0);
    if (short_samples != 0) LogLatency("short", static_cast<unsigned long>(short_samples));
}

}  // namespace

std::unique_ptr<HostSession> MakeSdlHost(const std::string& game_dir) {
    return std::make_unique<SdlHost>(game_dir);
}

}  // namespace host
