/*
 * Turns setting text into a checked HostSettings, and sound card descriptions into text and back.
 * ReadHostSettings walks the setting table, stops at the first bad value, then checks the two
 * network timeouts against each other. FormatCard writes the form ParseCard reads, and
 * CheckMachine depends on that pairing to hold a card from elsewhere to the ranges of the setting.
 */
#include "host/settings/host_settings.h"

#include <cstdio>
#include <sstream>
#include <vector>

#include "host/settings/setting_table.h"
#include "host/settings/values.h"

namespace host {
namespace {

// "4.05" to 0405h: major and a two-digit minor.
bool ParseVersion(std::string_view text, uint16_t& version) {
    const size_t dot = text.find('.');
    // The minor needs both digits, so "4.5" is refused rather than taken for 4.05 or 4.50.
    if (dot == std::string_view::npos || text.size() - dot - 1 != 2) return false;
    uint32_t major = 0, minor = 0;
    if (!ParseNumber(text.substr(0, dot), major) || !ParseNumber(text.substr(dot + 1), minor))
        return false;
    if (major < 1 || major > 9) return false;
    // The major goes in the high byte and the minor in the low one: 4 << 8 | 5 is 0405h.
    version = uint16_t(major << 8 | minor);
    return true;
}

}  // namespace

bool ParseSwitch(const std::string& text, bool& value) {
    std::string lower;
    // Setting bit 20h lowers ASCII letters and leaves '0' and '1' as they are, since digits
    // already have that bit. On false, value is not touched.
    for (char c : text) lower += char(c | 0x20);
    if (lower == "1" || lower == "yes" || lower == "on" || lower == "true") value = true;
    else if (lower == "0" || lower == "no" || lower == "off" || lower == "false") value = false;
    else return false;
    return true;
}

bool ParseCard(const std::string& text, pc::SoundCardConfig& card) {
    // Fields are gathered in a local copy, so card keeps its old contents whenever the text is
    // refused.
    pc::SoundCardConfig result;
    if (text == "none") {
        result.present = false;
        card = result;
        return true;
    }
    std::istringstream words(text);
    std::string word;
    bool seen_a = false, seen_i = false, seen_d = false, seen_h = false, seen_v = false;
    result.dma16 = 0;   // no 16-bit channel unless H names one
    while (words >> word) {
        // Clearing bit 20h makes the letter upper case, so "a220" reads as "A220". A word taken by
        // >> is never empty, so word[0] and substr(1) are valid.
        const char letter = char(word[0] & ~0x20);
        const std::string_view value = std::string_view(word).substr(1);
        uint32_t n = 0;
        // An unknown letter falls through to seen_v here; the test below must therefore come
        // before seen is read or set.
        bool& seen = letter == 'A'   ? seen_a
                     : letter == 'I' ? seen_i
                     : letter == 'D' ? seen_d
                     : letter == 'H' ? seen_h
                                     : seen_v;
        if (letter != 'A' && letter != 'I' && letter != 'D' && letter != 'H' && letter != 'V')
            return false;
        if (seen) return false;
        seen = true;
        switch (letter) {
            case 'A':
                // The base is read as hex and must lie on a 10h boundary from 200h to 2F0h: A220
                // passes, A225 does not.
                if (!ParseNumber(value, n, 16) || n < 0x200 || n > 0x2F0 || n % 0x10 != 0)
                    return false;
                result.base = uint16_t(n);
                break;
            case 'I':
                if (!ParseNumber(value, n) || n < 2 || n > 15) return false;
                result.irq = uint8_t(n);
                break;
            case 'D':
                // Leaves channels 0, 1 and 3; on a PC, channel 2 belongs to the floppy controller.
                if (!ParseNumber(value, n) || n > 3 || n == 2) return false;
                result.dma8 = uint8_t(n);
                break;
            case 'H':
                if (!ParseNumber(value, n) || n < 5 || n > 7) return false;
                result.dma16 = uint8_t(n);
                break;
            default:
                if (!ParseVersion(value, result.dsp_version)) return false;
                break;
        }
    }
    // The fields may come in any order, but A, I, D and V must all be there. Without H, dma16
    // stays 0.
    if (!seen_a || !seen_i || !seen_d || !seen_v) return false;
    card = result;
    return true;
}

std::string CheckMachine(const pc::MachineShape& shape) {
    const pc::SoundCardConfig& card = shape.card;
    if (card.present) {
        // The card as its setting would name it, read back as that setting is.
        const std::string text = FormatCard(card);
        pc::SoundCardConfig read;
        // A value out of range fails in ParseCard itself: IRQ 1 is written as I1, which is below
        // the least it takes. The comparisons then make sure that what was read is the card that
        // was given.
        if (!ParseCard(text, read) || read.base != card.base || read.irq != card.irq ||
            read.dma8 != card.dma8 || read.dma16 != card.dma16 ||
            read.dsp_version != card.dsp_version)
            return std::string("the card ") + text + " (a card as A220 I7 D1 H5 V4.05)";
    }
    // The XMS size counts only when XMS is present; the heap is checked in either case, and 0 is
    // refused.
    if (shape.xms_present && shape.xms_kb > kMaxXmsKb)
        return std::to_string(shape.xms_kb) + " KB of XMS (at most " + std::to_string(kMaxXmsKb) + ")";
    if (shape.heap_kb == 0 || shape.heap_kb > kMaxHeapKb)
        return "a heap of " + std::to_string(shape.heap_kb) + " KB (1 to " + std::to_string(kMaxHeapKb) + ")";
    return "";
}

std::string BlasterFor(const pc::SoundCardConfig& card) {
    // T: the card type a DSP of this version belongs to (1 SB, 3 SB 2.0, 4 SB Pro, 6 SB16).
    const int major = card.dsp_version >> 8;
    const int type = major >= 4 ? 6 : major == 3 ? 4 : major == 2 ? 3 : 1;
    char text[48];
    if (card.dma16 != 0) {
        std::snprintf(text, sizeof text, "A%X I%u D%u H%u T%d", card.base, card.irq, card.dma8,
                      card.dma16, type);
    } else {
        std::snprintf(text, sizeof text, "A%X I%u D%u T%d", card.base, card.irq, card.dma8, type);
    }
    // Programs take the first D anywhere in the value: a base with a D among its digits
    // (2D0) would hide the channel, so there the channel comes first.
    std::string blaster = text;
    // The first space ends the A field, so this is true only when a D stands among the base's
    // digits. "A2D0 I7 D1 H5 T6" becomes "D1 A2D0 I7 H5 T6". The T field always follows D, so end
    // is always found.
    if (blaster.find('D') < blaster.find(' ')) {
        const size_t field = blaster.find(" D");
        const size_t end = blaster.find(' ', field + 1);
        blaster = blaster.substr(field + 1, end - field - 1) + " " + blaster.substr(0, field) +
                  blaster.substr(end);
    }
    return blaster;
}

std::string FormatCard(const pc::SoundCardConfig& card) {
    if (!card.present) return "none";
    // As KORVELT_CARD takes it: H only for a card with a 16-bit channel.
    char high[8] = "";
    if (card.dma16 != 0) std::snprintf(high, sizeof high, " H%u", card.dma16);
    char text[48];
    // The minor is padded to two digits because ParseVersion demands them: 0405h gives V4.05.
    std::snprintf(text, sizeof text, "A%X I%u D%u%s V%u.%02u", card.base, card.irq, card.dma8, high,
                  unsigned(card.dsp_version >> 8), unsigned(card.dsp_version & 0xFF));
    return text;
}

std::optional<HostSettings> ReadHostSettings(const EnvLookup& env, std::string& error) {
    HostSettings s;
    for (const Setting& setting : SettingTable()) {
        const char* value = env(setting.name.c_str());
        // A variable set to nothing counts as unset and keeps its default.
        if (value == nullptr || *value == '\0') continue;
        std::string why;
        if (!ReadSetting(setting, value, s, why)) {
            error = setting.name + ": " + why;
            return std::nullopt;
        }
    }
    // This has to wait until the whole table is read, as either timeout may be set or left at its
    // default. A stall time of 40000 against the default give-up time of 30000 is refused; equal
    // times pass.
    if (s.net_give_up_ms < s.net_stall_ms) {
        error = "KORVELT_NET_GIVE_UP_MS: bad value " + QuoteValue(std::to_string(s.net_give_up_ms)) +
                " (no less than KORVELT_NET_STALL_MS)";
        return std::nullopt;
    }
    return s;
}

}  // namespace host
