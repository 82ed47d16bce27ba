// The window and its drawing: 320x200 shown at 4:3 (or at whole multiples with square
// pixels), nearest-neighbour, full screen on request, the display drawn from the view the
// PC gave (window_picture.h) with a note over it (overlay.h) that only the window shows.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <string>

#include "host/settings/host_settings.h"
#include "host/window/overlay.h"
#include "host/window/window_picture.h"
#include "platform/host.h"

namespace host {

constexpr const char* kWindowTitle = "KORVELT";

class Window {
public:
    ~Window() { Close(); }
    // Opens the window as the settings ask, black; false, with error set, when it cannot.
    bool Open(const HostSettings& settings, std::string& error);
    void Close();
    bool IsOpen() const { return renderer_ != nullptr; }
    Uint32 Id() const { return window_ != nullptr ? SDL_GetWindowID(window_) : 0; }

    // Draws the view, and the note over it.
    void Draw(const pc::DisplayView& view);
    // The title bar's text, set when it changes.
    void SetTitle(const std::string& title);
    // Switches full screen; true when it now is.
    bool ToggleFullScreen();
    // A note over the picture until hidden, or for duration_us.
    void ShowNote(const std::string& text, uint64_t now_us, uint64_t duration_us) {
        overlay_.Show(renderer_, text, now_us, duration_us);
    }
    void HideNote() { overlay_.Hide(); }
    // True once when a note shown for a time has run out.
    bool NoteRunsOut(uint64_t now_us) { return overlay_.RunsOut(now_us); }

private:
    void SetScaling();

    ScaleKind scale_ = ScaleKind::Aspect;
    std::string title_ = kWindowTitle;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* graphics_ = nullptr;   // PaletteTable::kFormat, written through palette_
    SDL_Texture* text_ = nullptr;       // RGB24, the text screen's picture
    PaletteTable palette_;
    Overlay overlay_;
};

}  // namespace host
