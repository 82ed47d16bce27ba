// BLASTER parsing and the report's hexadecimal digits.
#include <gtest/gtest.h>

#include <string>

#include "platform/environment.h"
#include "sound/cues.h"
#include "sound/settings.h"

namespace {

// These tables check how the BLASTER text becomes SoundCardSettings and how a port number turns
// into three hexadecimal digits. ReadBlasterSettings gets its text from the environment, so its
// tests clear that before and after use, while BlasterField is called directly with a text, a
// letter and a number base. In the expected values 255 stands for a field that is missing or
// cannot be read as a number.
struct BlasterCase {
    const char* text;   // nullptr: BLASTER not set
    uint16_t base;
    uint8_t irq, dma8, dma16;
    bool usable;
};

class BlasterSettings : public testing::TestWithParam<BlasterCase> {};

TEST_P(BlasterSettings, ParsesEveryField) {
    const BlasterCase& c = GetParam();
    pc::ClearEnv();
    if (c.text != nullptr) pc::SetEnv("BLASTER", c.text);
    // A field the reader skipped would keep its number from here, not a matching result of the
    // previous case.
    SoundCardSettings = SoundCardSettingsRecord{1, 2, 3, 4};   // all four are always written
    EXPECT_EQ(ReadBlasterSettings(), c.usable);
    EXPECT_EQ(SoundCardSettings.BaseIO, c.base);
    EXPECT_EQ(SoundCardSettings.IRQ, c.irq);
    EXPECT_EQ(SoundCardSettings.DMA8, c.dma8);
    EXPECT_EQ(SoundCardSettings.DMA16, c.dma16);
    pc::ClearEnv();
}

// In "A2D0 I5 D1" the first D lies inside the port number, so DMA8 becomes 0, not 1. A tab does
// not end a field, so "H5\t" is unreadable, and H-1 stored in eight bits is 255 as well.
INSTANTIATE_TEST_SUITE_P(Cases, BlasterSettings, testing::Values(
    BlasterCase{nullptr, 255, 255, 255, 255, false},
    BlasterCase{"", 255, 255, 255, 255, false},
    BlasterCase{"A220 I5 D1 H5 P330 T6", 0x220, 5, 1, 5, true},
    BlasterCase{"a220 i7 d1", 0x220, 7, 1, 255, true},
    BlasterCase{"A220 I5", 0x220, 5, 255, 255, false},
    BlasterCase{"A 220 I5 D1", 255, 5, 1, 255, false},
    BlasterCase{"T6 D1 A240 I10", 0x240, 10, 1, 255, true},
    BlasterCase{"A220 I5 D1 H5\t", 0x220, 5, 1, 255, true},
    BlasterCase{"A2D0 I5 D1", 0x2D0, 5, 0, 255, true},
    BlasterCase{"A220 I5 D1 H-1", 0x220, 5, 1, 255, true},
    BlasterCase{"A220   I5    D1  H7", 0x220, 5, 1, 7, true},
    BlasterCase{"I15 D7 A1a0", 0x1A0, 15, 7, 255, true},
    BlasterCase{"A220,I5 D1", 255, 5, 1, 255, false},
    BlasterCase{"A220 I5x D1", 0x220, 255, 1, 255, false}));

struct FieldCase {
    const char* text;
    char letter;
    bool hex;
    int16_t value;
};

class BlasterFieldValue : public testing::TestWithParam<FieldCase> {};

TEST_P(BlasterFieldValue, TakesTheTextUpToTheNextSpace) {
    const FieldCase& c = GetParam();
    EXPECT_EQ(BlasterField(c.text, c.letter, c.hex), c.value) << c.text;
}

// A number is read in 32 bits and then cut to 16: 65537 is 0x10001 and gives 1, 2147483647 is
// 0x7FFFFFFF and gives -1, and -2147483648 is 0x80000000 and gives 0.
INSTANTIATE_TEST_SUITE_P(Cases, BlasterFieldValue, testing::Values(
    FieldCase{"A220", 'A', true, 0x220},
    FieldCase{"XA220", 'A', true, 0x220},            // not only at the start of a word
    FieldCase{"I+5", 'I', false, 5},
    FieldCase{"I-5", 'I', false, -5},
    FieldCase{"I+", 'I', false, 255},
    FieldCase{"I-", 'I', false, 255},
    FieldCase{"I", 'I', false, 255},
    FieldCase{"D", 'I', false, 255},                 // letter missing
    FieldCase{"I65537", 'I', false, 1},              // the low 16 bits
    FieldCase{"I2147483647", 'I', false, -1},
    FieldCase{"I2147483648", 'I', false, 255},       // beyond the signed 32-bit range
    FieldCase{"I-2147483648", 'I', false, 0},
    FieldCase{"I-2147483649", 'I', false, 255},
    FieldCase{"AFFFFFFFF", 'A', true, -1},
    FieldCase{"A100000000", 'A', true, 255},         // more than 32 bits
    FieldCase{"A00000000220", 'A', true, 0x220},     // leading zeros still fit 32 bits
    FieldCase{"A+220", 'A', true, 255},              // no sign in hexadecimal
    FieldCase{"A22G", 'A', true, 255},
    FieldCase{"I1A", 'I', false, 255},
    FieldCase{"I5 I7", 'I', false, 5}));             // the first occurrence wins

TEST(BlasterSettingsText, OnlyTheFirst255CharactersCount) {
    pc::ClearEnv();
    // D1 sits at characters 256-257: cut off, so DMA8 is absent.
    pc::SetEnv("BLASTER", "A220 I5" + std::string(248, ' ') + "D1");
    EXPECT_FALSE(ReadBlasterSettings());
    EXPECT_EQ(SoundCardSettings.DMA8, 255);
    // Two spaces fewer put D1 at characters 254-255, the last place where it still counts.
    pc::SetEnv("BLASTER", "A220 I5" + std::string(246, ' ') + "D1");
    EXPECT_TRUE(ReadBlasterSettings());
    EXPECT_EQ(SoundCardSettings.DMA8, 1);
    pc::ClearEnv();
}

// Three digits hold the low 12 bits, so 0xABCD shows as BCD, and small values keep their leading
// zeros.
TEST(HexStringDigits, ShowsBitsEightToZero) {
    const std::pair<uint16_t, const char*> cases[] = {
        {0x220, "220"}, {0x1220, "220"}, {0x0A0, "0A0"}, {0x000, "000"},
        {0xFFF, "FFF"}, {0xABCD, "BCD"}, {0x00F, "00F"}, {0x255, "255"}};
    for (auto [value, text] : cases) EXPECT_EQ(HexString(value), text) << value;
}

}  // namespace
