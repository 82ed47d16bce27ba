/*
 * Plays a scripted list of words into the window as SDL events. Configure splits the list at white
 * space, and each PushKeys call works through it until a wait word holds it up; the next call
 * resumes at that word. FrameShown lets a "frame" word pass and also tells the pads.
 */
#include "host/window/test_input.h"

#include <cstdlib>
#include <sstream>

#include "host/window/sdl_keys.h"

namespace host {

bool TestInput::Configure(const std::string& window_keys, const std::string& window_pads,
                          std::string& error) {
    // Parsed first, so a pad script that fails leaves the key list untouched.
    if (!pads_.Parse(window_pads, error)) return false;
    std::istringstream names(window_keys);
    for (std::string name; names >> name;) keys_.push_back(name);
    key_frame_ = false;
    return true;
}

void TestInput::FrameShown() {
    key_frame_ = true;
    pads_.FrameShown();
}

// At the first input point, and after each "frame" word at the first point after the next
// ShowScreen.
void TestInput::PushKeys(uint64_t real_us, Uint32 window_id) {
    while (next_key_ < keys_.size()) {
        const std::string& name = keys_[next_key_];
        if (name.rfind("ms:", 0) == 0) {
            // Zero means no wait is running, so the deadline is set once, when the word is first
            // reached: "ms:250" met at 1000000 holds until 1250000.
            if (key_until_us_ == 0)
                key_until_us_ = real_us + std::strtoull(name.c_str() + 3, nullptr, 10) * 1000;
            if (real_us < key_until_us_) return;
            key_until_us_ = 0;
            ++next_key_;
            continue;
        }
        if (name == "frame") {
            if (!key_frame_) return;
            // Used up here, so two "frame" words in a row need two FrameShown calls with a
            // PushKeys between them.
            key_frame_ = false;
            ++next_key_;
            continue;
        }
        // Stepped past before it is acted on, so an unknown name is skipped, not retried.
        ++next_key_;
        // The player resizing or moving the window: size:WxH, place:X,Y.
        if (name.rfind("size:", 0) == 0 || name.rfind("place:", 0) == 0) {
            SDL_Window* window = SDL_GetWindowFromID(window_id);
            const bool size = name[0] == 's';
            const char* numbers = name.c_str() + (size ? 5 : 6);
            char* end = nullptr;
            const int a = int(std::strtol(numbers, &end, 10));
            const int b = int(std::strtol(end + 1, nullptr, 10));
            if (window != nullptr && size) SDL_SetWindowSize(window, a, b);
            if (window != nullptr && !size) SDL_SetWindowPosition(window, a, b);
            continue;
        }
        const SDL_Scancode scancode = ScancodeForName(name);
        if (scancode == SDL_SCANCODE_UNKNOWN) continue;
        // Press and release go out together, so a scripted key is not held from one call to the
        // next.
        for (const Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
            SDL_Event event{};
            event.type = type;
            event.key.type = type;
            event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            event.key.windowID = window_id;
            event.key.keysym.scancode = scancode;
            event.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
            SDL_PushEvent(&event);
        }
    }
}

}  // namespace host
