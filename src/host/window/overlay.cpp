#include "host/window/overlay.h"

#include <algorithm>

#include "host/session/console_font.h"

namespace host {
namespace {
constexpr int kMargin = 6;   // around the text, in the font's pixels
constexpr uint8_t kBackAlpha = 224;
// A note's font pixel is a whole number of the window's pixels, one per 360 rows of it.
constexpr int kNoteRowsPerScale = 360;
}  // namespace

Overlay::~Overlay() { Hide(); }

void Overlay::Show(SDL_Renderer* renderer, const std::vector<std::string>& lines, uint64_t now_us,
                   uint64_t duration_us) {
    Hide();
    if (renderer == nullptr || lines.empty()) return;
    const ConsoleFont& font = TextFont();
    size_t widest = 0;
    for (const std::string& line : lines) widest = std::max(widest, line.size());
    width_ = int(widest) * kGlyphWidth + 2 * kMargin;
    height_ = int(lines.size()) * kGlyphHeight + 2 * kMargin;
    // White text on a dark, partly see-through box.
    std::vector<uint32_t> pixels(size_t(width_) * size_t(height_), uint32_t(kBackAlpha) << 24);
    for (size_t l = 0; l < lines.size(); ++l) {
        const std::string& text = lines[l];
        for (size_t i = 0; i < text.size(); ++i) {
            const auto& glyph = font.glyphs[uint8_t(text[i])];
            for (int row = 0; row < kGlyphHeight; ++row) {
                for (int column = 0; column < kGlyphWidth; ++column) {
                    if ((glyph[size_t(row)] & (0x80 >> column)) == 0) continue;
                    const size_t x = size_t(kMargin) + i * kGlyphWidth + size_t(column);
                    const size_t y = size_t(kMargin) + l * kGlyphHeight + size_t(row);
                    pixels[y * size_t(width_) + x] = 0xFFFFFFFFu;
                }
            }
        }
    }
    texture_ = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                 width_, height_);
    if (texture_ == nullptr) return;
    SDL_UpdateTexture(texture_, nullptr, pixels.data(), width_ * 4);
    SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_BLEND);
    ++changes_;
    until_us_ = duration_us == 0 ? 0 : now_us + duration_us;
}

void Overlay::Hide() {
    if (texture_ != nullptr) ++changes_;
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    texture_ = nullptr;
    until_us_ = 0;
}

bool Overlay::RunsOut(uint64_t now_us) {
    if (texture_ == nullptr || until_us_ == 0 || now_us < until_us_) return false;
    Hide();
    return true;
}

SDL_Rect Overlay::Place(OverlayPlace place, int width, int height, int output_width, int output_height) {
    // Whole multiples of the font's pixels where the text fits so; in a window too small
    // for it, smaller, to fit.
    double scale = 1;
    if (place == OverlayPlace::BottomMiddle) {
        scale = std::max(1, output_height / kNoteRowsPerScale);
    } else if (width > 0 && height > 0) {
        // The largest that leaves a tenth of the window round it.
        scale = std::max(1, std::min(output_width * 9 / 10 / width, output_height * 9 / 10 / height));
    }
    if (width > 0 && height > 0)
        scale = std::min({scale, double(output_width) / width, double(output_height) / height});
    SDL_Rect where{0, 0, int(width * scale), int(height * scale)};
    where.x = (output_width - where.w) / 2;
    where.y = place == OverlayPlace::Middle ? (output_height - where.h) / 2
                                            : output_height - where.h - int(kMargin * scale);
    if (where.y < 0) where.y = 0;
    return where;
}

void Overlay::Draw(SDL_Renderer* renderer) const {
    if (texture_ == nullptr || renderer == nullptr) return;
    int output_width = 0, output_height = 0;
    if (SDL_GetRendererOutputSize(renderer, &output_width, &output_height) != 0) return;
    // In the window's own pixels: the logical size the picture is drawn at is put aside.
    int logical_width = 0, logical_height = 0;
    SDL_RenderGetLogicalSize(renderer, &logical_width, &logical_height);
    SDL_RenderSetLogicalSize(renderer, 0, 0);
    SDL_RenderSetScale(renderer, 1, 1);
    SDL_RenderSetViewport(renderer, nullptr);
    const SDL_Rect where = Place(place_, width_, height_, output_width, output_height);
    SDL_RenderCopy(renderer, texture_, nullptr, &where);
    if (logical_width != 0) SDL_RenderSetLogicalSize(renderer, logical_width, logical_height);
}

}  // namespace host
