/*
 * Turns the browser's key events into keyboard bytes for the PC and actions for the host. Event
 * sorts each press: a host key goes into swallowed_ and answers its action, a PC key goes into
 * held_ and adds its make bytes to pending_. The release is matched against those lists, not
 * worked out anew. TakeBytes hands pending_ over, also after ReleaseAll, which adds its break
 * bytes there.
 */
#include "host/web/page_keys.h"

#include <algorithm>
#include <array>

namespace host {

namespace {

// The key's second value marks the E0h keys, which share numbers with others: Home and Numpad7 are
// both 0x47.
struct CodeKey {
    std::string_view code;
    KeyCode key;
};

// Every key of a PC's 102-key board that has a place in KeyboardEvent.code.
constexpr std::array kCodeKeys = {
    CodeKey{"Escape", {0x01}},        CodeKey{"Digit1", {0x02}},      CodeKey{"Digit2", {0x03}},
    CodeKey{"Digit3", {0x04}},        CodeKey{"Digit4", {0x05}},      CodeKey{"Digit5", {0x06}},
    CodeKey{"Digit6", {0x07}},        CodeKey{"Digit7", {0x08}},      CodeKey{"Digit8", {0x09}},
    CodeKey{"Digit9", {0x0A}},        CodeKey{"Digit0", {0x0B}},      CodeKey{"Minus", {0x0C}},
    CodeKey{"Equal", {0x0D}},         CodeKey{"Backspace", {0x0E}},   CodeKey{"Tab", {0x0F}},
    CodeKey{"KeyQ", {0x10}},          CodeKey{"KeyW", {0x11}},        CodeKey{"KeyE", {0x12}},
    CodeKey{"KeyR", {0x13}},          CodeKey{"KeyT", {0x14}},        CodeKey{"KeyY", {0x15}},
    CodeKey{"KeyU", {0x16}},          CodeKey{"KeyI", {0x17}},        CodeKey{"KeyO", {0x18}},
    CodeKey{"KeyP", {0x19}},          CodeKey{"BracketLeft", {0x1A}}, CodeKey{"BracketRight", {0x1B}},
    CodeKey{"Enter", {0x1C}},         CodeKey{"ControlLeft", {0x1D}}, CodeKey{"KeyA", {0x1E}},
    CodeKey{"KeyS", {0x1F}},          CodeKey{"KeyD", {0x20}},        CodeKey{"KeyF", {0x21}},
    CodeKey{"KeyG", {0x22}},          CodeKey{"KeyH", {0x23}},        CodeKey{"KeyJ", {0x24}},
    CodeKey{"KeyK", {0x25}},          CodeKey{"KeyL", {0x26}},        CodeKey{"Semicolon", {0x27}},
    CodeKey{"Quote", {0x28}},         CodeKey{"Backquote", {0x29}},   CodeKey{"ShiftLeft", {0x2A}},
    CodeKey{"Backslash", {0x2B}},     CodeKey{"KeyZ", {0x2C}},        CodeKey{"KeyX", {0x2D}},
    CodeKey{"KeyC", {0x2E}},          CodeKey{"KeyV", {0x2F}},        CodeKey{"KeyB", {0x30}},
    CodeKey{"KeyN", {0x31}},          CodeKey{"KeyM", {0x32}},        CodeKey{"Comma", {0x33}},
    CodeKey{"Period", {0x34}},        CodeKey{"Slash", {0x35}},       CodeKey{"ShiftRight", {0x36}},
    CodeKey{"NumpadMultiply", {0x37}}, CodeKey{"AltLeft", {0x38}},    CodeKey{"Space", {0x39}},
    CodeKey{"CapsLock", {0x3A}},      CodeKey{"F1", {0x3B}},          CodeKey{"F2", {0x3C}},
    CodeKey{"F3", {0x3D}},            CodeKey{"F4", {0x3E}},          CodeKey{"F5", {0x3F}},
    CodeKey{"F6", {0x40}},            CodeKey{"F7", {0x41}},          CodeKey{"F8", {0x42}},
    CodeKey{"F9", {0x43}},            CodeKey{"F10", {0x44}},         CodeKey{"NumLock", {0x45}},
    CodeKey{"ScrollLock", {0x46}},    CodeKey{"Numpad7", {0x47}},     CodeKey{"Numpad8", {0x48}},
    CodeKey{"Numpad9", {0x49}},       CodeKey{"NumpadSubtract", {0x4A}}, CodeKey{"Numpad4", {0x4B}},
    CodeKey{"Numpad5", {0x4C}},       CodeKey{"Numpad6", {0x4D}},     CodeKey{"NumpadAdd", {0x4E}},
    CodeKey{"Numpad1", {0x4F}},       CodeKey{"Numpad2", {0x50}},     CodeKey{"Numpad3", {0x51}},
    CodeKey{"Numpad0", {0x52}},       CodeKey{"NumpadDecimal", {0x53}}, CodeKey{"IntlBackslash", {0x56}},
    CodeKey{"F11", {0x57}},           CodeKey{"F12", {0x58}},
    // The grey keys, behind E0h.
    CodeKey{"NumpadEnter", {0x1C, true}}, CodeKey{"ControlRight", {0x1D, true}},
    CodeKey{"NumpadDivide", {0x35, true}}, CodeKey{"AltRight", {0x38, true}},
    CodeKey{"Home", {0x47, true}},    CodeKey{"ArrowUp", {0x48, true}}, CodeKey{"PageUp", {0x49, true}},
    CodeKey{"ArrowLeft", {0x4B, true}}, CodeKey{"ArrowRight", {0x4D, true}}, CodeKey{"End", {0x4F, true}},
    CodeKey{"ArrowDown", {0x50, true}}, CodeKey{"PageDown", {0x51, true}}, CodeKey{"Insert", {0x52, true}},
    CodeKey{"Delete", {0x53, true}},
};

// Enter counts as a host key only with Alt; without it, it goes on to the PC.
std::optional<PageAction> HostAction(std::string_view code, bool alt) {
    if (code == "F11" || (alt && (code == "Enter" || code == "NumpadEnter"))) return PageAction::FullScreen;
    if (code == "Pause") return PageAction::Pause;
    return std::nullopt;
}

}  // namespace

// Host keys are not screened here: F11 has an entry in the table, and it is Event that keeps it
// from the PC.
std::optional<KeyCode> PageKey(std::string_view code) {
    for (const CodeKey& entry : kCodeKeys)
        if (entry.code == code) return entry.key;
    return std::nullopt;
}

std::optional<PageAction> PageKeyboard::Event(std::string_view code, bool down, bool repeat, bool alt,
                                              bool paused) {
    // A release is known by the list, not by HostAction, because Alt may go up first: after
    // Alt+Enter, Enter's release can arrive with alt false and must still be dropped.
    const auto swallowed = std::find(swallowed_.begin(), swallowed_.end(), code);
    if (!down && swallowed != swallowed_.end()) {
        swallowed_.erase(swallowed);
        return std::nullopt;
    }
    // Repeats go before the host keys are looked at, or holding F11 would switch full screen back
    // and forth. A key pressed during a pause and still held afterwards also stays silent until it
    // is pressed anew.
    if (down && repeat) return std::nullopt;
    if (down) {
        if (const auto action = HostAction(code, alt)) {
            // A second press without a release between answers its action again but adds no second
            // entry, so one release clears it.
            if (swallowed == swallowed_.end()) swallowed_.emplace_back(code);
            return action;
        }
    }
    const auto held = std::find_if(held_.begin(), held_.end(), [&](const Held& h) { return h.code == code; });
    if (!down) {
        // A key that went down while paused, or before the page had the keyboard, has
        // nothing to let go of.
        if (held == held_.end()) return std::nullopt;
        // The break is made from the key stored at the press, and before the erase, which
        // invalidates held.
        AppendBreak(held->key, pending_);
        held_.erase(held);
        return std::nullopt;
    }
    // A press of a key already held would send a second make for a single break. Releases are
    // handled above, so they count during a pause too.
    if (paused || held != held_.end()) return std::nullopt;
    const std::optional<KeyCode> key = PageKey(code);
    // A code without a PC key is not put into held_, so its release finds nothing and sends
    // nothing.
    if (!key) return std::nullopt;
    held_.push_back({std::string(code), *key});
    AppendMake(*key, pending_);
    return std::nullopt;
}

// The browser may not report releases once the page has lost the keyboard. Should one still arrive
// later, both lists are empty and it does nothing.
void PageKeyboard::ReleaseAll() {
    for (const Held& h : held_) AppendBreak(h.key, pending_);
    held_.clear();
    swallowed_.clear();
}

std::vector<uint8_t> PageKeyboard::TakeBytes() {
    std::vector<uint8_t> bytes;
    // The swap leaves pending_ empty, so each byte is handed over once.
    bytes.swap(pending_);
    return bytes;
}

}  // namespace host
