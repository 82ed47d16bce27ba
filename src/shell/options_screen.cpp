#include "shell/options_screen.h"

#include "graphics/font.h"
#include "graphics/sprites.h"
#include "graphics/video.h"
#include "match/match_loop.h"
#include "match/state.h"
#include "platform/console.h"
#include "shell/menu.h"
#include "sound/cues.h"
#include "sound/mixer.h"

namespace {

constexpr int16_t OptionsTop = 61;      // the area that the items and the options share
constexpr int16_t OptionsBottom = 161;

constexpr int16_t ModeNameX = 144;
constexpr int16_t ModeNameY = 71;
constexpr int16_t ModeNameRight = 177;

// The bars: column i (1 to L) of a bar of length L is at x = base + i.
constexpr int16_t SpeedBarBase = 121;
constexpr int16_t SpeedBarTop = 131;
constexpr uint8_t SlowestSpeed = 150;
constexpr uint8_t SpeedStep = 2;
constexpr int16_t InsectBarBase = 129;
constexpr int16_t InsectBarTop = 151;
constexpr int16_t RarestInsects = 480;
constexpr int16_t MostInsects = 8;
constexpr int16_t InsectStep = 8;
constexpr int16_t BarHeight = 5;

constexpr int16_t SpeedBarMax = SlowestSpeed / SpeedStep;                     // 75, to x 196
constexpr int16_t InsectBarMax = (RarestInsects - MostInsects) / InsectStep;  // 59, to x 188

void DrawModeName() {
    TextX = ModeNameX;
    TextY = ModeNameY;
    switch (GameMode) {
        case VsMode: DrawText("vs mode"); break;
        case AgoniaMode: DrawText(" agonia"); break;
        case OnePlayerMode: DrawText("1p mode"); break;
        default: break;   // no name for a mode the game does not know
    }
}

// Paints the columns first..last of a bar (nothing when last < first). A step repaints
// only the columns between the old and the new length: one column for the usual values.
void PaintBarColumns(int16_t base, int16_t top, int16_t first, int16_t last, uint8_t colour) {
    for (int16_t i = first; i <= last; ++i) {
        for (int16_t y = top; y < top + BarHeight; ++y) PutPixel(int16_t(base + i), y, colour, ScreenBuffer);
    }
}

int16_t Clamp(int value, int16_t low, int16_t high) {
    if (value < low) return low;
    if (value > high) return high;
    return int16_t(value);
}

void ChangeSpeed(uint8_t key) {
    const int16_t before = SpeedBarLength(GameSpeed);
    if (key == KeyLeft) {
        if (GameSpeed >= SlowestSpeed) return;
        GameSpeed = uint8_t(GameSpeed + SpeedStep);
        PaintBarColumns(SpeedBarBase, SpeedBarTop, int16_t(SpeedBarLength(GameSpeed) + 1), before, PanelColour);
    } else {
        if (GameSpeed == 0) return;
        // An odd speed from the settings file stops at 0 instead of wrapping round to 255.
        GameSpeed = GameSpeed >= SpeedStep ? uint8_t(GameSpeed - SpeedStep) : uint8_t(0);
        PaintBarColumns(SpeedBarBase, SpeedBarTop, int16_t(before + 1), SpeedBarLength(GameSpeed), BarColour);
    }
}

void ChangeInsectRate(uint8_t key) {
    const int16_t before = InsectBarLength(InsectRate);
    if (key == KeyLeft) {
        if (InsectRate >= RarestInsects) return;
        InsectRate = int16_t(InsectRate + InsectStep);
        PaintBarColumns(InsectBarBase, InsectBarTop, int16_t(InsectBarLength(InsectRate) + 1), before, PanelColour);
    } else {
        if (InsectRate <= MostInsects) return;
        InsectRate = int16_t(InsectRate - InsectStep);
        PaintBarColumns(InsectBarBase, InsectBarTop, int16_t(before + 1), InsectBarLength(InsectRate), BarColour);
    }
}

}  // namespace

int16_t SpeedBarLength(uint8_t speed) { return Clamp((SlowestSpeed - int(speed)) / SpeedStep, 0, SpeedBarMax); }

int16_t InsectBarLength(int16_t rate) {
    return Clamp((RarestInsects - int(rate)) / InsectStep, 0, InsectBarMax);
}

bool IsNameCharacter(uint8_t key) {
    if (key >= '0' && key <= '9') return true;
    if (key >= 'a' && key <= 'z') return key != 'x';
    return key == ' ' || key == '!';
}

void OpenOptions() {
    InOptions = true;
    FillBox(PanelLeft, OptionsTop, PanelRight, OptionsBottom, PanelColour);
    DrawTextAt(139, 61, "game mode");
    DrawModeName();
    DrawTextAt(136, 81, "red player");
    DrawTextAt(RedNameX, RedNameY, RedName.View());
    DrawTextAt(133, 101, "blue player");
    DrawTextAt(BlueNameX, BlueNameY, BlueName.View());
    DrawTextAt(136, 121, "game speed");
    DrawTextAt(145, 141, "insects");
    PaintBarColumns(SpeedBarBase, SpeedBarTop, 1, SpeedBarLength(GameSpeed), BarColour);
    PaintBarColumns(InsectBarBase, InsectBarTop, 1, InsectBarLength(InsectRate), BarColour);
    MenuCursorY = GameModeRow;
    DrawMenuFrame(MenuCursorY, FrameColour);
}

void CloseOptions() {
    InOptions = false;
    FillBox(PanelLeft, OptionsTop, PanelRight, OptionsBottom, PanelColour);
    DrawMenuItems();
    MenuCursorY = PlayRow;
    DrawMenuFrame(MenuCursorY, FrameColour);
}

void NextGameMode() {
    FillBox(ModeNameX, ModeNameY, ModeNameRight, int16_t(ModeNameY + 4), PanelColour);
    GameMode = GameMode < OnePlayerMode ? uint8_t(GameMode + 1) : VsMode;
    // The backdrop is not rebuilt: only the blue player's start corner follows the mode.
    if (GameMode == VsMode) DrawSprite10(BlueRight1, BlueStartX, BlueStartY, ScreenBuffer);
    if (GameMode == OnePlayerMode) {
        FillBox(BlueStartX, BlueStartY, int16_t(BlueStartX + Sprite10Size - 1), int16_t(BlueStartY + Sprite10Size - 1),
                FloorColour);
    }
    DrawModeName();
}

void EnterName(pc::ShortString<SettingsNameLength>& name, int16_t x, int16_t y) {
    FillBox(x, y, PanelRight, int16_t(y + 4), PanelColour);
    ShowScreen();
    TextX = x;
    TextY = y;
    uint8_t count = 0;
    name.Clear();
    for (;;) {
        const uint8_t key = pc::ReadKey();
        // The window was closed: the entry ends with what was typed so far.
        if (pc::CloseRequested()) return;
        if (IsNameCharacter(key)) {
            ++count;
            const char typed = char(key);
            name.Append(std::string_view(&typed, 1));
            DrawText(std::string_view(&typed, 1));
            ShowScreen();
        }
        if (count == MaxNameLength) break;
        if (key == KeyEnter && count >= MinNameLength) break;
    }
    if (SoundOn == 1) StartSound(MenuSound, 0, false);
}

void ChangeBar(uint8_t key) {
    if (MenuCursorY == GameSpeedRow) ChangeSpeed(key);
    if (MenuCursorY == InsectsRow) ChangeInsectRate(key);
}
