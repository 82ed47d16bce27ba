/*
 * Writes the display to numbered files in the capture directory: Shot makes a PNG in one go, while
 * ToggleGif opens gif_ on one call and completes it on the next, with Frame feeding it in between.
 */
#include "host/window/window_capture.h"

#include "host/session/capture.h"
#include "host/session/script.h"

namespace host {

std::string WindowCapture::Shot(const pc::DisplayView& view) const {
    const std::string path = NextCaptureFile(game_dir_, "png");
    const std::string error = path.empty() ? "no capture file name is free" : WriteShot(path, view);
    if (error.empty()) return "";
    return QuoteValue(path) + " " + error;
}

std::string WindowCapture::ToggleGif(const pc::DisplayView& view, uint64_t now_us) {
    if (gif_.IsOpen()) return gif_.Close(now_us) ? "" : gif_.error();
    const std::string path = NextCaptureFile(game_dir_, "gif");
    // The GIF is opened with the palette of this moment, so a view without one cannot start it.
    if (path.empty() || view.palette == nullptr || !gif_.Open(path, view.palette))
        return "cannot write " + QuoteValue(path);
    // What the display shows now is the first frame.
    if (view.mode == pc::DisplayMode::Graphics) gif_.Frame(view.pixels, now_us);
    return "";
}

}  // namespace host
