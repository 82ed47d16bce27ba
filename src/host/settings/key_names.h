// The real keyboard's keys by their place, as settings and scripts name them ("A", "Enter",
// "KP8"), and by their USB usage number, which is the number of SDL's scancode for the key:
// the window turns one into the other. Nothing here needs SDL, so settings are read and
// checked without it.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "host/settings/keys.h"

namespace host {

// A key of the real keyboard by its place: its USB usage (page 7), 0 for none.
using KeyUsage = uint16_t;
constexpr KeyUsage kNoKey = 0;

// The key of a name, ignoring case; kNoKey for a name no key has.
KeyUsage UsageForName(std::string_view name);
// The name of a place, "" for a place without one.
std::string_view NameForUsage(KeyUsage usage);
// The PC key at a place of the real keyboard, nullopt for one the PC has not.
std::optional<KeyCode> PcKeyForUsage(KeyUsage usage);

}  // namespace host
