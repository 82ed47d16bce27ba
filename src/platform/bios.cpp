// The BIOS: INT 9 keyboard handler, INT 16h keyboard service, INT 10h video service and
// the handlers of the vectors nobody else takes.
#include "platform/bios.h"

#include <cstring>

#include "platform/console.h"
#include "platform/device_state.h"
#include "platform/host.h"
#include "platform/interrupts.h"
#include "platform/memory.h"
#include "platform/pic.h"
#include "platform/ports.h"
#include "platform/video.h"
#include "platform/keyboard.h"

namespace pc {

// Emulates the keyboard and video BIOS of a PC on top of the memory image Mem. A byte read by the
// INT 9 handler either changes the shift byte or is translated into a key code and put into the
// ring, from which INT 16h takes it. Ring, shift byte, break flag and video mode live in segment
// 40h of Mem, while Keys holds what must survive between scan bytes: prefixes seen and keys held.
// BiosInstall has to run before the rest, as it sets up the ring pointers and the vectors.
KeyboardBios Keys;

namespace {

// BIOS data area (segment 40h) offsets, as linear addresses.
constexpr uint32_t kBda = 0x400;
constexpr uint32_t kBdaShift = kBda + 0x17;
constexpr uint32_t kBdaRingHead = kBda + 0x1A;
constexpr uint32_t kBdaRingTail = kBda + 0x1C;
constexpr uint16_t kRingStart = 0x1E;   // offsets within segment 40h
// One past the last slot, at two bytes an entry: 16 entries would end at 3Eh.
constexpr uint16_t kRingEnd = kRingStart + 2 * kKeyRingEntries;
constexpr uint32_t kBdaVideoMode = kBda + 0x49;
constexpr uint32_t kBdaColumns = kBda + 0x4A;
constexpr uint32_t kBdaBreak = kBda + 0x71;
constexpr uint32_t kBdaRingStartPtr = kBda + 0x80;
constexpr uint32_t kBdaRingEndPtr = kBda + 0x82;
constexpr uint32_t kBdaRows = kBda + 0x84;
constexpr uint8_t kBreakFlag = 0x80;

// Set in the scan byte of a release: 1Eh is A going down, 9Eh is A coming up.
constexpr uint8_t kReleaseBit = 0x80;
constexpr uint8_t kScanLeftShift = 0x2A, kScanRightShift = 0x36, kScanAlt = 0x38,
                  kScanCapsLock = 0x3A, kScanNumLock = 0x45, kScanInsert = 0x52;

constexpr uint32_t kGraphicsWindowBytes = 0x10000;


// Low byte first, as the PC stores words, put together by hand so that the host's own byte order
// does not matter.
uint16_t ReadWord(uint32_t linear) { return uint16_t(Mem[linear] | (Mem[linear + 1] << 8)); }
void WriteWord(uint32_t linear, uint16_t value) {
    Mem[linear] = uint8_t(value);
    Mem[linear + 1] = uint8_t(value >> 8);
}

// ---- translation ---------------------------------------------------------------------

struct KeyCodes {
    // The high byte is normally the scan code and the low byte the character, so 1E61h is A with
    // 'a'. A low byte of 0 marks a key without a character, such as F1 (3B00h).
    uint16_t normal, shift, ctrl, alt;
};

// Indexed by scan code 00h-53h; 0 where the combination gives nothing to INT 16h 00h.
constexpr KeyCodes kKeyTable[] = {
    {0, 0, 0, 0},                                   // 00
    {0x011B, 0x011B, 0x011B, 0},                    // 01 Esc
    {0x0231, 0x0221, 0, 0x7800},                    // 02 1 !
    {0x0332, 0x0340, 0x0300, 0x7900},               // 03 2 @
    {0x0433, 0x0423, 0, 0x7A00},                    // 04 3 #
    {0x0534, 0x0524, 0, 0x7B00},                    // 05 4 $
    {0x0635, 0x0625, 0, 0x7C00},                    // 06 5 %
    {0x0736, 0x075E, 0x071E, 0x7D00},               // 07 6 ^
    {0x0837, 0x0826, 0, 0x7E00},                    // 08 7 &
    {0x0938, 0x092A, 0, 0x7F00},                    // 09 8 *
    {0x0A39, 0x0A28, 0, 0x8000},                    // 0A 9 (
    {0x0B30, 0x0B29, 0, 0x8100},                    // 0B 0 )
    {0x0C2D, 0x0C5F, 0x0C1F, 0x8200},               // 0C - _
    {0x0D3D, 0x0D2B, 0, 0x8300},                    // 0D = +
    {0x0E08, 0x0E08, 0x0E7F, 0},                    // 0E Backspace
    {0x0F09, 0x0F00, 0, 0},                         // 0F Tab
    {0x1071, 0x1051, 0x1011, 0x1000},               // 10 q
    {0x1177, 0x1157, 0x1117, 0x1100},               // 11 w
    {0x1265, 0x1245, 0x1205, 0x1200},               // 12 e
    {0x1372, 0x1352, 0x1312, 0x1300},               // 13 r
    {0x1474, 0x1454, 0x1414, 0x1400},               // 14 t
    {0x1579, 0x1559, 0x1519, 0x1500},               // 15 y
    {0x1675, 0x1655, 0x1615, 0x1600},               // 16 u
    {0x1769, 0x1749, 0x1709, 0x1700},               // 17 i
    {0x186F, 0x184F, 0x180F, 0x1800},               // 18 o
    {0x1970, 0x1950, 0x1910, 0x1900},               // 19 p
    {0x1A5B, 0x1A7B, 0x1A1B, 0},                    // 1A [ {
    {0x1B5D, 0x1B7D, 0x1B1D, 0},                    // 1B ] }
    {0x1C0D, 0x1C0D, 0x1C0A, 0},                    // 1C Enter
    {0, 0, 0, 0},                                   // 1D Ctrl
    {0x1E61, 0x1E41, 0x1E01, 0x1E00},               // 1E a
    {0x1F73, 0x1F53, 0x1F13, 0x1F00},               // 1F s
    {0x2064, 0x2044, 0x2004, 0x2000},               // 20 d
    {0x2166, 0x2146, 0x2106, 0x2100},               // 21 f
    {0x2267, 0x2247, 0x2207, 0x2200},               // 22 g
    {0x2368, 0x2348, 0x2308, 0x2300},               // 23 h
    {0x246A, 0x244A, 0x240A, 0x2400},               // 24 j
    {0x256B, 0x254B, 0x250B, 0x2500},               // 25 k
    {0x266C, 0x264C, 0x260C, 0x2600},               // 26 l
    {0x273B, 0x273A, 0, 0},                         // 27 ; :
    {0x2827, 0x2822, 0, 0},                         // 28 ' "
    {0x2960, 0x297E, 0, 0},                         // 29 ` ~
    {0, 0, 0, 0},                                   // 2A left Shift
    {0x2B5C, 0x2B7C, 0x2B1C, 0},                    // 2B \ |
    {0x2C7A, 0x2C5A, 0x2C1A, 0x2C00},               // 2C z
    {0x2D78, 0x2D58, 0x2D18, 0x2D00},               // 2D x
    {0x2E63, 0x2E43, 0x2E03, 0x2E00},               // 2E c
    {0x2F76, 0x2F56, 0x2F16, 0x2F00},               // 2F v
    {0x3062, 0x3042, 0x3002, 0x3000},               // 30 b
    {0x316E, 0x314E, 0x310E, 0x3100},               // 31 n
    {0x326D, 0x324D, 0x320D, 0x3200},               // 32 m
    {0x332C, 0x333C, 0, 0},                         // 33 , <
    {0x342E, 0x343E, 0, 0},                         // 34 . >
    {0x352F, 0x353F, 0, 0},                         // 35 / ?
    {0, 0, 0, 0},                                   // 36 right Shift
    {0x372A, 0x372A, 0, 0},                         // 37 keypad *
    {0, 0, 0, 0},                                   // 38 Alt
    {0x3920, 0x3920, 0x3920, 0x3920},               // 39 Space
    {0, 0, 0, 0},                                   // 3A Caps Lock
    {0x3B00, 0x5400, 0x5E00, 0x6800},               // 3B F1
    {0x3C00, 0x5500, 0x5F00, 0x6900},               // 3C F2
    {0x3D00, 0x5600, 0x6000, 0x6A00},               // 3D F3
    {0x3E00, 0x5700, 0x6100, 0x6B00},               // 3E F4
    {0x3F00, 0x5800, 0x6200, 0x6C00},               // 3F F5
    {0x4000, 0x5900, 0x6300, 0x6D00},               // 40 F6
    {0x4100, 0x5A00, 0x6400, 0x6E00},               // 41 F7
    {0x4200, 0x5B00, 0x6500, 0x6F00},               // 42 F8
    {0x4300, 0x5C00, 0x6600, 0x7000},               // 43 F9
    {0x4400, 0x5D00, 0x6700, 0x7100},               // 44 F10
    {0, 0, 0, 0},                                   // 45 Num Lock
    {0, 0, 0, 0},                                   // 46 Scroll Lock
    {0x4700, 0x4737, 0x7700, 0},                    // 47 keypad 7 Home
    {0x4800, 0x4838, 0, 0},                         // 48 keypad 8 Up
    {0x4900, 0x4939, 0x8400, 0},                    // 49 keypad 9 PgUp
    {0x4A2D, 0x4A2D, 0, 0},                         // 4A keypad -
    {0x4B00, 0x4B34, 0x7300, 0},                    // 4B keypad 4 Left
    {0, 0x4C35, 0, 0},                              // 4C keypad 5
    {0x4D00, 0x4D36, 0x7400, 0},                    // 4D keypad 6 Right
    {0x4E2B, 0x4E2B, 0, 0},                         // 4E keypad +
    {0x4F00, 0x4F31, 0x7500, 0},                    // 4F keypad 1 End
    {0x5000, 0x5032, 0, 0},                         // 50 keypad 2 Down
    {0x5100, 0x5133, 0x7600, 0},                    // 51 keypad 3 PgDn
    {0x5200, 0x5230, 0, 0},                         // 52 keypad 0 Ins
    {0x5300, 0x532E, 0, 0},                         // 53 keypad . Del
};
constexpr uint8_t kTableSize = sizeof kKeyTable / sizeof kKeyTable[0];
constexpr uint8_t kFirstKeypad = 0x47, kLastKeypad = 0x53;

// Looks at the character in the low byte only: 1E61h counts as a letter, 0231h ('1') does not.
// Caps Lock must change nothing but letters.
bool IsLetter(uint16_t code) {
    const uint8_t ch = uint8_t(code);
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}

// Keypad minus (4Ah) and plus (4Eh) lie inside the range but give the same code with and without
// Num Lock, so they are left out.
bool IsKeypadDigitKey(uint8_t scan) {
    return scan >= kFirstKeypad && scan <= kLastKeypad && scan != 0x4A && scan != 0x4E;
}

// ---- the ring ------------------------------------------------------------------------

uint16_t NextSlot(uint16_t offset) {
    offset = uint16_t(offset + 2);
    // The slot after the last one is the first again, which keeps head and tail inside the ring.
    return offset >= kRingEnd ? kRingStart : offset;
}

// Head equal to tail means empty, so one slot has to stay free: the ring holds at most
// kKeyRingEntries - 1 codes. Filling the last slot would make a full ring look empty.
bool RingPut(uint16_t value) {
    const uint16_t tail = ReadWord(kBdaRingTail);
    const uint16_t next = NextSlot(tail);
    if (next == ReadWord(kBdaRingHead)) return false;   // full: the key is lost
    WriteWord(kBda + tail, value);
    WriteWord(kBdaRingTail, next);
    return true;
}

// The ring must not be empty: there is no test here, and the head would run past the tail, making
// old words look like waiting keys.
uint16_t RingTake() {
    const uint16_t head = ReadWord(kBdaRingHead);
    const uint16_t value = ReadWord(kBda + head);
    WriteWord(kBdaRingHead, NextSlot(head));
    return value;
}

// Moving the head up to the tail empties the ring; the old codes stay in memory but can no longer
// be reached.
void RingFlush() { WriteWord(kBdaRingHead, ReadWord(kBdaRingTail)); }

void SetShiftBit(uint8_t bit, bool on) {
    Mem[kBdaShift] = uint8_t(on ? (Mem[kBdaShift] | bit) : (Mem[kBdaShift] & ~bit));
}

// A lock key toggles once per press, not on every repeat of its make code.
void ToggleLock(bool release, bool& held, uint8_t bit) {
    // A release never changes the lock bit, it only arms the next press. Make, make, make, release
    // therefore toggles once.
    if (release) {
        held = false;
    } else if (!held) {
        held = true;
        Mem[kBdaShift] ^= bit;
    }
}

// ---- INT 9 ---------------------------------------------------------------------------

void CtrlBreak() {
    // Emptied first, so that the 0000h below surely finds room and is the next code a reader gets.
    RingFlush();
    RingPut(0x0000);
    Mem[kBdaBreak] |= kBreakFlag;
    // Called last, so that the handler finds the ring and the break flag already set.
    CallInterruptHandler(GetVector(kVectorCtrlBreak));
}

// Takes one byte a call, so sequences of several bytes are carried on in Keys. The bytes after a
// Pause prefix must be swallowed before anything else, or 1Dh and 45h would be taken for Ctrl and
// Num Lock.
void HandleScanByte(uint8_t byte) {
    if (Keys.pause_bytes_to_skip > 0) {
        --Keys.pause_bytes_to_skip;
        return;
    }
    if (byte == kScanPausePrefix) {
        Keys.pause_bytes_to_skip = 2;   // E1 1D 45 and E1 9D C5: Pause is not a key here
        return;
    }
    if (byte == kScanPrefix) {
        Keys.prefix_seen = true;
        return;
    }
    const bool extended = Keys.prefix_seen;
    // The prefix holds for one byte only, and is cleared before any of the returns below can leave
    // it standing.
    Keys.prefix_seen = false;
    const bool release = (byte & kReleaseBit) != 0;
    const uint8_t scan = uint8_t(byte & ~kReleaseBit);

    switch (scan) {
        case kScanLeftShift:
        case kScanRightShift:
            // E0 2A / E0 36 are the shifts an enhanced keyboard fakes around grey keys.
            if (!extended) SetShiftBit(scan == kScanLeftShift ? kShiftLeft : kShiftRight, !release);
            return;
        case kScanCtrl:
            (extended ? Keys.right_ctrl : Keys.left_ctrl) = !release;
            // Both Ctrl keys share this bit, so letting go of one while the other is down must
            // leave it set.
            SetShiftBit(kCtrl, Keys.left_ctrl || Keys.right_ctrl);
            return;
        case kScanAlt:
            (extended ? Keys.right_alt : Keys.left_alt) = !release;
            SetShiftBit(kAlt, Keys.left_alt || Keys.right_alt);
            return;
        case kScanCapsLock:
            ToggleLock(release, Keys.caps_held, kCapsLock);
            return;
        case kScanNumLock:
            if (!extended) ToggleLock(release, Keys.num_held, kNumLock);
            return;
        default:
            break;
    }
    // One scan code serves both Ctrl-Break and Scroll Lock, so Ctrl is tested first. The release
    // is swallowed here as well, and only the press raises the break.
    if (scan == kScanBreak && (Mem[kBdaShift] & kCtrl)) {
        if (!release) CtrlBreak();
        return;
    }
    if (scan == kScanBreak) {
        if (!extended) ToggleLock(release, Keys.scroll_held, kScrollLock);
        return;
    }
    // Releases put nothing into the ring; Insert alone needs its release noted, to tell a new
    // press from a repeat.
    if (release) {
        if (scan == kScanInsert) Keys.insert_held = false;
        return;
    }
    const uint16_t value = BiosTranslate(scan, extended, Mem[kBdaShift]);
    // Tests the translated code and not the scan code: with Num Lock on, keypad 0 gives 5230h and
    // must leave the insert state alone. A repeat still puts 5200h into the ring but does not
    // toggle again.
    if (value == 0x5200 && !Keys.insert_held) {
        Keys.insert_held = true;
        Mem[kBdaShift] ^= kInsert;
    }
    // 0 means that the combination gives no key. A full ring drops the code without notice.
    if (value != 0) RingPut(value);
}

void KeyboardIrqHandler() {
    HandleScanByte(In8(kKeyboardData));
    // Without this the interrupt controller would go on holding back the keyboard line and those
    // of lower priority.
    Out8(kPicMasterCommand, kPicEndOfInterrupt);
}

// ---- INT 16h -------------------------------------------------------------------------

void KeyboardService(Registers& regs) {
    switch (regs.ah()) {
        case kKeyRead:
        case kKeyReadExtended:
            // The BIOS waits with interrupts on, whatever the caller had.
            EnableInterrupts();
            // Codes reach the ring by way of the keyboard interrupt, so the wait has to let
            // interrupts be served on each round.
            while (!BiosKeyWaiting()) {
                // A closing program must not hang here, so the caller gets 0 without a key having
                // been taken.
                if (CloseRequested()) {
                    regs.ax = 0;
                    return;
                }
                CurrentHost().InputPoint(InputPointKind::KeyWait);
                ServiceInterrupts();
            }
            regs.ax = RingTake();
            return;
        case kKeyPeek:
        case kKeyPeekExtended:
            // Served before the ring is looked at, so that a program which only polls still gets
            // its keys.
            ServiceInterrupts();
            // The zero flag set means no key, and AX then stays as it was. A waiting code is
            // copied, not removed.
            regs.SetZero(!BiosKeyWaiting());
            if (BiosKeyWaiting()) regs.ax = BiosPeekKey();
            return;
        case kKeyShiftState:
            regs.SetAL(Mem[kBdaShift]);
            return;
        default:
            return;
    }
}

// ---- INT 10h -------------------------------------------------------------------------

void SetMode(uint8_t mode, bool keep_memory) {
    if (mode == kModeGraphics) {
        if (!keep_memory) std::memset(&Mem[kVideoLinear], 0, kGraphicsWindowBytes);
        Mem[kBdaColumns] = 40;
    } else {
        // Any mode other than the graphics one ends up as text mode, and that is also what is
        // stored and reported back.
        mode = kModeText;
        if (!keep_memory) ClrScr();
        Mem[kBdaColumns] = kTextColumns;
    }
    Mem[kBdaVideoMode] = mode;
    DisplayChangedNow();
}

void VideoService(Registers& regs) {
    switch (regs.ah()) {
        case kVideoSetMode:
            // The keep-memory bit shares AL with the mode number and has to be stripped before the
            // mode is compared.
            SetMode(uint8_t(regs.al() & ~kModeKeepMemory), (regs.al() & kModeKeepMemory) != 0);
            return;
        case kVideoSetCursor:
            ConsoleSetCursor(regs.dl(), regs.dh());
            return;
        case kVideoGetCursor:
            regs.SetDL(uint8_t(CursorX()));
            regs.SetDH(uint8_t(CursorY()));
            // This call returns the cursor shape in CX; the same shape is reported whatever the
            // caller may have set.
            regs.cx = 0x0607;
            return;
        case kVideoTeletype: {
            const char ch = char(regs.al());
            // The view carries its length of 1, as a single character has no terminating zero.
            Write(std::string_view(&ch, 1));
            return;
        }
        case kVideoGetMode:
            regs.SetAL(Mem[kBdaVideoMode]);
            regs.SetAH(Mem[kBdaColumns]);
            regs.SetBH(0);
            return;
        default:
            return;
    }
}

// ---- the rest ------------------------------------------------------------------------

void ReturnFromInterrupt(Registers&) {}

// A hardware interrupt nobody claimed: end it, so the line does not stay blocked.
void UnclaimedMasterIrq() { Out8(kPicMasterCommand, kPicEndOfInterrupt); }
// An interrupt of the second controller arrives through a line of the first, so both must be told
// of its end, or that line would stay blocked.
void UnclaimedSlaveIrq() {
    Out8(kPicSlaveCommand, kPicEndOfInterrupt);
    Out8(kPicMasterCommand, kPicEndOfInterrupt);
}

}  // namespace

// Depends on its arguments and the table alone. Alt goes before Ctrl and Ctrl before Shift, so
// Ctrl+Alt+A gives 1E00h; 0 means no key.
uint16_t BiosTranslate(uint8_t scan, bool extended, uint8_t shift_state) {
    if (scan >= kTableSize) return 0;
    const bool shifted = (shift_state & (kShiftLeft | kShiftRight)) != 0;
    if (extended) {
        // Grey keys: Enter and / of the keypad, and the cursor block, which Shift and
        // Num Lock leave alone.
        if (scan == 0x1C || scan == 0x35) {
            if (shift_state & kAlt) return 0;
            if (shift_state & kCtrl) return scan == 0x1C ? 0x1C0A : 0;
            return scan == 0x1C ? 0x1C0D : 0x352F;
        }
        // The grey block has no centre key, so 4Ch is refused along with every scan code outside
        // the keypad digits.
        if (!IsKeypadDigitKey(scan) || scan == 0x4C) return 0;
        if (shift_state & kAlt) return 0;
        if (shift_state & kCtrl) return kKeyTable[scan].ctrl;
        // Taken from the unshifted column whatever the locks say: grey Up stays 4800h with Num
        // Lock on, where keypad 8 would give 4838h.
        return kKeyTable[scan].normal;
    }
    const KeyCodes& codes = kKeyTable[scan];
    if (shift_state & kAlt) return codes.alt;
    if (shift_state & kCtrl) return codes.ctrl;
    bool use_shift = shifted;
    // Caps Lock turns Shift round instead of forcing capitals: with both, A gives 1E61h, a small
    // 'a'.
    if (IsLetter(codes.normal) && (shift_state & kCapsLock)) use_shift = !use_shift;
    // Num Lock works the same way: keypad 7 gives 4737h with it, and 4700h again once Shift is
    // added.
    if (IsKeypadDigitKey(scan) && (shift_state & kNumLock)) use_shift = !use_shift;
    return use_shift ? codes.shift : codes.normal;
}

// Goes from the general to the particular: memory is cleared before its fields are filled, and
// every vector gets a harmless return before the real handlers replace some of them.
void BiosInstall() {
    std::memset(&Mem[kBda], 0, 0x100);
    WriteWord(kBdaRingHead, kRingStart);
    WriteWord(kBdaRingTail, kRingStart);
    // Start and end are stored for programs that look them up; the ring code here goes by the
    // constants.
    WriteWord(kBdaRingStartPtr, kRingStart);
    WriteWord(kBdaRingEndPtr, kRingEnd);
    Mem[kBdaVideoMode] = kModeText;
    Mem[kBdaColumns] = kTextColumns;
    // Holds the number of the last row, counted from 0, and so one less than the rows.
    Mem[kBdaRows] = kTextRows - 1;
    // Reset together with the shift byte, so that no key counts as held from before.
    Keys = KeyboardBios{};

    const FarPtr iret = RegisterRoutine(ReturnFromInterrupt, kBiosSegment);
    for (int vector = 0; vector < 256; ++vector) SetVector(uint8_t(vector), iret);
    const FarPtr master = RegisterRoutine(UnclaimedMasterIrq, kBiosSegment);
    const FarPtr slave = RegisterRoutine(UnclaimedSlaveIrq, kBiosSegment);
    for (int line = 0; line < 8; ++line) {
        SetVector(uint8_t(kPicMasterVectorBase + line), master);
        SetVector(uint8_t(kPicSlaveVectorBase + line), slave);
    }
    // Has to follow the loop above, which gives the keyboard's vector to the unclaimed handler
    // along with the rest of its controller's lines.
    SetVector(kVectorKeyboardIrq, RegisterRoutine(KeyboardIrqHandler, kBiosSegment));
    SetVector(kVectorVideo, RegisterRoutine(VideoService, kBiosSegment));
    SetVector(kVectorKeyboardService, RegisterRoutine(KeyboardService, kBiosSegment));
}

bool BiosKeyWaiting() { return ReadWord(kBdaRingHead) != ReadWord(kBdaRingTail); }

// 0 can mean an empty ring or the 0000h of a Ctrl-Break; BiosKeyWaiting tells the two apart.
uint16_t BiosPeekKey() { return BiosKeyWaiting() ? ReadWord(kBda + ReadWord(kBdaRingHead)) : 0; }

// Reading clears the flag, so each break is reported once; the other bits of the byte are kept.
bool BiosTakeBreak() {
    const bool seen = (Mem[kBdaBreak] & kBreakFlag) != 0;
    Mem[kBdaBreak] = uint8_t(Mem[kBdaBreak] & ~kBreakFlag);
    return seen;
}

uint8_t VideoMode() { return Mem[kBdaVideoMode]; }

}  // namespace pc
