#include "match/match_loop.h"

#include "graphics/video.h"
#include "match/arena.h"
#include "match/frame.h"
#include "match/insects.h"
#include "match/keyboard_handler.h"
#include "match/last_frame.h"
#include "match/mines.h"
#include "match/options.h"
#include "match/splatter.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/ports.h"

namespace {

struct Offset {
    int8_t dx, dy;
};

// Per facing: the three samples ahead (first, middle, last), the move, and the two nudges
// (first floor and last block; last floor and first block).
struct Movement {
    Offset samples[3];
    Offset move;
    Offset nudge_first_free;
    Offset nudge_last_free;
};

constexpr Movement Movements[4] = {
    {{{0, -1}, {4, -1}, {9, -1}}, {0, -1}, {-1, 0}, {1, 0}},    // up
    {{{0, 10}, {4, 10}, {9, 10}}, {0, 1}, {-1, 0}, {1, 0}},     // down
    {{{10, 0}, {10, 5}, {10, 9}}, {1, 0}, {0, -1}, {0, 1}},     // right
    {{{-1, 0}, {-1, 5}, {-1, 9}}, {-1, 0}, {0, -1}, {0, 1}},    // left
};

void ClearBlueKeys() { BlueKeyUp = BlueKeyDown = BlueKeyLeft = BlueKeyRight = BlueKeyMine = 0; }

void ClearRedKeys() { RedKeyUp = RedKeyDown = RedKeyLeft = RedKeyRight = RedKeyMine = 0; }

// Up, down, right, left; each flag is read anew before its attempt.
void MoveBlue() {
    if (BlueKeyUp == 1) MovePlayer(Player::Blue, FacingUp);
    if (BlueKeyDown == 1) MovePlayer(Player::Blue, FacingDown);
    if (BlueKeyRight == 1) MovePlayer(Player::Blue, FacingRight);
    if (BlueKeyLeft == 1) MovePlayer(Player::Blue, FacingLeft);
}

void MoveRed() {
    if (RedKeyUp == 1) MovePlayer(Player::Red, FacingUp);
    if (RedKeyDown == 1) MovePlayer(Player::Red, FacingDown);
    if (RedKeyRight == 1) MovePlayer(Player::Red, FacingRight);
    if (RedKeyLeft == 1) MovePlayer(Player::Red, FacingLeft);
}

void SetUpMatch() {
    InstallKeyboardHandler();
    pc::Randomize();
    ResetMatchState();
    BuildArena();
    BlueAnim = 0;
    RedAnim = 0;
    if (GameMode == OnePlayerMode) BlueDeath = 1;
    DrawFrame();
}

}  // namespace

bool PlayFrame() {
    if (BlueDeath != 0) {
        ClearBlueKeys();
        if (GameMode != OnePlayerMode) ++BlueDeath;
    }
    if (RedDeath != 0) {
        ClearRedKeys();
        ++RedDeath;
    }
    // A key event can set a dead player's flag again before its turn: the death counter
    // decides, not the flags.
    if (BlueDeath == 0) {
        MoveBlue();
        if (BlueKeyMine == 1 && BlueMineActive == 0) LayMine(Player::Blue);
    }
    if (RedDeath == 0) {
        MoveRed();
        if (RedKeyMine == 1 && RedMineActive == 0) LayMine(Player::Red);
    }
    MoveInsects();
    AdvanceMineTimers();
    StepShotsThrice();
    HatchingDraw();
    DrawFrame();
    MoveSplatter();
    pc::Delay(GameSpeed);
    const uint8_t last_scan = pc::In8(pc::kKeyboardData);
    return last_scan == EscPressCode || BlueDeath == DeathEnd || RedDeath == DeathEnd ||
           pc::CloseRequested();
}

void PlayMatch() {
    SetUpMatch();
    while (!PlayFrame()) {
    }
    RemoveKeyboardHandler();
}

void MovePlayer(Player player, uint8_t facing) {
    const bool blue = player == Player::Blue;
    int16_t& x = blue ? BlueX : RedX;
    int16_t& y = blue ? BlueY : RedY;
    ++(blue ? BlueAnim : RedAnim);

    const Movement& m = Movements[facing & 3];
    const int first = LastFramePixel(int16_t(x + m.samples[0].dx), int16_t(y + m.samples[0].dy));
    const int middle = LastFramePixel(int16_t(x + m.samples[1].dx), int16_t(y + m.samples[1].dy));
    const int last = LastFramePixel(int16_t(x + m.samples[2].dx), int16_t(y + m.samples[2].dy));

    // The middle sample takes part only in a plain move; a nudge tests nothing on the side
    // it moves to.
    const Offset* step = nullptr;
    if (IsFloor(first) && IsFloor(middle) && IsFloor(last)) {
        step = &m.move;
    } else if (IsFloor(first) && last == BlockColour) {
        step = &m.nudge_first_free;
    } else if (IsFloor(last) && first == BlockColour) {
        step = &m.nudge_last_free;
    }
    if (step != nullptr) {
        x = int16_t(x + step->dx);
        y = int16_t(y + step->dy);
    }
    (blue ? BlueFacing : RedFacing) = facing;
}
