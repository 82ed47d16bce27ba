// Program end: run-time errors, Halt and the chain of exit procedures, as in Turbo
// Pascal's System unit. An exit procedure installs itself by saving ExitProc and setting it
// to its own address; at the end the chain is run newest first until ExitProc is null.
// Each procedure is taken off ExitProc before it runs; it hands on to the one it replaced
// by putting that one back into ExitProc.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

using ExitProcedure = void (*)();
extern ExitProcedure ExitProc;
// The code the program is ending with, readable by the exit procedures.
extern int ExitCode;

// Thrown once the exit procedures have run; main() catches it and ends the process with
// the code. Game code never catches it.
struct ProgramExit {
    int code;
};

// Ends the program: runs the exit procedures, closes the files, tells the host, then
// throws ProgramExit{code}. A Halt inside an exit procedure changes the code and the
// rest of the chain still runs.
[[noreturn]] void Halt(int code);
// Writes "Runtime error N: <what> (<detail>)" to standard error, then Halt(N).
[[noreturn]] void RunError(int code, std::string_view detail);
std::string_view RunErrorText(int code);
// One line to standard error, as the run-time errors go, for what the program goes on
// after.
void Notice(std::string_view line);
// True while the exit procedures run: the program is ending, and a host that would end it
// (an exhausted script) leaves it to finish with its own code.
bool ExitProceduresRunning();

void RuntimeReset();

}  // namespace pc
