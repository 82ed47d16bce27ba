// The virtual PC's display now, as a picture, and as a PNG file.
#pragma once
#include <string>

#include "host/png_writer.h"

namespace host {

RgbImage CaptureDisplay();
bool WriteShot(const std::string& path);

}  // namespace host
