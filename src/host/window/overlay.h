// A short note drawn over the picture in the window ("paused", "volume 120%"): into the
// renderer only, after the picture, so it is never in video memory, a shot, a GIF or the
// frame log.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <string>

namespace host {

class Overlay {
public:
    ~Overlay();
    // Shows text until Hide, or for duration_us when that is not 0.
    void Show(SDL_Renderer* renderer, const std::string& text, uint64_t now_us, uint64_t duration_us);
    void Hide();
    // True once when a note shown for a time has run out: the window needs drawing again.
    bool RunsOut(uint64_t now_us);
    // Draws the note in the top left corner of the renderer's logical area.
    void Draw(SDL_Renderer* renderer) const;
    // Counts every change of what Draw draws: a picture presented with another count
    // needs presenting again.
    uint64_t Changes() const { return changes_; }

private:
    uint64_t changes_ = 0;
    SDL_Texture* texture_ = nullptr;
    int width_ = 0, height_ = 0;
    uint64_t until_us_ = 0;   // 0: until hidden
};

}  // namespace host
