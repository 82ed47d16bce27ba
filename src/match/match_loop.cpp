#include "match/match_loop.h"

#include "graphics/video.h"
#include "match/arena.h"
#include "match/frame.h"
#include "match/game_state.h"
#include "match/insects.h"
#include "match/keyboard_handler.h"
#include "match/last_frame.h"
#include "match/mines.h"
#include "match/options.h"
#include "match/splatter.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/program_state.h"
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

void ClearKeys(Player& p) { p.KeyUp = p.KeyDown = p.KeyLeft = p.KeyRight = p.KeyMine = 0; }

// Up, down, right, left; each flag is read anew before its attempt.
void MoveByKeys(PlayerId player) {
    const Player& p = Match.Players[player];
    if (p.KeyUp == 1) MovePlayer(player, FacingUp);
    if (p.KeyDown == 1) MovePlayer(player, FacingDown);
    if (p.KeyRight == 1) MovePlayer(player, FacingRight);
    if (p.KeyLeft == 1) MovePlayer(player, FacingLeft);
}

// A live player moves and may lay a mine. A key event can set a dead player's flag again
// before its turn: the death counter decides, not the flags.
void PlayerTurn(PlayerId player) {
    const Player& p = Match.Players[player];
    if (p.Death != 0) return;
    MoveByKeys(player);
    if (p.KeyMine == 1 && p.MineActive == 0) LayMine(player);
}

void SetUpMatch() {
    InstallKeyboardHandler();
    pc::Randomize();
    ResetMatchState();
    BuildArena();
    Match.Players[Blue].Anim = 0;
    Match.Players[Red].Anim = 0;
    if (GameMode == OnePlayerMode) Match.Players[Blue].Death = 1;
    Match.FramePlayed = 0;
    // From the first picture on, the match goes on from each frame shown by its state alone.
    RegisterGameState();
    pc::BeginSavableFrames();
    DrawFrame();
}

// What follows a played frame's picture: the splatter flows, the frame's wait passes, and the
// match ends when Esc is held or a death counter has run out. Nothing follows the first
// picture.
bool FinishFrame() {
    if (Match.FramePlayed == 0) return false;
    MoveSplatter();
    pc::Delay(GameSpeed);
    const uint8_t last_scan = pc::In8(pc::kKeyboardData);
    return last_scan == EscPressCode || Match.Players[Blue].Death == DeathEnd ||
           Match.Players[Red].Death == DeathEnd || pc::CloseRequested();
}

}  // namespace

bool PlayFrame() {
    Player& blue = Match.Players[Blue];
    Player& red = Match.Players[Red];
    if (blue.Death != 0) {
        ClearKeys(blue);
        if (GameMode != OnePlayerMode) ++blue.Death;
    }
    if (red.Death != 0) {
        ClearKeys(red);
        ++red.Death;
    }
    PlayerTurn(Blue);
    PlayerTurn(Red);
    MoveInsects();
    AdvanceMineTimers();
    StepShotsThrice();
    HatchingDraw();
    Match.FramePlayed = 1;
    DrawFrame();
    return FinishFrame();
}

// Every picture, the first one too, is followed by FinishFrame: a machine saved at one
// frame's picture and restored at another's goes on as from the saved one.
// Online, the machine may be taken back to an earlier frame as the match ends (the other
// player's keys for it came late): the match goes on from there.
void PlayMatch() {
    SetUpMatch();
    do {
        if (!FinishFrame()) {
            while (!PlayFrame()) {
            }
        }
    } while (!pc::LeaveSavableFrames());
    RemoveKeyboardHandler();
}

void MovePlayer(PlayerId player, uint8_t facing) {
    Player& p = Match.Players[player];
    int16_t& x = p.X;
    int16_t& y = p.Y;
    ++p.Anim;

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
    p.Facing = facing;
}
