// The window's input: the real keyboard and the gamepads as keys of the virtual keyboard.
// Window keys (window_keys.h) come back as actions and never reach the PC, nor their
// release; the other keys, moved by the player's key settings, become scan code bytes
// that wait for the next input point, with the PC keyboard's own repeats.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/window/gamepads.h"
#include "host/settings/window_keys.h"
#include "host/settings/host_settings.h"
#include "host/settings/key_remap.h"
#include "host/window/latency_log.h"
#include "host/window/sdl_keys.h"

namespace host {

class WindowInput {
public:
    explicit WindowInput(LatencyLog& latency) : latency_(latency) {}
    ~WindowInput() { ClosePads(); }
    WindowInput(const WindowInput&) = delete;
    WindowInput& operator=(const WindowInput&) = delete;

    // The key settings; false, with error set, when two window keys, or two of the players'
    // actions, would share a key.
    bool Configure(const HostSettings& settings, std::string& error);
    void ClosePads();

    // A keyboard or pad event. now_us: the PC's time, for the repeats; paused: the game
    // takes no keys (a key let go is still let go); program_owns_keyboard: pads play in a
    // match, or work the menus. Returns the window key's action, if it was one.
    std::optional<WindowAction> Event(const SDL_Event& event, uint64_t now_us, bool paused,
                                      bool program_owns_keyboard);
    // Keys held when the window loses the keyboard are let go, so none stays down.
    void ReleaseHeld(uint64_t now_us);
    // The keyboard's repeats due by now, then every byte waiting: taken.
    std::vector<uint8_t> TakeBytes(uint64_t now_us);
    // True once after a key or a pad's button went down (the key help closes on any).
    bool TakeKeyDown() {
        const bool down = key_down_;
        key_down_ = false;
        return down;
    }

private:
    std::optional<WindowAction> Key(const SDL_KeyboardEvent& key, uint64_t now_us, bool paused);
    // A key of the virtual keyboard goes down or up (keyboard or gamepad).
    void VirtualKey(KeyCode key, bool down, uint64_t now_us);
    void PadKeys(const std::vector<PadKeyEvent>& events, uint64_t now_us);
    void OpenPad(int device_index);
    void ClosePad(SDL_JoystickID id, uint64_t now_us);

    LatencyLog& latency_;
    WindowKeys window_keys_;
    KeyRemap remap_;
    Typematic typematic_;
    std::vector<uint8_t> pending_;   // key bytes waiting for the next input point
    bool key_down_ = false;          // a key or button went down since TakeKeyDown
    bool swallowed_[SDL_NUM_SCANCODES] = {};   // window keys: their release is swallowed too
    bool held_[SDL_NUM_SCANCODES] = {};        // keys down on the virtual keyboard
    Gamepads gamepads_;
    SDL_GameController* controllers_[kPadPlaces] = {};
};

}  // namespace host
