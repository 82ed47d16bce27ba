// Animated GIF files of the graphics display: 320x200 palette indices, the 256 colours
// of the palette as the global colour table, so every pixel keeps its exact colour.
//
// Frames arrive as the program shows them and are written one behind, once the time
// each stays on screen is known. A frame no different from the one before only makes
// that one last longer; frames shorter than a viewer can show (2/100 s) give way to the
// next, so the file plays at the game's own speed.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/session/output_file.h"

namespace host {

constexpr int kGifWidth = 320;
constexpr int kGifHeight = 200;
constexpr int kGifPixels = kGifWidth * kGifHeight;

// GIF's LZW: codes of at least min_code_size + 1 bits packed from the low bit up, with
// a clear code first and whenever the table is full, and the end code last. The bytes
// come without the sub-block lengths.
std::vector<uint8_t> GifLzw(const uint8_t* indices, size_t count, int min_code_size = 8);

class GifWriter {
public:
    GifWriter() = default;
    ~GifWriter();
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    // palette: 256 colours as 6-bit DAC values.
    bool Open(const std::string& path, const uint8_t (*palette)[3]);
    bool IsOpen() const { return out_.IsOpen(); }
    // A frame shown at now_us.
    void Frame(const uint8_t* pixels, uint64_t now_us);
    // The last frame stays until now_us; the file is completed. False when a write failed:
    // error() says why, and the partial file is gone.
    bool Close(uint64_t now_us);
    const std::string& error() const { return error_; }

private:
    // Writes the pending frame, lasting until end_us.
    void WritePending(uint64_t end_us);
    uint32_t CentisecondsTo(uint64_t us) const;

    OutputFile out_;
    std::string error_;
    bool have_pending_ = false;
    std::vector<uint8_t> pending_;   // the frame not yet written
    std::vector<uint8_t> canvas_;    // what a viewer shows after the frames written
    uint64_t first_us_ = 0;          // when the first frame was shown
    uint32_t written_cs_ = 0;        // the time the written frames last, in 1/100 s
    int frames_written_ = 0;
};

}  // namespace host
