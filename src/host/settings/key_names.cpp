/*
 * Translates between key names, USB usages and the PC's key codes from one fixed table. Each
 * function scans it from the top and takes the first match, so the order of entries matters where
 * a name appears twice. A PC key is reached in two steps, from usage to name and from name to
 * code, so the names here must be ones KeyByName knows if the key is to reach the PC.
 */
#include "host/settings/key_names.h"

#include <array>

namespace host {
namespace {

// The table of host keys in host_keys.cpp repeats some of these pairs, so a change to one of them
// has to be made there too.
struct KeyName {
    std::string_view name;
    KeyUsage usage;
};

// A name may stand at two places (Backslash: the US key and the ISO key beside left Shift);
// a place's name is its first entry. Pause is a key of the window's alone: the PC's
// keyboard has no key of that name (its Pause sends a sequence of its own).
constexpr std::array kKeyNames{
    KeyName{"A", 4}, KeyName{"B", 5}, KeyName{"C", 6},
    KeyName{"D", 7}, KeyName{"E", 8}, KeyName{"F", 9},
    KeyName{"G", 10}, KeyName{"H", 11}, KeyName{"I", 12},
    KeyName{"J", 13}, KeyName{"K", 14}, KeyName{"L", 15},
    KeyName{"M", 16}, KeyName{"N", 17}, KeyName{"O", 18},
    KeyName{"P", 19}, KeyName{"Q", 20}, KeyName{"R", 21},
    KeyName{"S", 22}, KeyName{"T", 23}, KeyName{"U", 24},
    KeyName{"V", 25}, KeyName{"W", 26}, KeyName{"X", 27},
    KeyName{"Y", 28}, KeyName{"Z", 29}, KeyName{"1", 30},
    KeyName{"2", 31}, KeyName{"3", 32}, KeyName{"4", 33},
    KeyName{"5", 34}, KeyName{"6", 35}, KeyName{"7", 36},
    KeyName{"8", 37}, KeyName{"9", 38}, KeyName{"0", 39},
    KeyName{"Enter", 40}, KeyName{"Esc", 41}, KeyName{"Backspace", 42},
    KeyName{"Tab", 43}, KeyName{"Space", 44}, KeyName{"Minus", 45},
    KeyName{"Equals", 46}, KeyName{"LBracket", 47}, KeyName{"RBracket", 48},
    KeyName{"Backslash", 49}, KeyName{"Backslash", 100}, KeyName{"Semicolon", 51},
    KeyName{"Apostrophe", 52}, KeyName{"Backquote", 53}, KeyName{"Comma", 54},
    KeyName{"Period", 55}, KeyName{"Slash", 56}, KeyName{"CapsLock", 57},
    KeyName{"F1", 58}, KeyName{"F2", 59}, KeyName{"F3", 60},
    KeyName{"F4", 61}, KeyName{"F5", 62}, KeyName{"F6", 63},
    KeyName{"F7", 64}, KeyName{"F8", 65}, KeyName{"F9", 66},
    KeyName{"F10", 67}, KeyName{"F11", 68}, KeyName{"F12", 69},
    KeyName{"ScrollLock", 71}, KeyName{"Pause", 72}, KeyName{"Insert", 73}, KeyName{"Home", 74},
    KeyName{"PageUp", 75}, KeyName{"Delete", 76}, KeyName{"End", 77},
    KeyName{"PageDown", 78}, KeyName{"Right", 79}, KeyName{"Left", 80},
    KeyName{"Down", 81}, KeyName{"Up", 82}, KeyName{"NumLock", 83},
    KeyName{"KPDivide", 84}, KeyName{"KPMultiply", 85}, KeyName{"KPMinus", 86},
    KeyName{"KPPlus", 87}, KeyName{"KPEnter", 88}, KeyName{"KP1", 89},
    KeyName{"KP2", 90}, KeyName{"KP3", 91}, KeyName{"KP4", 92},
    KeyName{"KP5", 93}, KeyName{"KP6", 94}, KeyName{"KP7", 95},
    KeyName{"KP8", 96}, KeyName{"KP9", 97}, KeyName{"KP0", 98},
    KeyName{"KPPeriod", 99}, KeyName{"LCtrl", 224}, KeyName{"LShift", 225},
    KeyName{"LAlt", 226}, KeyName{"RCtrl", 228}, KeyName{"RShift", 229},
    KeyName{"RAlt", 230},
};

}  // namespace

// "Backslash" gives 49 and never 100, because the entry for 49 comes first. A name not in the
// table gives kNoKey.
KeyUsage UsageForName(std::string_view name) {
    for (const KeyName& entry : kKeyNames) {
        if (SameKeyName(entry.name, name)) return entry.usage;
    }
    return kNoKey;
}

// Both 49 and 100 give "Backslash", so going from usage to name and back turns 100 into 49. The
// view points into a string literal and stays valid; a usage without an entry, such as 70, gives
// an empty one.
std::string_view NameForUsage(KeyUsage usage) {
    for (const KeyName& entry : kKeyNames) {
        if (entry.usage == usage) return entry.name;
    }
    return "";
}

std::optional<KeyCode> PcKeyForUsage(KeyUsage usage) {
    for (const KeyName& entry : kKeyNames) {
        // Going by name lets both Backslash places work the same PC key without a second table of
        // codes. KeyByName's answer is passed on as it is, while a usage without an entry ends in
        // nullopt below.
        if (entry.usage == usage) return KeyByName(entry.name);
    }
    return std::nullopt;
}

}  // namespace host
