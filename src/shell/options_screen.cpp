#include "shell/options_screen.h"

#include "graphics/font.h"
#include "graphics/sprites.h"
#include "graphics/video.h"
#include "match/options.h"
#include "match/state.h"
#include "platform/console.h"
#include "shell/menu.h"
#include "sound/cues.h"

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

// Column i of a bar is at x = base + i. A value from the settings file outside the usual
// ranges may put a column beyond the panel: such a column is left out.
void PaintBarColumn(int16_t base, int16_t top, int column, uint8_t colour) {
    const int x = base + column;
    if (x < PanelLeft || x > PanelRight) return;
    for (int16_t y = top; y < top + BarHeight; ++y) PutPixel(int16_t(x), y, colour, ScreenBuffer);
}

void DrawBar(int16_t base, int16_t top, int16_t length) {
    for (int16_t i = 1; i <= length; ++i) PaintBarColumn(base, top, i, BarColour);
}

int16_t Clamp(int value, int16_t low, int16_t high) {
    if (value < low) return low;
    if (value > high) return high;
    return int16_t(value);
}

// Each step paints the one column at the bar's end: the last one in the panel colour
// before a Left, the new last one in the bar colour after a Right.
void ChangeSpeed(uint8_t key) {
    if (key == KeyLeft) {
        if (GameSpeed >= SlowestSpeed) return;
        PaintBarColumn(SpeedBarBase, SpeedBarTop, (SlowestSpeed - GameSpeed) / SpeedStep, PanelColour);
        GameSpeed = uint8_t(GameSpeed + SpeedStep);
    } else {
        if (GameSpeed == 0) return;
        // An odd speed from the settings file stops at 0 instead of wrapping round to 255.
        GameSpeed = GameSpeed >= SpeedStep ? uint8_t(GameSpeed - SpeedStep) : uint8_t(0);
        PaintBarColumn(SpeedBarBase, SpeedBarTop, (SlowestSpeed - GameSpeed) / SpeedStep, BarColour);
    }
}

void ChangeInsectRate(uint8_t key) {
    if (key == KeyLeft) {
        if (InsectRate >= RarestInsects) return;
        PaintBarColumn(InsectBarBase, InsectBarTop, (RarestInsects - InsectRate) / InsectStep, PanelColour);
        InsectRate = int16_t(InsectRate + InsectStep);
    } else {
        if (InsectRate <= MostInsects) return;
        InsectRate = int16_t(InsectRate - InsectStep);
        PaintBarColumn(InsectBarBase, InsectBarTop, (RarestInsects - InsectRate) / InsectStep, BarColour);
    }
}

}  // namespace

int16_t SpeedBarLength(uint8_t speed) {
    return Clamp((SlowestSpeed - int(speed)) / SpeedStep, 0, int16_t(PanelRight - SpeedBarBase));
}

int16_t InsectBarLength(int16_t rate) {
    return Clamp((RarestInsects - int(rate)) / InsectStep, 0, int16_t(PanelRight - InsectBarBase));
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
    DrawBar(SpeedBarBase, SpeedBarTop, SpeedBarLength(GameSpeed));
    DrawBar(InsectBarBase, InsectBarTop, InsectBarLength(InsectRate));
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
    PlayCue(MenuSound, MenuTag);
}

void ChangeBar(uint8_t key) {
    if (MenuCursorY == GameSpeedRow) ChangeSpeed(key);
    if (MenuCursorY == InsectsRow) ChangeInsectRate(key);
}
