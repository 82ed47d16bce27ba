/*
 * Turns SDL's keyboard and gamepad events into the bytes a PC keyboard would send. Event passes
 * keys to Key and pad events to gamepads_, whose answers are key presses and releases too; both
 * ways meet in VirtualKey, which adds to pending_ and keeps typematic_ informed. TakeBytes hands
 * the bytes over. Window actions such as Pause are returned to the caller instead and leave no
 * bytes.
 */
#include "host/window/window_input.h"

namespace host {

bool WindowInput::Configure(const HostSettings& settings, std::string& error) {
    // The remapping is not read if the window's keys fail, so error tells of the first failure.
    return window_keys_.Configure(settings.keys, error) && remap_.Configure(settings.keys, error);
}

void WindowInput::ClosePads() {
    for (SDL_GameController*& controller : controllers_) {
        if (controller != nullptr) SDL_GameControllerClose(controller);
        controller = nullptr;
    }
}

std::optional<WindowAction> WindowInput::Event(const SDL_Event& event, uint64_t now_us, bool paused,
                                               bool program_owns_keyboard) {
    std::vector<PadKeyEvent> keys;
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: return Key(event.key, now_us, paused);
        // SDL gives a device index when a pad is added but an instance id when one is removed,
        // hence the different parameters of OpenPad and ClosePad.
        case SDL_CONTROLLERDEVICEADDED: OpenPad(event.cdevice.which); break;
        case SDL_CONTROLLERDEVICEREMOVED: ClosePad(event.cdevice.which, now_us); break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            // Set ahead of the Guide test, so a press of Guide counts as well; axis movements do
            // not.
            if (event.type == SDL_CONTROLLERBUTTONDOWN) key_down_ = true;
            // The Guide button is the pad's Pause.
            if (event.cbutton.button == SDL_CONTROLLER_BUTTON_GUIDE) {
                if (event.type == SDL_CONTROLLERBUTTONDOWN) return WindowAction::Pause;
                break;
            }
            gamepads_.Button(event.cbutton.which, SDL_GameControllerButton(event.cbutton.button),
                             event.type == SDL_CONTROLLERBUTTONDOWN, program_owns_keyboard, keys);
            PadKeys(keys, now_us);
            break;
        case SDL_CONTROLLERAXISMOTION:
            gamepads_.Axis(event.caxis.which, SDL_GameControllerAxis(event.caxis.axis),
                           event.caxis.value, program_owns_keyboard, keys);
            PadKeys(keys, now_us);
            break;
        default: break;
    }
    return std::nullopt;
}

std::optional<WindowAction> WindowInput::Key(const SDL_KeyboardEvent& key, uint64_t now_us, bool paused) {
    const SDL_Scancode scancode = key.keysym.scancode;
    // The scancode indexes swallowed_ and held_ below, so it has to be in range first.
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return std::nullopt;
    const bool down = key.type == SDL_KEYDOWN;
    // The PC keyboard makes its own repeats.
    if (down && key.repeat != 0) return std::nullopt;

    if (down) {
        key_down_ = true;
        const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
        std::optional<WindowAction> action = window_keys_.ActionFor(KeyUsage(scancode));
        if (alt && scancode == SDL_SCANCODE_RETURN) action = WindowAction::FullScreen;
        if (action) {
            // The release of this key is to be dropped too, or the PC would get a break for a make
            // it never saw.
            swallowed_[scancode] = true;
            return action;
        }
        // Only presses stop here. A key held since before the pause still gets its break when let
        // go, while one pressed during the pause is not in held_, so its release is dropped.
        if (paused) return std::nullopt;
        // The PC's Pause key sends its whole sequence on the press and does not repeat, so it goes
        // into neither held_ nor typematic_, and its release gives nothing.
        if (scancode == SDL_SCANCODE_PAUSE) {
            const std::vector<uint8_t> pause = PauseBytes();
            pending_.insert(pending_.end(), pause.begin(), pause.end());
            return std::nullopt;
        }
    } else if (swallowed_[scancode]) {
        swallowed_[scancode] = false;
        return std::nullopt;
    }
    const std::optional<KeyCode> pc_key = remap_.KeyFor(KeyUsage(scancode));
    if (!pc_key) return std::nullopt;
    if (!down && !held_[scancode]) return std::nullopt;   // pressed before the window had the keyboard
    held_[scancode] = down;
    VirtualKey(*pc_key, down, now_us);
    return std::nullopt;
}

void WindowInput::VirtualKey(KeyCode key, bool down, uint64_t now_us) {
    if (down) {
        if (latency_.IsOpen()) latency_.Log("key", key.make);
        AppendMake(key, pending_);
        typematic_.Pressed(key, now_us);
    } else {
        AppendBreak(key, pending_);
        typematic_.Released(key);
    }
}

void WindowInput::PadKeys(const std::vector<PadKeyEvent>& events, uint64_t now_us) {
    for (const PadKeyEvent& event : events) VirtualKey(event.key, event.down, now_us);
}

void WindowInput::OpenPad(int device_index) {
    SDL_GameController* controller = SDL_GameControllerOpen(device_index);
    if (controller == nullptr) return;
    // Later events name the pad by its instance id, which stays the same while device indices
    // move.
    const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
    const int place = gamepads_.Attach(id);
    // A third pad has no player; a pad already known stays as it is.
    if (place < 0 || controllers_[place] != nullptr) {
        // SDL counts the opens of a controller, so for a pad already held this only takes back the
        // open made above.
        SDL_GameControllerClose(controller);
        return;
    }
    controllers_[place] = controller;
}

void WindowInput::ClosePad(SDL_JoystickID id, uint64_t now_us) {
    // The place is looked up before Detach, which is told to forget the id. Detach fills keys with
    // what the pad still held down, so that no key stays stuck in the PC.
    const int place = gamepads_.PlaceOf(id);
    if (place < 0) return;
    std::vector<PadKeyEvent> keys;
    gamepads_.Detach(id, keys);
    PadKeys(keys, now_us);
    if (controllers_[place] != nullptr) SDL_GameControllerClose(controllers_[place]);
    controllers_[place] = nullptr;
}

// Lets go of everything held, pads first and then the keyboard. With held_ cleared, a release that
// SDL reports afterwards is dropped in Key and no second break is sent.
void WindowInput::ReleaseHeld(uint64_t now_us) {
    std::vector<PadKeyEvent> keys;
    gamepads_.ReleaseAll(keys);
    PadKeys(keys, now_us);
    for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
        if (!held_[scancode]) continue;
        held_[scancode] = false;
        if (const auto pc_key = remap_.KeyFor(KeyUsage(scancode))) {
            AppendBreak(*pc_key, pending_);
            typematic_.Released(*pc_key);
        }
    }
}

std::vector<uint8_t> WindowInput::TakeBytes(uint64_t now_us) {
    // Repeats due by now are added first, so they leave with this batch, behind the bytes already
    // waiting.
    typematic_.Repeats(now_us, pending_);
    std::vector<uint8_t> bytes = std::move(pending_);
    // A moved-from vector has no promised content, so it is emptied before new bytes are added.
    pending_.clear();
    return bytes;
}

}  // namespace host
