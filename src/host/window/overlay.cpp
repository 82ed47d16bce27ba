#include "host/window/overlay.h"

#include <vector>

#include "host/session/console_font.h"

namespace host {
namespace {
constexpr int kMargin = 2;   // around the text, in the text's own pixels
constexpr uint8_t kBackAlpha = 176;
}  // namespace

Overlay::~Overlay() { Hide(); }

void Overlay::Show(SDL_Renderer* renderer, const std::string& text, uint64_t now_us,
                   uint64_t duration_us) {
    Hide();
    if (renderer == nullptr || text.empty()) return;
    const ConsoleFont& font = TextFont();
    width_ = int(text.size()) * kGlyphWidth + 2 * kMargin;
    height_ = kGlyphHeight + 2 * kMargin;
    // White text on a dark, half see-through box.
    std::vector<uint32_t> pixels(size_t(width_) * size_t(height_), uint32_t(kBackAlpha) << 24);
    for (size_t i = 0; i < text.size(); ++i) {
        const auto& glyph = font.glyphs[uint8_t(text[i])];
        for (int row = 0; row < kGlyphHeight; ++row) {
            for (int column = 0; column < kGlyphWidth; ++column) {
                if ((glyph[size_t(row)] & (0x80 >> column)) == 0) continue;
                const size_t x = size_t(kMargin) + i * kGlyphWidth + size_t(column);
                pixels[size_t(kMargin + row) * size_t(width_) + x] = 0xFFFFFFFFu;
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

void Overlay::Draw(SDL_Renderer* renderer) const {
    if (texture_ == nullptr || renderer == nullptr) return;
    const SDL_Rect where{4, 4, width_, height_};
    SDL_RenderCopy(renderer, texture_, nullptr, &where);
}

}  // namespace host
