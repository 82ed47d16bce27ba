// Sprite files and sprite drawing. A sprite of size s is stored column by column: the
// pixel in column x, row y is byte s * x + y. Colour 0 is transparent.
#pragma once
#include <cstdint>
#include <string_view>

constexpr int Sprite6Size = 6;
constexpr int Sprite10Size = 10;
using Sprite6 = uint8_t[Sprite6Size * Sprite6Size];
using Sprite10 = uint8_t[Sprite10Size * Sprite10Size];

extern Sprite6 MineSprite, ShotLeft, ShotRight, ShotDown, ShotUp;
extern Sprite10 InsectUp1, InsectUp2, InsectDown1, InsectDown2;
extern Sprite10 InsectLeft1, InsectLeft2, InsectRight1, InsectRight2;
extern Sprite10 BlueUp1, BlueUp2, BlueDown1, BlueDown2;
extern Sprite10 BlueLeft1, BlueLeft2, BlueRight1, BlueRight2;
extern Sprite10 RedUp1, RedUp2, RedDown1, RedDown2;
extern Sprite10 RedLeft1, RedLeft2, RedRight1, RedRight2;
extern Sprite10 BlockSprite;
extern Sprite10 HatchFrame1, HatchFrame2, HatchFrame3, HatchFrame4, HatchFrame5;

// Clear the sprite and fill it from the file's (x, y, colour) groups. A group whose x or
// y lies outside the sprite is run-time error 201.
void LoadSprite6(std::string_view file_name, Sprite6& sprite);
void LoadSprite10(std::string_view file_name, Sprite10& sprite);

// Top-left pixel at (x, y); colour 0 leaves the target as it is.
void DrawSprite6(const Sprite6& sprite, int16_t x, int16_t y, uint8_t* target);
void DrawSprite10(const Sprite10& sprite, int16_t x, int16_t y, uint8_t* target);

void LoadSprites();   // all 35 sprite files, in the table's order
