// The window host's side of one frame: the 320x200 palette indices to colours, and the
// upload into the streaming texture the window shows; then the whole present. Both timed in
// turn with the floor of a colour conversion: one lookup in a 256-entry table of 32-bit
// colours per pixel.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench_machine.h"
#include "host/window/window_picture.h"
#include "paired.h"
#include "rows.h"
#include "platform/video.h"

namespace {

// A window like the game's (3x, resizable), its renderer and the 320x200 texture the window
// streams its picture into.
struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;

    bool Open() {
        if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr) return false;
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
        window = SDL_CreateWindow("KORVELT bench", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  960, 720, SDL_WINDOW_RESIZABLE);
        if (window != nullptr) renderer = SDL_CreateRenderer(window, -1, 0);
        if (renderer != nullptr) {
            SDL_RenderSetLogicalSize(renderer, 320, 240);
            texture = SDL_CreateTexture(renderer, host::PaletteTable::kFormat, SDL_TEXTUREACCESS_STREAMING,
                                        pc::kScreenWidth, pc::kScreenHeight);
        }
        return texture != nullptr;
    }
    ~Window() {
        if (texture != nullptr) SDL_DestroyTexture(texture);
        if (renderer != nullptr) SDL_DestroyRenderer(renderer);
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_Quit();
    }
};

// Every colour of the palette appears, in runs like those of a frame.
void FillFrame(uint8_t* pixels) {
    for (uint32_t i = 0; i < pc::kScreenBytes; ++i) pixels[i] = uint8_t((i / 7) * 13);
}

// The floor: every pixel through a 256-entry ARGB table into a 320x200 image.
struct LookupFloor {
    uint32_t table[256];
    uint32_t image[pc::kScreenBytes];
    const uint8_t* pixels;

    explicit LookupFloor(const uint8_t* frame) : pixels(frame) {
        for (int i = 0; i < 256; ++i) {
            const uint8_t* c = pc::kDefaultPalette[i];
            table[i] = 0xFF000000u | uint32_t(c[0] << 2) << 16 | uint32_t(c[1] << 2) << 8 | uint32_t(c[2] << 2);
        }
    }
    void operator()() {
        benchmark::DoNotOptimize(pixels);
        for (uint32_t i = 0; i < pc::kScreenBytes; ++i) image[i] = table[pixels[i]];
        benchmark::DoNotOptimize(image);
        benchmark::ClobberMemory();
    }
};

void RunWindow(benchmark::State& state, bool present) {
    if (bench::LeaveOutWindow(state)) return;
    Window w;
    if (!w.Open()) {
        state.SkipWithError("no display: the window figures need one (xvfb-run gives one)");
        return;
    }
    static uint8_t pixels[pc::kScreenBytes];
    FillFrame(pixels);
    static LookupFloor floor(pixels);
    // The window's own path: the table checked against the palette, the picture written
    // into the texture's locked memory.
    static host::PaletteTable table;
    auto frame = [&] {
        table.Update(pc::kDefaultPalette);
        void* memory = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(w.texture, nullptr, &memory, &pitch) == 0) {
            table.Convert(pixels, memory, pitch);
            SDL_UnlockTexture(w.texture);
        }
        if (present) {
            SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
            SDL_RenderClear(w.renderer);
            SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr);
            SDL_RenderPresent(w.renderer);
        }
    };
    for (auto _ : state) bench::Report(state, bench::TimeBatchPairs(floor, frame, {25, 20}));
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(w.renderer, &info);
    state.SetLabel(info.name != nullptr ? info.name : "");
}

void BM_WindowConvertUpload(benchmark::State& state) { RunWindow(state, false); }
void BM_WindowPresent(benchmark::State& state) { RunWindow(state, true); }

}  // namespace

BENCHMARK(BM_WindowConvertUpload)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WindowPresent)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);
