// The console: the 80x25 text screen mirrored to standard output, and the key read.
#include "platform/console.h"

#include <cstdio>
#include <cstring>

#include "platform/bios.h"
#include "platform/host.h"
#include "platform/interrupts.h"
#include "platform/runtime.h"
#include "platform/video.h"

namespace pc {

namespace {

constexpr char kBell = 7, kBackspace = 8, kLineFeed = 10, kCarriageReturn = 13;

TextCell Cells[kTextRows * kTextColumns];
int CursorColumn = 0;
int CursorRow = 0;
uint8_t PendingScan = 0;   // the scan code owed after a 0
bool Closing = false;

void ClearCells() {
    for (TextCell& cell : Cells) cell = TextCell{' ', kTextAttribute};
}

void NewLine() {
    if (++CursorRow < kTextRows) return;
    CursorRow = kTextRows - 1;
    std::memmove(Cells, Cells + kTextColumns, sizeof(TextCell) * kTextColumns * (kTextRows - 1));
    for (int x = 0; x < kTextColumns; ++x) {
        Cells[(kTextRows - 1) * kTextColumns + x] = TextCell{' ', kTextAttribute};
    }
}

void PutChar(char ch) {
    switch (ch) {
        case kBell:
            return;
        case kBackspace:
            if (CursorColumn > 0) --CursorColumn;
            std::fputc(ch, stdout);
            return;
        case kCarriageReturn:
            CursorColumn = 0;
            return;
        case kLineFeed:
            NewLine();
            std::fputc('\n', stdout);
            std::fflush(stdout);
            return;
        default:
            break;
    }
    Cells[CursorRow * kTextColumns + CursorColumn] = TextCell{uint8_t(ch), kTextAttribute};
    std::fputc(ch, stdout);
    if (++CursorColumn == kTextColumns) {
        CursorColumn = 0;
        NewLine();
    }
}

void CheckBreak() {
    if (BiosTakeBreak()) {
        PendingScan = 0;
        Halt(kBreakExitCode);
    }
}

}  // namespace

void ConsoleReset() {
    ClearCells();
    CursorColumn = 0;
    CursorRow = 0;
    PendingScan = 0;
    Closing = false;
}

void ClrScr() {
    ClearCells();
    CursorColumn = 0;
    CursorRow = 0;
    DisplayChangedNow();
}

void Write(std::string_view text) {
    for (const char ch : text) PutChar(ch);
    std::fflush(stdout);
    DisplayChangedNow();
}

void WriteLn(std::string_view text) {
    for (const char ch : text) PutChar(ch);
    // A line end is CR LF on the screen and a single LF on standard output.
    PutChar(kCarriageReturn);
    PutChar(kLineFeed);
    DisplayChangedNow();
}

uint8_t ReadKey() {
    CheckBreak();
    if (PendingScan != 0 || BiosKeyWaiting()) {
        // A read that finds a key waiting is an input point too; one that finds none takes
        // its point while it waits.
        CurrentHost().InputPoint(InputPointKind::KeyRead);
        ServiceInterrupts();
        CheckBreak();
    }
    if (PendingScan != 0) {
        const uint8_t scan = PendingScan;
        PendingScan = 0;
        return scan;
    }
    // The keyboard service waits with interrupts on, whatever the caller had.
    EnableInterrupts();
    ServiceInterrupts();
    CheckBreak();
    while (!BiosKeyWaiting()) {
        if (Closing) return 0;
        CurrentHost().InputPoint(InputPointKind::KeyWait);
        ServiceInterrupts();
        CheckBreak();
    }
    Registers regs;
    regs.SetAH(kKeyRead);
    Intr(kVectorKeyboardService, regs);
    if (regs.al() == 0) {
        PendingScan = regs.ah();
        return 0;
    }
    return regs.al();
}

bool KeyPressed() {
    if (PendingScan != 0) return true;
    ServiceInterrupts();
    return BiosKeyWaiting();
}

void RequestClose() { Closing = true; }

bool CloseRequested() { return Closing; }

const TextCell* TextScreen() { return Cells; }

int CursorX() { return CursorColumn; }

int CursorY() { return CursorRow; }

void ConsoleSetCursor(int x, int y) {
    CursorColumn = x < 0 ? 0 : (x >= kTextColumns ? kTextColumns - 1 : x);
    CursorRow = y < 0 ? 0 : (y >= kTextRows ? kTextRows - 1 : y);
    DisplayChangedNow();
}

}  // namespace pc
