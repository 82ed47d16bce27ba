/*
 * Turns gamepad readings into PC key bytes. Poll finds or assigns the pad's place, works out which
 * inputs are pressed now and sends bytes only where that differs from held. KeyFor picks the key
 * at the press, by place and by who reads the keyboard; the release uses the key kept in sent.
 */
#include "host/web/page_pads.h"

#include <optional>
#include <string_view>

namespace host {

namespace {

// What an input stands for: as the window's pads.
std::optional<KeyCode> KeyFor(int place, int input, bool program_reads_port) {
    // Columns follow PagePads::Input. Blue and red need five, since inputs 5 to 7 are answered
    // before those rows are read.
    static constexpr std::string_view kMenu[] = {"Up", "Down", "Left", "Right", "Enter", "Esc"};
    static constexpr std::string_view kBlue[] = {"W", "S", "A", "D", "R"};
    static constexpr std::string_view kRed[] = {"Up", "Down", "Left", "Right", "LCtrl"};
    if (input == 6) return KeyByName("Enter");
    if (input == 7) return KeyByName("Esc");
    if (!program_reads_port) return KeyByName(kMenu[input]);
    // B in a match is nothing: Esc there ends the match at once.
    if (input == 5) return std::nullopt;
    return KeyByName(place == 0 ? kBlue[input] : kRed[input]);
}

}  // namespace

bool PagePads::Poll(int index, bool connected, const PadReading& reading, bool program_reads_port,
                    std::vector<uint8_t>& out) {
    int place = -1;
    for (int p = 0; p < kPlaces; ++p)
        if (places_[p].index == index) place = p;
    if (place < 0) {
        if (!connected) return false;
        for (int p = 0; p < kPlaces && place < 0; ++p)
            if (places_[p].index < 0) place = p;
        if (place < 0) return false;   // both places taken
        places_[place] = Place{};
        places_[place].index = index;
    }
    Place& pad = places_[place];
    const auto& b = reading.buttons;
    std::array<bool, kInputs> now{};
    // A pad that went away reads as nothing pressed, so the loop below releases its keys.
    if (connected) {
        now[kUpInput] = b[pad_button::kUp] || reading.stick_y < -kPadStickDeadZone;
        now[kDownInput] = b[pad_button::kDown] || reading.stick_y > kPadStickDeadZone;
        now[kLeftInput] = b[pad_button::kLeft] || reading.stick_x < -kPadStickDeadZone;
        now[kRightInput] = b[pad_button::kRight] || reading.stick_x > kPadStickDeadZone;
        now[kMine] = b[pad_button::kA] || reading.trigger > kPadTriggerPressed;
        now[kCancel] = b[pad_button::kB];
        now[kStartInput] = b[pad_button::kStart];
        now[kBackInput] = b[pad_button::kBack];
    }
    for (int i = 0; i < kInputs; ++i) {
        if (now[i] == pad.held[i]) continue;
        if (now[i]) {
            const std::optional<KeyCode> key = KeyFor(place, i, program_reads_port);
            // held stays false here, so a B still down when the match ends goes down as Esc then.
            if (!key) continue;
            pad.held[i] = true;
            pad.sent[i] = *key;
            AppendMake(*key, out);
        } else {
            // A key goes up as the key it went down as, whoever reads the keyboard now.
            pad.held[i] = false;
            AppendBreak(pad.sent[i], out);
        }
    }
    const bool guide = connected && b[pad_button::kGuide];
    const bool guide_pressed = guide && !pad.guide;
    pad.guide = guide;
    // The place is freed after the loop, which needed its sent keys.
    if (!connected) pad = Place{};
    return guide_pressed;
}

// Pads keep their places, and an input still pressed at the next Poll goes down again.
void PagePads::ReleaseAll(std::vector<uint8_t>& out) {
    for (Place& pad : places_) {
        for (int i = 0; i < kInputs; ++i) {
            if (!pad.held[i]) continue;
            pad.held[i] = false;
            AppendBreak(pad.sent[i], out);
        }
    }
}

}  // namespace host
