// The keyboard handler of a match: the key table, its installation on vector 9 and the
// previous handler back in force after the match, after a run-time error and with chaining.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "match/keyboard_handler.h"
#include "match/match_loop.h"
#include "match_fixture.h"
#include "platform/bios.h"
#include "platform/interrupts.h"
#include "platform/keyboard.h"
#include "platform/pic.h"
#include "platform/runtime.h"

namespace {

// The twelve bytes the handler may write, in a fixed order.
enum Slot { BUp, BDown, BLeft, BRight, BMine, BAnim, RUp, RDown, RLeft, RRight, RMine, RAnim, Slots };
using KeyState = std::array<uint8_t, Slots>;

// Maps a Slot number to the live byte in Match. The array follows the order of the Slot enum entry
// by entry, so the two must change together; otherwise Read and Write would still agree with each
// other while every expectation named the wrong key. No bounds check: slot must be below Slots.
uint8_t* SlotPtr(int slot) {
    static uint8_t* const slots[Slots] = {&Match.Players[Blue].KeyUp, &Match.Players[Blue].KeyDown, &Match.Players[Blue].KeyLeft, &Match.Players[Blue].KeyRight,
                                          &Match.Players[Blue].KeyMine, &Match.Players[Blue].Anim, &Match.Players[Red].KeyUp, &Match.Players[Red].KeyDown,
                                          &Match.Players[Red].KeyLeft, &Match.Players[Red].KeyRight, &Match.Players[Red].KeyMine, &Match.Players[Red].Anim};
    return slots[slot];
}

KeyState Read() {
    KeyState s{};
    for (int i = 0; i < Slots; ++i) s[size_t(i)] = *SlotPtr(i);
    return s;
}

// Puts only the twelve handler bytes into a known state; the rest of Match keeps its values, so
// MatchEnded and the saved vector are not reset here.
void Write(const KeyState& s) {
    for (int i = 0; i < Slots; ++i) *SlotPtr(i) = s[size_t(i)];
}

// All flags held and both walks under way: every clear shows.
constexpr KeyState AllHeld = {1, 1, 1, 1, 1, 5, 1, 1, 1, 1, 1, 5};
// Nothing held: every set shows.
constexpr KeyState NoneHeld = {0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 5};

// One scan code and its whole effect. A slot named in neither list must keep its value, which is
// how the table also states what a key leaves alone.
struct KeyCase {
    uint8_t code;
    const char* what;
    std::vector<Slot> set;     // become 1
    std::vector<Slot> clear;   // become 0 (animation counters included)
};

// A release code is the press code plus 80h, for example 11h and 91h for W. Pressing a movement
// key clears that player's other directions and the mine flag, while a mine key clears nothing.
// Releasing a movement key also zeroes the player's animation counter; releasing a mine key does
// not.
const std::vector<KeyCase>& KeyTable() {
    static const std::vector<KeyCase> table = {
        {0x11, "W pressed", {BUp}, {BDown, BLeft, BRight, BMine}},
        {0x1F, "S pressed", {BDown}, {BUp, BLeft, BRight, BMine}},
        {0x1E, "A pressed", {BLeft}, {BUp, BDown, BRight, BMine}},
        {0x20, "D pressed", {BRight}, {BUp, BDown, BLeft, BMine}},
        {0x13, "R pressed", {BMine}, {}},
        {0x48, "up pressed", {RUp}, {RDown, RLeft, RRight, RMine}},
        {0x50, "down pressed", {RDown}, {RUp, RLeft, RRight, RMine}},
        {0x4B, "left pressed", {RLeft}, {RUp, RDown, RRight, RMine}},
        {0x4D, "right pressed", {RRight}, {RUp, RDown, RLeft, RMine}},
        {0x1D, "Ctrl pressed", {RMine}, {}},
        {0x91, "W released", {}, {BUp, BAnim}},
        {0x9F, "S released", {}, {BDown, BAnim}},
        {0x9E, "A released", {}, {BLeft, BAnim}},
        {0xA0, "D released", {}, {BRight, BAnim}},
        {0x93, "R released", {}, {BMine}},
        {0xC8, "up released", {}, {RUp, RAnim}},
        {0xD0, "down released", {}, {RDown, RAnim}},
        {0xCB, "left released", {}, {RLeft, RAnim}},
        {0xCD, "right released", {}, {RRight, RAnim}},
        {0x9D, "Ctrl released", {}, {RMine}},
    };
    return table;
}

// Compares all twelve bytes, so a stray write to the other player's flags fails too. W from
// AllHeld, for example, must give blue 1, 0, 0, 0, 0 with the counter still 5, and leave red's six
// bytes as they were.
TEST(KeyTable, EveryCodeChangesExactlyItsFlags) {
    for (const KeyCase& c : KeyTable()) {
        for (const KeyState& start : {AllHeld, NoneHeld}) {
            KeyState expected = start;
            // The set and clear lists of an entry share no slot, so the order of these two loops
            // does not affect the result.
            for (Slot s : c.set) expected[s] = 1;
            for (Slot s : c.clear) expected[s] = 0;
            Write(start);
            ApplyScanCode(c.code);
            EXPECT_EQ(Read(), expected) << c.what << " from " << (start[BUp] ? "all held" : "none held");
        }
    }
}

TEST(KeyTable, EveryOtherByteChangesNothing) {
    std::vector<bool> in_table(256, false);
    for (const KeyCase& c : KeyTable()) in_table[c.code] = true;
    int others = 0;
    // The counter is an int because a uint8_t would wrap from 255 to 0 and never reach 256.
    for (int code = 0; code < 256; ++code) {
        if (in_table[size_t(code)]) continue;
        ++others;
        for (const KeyState& start : {AllHeld, NoneHeld}) {
            Write(start);
            ApplyScanCode(uint8_t(code));
            EXPECT_EQ(Read(), start) << "code " << code;
        }
    }
    // The table has 20 distinct codes, and 256 - 20 = 236. A code entered twice or dropped from
    // the table would raise this count.
    EXPECT_EQ(others, 236);   // E0h, Esc, Enter and the rest
}

// Calls the key table directly, with no interrupt involved; each byte acts on the flags the one
// before it left.
void Apply(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) ApplyScanCode(b);
}

