// The virtual PC as its host works it: boot it, run the program, feed its keyboard, press
// its close button, serve its devices while the host waits, and the few questions a host
// asks of it. A host includes this and platform/host.h (what the PC asks of the host),
// nothing else of the platform.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host.h"
#include "platform/sound_blaster.h"

namespace pc {

struct MachineConfig {
    // The DOS current directory: game_dir, where files are created and looked up first,
    // laid over read_only_dirs, looked up after it in their order and never written.
    std::string game_dir;
    std::vector<std::string> read_only_dirs;
    uint32_t heap_kb = 512;
    bool xms_present = true;
    uint32_t xms_kb = 16384;
    SoundCardConfig card;
    std::vector<std::pair<std::string, std::string>> environment;
};

void Boot(const MachineConfig& config, Host* host);
// Tears down what Boot set up (tests boot many machines in one process).
void Shutdown();
// Runs the program on the booted machine; its exit code (0 when it returns).
int RunProgram(void (*program)());

// ---- While the program runs, from inside a call of pc::Host ----------------------------

// A set-1 scan code byte from the keyboard, into the keyboard controller.
void FeedKeyboard(uint8_t scan_byte);
// Fed bytes the controller still holds for the program.
bool KeyboardHolding();
// The window's close button (see pc::RequestClose in console.h).
void PressClose();
bool ClosePressed();
// True when the program has its own keyboard interrupt handler and reads scan codes from
// the port (a match); false while the BIOS's reads them into characters (the menus).
bool ProgramOwnsKeyboard();
// Lets the devices do what is due (the sound card plays) while the host waits.
void ServeDevices();
// The earliest time at which serving the devices can do anything that serving them later
// would not do the same (now_us when that is now): a host that moves a clock of its own may
// leave out its steps before it. (The delivery point's own, in interrupts.h.)
uint64_t DevicesDueAt(uint64_t now_us);
// Ends the program with this code, as Halt does; the host's own reasons (an input script
// that ran out, a network fault).
[[noreturn]] void EndProgram(int code);
// True while the exit procedures run: the program is ending on its own.
bool ProgramFinishing();
// A line of the host's on the text screen (and standard output), before the program runs.
void WriteHostLine(std::string_view line);

// ---- Before boot -----------------------------------------------------------------------

// The host path of an existing DOS name, looked up as the program would over these
// layers (writable first), or "".
std::string FindGameFile(const std::vector<std::string>& layers, std::string_view dos_name);
// Removes the temporary files of a killed program's creates from dir (see dos_files.h).
int ClearStaleTemporaries(const std::string& dir, std::time_t not_after);

}  // namespace pc
