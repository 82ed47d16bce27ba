// The BIOS keyboard: translation, the INT 9 handler fed through the 8042, the ring and
// Ctrl-Break.
#include <gtest/gtest.h>

#include <vector>

#include "platform/bios.h"
#include "platform/clock.h"
#include "platform/interrupts.h"
#include "support/test_support.h"

namespace {

using pc::kAlt;
using pc::kCapsLock;
using pc::kCtrl;
using pc::kNumLock;
using pc::kShiftLeft;
using pc::kShiftRight;

// Tests the keyboard at two levels. The table tests hand BiosTranslate a scan code, an E0 flag and
// a shift mask, and compare the word it returns: scan code in the high byte, character in the low.
// The handler tests queue raw bytes on the fake host, call pc::Delay so that they arrive as
// interrupts, then look at the ring through DrainRing and at the modifiers through BiosShiftState.
// Bytes must be queued before the delay, since they are fed only while the program waits. The
// ring, the locks and the break flag belong to the machine, so each scenario boots its own.
struct Translation {
    uint8_t scan;
    bool extended;
    uint8_t shift;
    uint8_t want_scan;
    uint8_t want_char;
};

TEST(BiosTranslate, UsLayoutWithShiftCtrlAltAndLocks) {
    // The scan code that comes back is not always the one that went in: Alt-1 enters as 0x02 and
    // returns 0x78, Shift-F10 enters as 0x44 and returns 0x5D. Decimal and hexadecimal are mixed,
    // so 72 is 0x48 and 115 is 0x73.
    const Translation cases[] = {
        {0x1E, false, 0, 0x1E, 'a'},
        {0x1E, false, kShiftLeft, 0x1E, 'A'},
        {0x1E, false, kShiftRight, 0x1E, 'A'},
        {0x1E, false, kCtrl, 0x1E, 0x01},
        {0x1E, false, kAlt, 0x1E, 0x00},
        {0x1E, false, kCapsLock, 0x1E, 'A'},
        {0x1E, false, kCapsLock | kShiftLeft, 0x1E, 'a'},
        {0x2C, false, kCtrl, 0x2C, 0x1A},                 // Ctrl-Z
        {0x02, false, 0, 0x02, '1'},
        {0x02, false, kShiftLeft, 0x02, '!'},
        {0x02, false, kCapsLock, 0x02, '1'},              // Caps Lock leaves digits alone
        {0x03, false, kShiftLeft, 0x03, '@'},
        {0x03, false, kCtrl, 0x03, 0x00},                 // Ctrl-2 is NUL
        {0x02, false, kAlt, 0x78, 0x00},
        {0x0C, false, kShiftLeft, 0x0C, '_'},
        {0x0D, false, kShiftLeft, 0x0D, '+'},
        {0x27, false, kShiftLeft, 0x27, ':'},
        {0x28, false, 0, 0x28, '\''},
        {0x28, false, kShiftLeft, 0x28, '"'},
        {0x29, false, kShiftLeft, 0x29, '~'},
        {0x2B, false, 0, 0x2B, '\\'},
        {0x33, false, 0, 0x33, ','},
        {0x34, false, kShiftLeft, 0x34, '>'},
        {0x35, false, kShiftLeft, 0x35, '?'},
        {0x01, false, 0, 0x01, 27},                       // Esc
        {0x1C, false, 0, 0x1C, 13},                       // Enter
        {0x1C, false, kCtrl, 0x1C, 10},
        {0x0E, false, 0, 0x0E, 8},                        // Backspace
        {0x0F, false, 0, 0x0F, 9},                        // Tab
        {0x0F, false, kShiftLeft, 0x0F, 0},               // Shift-Tab
        {0x39, false, kShiftLeft, 0x39, ' '},
        {0x3B, false, 0, 59, 0},                          // F1
        {0x44, false, kShiftLeft, 0x5D, 0},               // Shift-F10
        {0x3B, false, kCtrl, 0x5E, 0},
        {0x3B, false, kAlt, 0x68, 0},
        {0x48, false, 0, 72, 0},                          // keypad Up
        {0x50, false, 0, 80, 0},
        {0x4B, false, 0, 75, 0},
        {0x4D, false, 0, 77, 0},
        {0x48, false, kNumLock, 0x48, '8'},               // Num Lock: digits
        {0x48, false, kNumLock | kShiftLeft, 72, 0},      // and Shift undoes it
        {0x4B, false, kShiftLeft, 0x4B, '4'},
        {0x53, false, kNumLock, 0x53, '.'},
        {0x4B, false, kCtrl, 115, 0},                     // Ctrl+Left
        {0x4D, false, kCtrl, 116, 0},                     // Ctrl+Right
        {0x47, false, kCtrl, 0x77, 0},                    // Ctrl+Home
        {0x4A, false, 0, 0x4A, '-'},
        {0x37, false, 0, 0x37, '*'},
    };
    for (const Translation& c : cases) {
        const uint16_t got = pc::BiosTranslate(c.scan, c.extended, c.shift);
        // Both halves are compared as one word, so a right character with a wrong scan code still
        // fails. Shift-F10 must give 0x5D00. The cast brings the promoted int back to the 16 bits
        // of the result.
        EXPECT_EQ(got, uint16_t((c.want_scan << 8) | c.want_char))
            << std::hex << "scan " << int(c.scan) << " shift " << int(c.shift);
    }
}

TEST(BiosTranslate, GreyKeysGiveWhatTheirKeypadTwinsGiveWithoutNumLock) {
    // The E0 flag alone separates these rows from the keypad ones above: 0x4B with Shift gives
    // 0x4B34, the digit 4, without the flag and 0x4B00 with it.
    const Translation cases[] = {
        {0x48, true, 0, 72, 0},
        {0x50, true, 0, 80, 0},
        {0x4B, true, 0, 75, 0},
        {0x4D, true, 0, 77, 0},
        {0x48, true, kNumLock, 72, 0},                    // Num Lock does not touch them
        {0x4B, true, kShiftLeft, 75, 0},                  // nor does Shift
        {0x4B, true, kCtrl, 115, 0},                      // Ctrl+Left
        {0x53, true, 0, 0x53, 0},                         // grey Delete
        {0x1C, true, 0, 0x1C, 13},                        // keypad Enter
        {0x35, true, 0, 0x35, '/'},                       // keypad /
        {0x35, true, kShiftLeft, 0x35, '/'},
    };
    for (const Translation& c : cases) {
        EXPECT_EQ(pc::BiosTranslate(c.scan, c.extended, c.shift),
                  uint16_t((c.want_scan << 8) | c.want_char))
            << std::hex << "E0 " << int(c.scan) << " shift " << int(c.shift);
    }
}

TEST(BiosTranslate, KeysThatGiveNothingToTheCompatibleRead) {
    // Nothing means that the whole word is 0, not just the character: Ctrl-2 in the first table
    // has character 0 but still gives 0x0300.
    for (const uint8_t scan : {0x1D, 0x2A, 0x36, 0x38, 0x3A, 0x45, 0x46, 0x57, 0x58, 0x60}) {
        EXPECT_EQ(pc::BiosTranslate(scan, false, 0), 0) << std::hex << int(scan);
    }
    // The same prefixed key without Alt gives 0x4800, so it is the modifier that makes the word 0
    // here.
    EXPECT_EQ(pc::BiosTranslate(0x48, true, kAlt), 0);   // Alt+grey Up: enhanced only
    EXPECT_EQ(pc::BiosTranslate(0x10, true, 0), 0);      // E0 10: a media key
}

// Keys as they come out of the ring.
std::vector<uint16_t> DrainRing() {
    std::vector<uint16_t> keys;
    // The read service waits for input when the ring is empty, so the loop must ask first and read
    // only when a key is there.
    while (pc::BiosKeyWaiting()) {
        // The registers are set up anew on each pass because the key comes back in AX and
        // overwrites the function number in AH.
        pc::Registers regs;
        regs.SetAH(pc::kKeyRead);
        pc::Intr(pc::kVectorKeyboardService, regs);
        keys.push_back(regs.ax);
    }
    return keys;
}

TEST(BiosKeyboardHandler, TurnsScanBytesIntoKeysWithTheShiftState) {
    support::Machine machine;
    // Bit 7 marks a release: 0x1E pressed is 0x9E released. An E0 byte belongs to the single byte
    // after it, which is why a grey key needs the prefix again on its release.
    machine.host.Queue({0x1E, 0x9E,                 // a
                        0x2A, 0x1E, 0x9E, 0xAA,     // Shift+a
                        0x1D, 0x2E, 0xAE, 0x9D,     // Ctrl+c
                        0xE0, 0x48, 0xE0, 0xC8,     // grey Up
                        0x1D, 0xE0, 0x4B, 0xE0, 0xCB, 0x9D,   // Ctrl + grey Left
                        0xE0, 0x1D, 0x4D, 0xCD, 0xE0, 0x9D,   // right Ctrl + keypad Right
                        0x38, 0x1F, 0x9F, 0xB8});   // Alt+s
    // One millisecond is enough for any number of bytes: the wait is an input point, and what is
    // fed there is served before Delay returns.
    pc::Delay(1);
    // The 30 bytes make seven words, because modifiers, prefixes and releases add none. Shift+a
    // gives 0x1E41, Ctrl+c gives 0x2E03 with character 3, and Alt+s gives 0x1F00 with no
    // character.
    EXPECT_EQ(DrainRing(), (std::vector<uint16_t>{0x1E61, 0x1E41, 0x2E03, 0x4800, 0x7300, 0x7400,
                                                  0x1F00}));
    // Zero shows that every modifier was let go again, including the right Ctrl, whose release
    // comes as E0 9D.
    EXPECT_EQ(pc::BiosShiftState(), 0);
}

TEST(BiosKeyboardHandler, FakeShiftsAroundGreyKeysChangeNothing) {
    support::Machine machine;
    // Num Lock on, then the grey Up as an enhanced keyboard sends it: a fake Shift around it.
    machine.host.Queue({0x45, 0xC5, 0xE0, 0x2A, 0xE0, 0x48});
    pc::Delay(1);
    EXPECT_EQ(pc::BiosShiftState(), pc::kNumLock);   // no Shift while the grey key is held
    // Here the grey key goes up, then the fake Shift, and then the keypad's own 48 is pressed
    // without a prefix.
    machine.host.Queue({0xE0, 0xC8, 0xE0, 0xAA, 0x48, 0xC8});
    pc::Delay(1);
    // The same scan code gives two words with Num Lock on: 0x4800 for the grey key and 0x4838, the
    // digit 8, for the keypad key.
    EXPECT_EQ(DrainRing(), (std::vector<uint16_t>{0x4800, 0x4838}));
    EXPECT_EQ(pc::BiosShiftState(), pc::kNumLock);
}

TEST(BiosKeyboardHandler, CapsLockTogglesOncePerPressNotPerRepeat) {
    support::Machine machine;
    machine.host.Queue({0x3A, 0x3A, 0x3A, 0xBA, 0x1E, 0x9E});
    pc::Delay(1);
    // The capital letter comes without any Shift held, and Caps Lock itself puts no word in the
    // ring.
    EXPECT_EQ(DrainRing(), (std::vector<uint16_t>{0x1E41}));
    EXPECT_EQ(pc::BiosShiftState(), pc::kCapsLock);
}

TEST(BiosKeyboardHandler, PauseIsNoKey) {
    support::Machine machine;
    // The first six bytes are one Pause sequence. A plain q follows to show that the handler has
    // left the sequence at the right byte and reads normally again.
    machine.host.Queue({0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5, 0x10, 0x90});
    pc::Delay(1);
    EXPECT_EQ(DrainRing(), (std::vector<uint16_t>{0x1071}));
    // The sequence contains 45, the Num Lock code. Taken as a key of its own it would leave that
    // lock on.
    EXPECT_EQ(pc::BiosShiftState(), 0);
}

TEST(BiosKeyboardHandler, TheRingHoldsFifteenKeysAndLosesTheRest) {
    support::Machine machine;
    // q w e r t y u i o p, then a s d f g h j: 17 letters.
    for (uint8_t scan = 0x10; scan <= 0x19; ++scan) machine.host.QueueKey(scan);
    // The first run fills ten places, so the fifteenth key is the fifth of this one: 0x1E + 4 =
    // 0x22, the g expected below.
    for (uint8_t scan = 0x1E; scan <= 0x24; ++scan) machine.host.QueueKey(scan);
    pc::Delay(1);
    const std::vector<uint16_t> keys = DrainRing();
    // This has to stop the test on a wrong count, because front() and back() may not be called on
    // an empty vector.
    ASSERT_EQ(keys.size(), 15u);
    EXPECT_EQ(keys.front(), 0x1071);   // q, the first
    EXPECT_EQ(keys.back(), 0x2267);    // g, the fifteenth; h and j are lost
    // Room again once read.
    machine.host.QueueKey(0x1E);
    pc::Delay(1);
    EXPECT_EQ(DrainRing(), (std::vector<uint16_t>{0x1E61}));
}

TEST(BiosKeyboardHandler, CtrlBreakEmptiesTheRingAndSetsTheFlag) {
    // Break comes in two forms, Ctrl with a plain 46 and Ctrl with E0 46. Each gets a new machine,
    // so neither sees the other's flag or ring.
    for (const bool scroll_lock : {false, true}) {
        support::Machine machine;
        // An a goes in first so that the ring has a key to lose.
        machine.host.QueueKey(0x1E);
        if (scroll_lock) {
            machine.host.Queue({0x1D, 0x46, 0xC6, 0x9D});
        } else {
            machine.host.Queue({0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D});
        }
        pc::Delay(1);
        EXPECT_TRUE(pc::BiosTakeBreak());
        EXPECT_FALSE(pc::BiosTakeBreak());   // taken
        // The waiting 0x1E61 is gone and a single word 0 stands in its place.
        EXPECT_EQ(DrainRing(), (std::vector<uint16_t>{0x0000}));
        // With Ctrl held, 46 must not toggle Scroll Lock as it does when pressed alone.
        EXPECT_EQ(pc::BiosShiftState() & pc::kScrollLock, 0);
    }
}

TEST(BiosKeyboardHandler, ScrollLockAloneIsNoBreak) {
    support::Machine machine;
    // Only the plain 46 toggles the lock. If E0 46 did too, the two would cancel out and the final
    // state would be 0.
    machine.host.Queue({0x46, 0xC6, 0xE0, 0x46, 0xE0, 0xC6});
    pc::Delay(1);
    EXPECT_FALSE(pc::BiosTakeBreak());
    EXPECT_FALSE(pc::BiosKeyWaiting());
    EXPECT_EQ(pc::BiosShiftState(), pc::kScrollLock);
}

TEST(BiosKeyboardService, PeekLeavesTheKeyAndShiftStateReadsTheDataArea) {
    support::Machine machine;
    machine.host.Queue({0x2A, 0x1E});   // Shift held, a pressed
    pc::Delay(1);
    pc::Registers regs;
    regs.SetAH(pc::kKeyPeek);
    pc::Intr(pc::kVectorKeyboardService, regs);
    // The zero flag tells the caller whether a key waits: clear with the key in AX, set when the
    // ring is empty.
    EXPECT_FALSE(regs.Zero());
    EXPECT_EQ(regs.ax, 0x1E41);
    EXPECT_TRUE(pc::BiosKeyWaiting());
    regs = {};
    regs.SetAH(pc::kKeyShiftState);
    pc::Intr(pc::kVectorKeyboardService, regs);
    EXPECT_EQ(regs.al(), pc::kShiftLeft);
    // Linear address 0x417 is 0040:0017, the shift flags in the BIOS data area. The service and
    // the memory byte must agree, since a program may read either.
    EXPECT_EQ(pc::Mem[0x417], pc::kShiftLeft);
    // Peeking has left the key in place, so it must be read out before the empty case can be
    // tried.
    DrainRing();
    regs = {};
    regs.SetAH(pc::kKeyPeek);
    pc::Intr(pc::kVectorKeyboardService, regs);
    EXPECT_TRUE(regs.Zero());
}

TEST(BiosKeyboardService, ReadWaitsThroughTheHost) {
    support::Machine machine;
    machine.host.QueueKey(0x2C);   // fed only when the read waits
    pc::Registers regs;
    regs.SetAH(pc::kKeyRead);
    pc::Intr(pc::kVectorKeyboardService, regs);
    EXPECT_EQ(regs.ax, 0x2C7A);
    // No delay came before the read, so the one input point is the read's own wait, and one was
    // enough.
    EXPECT_EQ(machine.host.input_points, 1);
}

}  // namespace
