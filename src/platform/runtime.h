// Program end: run-time errors, Halt and the chain of exit procedures, as in Turbo
// Pascal's System unit. An exit procedure installs itself by saving ExitProc and setting it
// to its own address; at the end the chain is run newest first until ExitProc is null.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

using ExitProcedure = void (*)();
extern ExitProcedure ExitProc;

// Thrown once the exit procedures have run; main() catches it and ends the process with
// the code. Game code never catches it.
struct ProgramExit {
    int code;
};

// Ends the program: runs the exit procedures, then throws ProgramExit{code}.
[[noreturn]] void Halt(int code);
// Writes "Runtime error N: <what> (<detail>)" to standard error, then Halt(N).
[[noreturn]] void RunError(int code, std::string_view detail);
std::string_view RunErrorText(int code);

void RuntimeReset();

}  // namespace pc
