/*
 * Puts the PC's display on the screen through one SDL renderer and two streaming textures, one for
 * the graphics picture and one for the text screen. Open makes the window, the renderer and the
 * textures, and Close takes them down in the opposite order. Draw presents only when SameAsShown
 * finds a difference from the copy kept in shown_; Invalidate marks that copy stale, so that the
 * next Draw on an open window presents whatever the view holds.
 */
#include "host/window/window.h"

#include <cstdlib>
#include <cstring>

#include "host/session/display.h"

namespace host {

namespace {
constexpr int kWindowScale = 3;
// 320x200 shown at 4:3: each pixel 1.2 times as high as wide.
constexpr int kAspectWidth = 320;
constexpr int kAspectHeight = 240;
}  // namespace

std::string NoWindowLine(const std::string& reason) {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    // A variable set to nothing counts as not set, and the line then names KORVELT_VIDEO.
    const std::string who = driver != nullptr && *driver != '\0' ? std::string("SDL_VIDEODRIVER=") + driver
                                                                : std::string("KORVELT_VIDEO");
    return who + ": no window can be opened (" + reason + "); KORVELT_VIDEO=none (--headless) runs without one";
}

bool Window::Open(const HostSettings& settings, std::string& error) {
    scale_ = settings.scale;
    static_assert(kAspectWidth * kWindowScale == 960 && kAspectHeight * kWindowScale == 720,
                  "the default window size of the settings");
    const int x = settings.window_placed ? settings.window_x : int(SDL_WINDOWPOS_CENTERED);
    const int y = settings.window_placed ? settings.window_y : int(SDL_WINDOWPOS_CENTERED);
    window_ = SDL_CreateWindow(title_.c_str(), x, y, settings.window_width, settings.window_height,
                               SDL_WINDOW_RESIZABLE |
                                   (settings.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) |
                                   (settings.high_dpi ? SDL_WINDOW_ALLOW_HIGHDPI : 0));
    // Each step runs only if the one before it worked, and what was not made stays null, so the
    // check of the two textures below catches a failure at any stage.
    if (window_ != nullptr)
        renderer_ = SDL_CreateRenderer(window_, -1, settings.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    if (renderer_ != nullptr) {
        graphics_ = SDL_CreateTexture(renderer_, PaletteTable::kFormat, SDL_TEXTUREACCESS_STREAMING,
                                      pc::kScreenWidth, pc::kScreenHeight);
        text_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                  kTextPixelWidth, kTextPixelHeight);
    }
    if (graphics_ == nullptr || text_ == nullptr) {
        // SDL's reason is read before Close, whose own SDL calls could replace it.
        error = NoWindowLine(SDL_GetError());
        Close();
        return false;
    }
    SetScaling();
    // Black until the PC is up and shows something.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
    Invalidate();
    return true;
}

// Also runs after an Open that got only part of the way and again from the destructor, so each
// handle is tested and then set to null. The textures go before the renderer, because SDL frees a
// renderer's textures along with it.
void Window::Close() {
    Invalidate();
    help_.Hide();
    note_.Hide();
    if (graphics_ != nullptr) SDL_DestroyTexture(graphics_);
    if (text_ != nullptr) SDL_DestroyTexture(text_);
    graphics_ = text_ = nullptr;
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    window_ = nullptr;
}

void Window::SetScaling() {
    if (scale_ == ScaleKind::Integer) {
        // Square pixels at the largest whole multiple that fits the window.
        SDL_RenderSetLogicalSize(renderer_, pc::kScreenWidth, pc::kScreenHeight);
        SDL_RenderSetIntegerScale(renderer_, SDL_TRUE);
    } else {
        SDL_RenderSetLogicalSize(renderer_, kAspectWidth, kAspectHeight);
        SDL_RenderSetIntegerScale(renderer_, SDL_FALSE);
    }
}

// Not a plain question: on a difference it takes the new picture into shown_, so the caller has to
// go on and present it. text_rgb may be null for graphics, where it is not read.
bool Window::SameAsShown(const pc::DisplayView& view, bool graphics, const std::vector<uint8_t>* text_rgb) {
    // A stale copy settles it at once, without comparing any pixels.
    const bool same = shown_.valid && shown_.graphics == graphics &&
                      shown_.overlay_changes == help_.Changes() + note_.Changes() &&
                      (graphics ? std::memcmp(shown_.pixels, view.pixels, pc::kScreenBytes) == 0 &&
                                      std::memcmp(shown_.palette, view.palette, sizeof shown_.palette) == 0
                                : shown_.text_rgb == *text_rgb);
    if (same) return true;
    shown_.valid = true;
    shown_.graphics = graphics;
    shown_.overlay_changes = help_.Changes() + note_.Changes();
    if (graphics) {
        std::memcpy(shown_.pixels, view.pixels, pc::kScreenBytes);
        std::memcpy(shown_.palette, view.palette, sizeof shown_.palette);
    } else {
        shown_.text_rgb = *text_rgb;
    }
    return false;
}

bool Window::Draw(const pc::DisplayView& view) {
    if (renderer_ == nullptr) return false;
    // A graphics view that lacks its pixels or its palette is drawn as text.
    const bool graphics =
        view.mode == pc::DisplayMode::Graphics && view.pixels != nullptr && view.palette != nullptr;
    // A picture that did not change is not presented again: the window keeps showing it.
    RgbImage text;
    // The text screen is compared as drawn, so its picture has to be made before it is known
    // whether anything changed.
    if (!graphics) text = TextPicture(view);
    if (SameAsShown(view, graphics, graphics ? nullptr : &text.rgb)) return false;
    if (graphics) {
        palette_.Update(view.palette);
        void* memory = nullptr;
        int pitch = 0;
        // SDL chooses the pitch, which may be more than a row of pixels needs, so Convert is given
        // it to step from row to row.
        if (SDL_LockTexture(graphics_, nullptr, &memory, &pitch) == 0) {
            palette_.Convert(view.pixels, memory, pitch);
            SDL_UnlockTexture(graphics_);
        }
    } else {
        // RGB24 has three bytes to a pixel and the rows are packed, hence width * 3.
        SDL_UpdateTexture(text_, nullptr, text.rgb.data(), text.width * 3);
    }
    // Whole multiples are reckoned from the picture's own size, and that differs between graphics
    // and text, so it is set on each draw. The 4:3 scaling keeps 320x240 for both.
    if (scale_ == ScaleKind::Integer) {
        if (graphics) SDL_RenderSetLogicalSize(renderer_, pc::kScreenWidth, pc::kScreenHeight);
        else SDL_RenderSetLogicalSize(renderer_, kTextPixelWidth, kTextPixelHeight);
    }
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    // With no rectangles given, the whole texture fills the logical size, which is what stretches
    // 200 rows over 240. The overlays come after it, to lie on top.
    SDL_RenderCopy(renderer_, graphics ? graphics_ : text_, nullptr, nullptr);
    help_.Draw(renderer_);
    note_.Draw(renderer_);
    SDL_RenderPresent(renderer_);
    return true;
}

void Window::SetTitle(const std::string& title) {
    if (title == title_) return;
    title_ = title;
    if (window_ != nullptr) SDL_SetWindowTitle(window_, title_.c_str());
}

bool Window::Placement(int& width, int& height, int& x, int& y) const {
    // On false the four values are left as they were. Full screen is refused because its size and
    // place are the desktop's, not those to go back to.
    if (window_ == nullptr || FullScreen()) return false;
    SDL_GetWindowSize(window_, &width, &height);
    SDL_GetWindowPosition(window_, &x, &y);
    return true;
}

bool Window::FullScreen() const {
    // SDL's desktop full screen flag contains the bit of plain full screen, so either kind counts.
    return window_ != nullptr && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void Window::SetIcon(const std::vector<uint32_t>& pixels, int side) {
    if (window_ == nullptr || pixels.size() != size_t(side) * size_t(side)) return;
    // The surface borrows the pixels instead of copying them, so freeing it leaves the vector
    // alone. A row is side * 4 bytes: 128 for a side of 32.
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels.data()), side, side, 32,
                                                           side * 4, SDL_PIXELFORMAT_ARGB8888);
    if (icon == nullptr) return;
    SDL_SetWindowIcon(window_, icon);
    SDL_FreeSurface(icon);
}

void Window::ShowPointer(bool shown) {
    if (shown == pointer_shown_) return;
    pointer_shown_ = shown;
    SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

// Needs an open window. The answer comes from the state read before the switch.
bool Window::ToggleFullScreen() {
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    Invalidate();
    return !full;
}

}  // namespace host
