// The window and its drawing: 320x200 shown at 4:3 (or at whole multiples with square
// pixels), nearest-neighbour, full screen on request, the display drawn from the view the
// PC gave (window_picture.h) with the key help and a note over it (overlay.h) that only the
// window shows; the game's icon, and the pointer hidden while it is of no use.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/settings/host_settings.h"
#include "host/window/overlay.h"
#include "host/window/window_picture.h"
#include "platform/host.h"

namespace host {

constexpr const char* kWindowTitle = "KORVELT";

// The line for a window that cannot be opened: what chose the video driver (SDL_VIDEODRIVER
// when the user set it), SDL's reason, and the way to run without one.
std::string NoWindowLine(const std::string& reason);

class Window {
public:
    ~Window() { Close(); }
    // Opens the window as the settings ask, black; false, with error set, when it cannot.
    bool Open(const HostSettings& settings, std::string& error);
    void Close();
    bool IsOpen() const { return renderer_ != nullptr; }
    Uint32 Id() const { return window_ != nullptr ? SDL_GetWindowID(window_) : 0; }

    // Draws the view, and the note over it, when the two differ from what was last
    // presented or the window asked to be drawn again; true when it presented.
    bool Draw(const pc::DisplayView& view);
    // The window needs drawing whatever it shows (exposed, resized): the next Draw presents.
    void Invalidate() { shown_.valid = false; }
    // The title bar's text, set when it changes.
    void SetTitle(const std::string& title);
    // Switches full screen; true when it now is.
    bool ToggleFullScreen();
    bool FullScreen() const;
    // The window's size and place on the desktop, in a window (not full screen); false when
    // there is none to tell.
    bool Placement(int& width, int& height, int& x, int& y) const;
    // A note over the picture until hidden, or for duration_us.
    void ShowNote(const std::string& text, uint64_t now_us, uint64_t duration_us) {
        note_.Show(renderer_, {text}, now_us, duration_us);
    }
    void HideNote() { note_.Hide(); }
    // True once when a note shown for a time has run out.
    bool NoteRunsOut(uint64_t now_us) { return note_.RunsOut(now_us); }
    // The key help over the picture until hidden.
    void ShowHelp(const std::vector<std::string>& lines) { help_.Show(renderer_, lines, 0, 0); }
    void HideHelp() { help_.Hide(); }
    // The icon, side x side pixels 0xAARRGGBB.
    void SetIcon(const std::vector<uint32_t>& pixels, int side);
    // The mouse pointer over the window, shown or not; set when it changes.
    void ShowPointer(bool shown);

private:
    void SetScaling();

    ScaleKind scale_ = ScaleKind::Aspect;
    std::string title_ = kWindowTitle;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* graphics_ = nullptr;   // PaletteTable::kFormat, written through palette_
    SDL_Texture* text_ = nullptr;       // RGB24, the text screen's picture
    PaletteTable palette_;
    Overlay help_{OverlayPlace::Middle};
    Overlay note_{OverlayPlace::BottomMiddle};
    bool pointer_shown_ = true;

    // What was last presented: the picture (the palette indices and the palette, or the
    // text screen as drawn) and the overlays' counts of changes.
    struct Shown {
        bool valid = false;
        bool graphics = false;
        uint8_t pixels[pc::kScreenBytes] = {};
        uint8_t palette[256][3] = {};
        std::vector<uint8_t> text_rgb;
        uint64_t overlay_changes = 0;
    };
    // Whether the view and the overlays are what was last presented; if not, they are noted
    // as presented now.
    bool SameAsShown(const pc::DisplayView& view, bool graphics, const std::vector<uint8_t>* text_rgb);
    Shown shown_;
};

}  // namespace host
