/*
 * Turns SDL controller events into key presses and releases. Button and Axis look up the pad's
 * place, record the raw state of the input and call Update, which joins button and analog state
 * into one held flag and emits an event only when that flag changes. The key is chosen at the
 * press and stored, and every release sends the stored key. A pad must have been given a place by
 * Attach first, since events from other ids are dropped.
 */
#include "host/window/gamepads.h"

#include <string_view>

namespace host {

std::optional<KeyCode> PadKey(int place, PadInput input, bool program_reads_port) {
    if (place < 0 || place >= kPadPlaces) return std::nullopt;
    // Start and Back are Enter and Esc everywhere, so a pad alone can end a match.
    if (input == PadInput::Start) return KeyByName("Enter");
    // Start and Back must be answered before the tables below, which have no entries for their
    // values 6 and 7.
    if (input == PadInput::Back) return KeyByName("Esc");
    if (!program_reads_port) {
        // Indexed by PadInput, so the order must follow the enum: Mine is 4 and gives Enter,
        // Cancel is 5 and gives Esc.
        static constexpr std::string_view kMenu[] = {"Up", "Down", "Left", "Right", "Enter",
                                                     "Esc"};
        return KeyByName(kMenu[size_t(input)]);
    }
    // B in a match is nothing: Esc there ends the match at once.
    if (input == PadInput::Cancel) return std::nullopt;
    // Five entries are enough, as Cancel, Start and Back have returned by now.
    static constexpr std::string_view kBlue[] = {"W", "S", "A", "D", "R"};
    static constexpr std::string_view kRed[] = {"Up", "Down", "Left", "Right", "LCtrl"};
    return KeyByName(place == 0 ? kBlue[size_t(input)] : kRed[size_t(input)]);
}

std::optional<PadInput> PadInputForButton(SDL_GameControllerButton button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return PadInput::Up;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return PadInput::Down;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return PadInput::Left;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return PadInput::Right;
        case SDL_CONTROLLER_BUTTON_A: return PadInput::Mine;
        case SDL_CONTROLLER_BUTTON_B: return PadInput::Cancel;
        case SDL_CONTROLLER_BUTTON_START: return PadInput::Start;
        case SDL_CONTROLLER_BUTTON_BACK: return PadInput::Back;
        default: return std::nullopt;
    }
}

int Gamepads::PlaceOf(int32_t id) const {
    for (int place = 0; place < kPadPlaces; ++place) {
        // A free place has id -1, so the plugged test keeps a lookup of -1 from finding it.
        if (pads_[place].plugged && pads_[place].id == id) return place;
    }
    return -1;
}

int Gamepads::Attach(int32_t id) {
    // A pad announced twice keeps its place instead of taking both.
    if (const int known = PlaceOf(id); known >= 0) return known;
    for (int place = 0; place < kPadPlaces; ++place) {
        if (pads_[place].plugged) continue;
        pads_[place] = Pad{};
        pads_[place].plugged = true;
        pads_[place].id = id;
        return place;
    }
    return -1;
}

void Gamepads::Detach(int32_t id, std::vector<PadKeyEvent>& out) {
    const int place = PlaceOf(id);
    if (place < 0) return;
    Pad& pad = pads_[place];
    for (int input = 0; input < kPadInputs; ++input) {
        if (pad.held[input]) out.push_back({pad.sent[input], false});
    }
    pad = Pad{};
}

void Gamepads::ReleaseAll(std::vector<PadKeyEvent>& out) {
    for (Pad& pad : pads_) {
        for (int input = 0; input < kPadInputs; ++input) {
            if (pad.held[input]) out.push_back({pad.sent[input], false});
            // The raw state is cleared too, so a button still pressed sends nothing until it is
            // let go and pressed again, while a stick still held over presses its key at its next
            // event.
            pad.button[input] = pad.analog[input] = pad.held[input] = false;
        }
    }
}

void Gamepads::Update(int place, PadInput input, bool program_reads_port,
                      std::vector<PadKeyEvent>& out) {
    Pad& pad = pads_[place];
    const size_t i = size_t(input);
    // The d-pad and the stick share one key: with both held left, letting go of one leaves the key
    // down until the other is released.
    const bool want = pad.button[i] || pad.analog[i];
    if (want == pad.held[i]) return;
    if (want) {
        const std::optional<KeyCode> key = PadKey(place, input, program_reads_port);
        // An input without a key stays not held, so letting it go later sends no release either.
        if (!key) return;
        pad.held[i] = true;
        pad.sent[i] = *key;
        out.push_back({*key, true});
    } else {
        pad.held[i] = false;
        out.push_back({pad.sent[i], false});
    }
}

void Gamepads::Button(int32_t id, SDL_GameControllerButton button, bool down,
                      bool program_reads_port, std::vector<PadKeyEvent>& out) {
    const int place = PlaceOf(id);
    const std::optional<PadInput> input = PadInputForButton(button);
    if (place < 0 || !input) return;
    pads_[place].button[size_t(*input)] = down;
    Update(place, *input, program_reads_port, out);
}

void Gamepads::Axis(int32_t id, SDL_GameControllerAxis axis, int value, bool program_reads_port,
                    std::vector<PadKeyEvent>& out) {
    const int place = PlaceOf(id);
    if (place < 0) return;
    Pad& pad = pads_[place];
    auto set = [&](PadInput input, bool on) {
        pad.analog[size_t(input)] = on;
        Update(place, input, program_reads_port, out);
    };
    // The direction left goes up before the one taken goes down.
    auto stick = [&](PadInput negative, PadInput positive) {
        // The dead zone includes its edge: 12000 is still the middle, 12001 is not. A jump from
        // 20000 to -20000 in one event releases Right and then presses Left, so the stick never
        // holds both.
        const bool minus = value < -kStickDeadZone, plus = value > kStickDeadZone;
        if (minus) {
            set(positive, false);
            set(negative, true);
        } else {
            set(negative, false);
            set(positive, plus);
        }
    };
    switch (axis) {
        case SDL_CONTROLLER_AXIS_LEFTX: stick(PadInput::Left, PadInput::Right); break;
        // SDL's vertical axis grows downwards, so negative values are Up.
        case SDL_CONTROLLER_AXIS_LEFTY: stick(PadInput::Up, PadInput::Down); break;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT: set(PadInput::Mine, value > kTriggerPressed); break;
        default: break;
    }
}

}  // namespace host
