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

// The PC's shape: what it is fitted with, as the program finds it. A session, its
// recording and a networked game's offer carry it whole.
struct MachineShape {
    uint32_t heap_kb = 512;         // the program's heap
    bool xms_present = true;        // an XMS driver, with xms_kb free
    uint32_t xms_kb = 16384;
    SoundCardConfig card;
};

struct MachineConfig : MachineShape {
    // The DOS current directory: game_dir, where files are created and looked up first,
    // laid over read_only_dirs, looked up after it in their order and never written.
    std::string game_dir;
    std::vector<std::string> read_only_dirs;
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
// The errno of the first write of the text screen to standard output that failed, 0 when
// every one went out.
int StandardOutputError();

// ---- Saving and restoring the running machine ------------------------------------------
//
// At a frame's input point inside a stretch the program marks as savable (a match), the
// machine's whole mutable state can be saved: the PC's memory, every device, the random
// seed, the exit chain and the program's own state objects. Restoring a saved state at any
// such point makes the program go on exactly as it went on from the point of the save: the
// same frames and the same sound, given the same keys from there on. The state goes back;
// the call stack does not need to, as the program goes on from every such point the same way.
//
// Rollback in a host, in outline:
//
//   std::vector<pc::SavedMachine> ring(17);       // before the match: each takes its room once
//   at FrameShown or InputPoint(Frame), while pc::CanSaveState():
//     pc::SaveState(ring[frame % 17]);            // copies; allocates nothing
//     when keys of a past frame f turn out other than those it ran with:
//       pc::RestoreState(ring[f % 17]);           // the machine as at frame f's input point
//       clock = ring[f % 17].NowMicros();         // the host's clock goes back with it
//       feed frame f's corrected keys and return: the program plays frame f + 1 on, and
//       each later frame comes to this point again (save each again; its keys are known).
//
// The host's own state stays the host's: its clock, which must read NowMicros() of the
// restored state from the restore on (the devices are served from it before InputPoint
// returns), its counts, its inputs and outputs. The frame numbers FrameShown passes go back
// with the restore (FrameNumber()). The sound card hands the host the sound of re-run
// frames again through AudioOut, sample for sample as it comes the first time with the same
// keys: a host that has already played it counts it off instead of playing it twice.
// Keys fed at a point before a restore there go with the restore (the keyboard controller's
// queue is part of the machine): feed them after it. The first savable frame is the first
// picture of the stretch (a match's set-up frame), so a rollback may go back to it.
// Not saved, as a match only reads them: DOS files and extended memory. A restore after
// either has changed since the save fails (false) and leaves the machine as it is.
class SavedMachine {
public:
    // Takes room for everything a save copies (a little over 1 MiB).
    SavedMachine();
    ~SavedMachine();
    SavedMachine(SavedMachine&&) noexcept;
    SavedMachine& operator=(SavedMachine&&) noexcept;
    SavedMachine(const SavedMachine&) = delete;
    SavedMachine& operator=(const SavedMachine&) = delete;

    bool Valid() const { return valid_; }
    // The host's NowMicros() at the save.
    uint64_t NowMicros() const { return now_us_; }
    // The number of the frame at whose input point the save was taken.
    uint32_t FrameNumber() const { return frame_; }
    // The saved bytes, program state included. The first kMemorySize of them are the PC's
    // memory, the same on any two machines that played the same frames; the devices' parts
    // after it hold host times too (when the sound card last played), so a checksum that
    // compares two machines whose clocks differ takes the memory and the program's parts,
    // which start at ProgramOffset() and run to the end.
    const uint8_t* Data() const { return bytes_; }
    uint32_t Size() const { return used_; }
    uint32_t ProgramOffset() const { return program_at_; }
    // A checksum of what any machine that played the same frames holds alike, whatever its
    // clock: the video memory and the program's parts but its own (see StatePart::own).
    // crc(seed, bytes, size) adds bytes to a running checksum started at 0.
    uint32_t SharedChecksum(uint32_t (*crc)(uint32_t seed, const uint8_t* bytes, uint32_t size)) const;

private:
    friend bool SaveState(SavedMachine& into);
    friend bool RestoreState(const SavedMachine& from);
    uint8_t* bytes_ = nullptr;
    uint32_t capacity_ = 0, used_ = 0, program_at_ = 0;
    uint64_t now_us_ = 0;
    uint32_t frame_ = 0;
    const void* program_parts_ = nullptr;   // the program's table it was saved with
    int program_count_ = 0;
    uint32_t xms_changes_ = 0, file_changes_ = 0;
    bool valid_ = false;
};

// Whether this is a point where a save or a restore is allowed: a frame's input point
// (FrameShown or InputPoint(Frame)) in a stretch the program marked as savable.
bool CanSaveState();
// False, and nothing copied, where CanSaveState() is false.
bool SaveState(SavedMachine& into);
// False, and nothing changed, where CanSaveState() is false, for a state never saved or
// saved with another program table, or after DOS files or extended memory changed.
bool RestoreState(const SavedMachine& from);

// ---- Before boot -----------------------------------------------------------------------

// The host path of an existing DOS name, looked up as the program would over these
// layers (writable first), or "".
std::string FindGameFile(const std::vector<std::string>& layers, std::string_view dos_name);
// Writes a file of the host's (a config file) as the program's saves are written: see
// SaveHostFile in dos_files.h. "" when it holds bytes, else the reason.
std::string SaveFileAsTheGameDoes(const std::string& path, std::string_view bytes);
// Removes the temporary files of a killed program's creates from dir (see dos_files.h).
int ClearStaleTemporaries(const std::string& dir, std::time_t not_after);
// Removes the temporary files killed saves of one host file (a config file, written by
// SaveFileAsTheGameDoes) left beside it, or beside the file its links lead to, those last
// changed before not_after.
int ClearStaleTemporariesOf(const std::string& path, std::time_t not_after);

}  // namespace pc
