// The console: the 80x25 text screen, written through like Turbo Pascal's Crt, and the
// one-value-at-a-time key read. Every character written also goes to standard output.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/display.h"

namespace pc {

void ConsoleReset();
void ClrScr();
void Write(std::string_view text);
void WriteLn(std::string_view text = {});

// One key value: the character, or 0 and then (at the next call) the scan code for a key
// without one. Waits through the host when no key is waiting. A pending Ctrl-Break ends
// the program with exit code 255.
constexpr int kBreakExitCode = 255;
uint8_t ReadKey();
// Whether a key value waits. (tests only: inspection.cpp)
bool KeyPressed();

// The window's close button. Once it is pressed, ReadKey never waits: with no key waiting
// it returns 0 at once. The game checks this wherever it waits for keys and leaves
// through its normal shutdown (a match ends as with Esc, the results are kept, the menu
// returns as if "exit" was chosen).
void RequestClose();
bool CloseRequested();

// The errno of the first write to standard output that failed (a closed pipe, a full
// disk), 0 when every one went out; what is buffered is written first.
int ConsoleOutputError();

// The text screen for the hosts: character and attribute per cell, and the cursor.
constexpr uint8_t kTextAttribute = 0x07;   // light grey on black
const TextCell* TextScreen();
int CursorX();
int CursorY();
// The video BIOS's cursor positioning (clipped to the screen).
void ConsoleSetCursor(int x, int y);

}  // namespace pc
