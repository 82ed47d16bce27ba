// Halt, run-time errors and the exit procedure chain.
#include "platform/runtime.h"

#include <cstdio>

#include "platform/dos_files.h"
#include "platform/host.h"

namespace pc {

// Ends the program in a fixed order: exit procedures, files, output, host, and last a ProgramExit
// exception that unwinds to main. RunError prints its message and then takes the same way through
// Halt. ExitProc, ExitCode and Ending are shared by all of this, and Ending tells a first Halt
// from one made inside an exit procedure.
ExitProcedure ExitProc = nullptr;
int ExitCode = 0;

namespace {

bool Ending = false;

// A Halt from inside an exit procedure: caught by the chain, which goes on.
struct NestedHalt {};

}  // namespace

void Halt(int code) {
    ExitCode = code;
    // The code is already replaced, so throwing is enough: the outer Halt's loop catches this and
    // goes on with whatever ExitProc holds by then.
    if (Ending) throw NestedHalt{};
    Ending = true;
    while (ExitProc != nullptr) {
        const ExitProcedure next = ExitProc;
        // Cleared before the call, so the loop ends unless the procedure puts another one back,
        // and one that halts is not run again.
        ExitProc = nullptr;
        try {
            next();
        } catch (const NestedHalt&) {
            // ExitCode holds the new code; the procedures still in the chain run too.
        }
    }
    DosCloseAll();
    std::fflush(stdout);
    Ending = false;
    CurrentHost().ProgramEnding(ExitCode);
    // Uses ExitCode rather than the argument, since an exit procedure may have changed it.
    throw ProgramExit{ExitCode};
}

std::string_view RunErrorText(int code) {
    switch (code) {
        case 2: return "File not found";
        case 3: return "Path not found";
        case 4: return "Too many open files";
        case 5: return "File access denied";
        case 6: return "Invalid file handle";
        case 100: return "Disk read error";
        case 101: return "Disk write error";
        case 102: return "File not assigned";
        case 103: return "File not open";
        case 104: return "File not open for input";
        case 105: return "File not open for output";
        case 106: return "Invalid numeric format";
        case 200: return "Division by zero";
        case 201: return "Range check error";
        case 202: return "Stack overflow error";
        case 203: return "Heap overflow error";
        case 204: return "Invalid pointer operation";
        default: return "Unknown error";
    }
}

void RunError(int code, std::string_view detail) {
    // Flushing first keeps the program's earlier output ahead of the message when both streams go
    // to the same place.
    std::fflush(stdout);
    const std::string_view what = RunErrorText(code);
    if (detail.empty()) {
        // A string_view need not end in a zero byte, so the length is passed as the precision.
        std::fprintf(stderr, "Runtime error %d: %.*s\n", code, int(what.size()), what.data());
    } else {
        std::fprintf(stderr, "Runtime error %d: %.*s (%.*s)\n", code, int(what.size()),
                     what.data(), int(detail.size()), detail.data());
    }
    std::fflush(stderr);
    Halt(code);
}

void Notice(std::string_view line) {
    std::fflush(stdout);
    std::fprintf(stderr, "%.*s\n", int(line.size()), line.data());
    std::fflush(stderr);
}

bool ExitProceduresRunning() { return Ending; }

// Drops the chain without running it.
void RuntimeReset() {
    ExitProc = nullptr;
    ExitCode = 0;
    Ending = false;
}

}  // namespace pc
