// The window's keys as PC scan codes, and the keyboard's typematic repeat.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/settings/window_keys.h"
#include "host/window/sdl_keys.h"

namespace {

using Bytes = std::vector<uint8_t>;

// An unmapped key gives an empty list, so a lost mapping fails the comparison in the table below
// instead of reading an empty optional.
Bytes Make(SDL_Scancode scancode) {
    Bytes out;
    const auto key = host::PcKeyFor(scancode);
    if (key) host::AppendMake(*key, out);
    return out;
}

// Takes the same key lookup as Make. For a one-byte key the expected result is the make code with
// the top bit set, 0x1E giving 0x9E; an 0xE0 prefix stays as it is.
Bytes Break(SDL_Scancode scancode) {
    Bytes out;
    const auto key = host::PcKeyFor(scancode);
    if (key) host::AppendBreak(*key, out);
    return out;
}

TEST(WindowKeys, SdlKeysBecomeSetOneCodesWithPrefixesWhereThePcSendsThem) {
    struct Case {
        SDL_Scancode scancode;
        Bytes make, brk;
    };
    // The bytes are written out by hand, not derived, so an error in the mapping can't repeat
    // itself in the expectation. Up and keypad 8 share 0x48 and differ just in the 0xE0 prefix, as
    // do the two Enter keys with 0x1C.
    const std::vector<Case> cases = {
        {SDL_SCANCODE_W, {0x11}, {0x91}},          {SDL_SCANCODE_S, {0x1F}, {0x9F}},
        {SDL_SCANCODE_A, {0x1E}, {0x9E}},          {SDL_SCANCODE_D, {0x20}, {0xA0}},
        {SDL_SCANCODE_R, {0x13}, {0x93}},          {SDL_SCANCODE_ESCAPE, {0x01}, {0x81}},
        {SDL_SCANCODE_RETURN, {0x1C}, {0x9C}},     {SDL_SCANCODE_SPACE, {0x39}, {0xB9}},
        {SDL_SCANCODE_LCTRL, {0x1D}, {0x9D}},      {SDL_SCANCODE_RCTRL, {0xE0, 0x1D}, {0xE0, 0x9D}},
        {SDL_SCANCODE_LALT, {0x38}, {0xB8}},       {SDL_SCANCODE_RALT, {0xE0, 0x38}, {0xE0, 0xB8}},
        {SDL_SCANCODE_UP, {0xE0, 0x48}, {0xE0, 0xC8}}, {SDL_SCANCODE_DOWN, {0xE0, 0x50}, {0xE0, 0xD0}},
        {SDL_SCANCODE_LEFT, {0xE0, 0x4B}, {0xE0, 0xCB}}, {SDL_SCANCODE_RIGHT, {0xE0, 0x4D}, {0xE0, 0xCD}},
        {SDL_SCANCODE_KP_8, {0x48}, {0xC8}},       {SDL_SCANCODE_KP_2, {0x50}, {0xD0}},
        {SDL_SCANCODE_KP_4, {0x4B}, {0xCB}},       {SDL_SCANCODE_KP_6, {0x4D}, {0xCD}},
        {SDL_SCANCODE_KP_ENTER, {0xE0, 0x1C}, {0xE0, 0x9C}},
        {SDL_SCANCODE_F1, {0x3B}, {0xBB}},         {SDL_SCANCODE_F10, {0x44}, {0xC4}},
        {SDL_SCANCODE_F11, {0x57}, {0xD7}},        {SDL_SCANCODE_F12, {0x58}, {0xD8}},
        {SDL_SCANCODE_1, {0x02}, {0x82}},          {SDL_SCANCODE_0, {0x0B}, {0x8B}},
        {SDL_SCANCODE_LSHIFT, {0x2A}, {0xAA}},     {SDL_SCANCODE_RSHIFT, {0x36}, {0xB6}},
        {SDL_SCANCODE_HOME, {0xE0, 0x47}, {0xE0, 0xC7}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Make(c.scancode), c.make) << SDL_GetScancodeName(c.scancode);
        EXPECT_EQ(Break(c.scancode), c.brk) << SDL_GetScancodeName(c.scancode);
    }
    EXPECT_FALSE(host::PcKeyFor(SDL_SCANCODE_LGUI).has_value());   // no such key on the PC
    // Pause has its press and release in one sequence: 0xE1 0x1D 0x45, then the same codes with
    // the top bit set, 0x9D and 0xC5, behind a second 0xE1.
    EXPECT_EQ(host::PauseBytes(), (Bytes{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}));
}

TEST(WindowKeys, KeyNamesFindTheirScancodes) {
    EXPECT_EQ(host::ScancodeForName("F12"), SDL_SCANCODE_F12);
    // Names match whatever their case, and "enter" has to work although SDL's own name for that
    // key is "Return".
    EXPECT_EQ(host::ScancodeForName("enter"), SDL_SCANCODE_RETURN);
    EXPECT_EQ(host::ScancodeForName("Up"), SDL_SCANCODE_UP);
    EXPECT_EQ(host::ScancodeForName("NoSuchKey"), SDL_SCANCODE_UNKNOWN);
}

// The window's keys are found by their names in the one table of the keyboard's places, so
// each is SDL's key of that name; keys that type something are never window keys.
TEST(WindowKeys, EveryWindowKeyNameIsSdlsKeyOfThatName) {
    struct Case {
        const char* name;
        SDL_Scancode scancode;
    };
    const Case cases[] = {
        {"F1", SDL_SCANCODE_F1},         {"f12", SDL_SCANCODE_F12},          {"Pause", SDL_SCANCODE_PAUSE},
        {"ScrollLock", SDL_SCANCODE_SCROLLLOCK}, {"Insert", SDL_SCANCODE_INSERT}, {"Delete", SDL_SCANCODE_DELETE},
        {"Home", SDL_SCANCODE_HOME},     {"End", SDL_SCANCODE_END},          {"PageUp", SDL_SCANCODE_PAGEUP},
        {"pagedown", SDL_SCANCODE_PAGEDOWN},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::WindowKeyUsage(c.name), c.scancode) << c.name;
        EXPECT_EQ(host::ScancodeForName(c.name), c.scancode) << c.name;
    }
    for (const char* typed : {"A", "1", "Space", "Enter", "KP8", "Up", "NoSuchKey"})
        EXPECT_EQ(host::WindowKeyUsage(typed), host::kNoKey) << typed;
    // Pause reaches the PC by its own bytes, never as a key of the table.
    EXPECT_FALSE(host::PcKeyFor(SDL_SCANCODE_PAUSE).has_value());
    host::WindowKeys keys;
    std::string error;
    EXPECT_FALSE(keys.Configure({{"key_help", "pause"}}, error));
    EXPECT_EQ(error, "key_pause and key_help are the same key (Pause)");
}

