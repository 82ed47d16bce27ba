// An SDL program that idles as any SDL game idles in a window, and does nothing of the
// game's: what the window's menu is measured against (menu_cpu_bench.cpp). It opens what the
// window opens (video, events and game controllers, a 960x720 resizable window with its
// renderer, an audio device at the card's rate with the window's device buffer, fed
// silence), presents it black once and then waits on its events 10 ms at a time, as the
// window's key read does, until it is closed (SDL turns TERM into a quit).
#include <SDL.h>

#include <cstring>

#include "host/window/audio_device.h"

namespace {

constexpr int kEventWaitMs = 10;
constexpr int kRateHz = 22025;
// The buffer the window's audio device asks for at the card's rate (audio_device.cpp).
constexpr Uint16 kBufferSamples = Uint16(kRateHz * host::AudioDevice::kBufferMs / 1000 + 1);

void Silence(void*, Uint8* stream, int bytes) { std::memset(stream, 0, size_t(bytes)); }

}  // namespace

int main(int, char**) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return 1;
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_Window* window = SDL_CreateWindow("idle", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 960, 720,
                                          SDL_WINDOW_RESIZABLE);
    SDL_Renderer* renderer = window != nullptr ? SDL_CreateRenderer(window, -1, 0) : nullptr;
    if (renderer == nullptr) return 1;
    SDL_RenderSetLogicalSize(renderer, 320, 240);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    SDL_AudioDeviceID audio = 0;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        SDL_AudioSpec want{}, have{};
        want.freq = kRateHz;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = kBufferSamples;
        want.callback = Silence;
        audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (audio != 0) SDL_PauseAudioDevice(audio, 0);
    }
    for (bool open = true; open;) {
        SDL_Event event;
        bool have = SDL_WaitEventTimeout(&event, kEventWaitMs) != 0;
        while (have) {
            if (event.type == SDL_QUIT) open = false;
            have = SDL_PollEvent(&event) != 0;
        }
    }
    if (audio != 0) SDL_CloseAudioDevice(audio);
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
