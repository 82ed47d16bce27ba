#include "match/keyboard_handler.h"

#include "match/state.h"
#include "platform/bios.h"
#include "platform/dos_services.h"
#include "platform/interrupts.h"
#include "platform/keyboard.h"
#include "platform/pic.h"
#include "platform/ports.h"
#include "platform/program_state.h"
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

// A movement key pressed: its flag alone among the player's four, and the mine flag goes.
void PressMovement(Player& p, uint8_t Player::*pressed) {
    p.KeyUp = 0;
    p.KeyDown = 0;
    p.KeyLeft = 0;
    p.KeyRight = 0;
    p.KeyMine = 0;
    p.*pressed = 1;
}

// A movement key released: only its own flag, but the walk stops whichever key it was.
void ReleaseMovement(Player& p, uint8_t Player::*released) {
    p.*released = 0;
    p.Anim = 0;
}

}  // namespace

void ApplyScanCode(uint8_t code) {
    Player& blue = Match.Players[Blue];
    Player& red = Match.Players[Red];
    switch (code) {
        case ScanW: PressMovement(blue, &Player::KeyUp); break;
        case ScanS: PressMovement(blue, &Player::KeyDown); break;
        case ScanA: PressMovement(blue, &Player::KeyLeft); break;
        case ScanD: PressMovement(blue, &Player::KeyRight); break;
        case ScanR: blue.KeyMine = 1; break;
        case ScanUp: PressMovement(red, &Player::KeyUp); break;
        case ScanDown: PressMovement(red, &Player::KeyDown); break;
        case ScanLeft: PressMovement(red, &Player::KeyLeft); break;
        case ScanRight: PressMovement(red, &Player::KeyRight); break;
        case ScanCtrl: red.KeyMine = 1; break;
        case ScanW | ReleaseBit: ReleaseMovement(blue, &Player::KeyUp); break;
        case ScanS | ReleaseBit: ReleaseMovement(blue, &Player::KeyDown); break;
        case ScanA | ReleaseBit: ReleaseMovement(blue, &Player::KeyLeft); break;
        case ScanD | ReleaseBit: ReleaseMovement(blue, &Player::KeyRight); break;
        case ScanR | ReleaseBit: blue.KeyMine = 0; break;
        case ScanUp | ReleaseBit: ReleaseMovement(red, &Player::KeyUp); break;
        case ScanDown | ReleaseBit: ReleaseMovement(red, &Player::KeyDown); break;
        case ScanLeft | ReleaseBit: ReleaseMovement(red, &Player::KeyLeft); break;
        case ScanRight | ReleaseBit: ReleaseMovement(red, &Player::KeyRight); break;
        case ScanCtrl | ReleaseBit: red.KeyMine = 0; break;
        default: break;   // E0h prefixes and every other key
    }
}

void KeyboardHandler() {
    ApplyScanCode(pc::In8(pc::kKeyboardData));
    // During the match no key reaches the system's buffer: the interrupt ends here.
    if (Match.MatchEnded == 0) {
        pc::Out8(pc::kPicMasterCommand, pc::kPicEndOfInterrupt);
    } else {
        pc::CallInterruptHandler(Match.SavedKeyboardVector);
    }
}

void InstallKeyboardHandler() {
    Match.MatchEnded = 0;
    Match.SavedKeyboardVector = pc::GetInterruptVector(pc::kVectorKeyboardIrq);
    pc::SetInterruptVector(pc::kVectorKeyboardIrq, pc::RegisterRoutine(KeyboardHandler));
    PreviousExitProc = pc::ExitProc;
    pc::ExitProc = KeyboardExit;
}

void RemoveKeyboardHandler() {
    if (Match.MatchEnded != 0) return;
    pc::EndSavableFrames();
    Match.MatchEnded = 1;
    pc::SetInterruptVector(pc::kVectorKeyboardIrq, Match.SavedKeyboardVector);
    // A match that ends normally takes its exit procedure off the chain again, so that
    // matches do not pile them up.
    if (pc::ExitProc == KeyboardExit) pc::ExitProc = PreviousExitProc;
}

void KeyboardExit() {
    pc::ExitProc = PreviousExitProc;
    RemoveKeyboardHandler();
}
