// The main menu: the panel over the arena, its items, the cursor frame and the key loop
// that also drives the options screen and leads to a match and its results.
#pragma once
#include <cstdint>
#include <string_view>

constexpr uint8_t PanelColour = 21;   // the panel's background, also the colour that erases
constexpr uint8_t FrameColour = 14;   // the cursor frame
constexpr int16_t PanelLeft = 119;
constexpr int16_t PanelRight = 200;

// Key values of the console read. The arrows arrive as 0 and then their scan code.
constexpr uint8_t KeyEnter = 13;
constexpr uint8_t KeyEsc = 27;
constexpr uint8_t KeyUp = 72;
constexpr uint8_t KeyLeft = 75;
constexpr uint8_t KeyRight = 77;
constexpr uint8_t KeyDown = 80;

// Rows of the main menu, by the top edge of the cursor frame.
constexpr int16_t PlayRow = 58;
constexpr int16_t MapRow = 68;
constexpr int16_t OptionsRow = 78;
constexpr int16_t ExitRow = 88;

extern int16_t MenuCursorY;   // top edge of the cursor frame; selects what Enter does
extern bool InOptions;        // the options screen replaces the items
extern bool ExitRequested;

// Sets the text position and draws text there.
void DrawTextAt(int16_t x, int16_t y, std::string_view text);
// Fills the rectangle x1..x2, y1..y2 (inclusive) of ScreenBuffer with colour.
void FillBox(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);

void DrawTitlePictures();   // "title.dat" and "zelvo.dat" at their places in the panel
void DrawMenuFrame(int16_t y, uint8_t colour);   // the 62 x 11 outline at row y
void DrawMenuItems();    // items, map name, "best killers" and the high-score rows
void DrawMenuScreen();   // the whole menu screen into ScreenBuffer; does not show it
void RunMenu();          // returns when "exit" is chosen or the window is closed