// Sequences start from NoneHeld, where both counters are 5, so a 5 left at the end means no
// movement key of that player was released. For 11h, 20h, A0h: W sets up, D clears up and sets
// right, and the release clears right and the counter, leaving blue all zero.
TEST(KeyTable, ConsequencesOfTheTable) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        KeyState expected;
    };
    const std::vector<Case> cases = {
        {"both players hold a movement and a mine key", {0x11, 0x13, 0x48, 0x1D},
         {1, 0, 0, 0, 1, 5, 1, 0, 0, 0, 1, 5}},
        {"W held, S pressed: only down", {0x11, 0x1F}, {0, 1, 0, 0, 0, 5, 0, 0, 0, 0, 0, 5}},
        {"W held, S pressed and released: standing", {0x11, 0x1F, 0x9F},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5}},
        {"W held, D pressed and released: standing although W is held", {0x11, 0x20, 0xA0},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5}},
        {"R held, W pressed: the mine flag goes", {0x13, 0x11}, {1, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 5}},
        {"W held, R pressed: both", {0x11, 0x13}, {1, 0, 0, 0, 1, 5, 0, 0, 0, 0, 0, 5}},
        {"releasing a key that did not move stops the walk", {0x11, 0x9E},
         {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5}},
        {"auto-repeat sets the same flag again", {0x4B, 0x4B, 0x4B, 0x4B},
         {0, 0, 0, 0, 0, 5, 0, 0, 1, 0, 0, 5}},
        {"grey cursor keys and right Ctrl act through their E0 prefix",
         {0xE0, 0x4D, 0xE0, 0x1D}, {0, 0, 0, 0, 0, 5, 0, 0, 0, 1, 1, 5}},
        {"grey cursor key released", {0xE0, 0x50, 0xE0, 0xD0}, {0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0}},
        {"one player's keys leave the other's alone", {0x11, 0x48, 0x91},
         {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 5}},
    };
    for (const Case& c : cases) {
        Write(NoneHeld);
        Apply(c.bytes);
        EXPECT_EQ(Read(), c.expected) << c.what;
    }
}

// ---- The handler on the PC -------------------------------------------------------------

class KeyboardHandlerTest : public matchtest::MatchTest {
protected:
    // The keyboard vector in force before a test installs anything, and the value each test
    // expects to find again.
    pc::FarPtr bios_vector;

    void SetUp() override {
        MatchTest::SetUp();
        bios_vector = pc::GetVector(pc::kVectorKeyboardIrq);
    }

    // Lets the keyboard controller hand in every queued byte, one interrupt each.
    static void Deliver() {
        // One round per byte is needed, so 64 rounds leave ample room for the longest feed here,
        // eight bytes.
        for (int i = 0; i < 64; ++i) pc::ServiceInterrupts();
    }

    // Unlike Apply, this goes through whichever handler the vector points to, so it shows who
    // receives the keys.
    static void Feed(const std::vector<uint8_t>& bytes) {
        for (uint8_t b : bytes) pc::KeyboardFeed(b);
        Deliver();
    }
};

