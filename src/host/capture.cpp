#include "host/capture.h"

#include "host/display.h"
#include "platform/bios.h"
#include "platform/console.h"
#include "platform/video.h"

namespace host {

RgbImage CaptureDisplay() {
    if (pc::VideoMode() == 0x13) return RenderGraphics(pc::VideoMemory(), pc::kDefaultPalette);
    return RenderText(pc::TextScreen(), TextFont(), pc::kDefaultPalette);
}

bool WriteShot(const std::string& path) { return WritePng(path, CaptureDisplay()); }

}  // namespace host
