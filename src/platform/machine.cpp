// Boot and shutdown of the virtual PC, and the handles its host works it by.
#include "platform/machine.h"

#include "platform/bios.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/device_state.h"
#include "platform/dma.h"
#include "platform/dos_files.h"
#include "platform/dos_services.h"
#include "platform/environment.h"
#include "platform/interrupts.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/pic.h"
#include "platform/ports.h"
#include "platform/runtime.h"
#include "platform/sound_blaster.h"
#include "platform/video.h"
#include "platform/xms.h"

namespace pc {

namespace {

// Boot and Shutdown share this. It empties the routine table, the vectors and the device steps, so
// whatever registers any of these has to be installed after it.
void ResetAll() {
    DosFilesReset();
    MemoryReset();
    PortsReset();
    InterruptsReset();
    RuntimeReset();
    ClearEnv();
    ConsoleReset();
    VideoReset();
    RandSeed = 0;
    SavedStateReset();
}

}  // namespace

// The host is set first, so anything below that asks for CurrentHost() reaches the new one.
// Directories, environment and heap follow ResetAll, which would otherwise wipe the variables just
// set. The heap size is multiplied in 32 bits: 512 KB gives 524288 bytes, and 4194304 KB would
// wrap to 0.
void Boot(const MachineConfig& config, Host* host) {
    SetHost(host);
    ResetAll();
    SetGameDirectory(config.game_dir, config.read_only_dirs);
    for (const auto& [name, value] : config.environment) SetEnv(name, value);
    HeapReset(config.heap_kb * 1024u);

    // The BIOS fills every vector first; DOS and the devices then take theirs.
    BiosInstall();
    PicInstall();
    KeyboardControllerInstall();
    DosServicesInstall();
    DmaInstall();
    SoundBlasterInstall(config.card);
    XmsInstall(config.xms_present, config.xms_kb);
    EnableInterrupts();
    // The host draws from the views it is given: the first is the display it starts with.
    DisplayChangedNow();
}

void WriteHostLine(std::string_view line) { WriteLn(line); }

int StandardOutputError() { return ConsoleOutputError(); }

void Shutdown() {
    ResetAll();
    SetHost(nullptr);
}

// Only ProgramExit is turned into an exit code; any other exception passes on to the caller. One
// thrown inside an interrupt handler gets here too, as ServiceInterrupts restores its flags and
// rethrows.
int RunProgram(void (*program)()) {
    try {
        program();
    } catch (const ProgramExit& exit) {
        return exit.code;
    }
    return 0;
}

void FeedKeyboard(uint8_t scan_byte) { KeyboardFeed(scan_byte); }

bool KeyboardHolding() { return KeyboardBytesWaiting(); }

void PressClose() { RequestClose(); }

bool ClosePressed() { return CloseRequested(); }

// Judged by the vector's segment alone: a handler registered in the default segment 0x0800 counts
// as the program's, one in 0xF000 as the BIOS's.
bool ProgramOwnsKeyboard() { return GetVector(kVectorKeyboardIrq).segment != kBiosSegment; }

// Does nothing when called with interrupts disabled or from within a handler being delivered.
void ServeDevices() { ServiceInterrupts(); }

void EndProgram(int code) { Halt(code); }

bool ProgramFinishing() { return ExitProceduresRunning(); }

// Borrows the global game directory for the lookup and leaves it at ".", not at its former value,
// so after Boot this would drop the machine's own directories. With no layers it returns before
// touching it.
std::string FindGameFile(const std::vector<std::string>& layers, std::string_view dos_name) {
    if (layers.empty()) return "";
    SetGameDirectory(layers.front(), std::vector<std::string>(layers.begin() + 1, layers.end()));
    std::string path = ResolveDosName(dos_name);
    SetGameDirectory(".");
    return path;
}

std::string SaveFileAsTheGameDoes(const std::string& path, std::string_view bytes) {
    return SaveHostFile(path, bytes);
}

int ClearStaleTemporaries(const std::string& dir, std::time_t not_after) {
    return RemoveStaleTemporaries(dir, not_after);
}

int ClearStaleTemporariesOf(const std::string& path, std::time_t not_after) {
    return RemoveStaleTemporariesOf(path, not_after);
}

}  // namespace pc
