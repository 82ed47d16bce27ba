// The web page's parts that run anywhere: its own CRC-32 against zlib's (the frame log's
// lines must be those of every host), the keyboard by KeyboardEvent.code, and the pads of the
// Gamepad API as the window's pads.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/settings/keys.h"
#include "host/web/crc32.h"
#include "host/web/page_keys.h"
#include "host/web/page_pads.h"

namespace {

using Bytes = std::vector<uint8_t>;

uint32_t ZlibCrc(const Bytes& bytes) {
    return uint32_t(crc32(crc32(0L, Z_NULL, 0), bytes.data(), uInt(bytes.size())));
}

TEST(WebCrc32, EqualsZlibsOnEveryLengthAndPattern) {
    // Lengths around the table's byte steps, a full video memory, and carried-on CRCs.
    Bytes video(64000);
    uint32_t seed = 12345;
    for (uint8_t& b : video) b = uint8_t((seed = seed * 134775813u + 1) >> 24);
    for (size_t size : {size_t(0), size_t(1), size_t(7), size_t(8), size_t(255), size_t(4096), video.size()}) {
        const Bytes part(video.begin(), video.begin() + ptrdiff_t(size));
        EXPECT_EQ(host::Crc32Of(part.data(), part.size()), ZlibCrc(part)) << size;
    }
    EXPECT_EQ(host::Crc32Of(reinterpret_cast<const uint8_t*>("123456789"), 9), 0xCBF43926u);
    const uint32_t half = host::Crc32Of(video.data(), 32000);
    EXPECT_EQ(host::Crc32Of(video.data() + 32000, 32000, half), ZlibCrc(video));
    Bytes zeros(64000, 0);
    EXPECT_EQ(host::Crc32Of(zeros.data(), zeros.size()), ZlibCrc(zeros));
}

Bytes Make(const char* name) {
    Bytes out;
    host::AppendMake(*host::KeyByName(name), out);
    return out;
}
Bytes Break(const char* name) {
    Bytes out;
    host::AppendBreak(*host::KeyByName(name), out);
    return out;
}
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(WebKeys, EachPlayersKeysAndTheMenusKeysByTheirPlace) {
    // Both players' keys, the menus' keys and the keypad: the place on the board, whatever
    // the layout types there (KeyW is Z on a French board, and still blue's up).
    const struct {
        const char* code;
        const char* key;
    } cases[] = {
        {"KeyW", "W"},       {"KeyA", "A"},         {"KeyS", "S"},         {"KeyD", "D"},
        {"KeyR", "R"},       {"ArrowUp", "Up"},     {"ArrowDown", "Down"}, {"ArrowLeft", "Left"},
        {"ArrowRight", "Right"}, {"ControlRight", "RCtrl"}, {"ControlLeft", "LCtrl"},
        {"ShiftLeft", "LShift"}, {"ShiftRight", "RShift"}, {"AltLeft", "LAlt"},
        {"Enter", "Enter"},  {"Escape", "Esc"},     {"Space", "Space"},    {"Backspace", "Backspace"},
        {"Digit0", "0"},     {"Digit9", "9"},       {"KeyZ", "Z"},         {"Minus", "Minus"},
        {"Equal", "Equals"}, {"Comma", "Comma"},    {"Period", "Period"},  {"Slash", "Slash"},
        {"Tab", "Tab"},      {"F1", "F1"},          {"F10", "F10"},        {"F12", "F12"},
        {"Numpad8", "KP8"},  {"Numpad2", "KP2"},    {"Numpad4", "KP4"},    {"Numpad6", "KP6"},
    };
    for (const auto& c : cases) {
        const auto key = host::PageKey(c.code);
        ASSERT_TRUE(key.has_value()) << c.code;
        EXPECT_EQ(*key, *host::KeyByName(c.key)) << c.code;
    }
    EXPECT_FALSE(host::PageKey("MetaLeft").has_value());
    EXPECT_FALSE(host::PageKey("").has_value());
    EXPECT_FALSE(host::PageKey("keyw").has_value());   // the browser's names, as it spells them
}

TEST(WebKeys, DownAndUpAsTheKeyboardSendsThem) {
    host::PageKeyboard keyboard;
    EXPECT_FALSE(keyboard.Event("KeyD", true, false, false, false));
    EXPECT_FALSE(keyboard.Event("ArrowLeft", true, false, false, false));
    // The browser's repeats are left out: the PC keyboard makes its own.
    EXPECT_FALSE(keyboard.Event("KeyD", true, true, false, false));
    EXPECT_FALSE(keyboard.Event("KeyD", false, false, false, false));
    EXPECT_FALSE(keyboard.Event("ArrowLeft", false, false, false, false));
    EXPECT_EQ(keyboard.TakeBytes(), Join({Make("D"), Make("Left"), Break("D"), Break("Left")}));
    EXPECT_EQ(keyboard.TakeBytes(), Bytes{});
    // A key the PC has not got, and an up with no down (it went down before the page had
    // the keyboard), send nothing.
    keyboard.Event("MetaLeft", true, false, false, false);
    keyboard.Event("KeyQ", false, false, false, false);
    EXPECT_EQ(keyboard.TakeBytes(), Bytes{});
}

TEST(WebKeys, TheWindowsOwnKeysNeverReachTheGame) {
    host::PageKeyboard keyboard;
    EXPECT_EQ(keyboard.Event("F11", true, false, false, false), host::PageAction::FullScreen);
    EXPECT_FALSE(keyboard.Event("F11", false, false, false, false));
    // Alt+Enter: Alt goes to the PC (it went down alone), Enter does not, nor its release.
    keyboard.Event("AltLeft", true, false, true, false);
    EXPECT_EQ(keyboard.Event("Enter", true, false, true, false), host::PageAction::FullScreen);
    EXPECT_FALSE(keyboard.Event("Enter", false, false, false, false));
    keyboard.Event("AltLeft", false, false, false, false);
    EXPECT_EQ(keyboard.Event("Pause", true, false, false, false), host::PageAction::Pause);
    EXPECT_FALSE(keyboard.Event("Pause", false, false, false, false));
    EXPECT_EQ(keyboard.TakeBytes(), Join({Make("LAlt"), Break("LAlt")}));
    // Enter without Alt is the game's.
    keyboard.Event("Enter", true, false, false, false);
    EXPECT_EQ(keyboard.TakeBytes(), Make("Enter"));
}

TEST(WebKeys, PausedOrLeftTheHeldKeysGoUpAndNoneGoesDown) {
    host::PageKeyboard keyboard;
    keyboard.Event("KeyW", true, false, false, false);
    keyboard.Event("ControlRight", true, false, false, false);
    keyboard.ReleaseAll();
    EXPECT_EQ(keyboard.TakeBytes(), Join({Make("W"), Make("RCtrl"), Break("W"), Break("RCtrl")}));
    // Their own releases, when they come, have nothing left to let go of.
    keyboard.Event("KeyW", false, false, false, false);
    EXPECT_EQ(keyboard.TakeBytes(), Bytes{});
    // While paused only the host's keys count.
    EXPECT_FALSE(keyboard.Event("KeyS", true, false, false, true));
    EXPECT_EQ(keyboard.Event("Pause", true, false, false, true), host::PageAction::Pause);
    EXPECT_EQ(keyboard.TakeBytes(), Bytes{});
}

host::PadReading Pressing(std::initializer_list<int> buttons) {
    host::PadReading reading;
    for (int b : buttons) reading.buttons[size_t(b)] = true;
    return reading;
}

TEST(WebPads, FirstPadBlueSecondRedInAMatchAndTheMenusKeysOutside) {
    namespace pb = host::pad_button;
    const struct {
        int index;
        host::PadReading reading;
        bool match;
        Bytes down;
    } cases[] = {
        {0, Pressing({pb::kUp}), true, Make("W")},
        {0, Pressing({pb::kA}), true, Make("R")},
        {1, Pressing({pb::kLeft}), true, Make("Left")},
        {1, Pressing({pb::kA}), true, Make("LCtrl")},
        {0, Pressing({pb::kUp}), false, Make("Up")},
        {1, Pressing({pb::kA}), false, Make("Enter")},
        {0, Pressing({pb::kB}), false, Make("Esc")},
        {0, Pressing({pb::kB}), true, {}},   // B in a match is nothing: Esc would end it
        {1, Pressing({pb::kStart}), true, Make("Enter")},
        {0, Pressing({pb::kBack}), true, Make("Esc")},
    };
    for (const auto& c : cases) {
        host::PagePads pads;
        Bytes out;
        // Both pads plugged, in the page's order.
        pads.Poll(0, true, {}, c.match, out);
        pads.Poll(1, true, {}, c.match, out);
        EXPECT_EQ(out, Bytes{});
        pads.Poll(c.index, true, c.reading, c.match, out);
        EXPECT_EQ(out, c.down) << c.index << " match " << c.match;
    }
}

TEST(WebPads, StickAndTriggerPastTheirMarksAndAKeyGoesUpAsItWentDown) {
    host::PagePads pads;
    Bytes out;
    host::PadReading stick;
    stick.stick_x = host::kPadStickDeadZone * 0.9;
    pads.Poll(0, true, stick, true, out);
    EXPECT_EQ(out, Bytes{});
    stick.stick_x = host::kPadStickDeadZone * 1.1;
    stick.trigger = host::kPadTriggerPressed * 1.1;
    pads.Poll(0, true, stick, true, out);
    EXPECT_EQ(out, Join({Make("D"), Make("R")}));
    out.clear();
    // The match ends with the stick held: it goes up as D, not as the menus' Right.
    pads.Poll(0, true, {}, false, out);
    EXPECT_EQ(out, Join({Break("D"), Break("R")}));
}

TEST(WebPads, APadThatGoesAwayLetsGoAndItsPlaceIsTakenAgain) {
    namespace pb = host::pad_button;
    host::PagePads pads;
    Bytes out;
    pads.Poll(3, true, Pressing({pb::kRight}), true, out);   // the first pad plays blue, whatever its number
    EXPECT_EQ(out, Make("D"));
    out.clear();
    pads.Poll(5, true, Pressing({pb::kRight}), true, out);
    EXPECT_EQ(out, Make("Right"));
    out.clear();
    pads.Poll(7, true, Pressing({pb::kRight}), true, out);   // a third: no place
    EXPECT_EQ(out, Bytes{});
    pads.Poll(3, false, {}, true, out);
    EXPECT_EQ(out, Break("D"));
    out.clear();
    pads.Poll(7, true, Pressing({pb::kRight}), true, out);   // now it plays blue
    EXPECT_EQ(out, Make("D"));
    out.clear();
    pads.ReleaseAll(out);
    EXPECT_EQ(out, Join({Break("D"), Break("Right")}));
    // The Guide button is the window's pause, once per press.
    EXPECT_TRUE(pads.Poll(5, true, Pressing({pb::kGuide}), true, out));
    EXPECT_FALSE(pads.Poll(5, true, Pressing({pb::kGuide}), true, out));
}

}  // namespace
