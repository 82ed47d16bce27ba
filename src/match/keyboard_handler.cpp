#include "match/keyboard_handler.h"

#include "match/state.h"
#include "platform/bios.h"
#include "platform/dos_services.h"
#include "platform/interrupts.h"
#include "platform/keyboard.h"
#include "platform/pic.h"
#include "platform/ports.h"
#include "platform/runtime.h"

namespace {

constexpr uint8_t ReleaseBit = 0x80;

// Set-1 press codes of the ten keys.
constexpr uint8_t ScanW = 0x11;
constexpr uint8_t ScanS = 0x1F;
constexpr uint8_t ScanA = 0x1E;
constexpr uint8_t ScanD = 0x20;
constexpr uint8_t ScanR = 0x13;
constexpr uint8_t ScanUp = 0x48;
constexpr uint8_t ScanDown = 0x50;
constexpr uint8_t ScanLeft = 0x4B;
constexpr uint8_t ScanRight = 0x4D;
constexpr uint8_t ScanCtrl = pc::kScanCtrl;

pc::ExitProcedure PreviousExitProc = nullptr;

struct PlayerKeys {
    uint8_t& up;
    uint8_t& down;
    uint8_t& left;
    uint8_t& right;
    uint8_t& mine;
    uint8_t& anim;
};

PlayerKeys BlueKeys() {
    return {BlueKeyUp, BlueKeyDown, BlueKeyLeft, BlueKeyRight, BlueKeyMine, BlueAnim};
}

PlayerKeys RedKeys() { return {RedKeyUp, RedKeyDown, RedKeyLeft, RedKeyRight, RedKeyMine, RedAnim}; }

// A movement key pressed: its flag alone among the player's four, and the mine flag goes.
void PressMovement(const PlayerKeys& keys, uint8_t& pressed) {
    keys.up = 0;
    keys.down = 0;
    keys.left = 0;
    keys.right = 0;
    keys.mine = 0;
    pressed = 1;
}

// A movement key released: only its own flag, but the walk stops whichever key it was.
void ReleaseMovement(const PlayerKeys& keys, uint8_t& released) {
    released = 0;
    keys.anim = 0;
}

}  // namespace

void ApplyScanCode(uint8_t code) {
    const PlayerKeys blue = BlueKeys();
    const PlayerKeys red = RedKeys();
    switch (code) {
        case ScanW: PressMovement(blue, blue.up); break;
        case ScanS: PressMovement(blue, blue.down); break;
        case ScanA: PressMovement(blue, blue.left); break;
        case ScanD: PressMovement(blue, blue.right); break;
        case ScanR: blue.mine = 1; break;
        case ScanUp: PressMovement(red, red.up); break;
        case ScanDown: PressMovement(red, red.down); break;
        case ScanLeft: PressMovement(red, red.left); break;
        case ScanRight: PressMovement(red, red.right); break;
        case ScanCtrl: red.mine = 1; break;
        case ScanW | ReleaseBit: ReleaseMovement(blue, blue.up); break;
        case ScanS | ReleaseBit: ReleaseMovement(blue, blue.down); break;
        case ScanA | ReleaseBit: ReleaseMovement(blue, blue.left); break;
        case ScanD | ReleaseBit: ReleaseMovement(blue, blue.right); break;
        case ScanR | ReleaseBit: blue.mine = 0; break;
        case ScanUp | ReleaseBit: ReleaseMovement(red, red.up); break;
        case ScanDown | ReleaseBit: ReleaseMovement(red, red.down); break;
        case ScanLeft | ReleaseBit: ReleaseMovement(red, red.left); break;
        case ScanRight | ReleaseBit: ReleaseMovement(red, red.right); break;
        case ScanCtrl | ReleaseBit: red.mine = 0; break;
        default: break;   // E0h prefixes and every other key
    }
}

void KeyboardHandler() {
    ApplyScanCode(pc::In8(pc::kKeyboardData));
    // During the match no key reaches the system's buffer: the interrupt ends here.
    if (MatchEnded == 0) {
        pc::Out8(pc::kPicMasterCommand, pc::kPicEndOfInterrupt);
    } else {
        pc::CallInterruptHandler(SavedKeyboardVector);
    }
}

void InstallKeyboardHandler() {
    MatchEnded = 0;
    SavedKeyboardVector = pc::GetInterruptVector(pc::kVectorKeyboardIrq);
    pc::SetInterruptVector(pc::kVectorKeyboardIrq, pc::RegisterRoutine(KeyboardHandler));
    PreviousExitProc = pc::ExitProc;
    pc::ExitProc = KeyboardExit;
}

void RemoveKeyboardHandler() {
    if (MatchEnded != 0) return;
    MatchEnded = 1;
    pc::SetInterruptVector(pc::kVectorKeyboardIrq, SavedKeyboardVector);
    // A match that ends normally takes its exit procedure off the chain again, so that
    // matches do not pile them up.
    if (pc::ExitProc == KeyboardExit) pc::ExitProc = PreviousExitProc;
}

void KeyboardExit() {
    pc::ExitProc = PreviousExitProc;
    RemoveKeyboardHandler();
}
