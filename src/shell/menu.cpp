/*
 * Runs the menu as a loop of reading a key, acting on it and showing the redrawn ScreenBuffer.
 * MenuCursorY is both the frame's position and the selection, since Enter compares it with the row
 * constants, and InOptions decides which screen's rows, steps and actions apply. Drawing goes to
 * ScreenBuffer and appears once RunMenu calls ShowScreen.
 */
#include "shell/menu.h"

#include "graphics/font.h"
#include "graphics/pictures.h"
#include "graphics/sprites.h"
#include "graphics/video.h"
#include "match/arena.h"
#include "match/match_loop.h"
#include "match/state.h"
#include "platform/console.h"
#include "shell/options_screen.h"
#include "shell/results.h"
#include "shell/settings.h"
#include "sound/cues.h"

int16_t MenuCursorY = PlayRow;
bool InOptions = false;
// Set by Enter on the exit row and tested by RunMenu after the key is handled; RunMenu clears it
// on entry, so an earlier exit does not end a new run.
bool ExitRequested = false;

namespace {

constexpr int16_t FrameLeft = 129;
constexpr int16_t FrameRight = 190;
constexpr int16_t FrameHeight = 10;   // the bottom edge is at y + 10

constexpr int16_t MainMenuStep = 10;
constexpr int16_t HighScoreNameX = 123;
constexpr int16_t HighScoreKillsX = 176;
constexpr int16_t HighScoreFirstY = 121;
constexpr int16_t HighScoreRowStep = 10;
constexpr uint8_t MapExtensionLength = 4;   // ".MAP"

// Erases the old frame before drawing the new one. On the main menu the step equals FrameHeight,
// so neighbouring frames share an edge: moving from y to y + 10 turns the old bottom edge into the
// new top, and erasing last would wipe it.
void MoveFrame(int16_t step) {
    DrawMenuFrame(MenuCursorY, PanelColour);
    MenuCursorY = int16_t(MenuCursorY + step);
    DrawMenuFrame(MenuCursorY, FrameColour);
}

void PlayAndShowResults() {
    KeepReadableMap();
    PlayMatch();
    ShowResults();
}

void SelectNextMap() {
    NextMap();
    DrawMenuScreen();
}

void EnterOnMainMenu() {
    switch (MenuCursorY) {
        case PlayRow: PlayAndShowResults(); break;
        case MapRow: SelectNextMap(); break;
        case OptionsRow: OpenOptions(); break;
        case ExitRow: ExitRequested = true; break;
        default: break;
    }
}

void EnterOnOptions() {
    switch (MenuCursorY) {
        case GameModeRow: NextGameMode(); break;
        case RedPlayerRow: EnterName(RedName, RedNameX, RedNameY); break;
        case BluePlayerRow: EnterName(BlueName, BlueNameX, BlueNameY); break;
        default: break;   // the bars answer to Left and Right only
    }
}

// What a key read at the menu does. The tests run in this order on the raw value, so the
// letters H, P, K and M act as the arrows whose scan codes they share.
void Dispatch(uint8_t key) {
    if (key == KeyLeft || key == KeyRight) {
        if (InOptions) ChangeBar(key);
    } else if (key == KeyEnter) {
        if (InOptions) {
            EnterOnOptions();
        } else {
            EnterOnMainMenu();
        }
    } else if (key == KeyUp) {
        // PlayRow is the upper stop on both screens; only the step differs, whereas the lower stop
        // below depends on the screen.
        if (MenuCursorY > PlayRow) MoveFrame(InOptions ? int16_t(-OptionsStep) : int16_t(-MainMenuStep));
    } else if (key == KeyDown) {
        if (InOptions) {
            if (MenuCursorY < InsectsRow) MoveFrame(OptionsStep);
        } else {
            if (MenuCursorY < ExitRow) MoveFrame(MainMenuStep);
        }
    }
    if (key == KeyEsc && InOptions) CloseOptions();
}

}  // namespace

void DrawTextAt(int16_t x, int16_t y, std::string_view text) {
    TextX = x;
    TextY = y;
    DrawText(text);
}

// Both corners are inclusive, so callers pass the last row or column, such as ScreenHeight - 1;
// reversed corners draw nothing.
void FillBox(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour) {
    for (int16_t y = y1; y <= y2; ++y) {
        for (int16_t x = x1; x <= x2; ++x) PutPixel(x, y, colour, ScreenBuffer);
    }
}

void DrawTitlePictures() {
    LoadPicture("title.dat", 138, 20, ScreenBuffer);
    LoadPicture("zelvo.dat", 136, 170, ScreenBuffer);
}

void DrawMenuFrame(int16_t y, uint8_t colour) {
    const int16_t bottom = int16_t(y + FrameHeight);
    for (int16_t x = FrameLeft; x <= FrameRight; ++x) {
        PutPixel(x, y, colour, ScreenBuffer);
        PutPixel(x, bottom, colour, ScreenBuffer);
    }
    // Stops short of the bottom row, whose corners the horizontal edges have already drawn.
    for (int16_t row = y; row < bottom; ++row) {
        PutPixel(FrameLeft, row, colour, ScreenBuffer);
        PutPixel(FrameRight, row, colour, ScreenBuffer);
    }
}

void DrawMenuItems() {
    DrawTextAt(149, 61, "play");
    DrawTextAt(132, 71, "map:");
    // The map name without its extension, one character at a time behind "map:".
    const std::string_view map = MapName.View();
    // The guard keeps the unsigned subtraction from wrapping on short names. Eight characters show
    // the first four; four or fewer show nothing. The ending itself is not compared with ".MAP".
    if (map.size() > MapExtensionLength) {
        const std::string_view shown = map.substr(0, map.size() - MapExtensionLength);
        for (size_t i = 0; i < shown.size(); ++i) DrawText(shown.substr(i, 1));
    }
    DrawTextAt(144, 81, "options");
    DrawTextAt(152, 91, "exit");
    DrawTextAt(134, 111, "best killers");
    for (int i = 0; i < HighScoreCount; ++i) {
        const int16_t y = int16_t(HighScoreFirstY + HighScoreRowStep * i);
        DrawTextAt(HighScoreNameX, y, HighScores[i].Name.View());
        // Only the column changes; the row stays as DrawTextAt set it for the name.
        TextX = HighScoreKillsX;
        DrawNumber(HighScores[i].Kills);
    }
}

void DrawMenuScreen() {
    KeepReadableMap();
    BuildArena();
    RestoreBackground();
    // The panel has to be filled before the titles, items and frame, or it would cover them.
    FillBox(PanelLeft, 0, PanelRight, ScreenHeight - 1, PanelColour);
    if (GameMode != OnePlayerMode) DrawSprite10(BlueRight1, BlueStartX, BlueStartY, ScreenBuffer);
    DrawSprite10(RedLeft1, RedStartX, RedStartY, ScreenBuffer);
    DrawTitlePictures();
    DrawMenuItems();
    DrawMenuFrame(MenuCursorY, FrameColour);
}

void RunMenu() {
    MenuCursorY = PlayRow;
    DrawMenuScreen();
    InOptions = false;
    ExitRequested = false;
    ShowScreen();
    for (;;) {
        const uint8_t key = pc::ReadKey();
        // The window was closed: leave as "exit" does, so the settings are saved.
        if (pc::CloseRequested()) return;
        MenuKeyCue();   // every key value read starts the menu sound again from the top
        Dispatch(key);
        ShowScreen();
        // Dispatch can run a whole match, so the close request is tested again before waiting for
        // another key.
        if (ExitRequested || pc::CloseRequested()) return;
    }
}
