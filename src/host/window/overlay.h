// What the window shows over the picture: a short note ("paused", "volume 120%") and the
// key help. Drawn into the renderer only, after the picture, so it is never in video memory,
// a shot, a GIF or the frame log; at a whole multiple of the console font's pixels of the
// window itself, so the text is sharp at any window size.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// A note sits at the bottom in the middle: the players start at the top, blue on the left
// and red on the right, and neither corner is covered. The help is a panel in the middle.
enum class OverlayPlace : uint8_t { BottomMiddle, Middle };

class Overlay {
public:
    explicit Overlay(OverlayPlace place) : place_(place) {}
    ~Overlay();
    Overlay(const Overlay&) = delete;
    Overlay& operator=(const Overlay&) = delete;

    // Shows the lines until Hide, or for duration_us when that is not 0.
    void Show(SDL_Renderer* renderer, const std::vector<std::string>& lines, uint64_t now_us,
              uint64_t duration_us);
    void Hide();
    bool Shown() const { return texture_ != nullptr; }
    // True once when a note shown for a time has run out: the window needs drawing again.
    bool RunsOut(uint64_t now_us);
    // Draws it over the renderer's whole output.
    void Draw(SDL_Renderer* renderer) const;
    // Counts every change of what Draw draws: a picture presented with another count
    // needs presenting again.
    uint64_t Changes() const { return changes_; }
    // Where Draw puts a text of width x height font pixels in an output of that size.
    static SDL_Rect Place(OverlayPlace place, int width, int height, int output_width, int output_height);

private:
    OverlayPlace place_;
    uint64_t changes_ = 0;
    SDL_Texture* texture_ = nullptr;
    int width_ = 0, height_ = 0;   // in the font's pixels
    uint64_t until_us_ = 0;        // 0: until hidden
};

}  // namespace host
