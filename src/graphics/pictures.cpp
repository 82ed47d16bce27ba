#include "graphics/pictures.h"

#include "graphics/video.h"
#include "platform/textfile.h"

void LoadPicture(std::string_view file_name, int16_t x, int16_t y, uint8_t* target) {
    pc::TextFile file;
    pc::Assign(file, file_name);
    pc::Reset(file);
    int position = 0;
    int32_t pixel_x = 0;
    int32_t pixel_y = 0;
    // The end test follows every read, as in the sprite files.
    do {
        ++position;
        const uint8_t value = uint8_t(pc::ReadInteger(file));   // the low 8 bits
        if (position == 1) {
            pixel_x = int32_t(x) + value;
        } else if (position == 2) {
            pixel_y = int32_t(y) + value;
        } else {
            // A pixel off the screen would land on another row, or outside the buffer.
            if (pixel_x >= 0 && pixel_x < ScreenWidth && pixel_y >= 0 && pixel_y < ScreenHeight) {
                PutPixel(int16_t(pixel_x), int16_t(pixel_y), value, target);
            }
            position = 0;
        }
    } while (!pc::Eof(file));
    pc::Close(file);
}
