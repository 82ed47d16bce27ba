// The PC keyboard's set-1 scan codes: key names (as an input script writes them), make and
// break bytes, and the characters of the US layout for typing text.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// One physical key: its make code and whether the keyboard sends it behind an E0h prefix.
struct KeyCode {
    uint8_t make = 0;
    bool extended = false;
    constexpr bool operator==(const KeyCode&) const = default;
};

constexpr uint8_t kExtendedPrefix = 0xE0;
constexpr uint8_t kBreakBit = 0x80;
constexpr KeyCode kLeftShift{0x2A, false};
constexpr KeyCode kLeftCtrl{0x1D, false};
// Ctrl + Pause/Break: the keyboard sends E0 46 E0 C6 for Break while Ctrl is held.
constexpr KeyCode kBreakKey{0x46, true};

// A key by name ("A", "Enter", "Up", "KP8", ...), ignoring case.
std::optional<KeyCode> KeyByName(std::string_view name);
// Key names compare without regard to case ("esc" is "Esc"), in every table of them.
bool SameKeyName(std::string_view a, std::string_view b);

// The bytes the keyboard sends when the key goes down / up.
void AppendMake(KeyCode key, std::vector<uint8_t>& out);
void AppendBreak(KeyCode key, std::vector<uint8_t>& out);

// The key that types a character on the US layout, and whether Shift is needed.
struct TypedKey {
    KeyCode key;
    bool shift = false;
};
std::optional<TypedKey> KeyForCharacter(char c);

// The bytes that type text: a tap per character, Shift held around capitals and shifted
// symbols. Fails (nullopt) on a character no key types.
std::optional<std::vector<uint8_t>> TypeText(std::string_view text);

// Ctrl-Break as the keyboard sends it: Ctrl down, Break down and up, Ctrl up.
std::vector<uint8_t> CtrlBreakBytes();

}  // namespace host
