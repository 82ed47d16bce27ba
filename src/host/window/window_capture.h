// The window's captures into the game directory's capture/: a PNG of the display (the
// shot key) and an animated GIF of the graphics display from one press of the GIF key to
// the next, both from the views the PC gives, never from the window's picture, so the
// window's notes are in neither.
#pragma once
#include <cstdint>
#include <string>

#include "host/window/gif_writer.h"
#include "platform/host.h"

namespace host {

class WindowCapture {
public:
    explicit WindowCapture(std::string game_dir) : game_dir_(std::move(game_dir)) {}

    // Writes the next capture/korvelt-NNNN.png; "" when done, else the line that says why.
    std::string Shot(const pc::DisplayView& view) const;
    // Starts a GIF, or completes the one running; "" when done, else why not.
    std::string ToggleGif(const pc::DisplayView& view, uint64_t now_us);
    bool GifRunning() const { return gif_.IsOpen(); }
    // A frame shown at now_us, for the GIF running.
    void Frame(const pc::DisplayView& view, uint64_t now_us) {
        if (gif_.IsOpen()) gif_.Frame(view.pixels, now_us);
    }

private:
    std::string game_dir_;
    GifWriter gif_;
};

}  // namespace host
