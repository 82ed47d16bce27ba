// The console: the 80x25 text screen mirrored to standard output, and the key read.
#include "platform/console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/bios.h"
#include "platform/device_state.h"
#include "platform/host.h"
#include "platform/interrupts.h"
#include "platform/runtime.h"
#include "platform/video.h"

namespace pc {

TextConsole Con;

namespace {

constexpr char kBell = 7, kBackspace = 8, kLineFeed = 10, kCarriageReturn = 13;

// Of the first write to standard output that failed: the host's to report, not the PC's.
int OutputErrno = 0;

// The mirror on standard output: a write that fails is remembered, and the screen goes on.
void Emit(char ch) {
    if (std::fputc(ch, stdout) == EOF && OutputErrno == 0) OutputErrno = errno != 0 ? errno : EIO;
}

void FlushOutput() {
    if (std::fflush(stdout) != 0 && OutputErrno == 0) OutputErrno = errno != 0 ? errno : EIO;
}

void ClearCells() {
    for (TextCell& cell : Con.cells) cell = TextCell{' ', kTextAttribute};
}

void NewLine() {
    if (++Con.cursor_row < kTextRows) return;
    Con.cursor_row = kTextRows - 1;
    std::memmove(Con.cells, Con.cells + kTextColumns, sizeof(TextCell) * kTextColumns * (kTextRows - 1));
    for (int x = 0; x < kTextColumns; ++x) {
        Con.cells[(kTextRows - 1) * kTextColumns + x] = TextCell{' ', kTextAttribute};
    }
}

void PutChar(char ch) {
    switch (ch) {
        case kBell:
            return;
        case kBackspace:
            if (Con.cursor_column > 0) --Con.cursor_column;
            Emit(ch);
            return;
        case kCarriageReturn:
            Con.cursor_column = 0;
            return;
        case kLineFeed:
            NewLine();
            Emit('\n');
            FlushOutput();
            return;
        default:
            break;
    }
    Con.cells[Con.cursor_row * kTextColumns + Con.cursor_column] = TextCell{uint8_t(ch), kTextAttribute};
    Emit(ch);
    if (++Con.cursor_column == kTextColumns) {
        Con.cursor_column = 0;
        NewLine();
    }
}

void CheckBreak() {
    if (BiosTakeBreak()) {
        Con.pending_scan = 0;
        Halt(kBreakExitCode);
    }
}

}  // namespace

void ConsoleReset() {
    Con = TextConsole{};
    OutputErrno = 0;
    ClearCells();
}

void ClrScr() {
    ClearCells();
    Con.cursor_column = 0;
    Con.cursor_row = 0;
    DisplayChangedNow();
}

void Write(std::string_view text) {
    for (const char ch : text) PutChar(ch);
    FlushOutput();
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
    if (Con.pending_scan != 0 || BiosKeyWaiting()) {
        // A read that finds a key waiting is an input point too; one that finds none takes
        // its point while it waits.
        CurrentHost().InputPoint(InputPointKind::KeyRead);
        ServiceInterrupts();
        CheckBreak();
    }
    if (Con.pending_scan != 0) {
        const uint8_t scan = Con.pending_scan;
        Con.pending_scan = 0;
        return scan;
    }
    // The keyboard service waits with interrupts on, whatever the caller had.
    EnableInterrupts();
    ServiceInterrupts();
    CheckBreak();
    while (!BiosKeyWaiting()) {
        if (Con.closing) return 0;
        CurrentHost().InputPoint(InputPointKind::KeyWait);
        ServiceInterrupts();
        CheckBreak();
    }
    Registers regs;
    regs.SetAH(kKeyRead);
    Intr(kVectorKeyboardService, regs);
    if (regs.al() == 0) {
        Con.pending_scan = regs.ah();
        return 0;
    }
    return regs.al();
}

void RequestClose() { Con.closing = true; }

int ConsoleOutputError() {
    FlushOutput();
    return OutputErrno;
}

bool CloseRequested() { return Con.closing; }

const TextCell* TextScreen() { return Con.cells; }

int CursorX() { return Con.cursor_column; }

int CursorY() { return Con.cursor_row; }

void ConsoleSetCursor(int x, int y) {
    Con.cursor_column = x < 0 ? 0 : (x >= kTextColumns ? kTextColumns - 1 : x);
    Con.cursor_row = y < 0 ? 0 : (y >= kTextRows ? kTextRows - 1 : y);
    DisplayChangedNow();
}

}  // namespace pc
