// Shared pieces of the match tests: a booted PC with screen buffers and plain, fully
// opaque sprites of known colours, drawing of small arenas into video memory, entries put
// straight into the match tables, and the random generator worked by hand.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>

#include "graphics/sprites.h"
#include "graphics/video.h"
#include "match/state.h"
#include "platform/video.h"
#include "shell/settings.h"
#include "sound/cues.h"
#include "support/test_support.h"

namespace matchtest {

// Sprite colours that mean nothing to the collision rules.
constexpr uint8_t BlueColour = 40;
constexpr uint8_t RedColour = 50;
constexpr uint8_t InsectColour = 60;
constexpr uint8_t ShotColour = 70;
constexpr uint8_t MineColour = 80;
constexpr uint8_t HatchColour = 90;
constexpr uint8_t WallColour = 30;   // blocks players but neither nudges nor stops shots

template <int S>
void Fill(Sprite<S>& sprite, uint8_t colour) {
    std::memset(sprite.pixels, colour, sizeof sprite.pixels);
    PrepareSprite(sprite);
}

inline void PlainSprites() {
    Fill(BlockSprite, BlockColour);
    for (Sprite10* s : {&BlueUp1, &BlueUp2, &BlueDown1, &BlueDown2, &BlueLeft1, &BlueLeft2,
                        &BlueRight1, &BlueRight2}) {
        Fill(*s, BlueColour);
    }
    for (Sprite10* s : {&RedUp1, &RedUp2, &RedDown1, &RedDown2, &RedLeft1, &RedLeft2, &RedRight1,
                        &RedRight2}) {
        Fill(*s, RedColour);
    }
    for (Sprite10* s : {&InsectUp1, &InsectUp2, &InsectDown1, &InsectDown2, &InsectLeft1,
                        &InsectLeft2, &InsectRight1, &InsectRight2}) {
        Fill(*s, InsectColour);
    }
    for (Sprite10* s : {&HatchFrame1, &HatchFrame2, &HatchFrame3, &HatchFrame4, &HatchFrame5}) {
        Fill(*s, HatchColour);
    }
    for (Sprite6* s : {&ShotUp, &ShotDown, &ShotLeft, &ShotRight}) Fill(*s, ShotColour);
    Fill(MineSprite, MineColour);
}

// The last frame shown, written directly.
inline uint8_t* Video() { return pc::VideoMemory(); }

inline void FillVideo(uint8_t colour) { std::memset(Video(), colour, ScreenSize); }

inline void Rect(int x, int y, int w, int h, uint8_t colour) {
    for (int j = y; j < y + h; ++j) {
        for (int i = x; i < x + w; ++i) {
            if (i >= 0 && i < ScreenWidth && j >= 0 && j < ScreenHeight) Video()[320 * j + i] = colour;
        }
    }
}

inline void Pixel(int x, int y, uint8_t colour) { Rect(x, y, 1, 1, colour); }

inline void SetVideo(int x, int y, uint8_t colour) { Video()[320 * y + x] = colour; }
inline uint8_t ArenaAt(int x, int y) { return ArenaBuffer[320 * y + x]; }

// Entries appended to the match tables as the game would leave them.
inline void AddInsect(int16_t x, int16_t y, uint8_t dir, uint8_t anim = 1) {
    Insects.InsectX[Insects.InsectCount] = x;
    Insects.InsectY[Insects.InsectCount] = y;
    Insects.InsectDir[Insects.InsectCount] = dir;
    Insects.InsectAnim[Insects.InsectCount] = anim;
    ++Insects.InsectCount;
}

inline void AddSquare(int16_t x, int16_t y, uint8_t age) {
    Insects.SquareX[Insects.SquareCount] = x;
    Insects.SquareY[Insects.SquareCount] = y;
    Insects.SquareAge[Insects.SquareCount] = age;
    ++Insects.SquareCount;
}

inline void AddShot(int16_t x, int16_t y, uint8_t dir, uint8_t owner) {
    Shots.ShotX[Shots.ShotCount] = x;
    Shots.ShotY[Shots.ShotCount] = y;
    Shots.ShotDir[Shots.ShotCount] = dir;
    Shots.ShotOwner[Shots.ShotCount] = owner;
    ++Shots.ShotCount;
}

inline void AddParticle(int16_t x, int16_t y, uint8_t dir) {
    Splatter.SplatterX[Splatter.SplatterCount] = x;
    Splatter.SplatterY[Splatter.SplatterCount] = y;
    Splatter.SplatterDir[Splatter.SplatterCount] = dir;
    ++Splatter.SplatterCount;
}

// While it lives, the ten rows of memory just before the screen and just after it read as
// floor, where the collision rules see no floor at all: a pass that read off the screen's top
// or bottom would take them for floor. Checked to hold neither screen buffer.
class FloorRoundTheScreen {
public:
    static constexpr uint32_t Bytes = 10 * ScreenWidth;
    FloorRoundTheScreen() {
        const auto overlaps = [](const uint8_t* buffer, const uint8_t* rows) {
            return buffer < rows + Bytes && rows < buffer + ScreenSize;
        };
        for (const uint8_t* buffer : {ScreenBuffer, ArenaBuffer}) {
            EXPECT_FALSE(overlaps(buffer, Before()) || overlaps(buffer, After())) << "a screen buffer lies round the screen";
        }
        std::memcpy(saved_, Before(), Bytes);
        std::memcpy(saved_ + Bytes, After(), Bytes);
        std::memset(Before(), FloorColour, Bytes);
        std::memset(After(), FloorColour, Bytes);
    }
    ~FloorRoundTheScreen() {
        std::memcpy(Before(), saved_, Bytes);
        std::memcpy(After(), saved_ + Bytes, Bytes);
    }
    FloorRoundTheScreen(const FloorRoundTheScreen&) = delete;
    FloorRoundTheScreen& operator=(const FloorRoundTheScreen&) = delete;

private:
    static uint8_t* Before() { return pc::VideoMemory() - Bytes; }
    static uint8_t* After() { return pc::VideoMemory() + ScreenSize; }
    uint8_t saved_[2 * Bytes];
};

// The generator worked by hand from its formula: seed := seed * 134775813 + 1 (mod 2^32),
// Random(n) = (seed * n) div 2^32.
struct Draws {
    uint32_t seed;
    uint16_t Next(uint16_t n) {
        seed = seed * 134775813u + 1u;
        return uint16_t((uint64_t(seed) * n) >> 32);
    }
};

// The first seed from 1 on whose draws satisfy the condition.
inline uint32_t SeedWhere(const std::function<bool(Draws&)>& condition) {
    for (uint32_t seed = 1; seed < 1000000; ++seed) {
        Draws draws{seed};
        if (condition(draws)) return seed;
    }
    ADD_FAILURE() << "no seed found";
    return 0;
}

// A PC with its screen buffers and a match state at its start, on a bare floor both in the
// arena and in the last frame shown.
class FloorTest : public ::testing::Test {
protected:
    support::Machine machine;

    void SetUp() override {
        AllocateScreenBuffers();
        ResetMatchState();
        FillVideo(FloorColour);
        std::memset(ArenaBuffer, FloorColour, ScreenSize);
    }
    void TearDown() override { ReleaseScreenBuffers(); }
};

// A PC with its screen buffers, silent, with plain sprites and a match state at its start.
class MatchTest : public ::testing::Test {
protected:
    support::Machine machine;

    void SetUp() override {
        AllocateScreenBuffers();
        PlainSprites();
        SoundOn = 0;
        GameMode = 1;
        GameSpeed = 0;
        InsectRate = 100;
        ResetMatchState();
        Match.Players[Blue].Anim = Match.Players[Red].Anim = 0;
        FillVideo(FloorColour);
        std::memset(ArenaBuffer, FloorColour, ScreenSize);
    }
};

}  // namespace matchtest
