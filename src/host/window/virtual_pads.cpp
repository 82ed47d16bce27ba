/*
 * Turns a string of words into steps for SDL virtual gamepads and plays them back one pad change
 * at a time. Parse checks the words and queues them in steps_; Run moves next_ through that queue,
 * passing waits that are met and stopping after a step that works a pad. Pads sit in joysticks_ by
 * the number the words use, and frames_, raised by FrameShown, is what the frame waits look at.
 */
#include "host/window/virtual_pads.h"

#include <charconv>
#include <sstream>

#include "host/settings/values.h"

namespace host {
namespace {

// The whole text has to be a number: "12" gives 12, while "12x", "+3" and "" are refused. A
// refused text may still have written value, as "12x" does.
bool ParseInt(std::string_view text, int& value) {
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

SDL_Joystick* PlugPad() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    // One bit for each button or axis from 0 up: 6 axes give (1 << 6) - 1 = 0x3F. With all of them
    // declared, SDL's controller numbers serve in Run as the joystick's own indices.
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.name = "KORVELT virtual pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) return nullptr;
    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    if (joystick == nullptr) return nullptr;
    // Triggers rest all the way out.
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_JOYSTICK_AXIS_MIN);
    // Left at 0, the middle of an axis, a trigger would read as half pulled.
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MIN);
    return joystick;
}

void UnplugPad(SDL_Joystick* joystick) {
    // The id is read while the joystick is still open. Device indices shift as devices come and
    // go, so the one to detach is looked up by id.
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick);
    SDL_JoystickClose(joystick);
    for (int index = 0; index < SDL_NumJoysticks(); ++index) {
        if (SDL_JoystickGetDeviceInstanceID(index) == id) {
            SDL_JoystickDetachVirtual(index);
            return;
        }
    }
}

}  // namespace

VirtualPads::~VirtualPads() {
    for (SDL_Joystick* joystick : joysticks_) {
        if (joystick != nullptr) SDL_JoystickClose(joystick);
    }
}

bool VirtualPads::Parse(const std::string& words, std::string& error) {
    std::istringstream in(words);
    for (std::string word; in >> word;) {
        Step step{Kind::Plug};
        // The first sign splits the word: in "2:leftx=-5" it is the colon at 1, not the minus of
        // the value.
        const size_t sign = word.find_first_of("+-:");
        if (word == "plug") {
            step.kind = Kind::Plug;
        } else if (word == "match" || word == "menus") {
            step.kind = word == "match" ? Kind::Match : Kind::Menus;
        } else if (word == "frame") {
            step = {Kind::Frames, 0, 0, 1};
        } else if (word.rfind("frame*", 0) == 0 && ParseInt(word.substr(6), step.value) &&
                   step.value > 0) {
            step.kind = Kind::Frames;
        } else if (word.rfind("unplug:", 0) == 0 && ParseInt(word.substr(7), step.pad)) {
            step.kind = Kind::Unplug;
        } else if (sign != std::string::npos && sign > 0 &&
                   ParseInt(word.substr(0, sign), step.pad) && word[sign] != ':') {
            step.kind = Kind::Button;
            step.which = SDL_GameControllerGetButtonFromString(word.substr(sign + 1).c_str());
            step.value = word[sign] == '+';
            if (step.which == SDL_CONTROLLER_BUTTON_INVALID) step.pad = 0;
        } else if (sign != std::string::npos && sign > 0 &&
                   ParseInt(word.substr(0, sign), step.pad) && word.find('=') != std::string::npos) {
            const size_t equals = word.find('=');
            step.kind = Kind::Axis;
            step.which = SDL_GameControllerGetAxisFromString(
                word.substr(sign + 1, equals - sign - 1).c_str());
            if (step.which == SDL_CONTROLLER_AXIS_INVALID ||
                !ParseInt(word.substr(equals + 1), step.value) || step.value < -32768 ||
                step.value > 32767)
                step.pad = 0;
        } else {
            step.pad = -1;
        }
        // Words that name a pad need one from 1 up. "0+a" has pad 0 as written and an unknown
        // button or axis name was set to 0 above; both become -1 here, while "menus" keeps its 0
        // and passes.
        if ((step.kind == Kind::Unplug || step.kind == Kind::Button || step.kind == Kind::Axis) &&
            step.pad < 1)
            step.pad = -1;
        if (step.pad < 0) {
            error = "KORVELT_WINDOW_PADS: bad word " + QuoteValue(word);
            return false;
        }
        steps_.push_back(step);
    }
    return true;
}

bool VirtualPads::Run(bool program_reads_port) {
    while (next_ < steps_.size()) {
        const Step& step = steps_[next_];
        // A number not plugged yet, or unplugged since, gives no pad: the step then changes
        // nothing but still counts as run.
        SDL_Joystick* pad = step.pad >= 1 && size_t(step.pad) <= joysticks_.size()
                                ? joysticks_[size_t(step.pad) - 1]
                                : nullptr;
        switch (step.kind) {
            case Kind::Frames:
                if (frames_ < step.value) return false;
                break;
            case Kind::Match:
                if (!program_reads_port) return false;
                break;
            case Kind::Menus:
                if (program_reads_port) return false;
                break;
            case Kind::Plug: joysticks_.push_back(PlugPad()); break;
            case Kind::Unplug:
                if (pad != nullptr) UnplugPad(pad);
                // The place stays, empty, so that later pads keep their numbers: after "plug plug
                // unplug:1" the second is still pad 2.
                if (pad != nullptr) joysticks_[size_t(step.pad) - 1] = nullptr;
                break;
            case Kind::Button:
                if (pad != nullptr) SDL_JoystickSetVirtualButton(pad, step.which, Uint8(step.value));
                break;
            case Kind::Axis:
                if (pad != nullptr) SDL_JoystickSetVirtualAxis(pad, step.which, Sint16(step.value));
                break;
        }
        ++next_;
        // Each step starts the count afresh. In "plug frame*2 1+a" the frames shown before the
        // plug do not count; after two more, one call passes the wait and presses a.
        frames_ = 0;
        if (step.kind != Kind::Frames && step.kind != Kind::Match && step.kind != Kind::Menus)
            return true;
    }
    return false;
}

}  // namespace host
