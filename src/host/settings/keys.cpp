/*
 * Translates key names and US-layout characters into set-1 scan codes, and those into the bytes a
 * keyboard sends. Two constant tables hold the data: one from names to codes, one from digits and
 * symbols to codes. TypeText looks up each character with KeyForCharacter and writes it out with
 * AppendMake and AppendBreak, which also serve CtrlBreakBytes. The functions keep no state between
 * calls.
 */
#include "host/settings/keys.h"

#include <array>
#include <cctype>

namespace host {
namespace {

struct NamedKey {
    std::string_view name;
    KeyCode code;
};

// The make code alone does not identify a key: Enter and KPEnter are both 0x1C and differ only in
// the extended flag. KeyByName returns the first match, so a name must stand here once, in
// whatever case. KeyForCharacter relies on A to Z all being present.
constexpr std::array kNamedKeys{
    NamedKey{"Esc", {0x01}},        NamedKey{"1", {0x02}},          NamedKey{"2", {0x03}},
    NamedKey{"3", {0x04}},          NamedKey{"4", {0x05}},          NamedKey{"5", {0x06}},
    NamedKey{"6", {0x07}},          NamedKey{"7", {0x08}},          NamedKey{"8", {0x09}},
    NamedKey{"9", {0x0A}},          NamedKey{"0", {0x0B}},          NamedKey{"Minus", {0x0C}},
    NamedKey{"Equals", {0x0D}},     NamedKey{"Backspace", {0x0E}},  NamedKey{"Tab", {0x0F}},
    NamedKey{"Q", {0x10}},          NamedKey{"W", {0x11}},          NamedKey{"E", {0x12}},
    NamedKey{"R", {0x13}},          NamedKey{"T", {0x14}},          NamedKey{"Y", {0x15}},
    NamedKey{"U", {0x16}},          NamedKey{"I", {0x17}},          NamedKey{"O", {0x18}},
    NamedKey{"P", {0x19}},          NamedKey{"LBracket", {0x1A}},   NamedKey{"RBracket", {0x1B}},
    NamedKey{"Enter", {0x1C}},      NamedKey{"LCtrl", {0x1D}},      NamedKey{"A", {0x1E}},
    NamedKey{"S", {0x1F}},          NamedKey{"D", {0x20}},          NamedKey{"F", {0x21}},
    NamedKey{"G", {0x22}},          NamedKey{"H", {0x23}},          NamedKey{"J", {0x24}},
    NamedKey{"K", {0x25}},          NamedKey{"L", {0x26}},          NamedKey{"Semicolon", {0x27}},
    NamedKey{"Apostrophe", {0x28}}, NamedKey{"Backquote", {0x29}},  NamedKey{"LShift", {0x2A}},
    NamedKey{"Backslash", {0x2B}},  NamedKey{"Z", {0x2C}},          NamedKey{"X", {0x2D}},
    NamedKey{"C", {0x2E}},          NamedKey{"V", {0x2F}},          NamedKey{"B", {0x30}},
    NamedKey{"N", {0x31}},          NamedKey{"M", {0x32}},          NamedKey{"Comma", {0x33}},
    NamedKey{"Period", {0x34}},     NamedKey{"Slash", {0x35}},      NamedKey{"RShift", {0x36}},
    NamedKey{"KPMultiply", {0x37}}, NamedKey{"LAlt", {0x38}},       NamedKey{"Space", {0x39}},
    NamedKey{"CapsLock", {0x3A}},   NamedKey{"F1", {0x3B}},         NamedKey{"F2", {0x3C}},
    NamedKey{"F3", {0x3D}},         NamedKey{"F4", {0x3E}},         NamedKey{"F5", {0x3F}},
    NamedKey{"F6", {0x40}},         NamedKey{"F7", {0x41}},         NamedKey{"F8", {0x42}},
    NamedKey{"F9", {0x43}},         NamedKey{"F10", {0x44}},        NamedKey{"NumLock", {0x45}},
    NamedKey{"ScrollLock", {0x46}}, NamedKey{"KP7", {0x47}},        NamedKey{"KP8", {0x48}},
    NamedKey{"KP9", {0x49}},        NamedKey{"KPMinus", {0x4A}},    NamedKey{"KP4", {0x4B}},
    NamedKey{"KP5", {0x4C}},        NamedKey{"KP6", {0x4D}},        NamedKey{"KPPlus", {0x4E}},
    NamedKey{"KP1", {0x4F}},        NamedKey{"KP2", {0x50}},        NamedKey{"KP3", {0x51}},
    NamedKey{"KP0", {0x52}},        NamedKey{"KPPeriod", {0x53}},   NamedKey{"F11", {0x57}},
    NamedKey{"F12", {0x58}},
    // The grey keys beside the main block share make codes with the keypad and the left
    // modifiers; the keyboard tells them apart with an E0h prefix.
    NamedKey{"RCtrl", {0x1D, true}},    NamedKey{"RAlt", {0x38, true}},
    NamedKey{"KPEnter", {0x1C, true}},  NamedKey{"KPDivide", {0x35, true}},
    NamedKey{"Up", {0x48, true}},       NamedKey{"Down", {0x50, true}},
    NamedKey{"Left", {0x4B, true}},     NamedKey{"Right", {0x4D, true}},
    NamedKey{"Home", {0x47, true}},     NamedKey{"End", {0x4F, true}},
    NamedKey{"PageUp", {0x49, true}},   NamedKey{"PageDown", {0x51, true}},
    NamedKey{"Insert", {0x52, true}},   NamedKey{"Delete", {0x53, true}},
};


// The US layout's main block: unshifted and shifted character of each key.
struct CharKey {
    char plain;
    char shifted;
    uint8_t make;
};

// Letters are left out because KeyForCharacter finds them by name. None of these keys is an
// extended one, so the make code is enough to build the KeyCode.
constexpr std::array kCharKeys{
    CharKey{'1', '!', 0x02},  CharKey{'2', '@', 0x03},  CharKey{'3', '#', 0x04},
    CharKey{'4', '$', 0x05},  CharKey{'5', '%', 0x06},  CharKey{'6', '^', 0x07},
    CharKey{'7', '&', 0x08},  CharKey{'8', '*', 0x09},  CharKey{'9', '(', 0x0A},
    CharKey{'0', ')', 0x0B},  CharKey{'-', '_', 0x0C},  CharKey{'=', '+', 0x0D},
    CharKey{'[', '{', 0x1A},  CharKey{']', '}', 0x1B},  CharKey{';', ':', 0x27},
    CharKey{'\'', '"', 0x28}, CharKey{'`', '~', 0x29},  CharKey{'\\', '|', 0x2B},
    CharKey{',', '<', 0x33},  CharKey{'.', '>', 0x34},  CharKey{'/', '?', 0x35},
    CharKey{' ', ' ', 0x39},
};

}  // namespace

// A linear search that compares whole names, so "F1" does not stop at "F11". An empty or unknown
// name gives nullopt.
std::optional<KeyCode> KeyByName(std::string_view name) {
    for (const NamedKey& key : kNamedKeys) {
        if (SameKeyName(key.name, name)) return key.code;
    }
    return std::nullopt;
}

void AppendMake(KeyCode key, std::vector<uint8_t>& out) {
    if (key.extended) out.push_back(kExtendedPrefix);
    out.push_back(key.make);
}

void AppendBreak(KeyCode key, std::vector<uint8_t>& out) {
    if (key.extended) out.push_back(kExtendedPrefix);
    // The make codes in the table lie below 0x80, so setting the top bit loses nothing: Up, E0 48
    // when pressed, becomes E0 C8 when released.
    out.push_back(uint8_t(key.make | kBreakBit));
}

std::optional<TypedKey> KeyForCharacter(char c) {
    // The one-character view matches the upper-case table name because names ignore case. The
    // result can be dereferenced since each letter has an entry in kNamedKeys.
    if (c >= 'a' && c <= 'z') return TypedKey{*KeyByName(std::string_view(&c, 1)), false};
    if (c >= 'A' && c <= 'Z') return TypedKey{*KeyByName(std::string_view(&c, 1)), true};
    for (const CharKey& key : kCharKeys) {
        // The plain character is tried first, which matters for the space: it is listed as both
        // plain and shifted, and is typed without Shift.
        if (key.plain == c) return TypedKey{{key.make}, false};
        if (key.shifted == c) return TypedKey{{key.make}, true};
    }
    return std::nullopt;
}

// Each capital or symbol gets its own Shift press and release. "aB" becomes 1E 9E for the a, then
// 2A 30 B0 AA for the B. Empty text gives an empty list, which is not a failure; a newline has no
// entry and fails the whole text, with the bytes gathered so far dropped.
std::optional<std::vector<uint8_t>> TypeText(std::string_view text) {
    std::vector<uint8_t> bytes;
    for (char c : text) {
        const std::optional<TypedKey> typed = KeyForCharacter(c);
        if (!typed) return std::nullopt;
        if (typed->shift) AppendMake(kLeftShift, bytes);
        AppendMake(typed->key, bytes);
        AppendBreak(typed->key, bytes);
        if (typed->shift) AppendBreak(kLeftShift, bytes);
    }
    return bytes;
}

// Gives 1D E0 46 E0 C6 9D. Ctrl has to enclose both Break codes, as the keyboard sends this pair
// for Break only while Ctrl is held.
std::vector<uint8_t> CtrlBreakBytes() {
    std::vector<uint8_t> bytes;
    AppendMake(kLeftCtrl, bytes);
    AppendMake(kBreakKey, bytes);
    AppendBreak(kBreakKey, bytes);
    AppendBreak(kLeftCtrl, bytes);
    return bytes;
}

bool SameKeyName(std::string_view a, std::string_view b) {
    // Equal lengths are required first, which rules out prefixes and keeps the index within both
    // names.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // tolower is undefined for negative values other than EOF, so a char above 0x7F has to
        // pass through unsigned char.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

}  // namespace host
