// The options screen's rules on their own: which key values a name takes, and how long
// the speed and insect bars are drawn for each value, those outside the usual ranges too.
#include <gtest/gtest.h>

#include <string>

#include "shell/options_screen.h"

namespace {

TEST(NameCharacters, OnlyDigitsLowerCaseLettersButXSpaceAndBang) {
    const std::string accepted = "1234567890abcdefghijklmnopqrstuvwyz !";
    for (int code = 0; code < 256; ++code) {
        const bool expected = accepted.find(char(code)) != std::string::npos && code != 0;
        EXPECT_EQ(IsNameCharacter(uint8_t(code)), expected) << "code " << code;
    }
}

TEST(BarLengths, UsualRangesAndBeyond) {
    struct SpeedCase {
        int speed;
        int length;
    };
    const SpeedCase speeds[] = {
        {0, 75}, {2, 74}, {1, 74}, {3, 73}, {40, 55}, {148, 1}, {149, 0}, {150, 0}, {151, 0}, {200, 0}, {255, 0},
    };
    for (const SpeedCase& c : speeds) EXPECT_EQ(SpeedBarLength(uint8_t(c.speed)), c.length) << "speed " << c.speed;

    struct RateCase {
        int rate;
        int length;
    };
    const RateCase rates[] = {
        {8, 59},   {16, 58},  {9, 58},    {240, 30}, {472, 1},    {479, 0},  {480, 0},
        {481, 0},  {1000, 0}, {32767, 0},
        // Below 8 the bar goes on to the panel's right edge at x 200 (71 columns).
        {7, 59},   {1, 59},   {0, 60},    {-8, 61},  {-88, 71},   {-96, 71}, {-100, 71}, {-32768, 71},
    };
    for (const RateCase& c : rates) EXPECT_EQ(InsectBarLength(int16_t(c.rate)), c.length) << "rate " << c.rate;
}

}  // namespace
