// BLASTER: a string of letters each followed by a number, separated by spaces.
#include "sound/settings.h"

#include <string>

#include "platform/environment.h"

// Turns the BLASTER text into the four numbers the driver is set up with. ReadBlasterSettings
// works on an upper-cased copy and asks BlasterField for one letter at a time; that cuts out the
// value and hands it to ParseHex or ParseDecimal. Text that fails to parse ends as 255, the same
// as a missing letter, so callers have one value to test.
SoundCardSettingsRecord SoundCardSettings;

namespace {

constexpr int16_t Absent = 255;
constexpr size_t MaxText = 255;

// Decimal: an optional sign and digits, within the signed 32-bit range.
bool ParseDecimal(std::string_view value, int64_t& number) {
    size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) {
        negative = value[i] == '-';
        ++i;
    }
    if (i == value.size()) return false;
    int64_t n = 0;
    for (; i < value.size(); ++i) {
        if (value[i] < '0' || value[i] > '9') return false;
        n = n * 10 + (value[i] - '0');
        // Tested after each digit, so n cannot overflow however long the text is. 2147483648
        // passes here because it is valid after a minus sign; the check below the loop refuses it
        // without one.
        if (n > 2147483648LL) return false;
    }
    if (negative) n = -n;
    if (n > 2147483647LL) return false;
    number = n;
    return true;
}

// Hexadecimal: digits 0-9 and A-F only, at most 32 bits.
bool ParseHex(std::string_view value, int64_t& number) {
    if (value.empty()) return false;
    uint64_t n = 0;
    for (char c : value) {
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return false;
        }
        n = n * 16 + uint64_t(digit);
        if (n > 0xFFFFFFFFULL) return false;
    }
    number = int64_t(n);
    return true;
}

}  // namespace

int16_t BlasterField(std::string_view text, char letter, bool hexadecimal) {
    const size_t at = text.find(letter);
    if (at == std::string_view::npos) return Absent;
    std::string_view value = text.substr(at + 1);
    const size_t space = value.find(' ');
    if (space != std::string_view::npos) value = value.substr(0, space);
    int64_t number = 0;
    const bool valid = hexadecimal ? ParseHex(value, number) : ParseDecimal(value, number);
    if (!valid) return Absent;
    // Larger numbers wrap instead of failing: 65541 gives 5. A base above 7FFF comes out negative,
    // and the caller's cast to uint16_t restores it.
    return int16_t(uint16_t(uint64_t(number) & 0xFFFF));
}

bool ReadBlasterSettings() {
    std::string text = pc::GetEnv("BLASTER");
    if (text.size() > MaxText) text.resize(MaxText);
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    SoundCardSettings.BaseIO = uint16_t(BlasterField(text, 'A', true));
    SoundCardSettings.IRQ = uint8_t(BlasterField(text, 'I', false));
    SoundCardSettings.DMA8 = uint8_t(BlasterField(text, 'D', false));
    SoundCardSettings.DMA16 = uint8_t(BlasterField(text, 'H', false));
    // DMA16 is left out because a card without a 16-bit channel is still usable.
    return !text.empty() && SoundCardSettings.BaseIO != 255 && SoundCardSettings.IRQ != 255 &&
           SoundCardSettings.DMA8 != 255;
}
