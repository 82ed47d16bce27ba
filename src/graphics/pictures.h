// Picture files: (x, y, colour) groups drawn straight into a buffer, read afresh each time.
#pragma once
#include <cstdint>
#include <string_view>

// Draws every group of the file at (x + group x, y + group y); colour 0 is drawn too.
// Pixels that fall off the 320x200 screen are skipped.
void LoadPicture(std::string_view file_name, int16_t x, int16_t y, uint8_t* target);
