/*
 * Translates between SDL scancodes, key names and PC key codes through one table, and times the
 * repeat of a held key. PcKeyFor goes from scancode to name and hands the name to KeyByName, while
 * ScancodeForName searches the same table by name for the opposite direction. Typematic keeps a
 * single key and the time its next repeat is due: Pressed arms it, Repeats appends the make codes
 * due by the time passed in, and Released disarms it. Times are in microseconds and must come from
 * one clock.
 */
#include "host/sdl_keys.h"

#include <array>

#include "host/keys.h"

namespace host {
namespace {

// A row pairs a physical key with the name that KeyByName turns into its code, so the name must be
// spelled as KeyByName expects.
struct ScancodeName {
    SDL_Scancode scancode;
    std::string_view name;
};

// Rows go by position: on a French layout the key at SDL_SCANCODE_Q prints A but is still sent as
// Q. Order matters where a name appears twice: both backslash scancodes give "Backslash", and a
// lookup by name returns the first of them, SDL_SCANCODE_BACKSLASH. Pause has no row, so PcKeyFor
// gives nothing for it; its bytes come from PauseBytes.
constexpr std::array kScancodes{
    ScancodeName{SDL_SCANCODE_A, "A"},        ScancodeName{SDL_SCANCODE_B, "B"},
    ScancodeName{SDL_SCANCODE_C, "C"},        ScancodeName{SDL_SCANCODE_D, "D"},
    ScancodeName{SDL_SCANCODE_E, "E"},        ScancodeName{SDL_SCANCODE_F, "F"},
    ScancodeName{SDL_SCANCODE_G, "G"},        ScancodeName{SDL_SCANCODE_H, "H"},
    ScancodeName{SDL_SCANCODE_I, "I"},        ScancodeName{SDL_SCANCODE_J, "J"},
    ScancodeName{SDL_SCANCODE_K, "K"},        ScancodeName{SDL_SCANCODE_L, "L"},
    ScancodeName{SDL_SCANCODE_M, "M"},        ScancodeName{SDL_SCANCODE_N, "N"},
    ScancodeName{SDL_SCANCODE_O, "O"},        ScancodeName{SDL_SCANCODE_P, "P"},
    ScancodeName{SDL_SCANCODE_Q, "Q"},        ScancodeName{SDL_SCANCODE_R, "R"},
    ScancodeName{SDL_SCANCODE_S, "S"},        ScancodeName{SDL_SCANCODE_T, "T"},
    ScancodeName{SDL_SCANCODE_U, "U"},        ScancodeName{SDL_SCANCODE_V, "V"},
    ScancodeName{SDL_SCANCODE_W, "W"},        ScancodeName{SDL_SCANCODE_X, "X"},
    ScancodeName{SDL_SCANCODE_Y, "Y"},        ScancodeName{SDL_SCANCODE_Z, "Z"},
    ScancodeName{SDL_SCANCODE_1, "1"},        ScancodeName{SDL_SCANCODE_2, "2"},
    ScancodeName{SDL_SCANCODE_3, "3"},        ScancodeName{SDL_SCANCODE_4, "4"},
    ScancodeName{SDL_SCANCODE_5, "5"},        ScancodeName{SDL_SCANCODE_6, "6"},
    ScancodeName{SDL_SCANCODE_7, "7"},        ScancodeName{SDL_SCANCODE_8, "8"},
    ScancodeName{SDL_SCANCODE_9, "9"},        ScancodeName{SDL_SCANCODE_0, "0"},
    ScancodeName{SDL_SCANCODE_RETURN, "Enter"},
    ScancodeName{SDL_SCANCODE_ESCAPE, "Esc"},
    ScancodeName{SDL_SCANCODE_BACKSPACE, "Backspace"},
    ScancodeName{SDL_SCANCODE_TAB, "Tab"},
    ScancodeName{SDL_SCANCODE_SPACE, "Space"},
    ScancodeName{SDL_SCANCODE_MINUS, "Minus"},
    ScancodeName{SDL_SCANCODE_EQUALS, "Equals"},
    ScancodeName{SDL_SCANCODE_LEFTBRACKET, "LBracket"},
    ScancodeName{SDL_SCANCODE_RIGHTBRACKET, "RBracket"},
    ScancodeName{SDL_SCANCODE_BACKSLASH, "Backslash"},
    ScancodeName{SDL_SCANCODE_NONUSBACKSLASH, "Backslash"},
    ScancodeName{SDL_SCANCODE_SEMICOLON, "Semicolon"},
    ScancodeName{SDL_SCANCODE_APOSTROPHE, "Apostrophe"},
    ScancodeName{SDL_SCANCODE_GRAVE, "Backquote"},
    ScancodeName{SDL_SCANCODE_COMMA, "Comma"},
    ScancodeName{SDL_SCANCODE_PERIOD, "Period"},
    ScancodeName{SDL_SCANCODE_SLASH, "Slash"},
    ScancodeName{SDL_SCANCODE_CAPSLOCK, "CapsLock"},
    ScancodeName{SDL_SCANCODE_F1, "F1"},      ScancodeName{SDL_SCANCODE_F2, "F2"},
    ScancodeName{SDL_SCANCODE_F3, "F3"},      ScancodeName{SDL_SCANCODE_F4, "F4"},
    ScancodeName{SDL_SCANCODE_F5, "F5"},      ScancodeName{SDL_SCANCODE_F6, "F6"},
    ScancodeName{SDL_SCANCODE_F7, "F7"},      ScancodeName{SDL_SCANCODE_F8, "F8"},
    ScancodeName{SDL_SCANCODE_F9, "F9"},      ScancodeName{SDL_SCANCODE_F10, "F10"},
    ScancodeName{SDL_SCANCODE_F11, "F11"},    ScancodeName{SDL_SCANCODE_F12, "F12"},
    ScancodeName{SDL_SCANCODE_SCROLLLOCK, "ScrollLock"},
    ScancodeName{SDL_SCANCODE_INSERT, "Insert"},
    ScancodeName{SDL_SCANCODE_HOME, "Home"},
    ScancodeName{SDL_SCANCODE_PAGEUP, "PageUp"},
    ScancodeName{SDL_SCANCODE_DELETE, "Delete"},
    ScancodeName{SDL_SCANCODE_END, "End"},
    ScancodeName{SDL_SCANCODE_PAGEDOWN, "PageDown"},
    ScancodeName{SDL_SCANCODE_RIGHT, "Right"},
    ScancodeName{SDL_SCANCODE_LEFT, "Left"},
    ScancodeName{SDL_SCANCODE_DOWN, "Down"},
    ScancodeName{SDL_SCANCODE_UP, "Up"},
    ScancodeName{SDL_SCANCODE_NUMLOCKCLEAR, "NumLock"},
    ScancodeName{SDL_SCANCODE_KP_DIVIDE, "KPDivide"},
    ScancodeName{SDL_SCANCODE_KP_MULTIPLY, "KPMultiply"},
    ScancodeName{SDL_SCANCODE_KP_MINUS, "KPMinus"},
    ScancodeName{SDL_SCANCODE_KP_PLUS, "KPPlus"},
    ScancodeName{SDL_SCANCODE_KP_ENTER, "KPEnter"},
    ScancodeName{SDL_SCANCODE_KP_1, "KP1"},   ScancodeName{SDL_SCANCODE_KP_2, "KP2"},
    ScancodeName{SDL_SCANCODE_KP_3, "KP3"},   ScancodeName{SDL_SCANCODE_KP_4, "KP4"},
    ScancodeName{SDL_SCANCODE_KP_5, "KP5"},   ScancodeName{SDL_SCANCODE_KP_6, "KP6"},
    ScancodeName{SDL_SCANCODE_KP_7, "KP7"},   ScancodeName{SDL_SCANCODE_KP_8, "KP8"},
    ScancodeName{SDL_SCANCODE_KP_9, "KP9"},   ScancodeName{SDL_SCANCODE_KP_0, "KP0"},
    ScancodeName{SDL_SCANCODE_KP_PERIOD, "KPPeriod"},
    ScancodeName{SDL_SCANCODE_LCTRL, "LCtrl"},
    ScancodeName{SDL_SCANCODE_LSHIFT, "LShift"},
    ScancodeName{SDL_SCANCODE_LALT, "LAlt"},
    ScancodeName{SDL_SCANCODE_RCTRL, "RCtrl"},
    ScancodeName{SDL_SCANCODE_RSHIFT, "RShift"},
    ScancodeName{SDL_SCANCODE_RALT, "RAlt"},
};

}  // namespace

std::optional<KeyCode> PcKeyFor(SDL_Scancode scancode) {
    for (const ScancodeName& entry : kScancodes) {
        if (entry.scancode == scancode) return KeyByName(entry.name);
    }
    return std::nullopt;
}

// SDL_SCANCODE_UNKNOWN stands for a name without a row; TestInput::PushKeys relies on that to try
// HostKeyScancode next.
SDL_Scancode ScancodeForName(std::string_view name) {
    for (const ScancodeName& entry : kScancodes) {
        if (SameKeyName(entry.name, name)) return entry.scancode;
    }
    return SDL_SCANCODE_UNKNOWN;
}

// In set 1 a break code is the make code plus 0x80, so 9D C5 releases the 1D 45 of the first half.
// Both halves go out at the press.
std::vector<uint8_t> PauseBytes() { return {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}; }

// A new key takes the repeat over from the one before. Calling this again for a key already held
// restarts its full delay.
void Typematic::Pressed(KeyCode key, uint64_t now_us) {
    held_ = true;
    key_ = key;
    next_us_ = now_us + kDelayUs;
}

void Typematic::Released(KeyCode key) {
    // Letting go of an older key leaves the newer one repeating: with A and then B held, releasing
    // A changes nothing and releasing B ends the repeat.
    if (held_ && key == key_) held_ = false;
}

void Typematic::Repeats(uint64_t now_us, std::vector<uint8_t>& out) {
    if (!held_) return;
    // A late call catches up on what it missed. For a press at 1000000 the repeats fall due at
    // 1500000 and 1591743, so a call at 1600000 appends two make codes and leaves 1683486 as the
    // next.
    while (next_us_ <= now_us) {
        AppendMake(key_, out);
        // Stepping from the due time, not from now_us, keeps the rate steady when calls come
        // unevenly.
        next_us_ += kIntervalUs;
    }
}

}  // namespace host
