// PNG files of what the display shows.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace host {

// An 8-bit RGB picture, row by row.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;   // width * height * 3
};

// A 6-bit DAC value as an 8-bit colour component: the top bits repeat into the low ones.
constexpr uint8_t DacTo8(uint8_t v) { return uint8_t((v << 2) | (v >> 4)); }

bool WritePng(const std::string& path, const RgbImage& image);
// Writes the PNG to an open stream, which stays open; false when a write failed.
bool WritePng(FILE* file, const RgbImage& image);

}  // namespace host