TEST_F(KeyboardHandlerTest, KeysGoToTheFlagsAndNeverToTheSystemBuffer) {
    Write(NoneHeld);
    InstallKeyboardHandler();
    EXPECT_EQ(Match.MatchEnded, 0);
    EXPECT_EQ(Match.SavedKeyboardVector, bios_vector);
    EXPECT_NE(pc::GetVector(pc::kVectorKeyboardIrq), bios_vector);

    // Letters, Enter and Esc typed during the match, then W and Ctrl held.
    Feed({0x1E, 0x9E, 0x1C, 0x9C, 0x01, 0x81, 0x11, 0x1D});
    EXPECT_EQ(Match.Players[Blue].KeyUp, 1);
    EXPECT_EQ(Match.Players[Red].KeyMine, 1);
    EXPECT_FALSE(pc::BiosKeyWaiting());
    // Every interrupt was ended, so the next one could come.
    EXPECT_FALSE(pc::IrqInService(pc::kKeyboardIrq));

    RemoveKeyboardHandler();
    EXPECT_EQ(Match.MatchEnded, 1);
    EXPECT_EQ(pc::GetVector(pc::kVectorKeyboardIrq), bios_vector);
    // The system's handler is back: a key reaches its buffer and no flag changes.
    Feed({0x1F, 0x9F});
    EXPECT_TRUE(pc::BiosKeyWaiting());
    EXPECT_EQ(Match.Players[Blue].KeyDown, 0);
    // This is the telling check: had the match's handler still run, 1Fh would have cleared KeyUp.
    // KeyDown alone proves little, as 9Fh would have cleared it again.
    EXPECT_EQ(Match.Players[Blue].KeyUp, 1);
}

TEST_F(KeyboardHandlerTest, OnceTheMatchHasEndedEachInterruptIsPassedOn) {
    Write(NoneHeld);
    InstallKeyboardHandler();
    Match.MatchEnded = 1;   // the moment between the end and the vector put back
    Feed({0x11, 0x91});
    EXPECT_TRUE(pc::BiosKeyWaiting());
    // The BIOS key word carries the scan code in its high byte and the character in the low one.
    EXPECT_EQ(pc::BiosPeekKey() >> 8, 0x11);
    EXPECT_EQ(Match.Players[Blue].Anim, 0);   // the release still went through the table
    EXPECT_FALSE(pc::IrqInService(pc::kKeyboardIrq));
    // Back to the state of a running match, so that the removal below starts from the same point
    // as after a normal install.
    Match.MatchEnded = 0;
    RemoveKeyboardHandler();
}

// Each install must put KeyboardExit in front and each removal must bring back the earlier
// procedure, so three rounds end where they began.
TEST_F(KeyboardHandlerTest, MatchesDoNotPileUpExitProcedures) {
    const pc::ExitProcedure before = pc::ExitProc;
    for (int i = 0; i < 3; ++i) {
        InstallKeyboardHandler();
        EXPECT_EQ(pc::ExitProc, &KeyboardExit);
        RemoveKeyboardHandler();
        EXPECT_EQ(pc::ExitProc, before);
    }
    // A second removal changes nothing.
    RemoveKeyboardHandler();
    EXPECT_EQ(pc::GetVector(pc::kVectorKeyboardIrq), bios_vector);
}

TEST_F(KeyboardHandlerTest, ARunTimeErrorDuringTheMatchPutsTheSystemHandlerBack) {
    // The map directory holds a file, but not the one the match asks for.
    machine.dir.Write("maps/OTHER.MAP", "5 5\n");
    MapName = "NOWHERE.MAP";   // BuildArena runs with the handler installed and fails
    EXPECT_EQ(support::ExitCodeOf(PlayMatch), 2);
    EXPECT_EQ(Match.MatchEnded, 1);
    EXPECT_EQ(pc::GetVector(pc::kVectorKeyboardIrq), bios_vector);
}

// Ends the program without calling RemoveKeyboardHandler, so the vector can only come back through
// the work done at program exit.
void HaltMidMatch() {
    InstallKeyboardHandler();
    pc::Halt(203);
}

TEST_F(KeyboardHandlerTest, AnyProgramEndDuringTheMatchPutsTheSystemHandlerBack) {
    // The exit code must also come through unchanged: restoring the vector may not replace 203.
    EXPECT_EQ(support::ExitCodeOf(HaltMidMatch), 203);
    EXPECT_EQ(pc::GetVector(pc::kVectorKeyboardIrq), bios_vector);
}

}  // namespace