// Times are passed in as microseconds, so the test sets the clock itself and needs no real
// waiting.
TEST(Typematic, TheLastKeyRepeatsAfterTheDelayAtTheRate) {
    host::Typematic typematic;
    // The second field asks for the 0xE0 prefix, which is why up repeats as two bytes further
    // down.
    const host::KeyCode a{0x1E, false}, up{0x48, true};
    Bytes out;
    typematic.Pressed(a, 1000);
    // One microsecond short of the half-second delay gives nothing; the next call, exactly on it,
    // gives the first repeat.
    typematic.Repeats(1000 + 499999, out);
    EXPECT_TRUE(out.empty());
    typematic.Repeats(1000 + 500000, out);
    EXPECT_EQ(out, (Bytes{0x1E}));
    out.clear();
    // Two intervals pass without a call between them, and both repeats must come out of this one
    // call.
    typematic.Repeats(1000 + 500000 + 2 * host::Typematic::kIntervalUs, out);
    EXPECT_EQ(out, (Bytes{0x1E, 0x1E}));

    // A second key takes the repeat over; letting go of the first changes nothing.
    out.clear();
    typematic.Pressed(up, 2000000);
    typematic.Released(a);
    typematic.Repeats(2000000 + 500000, out);
    EXPECT_EQ(out, (Bytes{0xE0, 0x48}));
    // Letting go of it ends the repeat; the first key, still held or not, does not resume.
    out.clear();
    typematic.Released(up);
    // This is 2.5 seconds after the last repeat, so a key still repeating would have filled the
    // list.
    typematic.Repeats(5000000, out);
    EXPECT_TRUE(out.empty());
}

}  // namespace
