// Saving and restoring the running machine whole, part by part.
#include <cstring>
#include <utility>

#include "platform/clock.h"
#include "platform/device_state.h"
#include "platform/host.h"
#include "platform/interrupts.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/program_state.h"
#include "platform/runtime.h"
#include "platform/video.h"

namespace pc {

namespace {

// The PC's whole mutable state while a program runs. Everything else of it is set up at boot
// and stays as it is (the port handlers, the routine table, the device steps, the
// environment), is false while the program runs (the exit chain's running flag), or is
// checked instead of saved (DOS files, extended memory: see DosFileChanges).
StatePart MachineParts[] = {
    PartOf(Mem, "memory"),
    PartOf(Pic, "interrupt controllers"),
    PartOf(Dma, "DMA controllers"),
    PartOf(SB, "sound card"),
    PartOf(Kbc, "keyboard controller"),
    PartOf(Keys, "BIOS keyboard state"),
    PartOf(Con, "text screen"),
    PartOf(Video, "video frame count"),
    PartOf(Cpu, "interrupt flags"),
    PartOf(Heap, "heap"),
    PartOf(RandSeed, "random seed"),
    PartOf(ExitProc, "exit chain"),
    PartOf(ExitCode, "exit code"),
};
// Points at the program's own table, which is not copied. Its address also identifies the table
// when a saved machine is restored.
const StatePart* ProgramParts = nullptr;
int ProgramPartCount = 0;
// Saving and restoring need both flags: the program is in a savable stretch, and the machine
// stands at a frame's input point.
bool Savable = false;
bool AtFramePoint = false;

uint32_t MachineBytes() {
    uint32_t total = 0;
    for (const StatePart& part : MachineParts) total += part.size;
    return total;
}

}  // namespace

// Checks the count and the total size before storing anything, so a refused table leaves the old
// one in force. The size limit is what lets every table fit in the room a SavedMachine sets aside.
bool SetProgramState(const StatePart* parts, int count) {
    if (count < 0 || count > kMaxProgramStateParts) return false;
    uint32_t total = 0;
    for (int i = 0; i < count; ++i) total += parts[i].size;
    if (total > kMaxProgramStateBytes) return false;
    ProgramParts = parts;
    ProgramPartCount = count;
    return true;
}

void SavedStateReset() {
    ProgramParts = nullptr;
    ProgramPartCount = 0;
    Savable = false;
    AtFramePoint = false;
}

void BeginSavableFrames() { Savable = true; }
void EndSavableFrames() { Savable = false; }

bool LeaveSavableFrames() {
    if (!Savable) return true;
    // Stands in for a frame's input point while the host is asked, so CanSaveState holds during
    // the call and the host can restore an earlier frame from inside it.
    AtFramePoint = true;
    const bool leave = CurrentHost().SavableFramesEnding();
    AtFramePoint = false;
    // On a refusal Savable stays set, because the program is back inside the stretch.
    if (leave) {
        Savable = false;
        return true;
    }
    // As a frame's input point ends.
    ServiceInterrupts();
    return false;
}
void SetAtFrameInputPoint(bool at) { AtFramePoint = at; }

// Reserves the full program allowance, not the present table's size, so a table set later still
// fits without a new buffer.
SavedMachine::SavedMachine()
    : bytes_(new uint8_t[MachineBytes() + kMaxProgramStateBytes]), capacity_(MachineBytes() + kMaxProgramStateBytes) {}

SavedMachine::~SavedMachine() { delete[] bytes_; }

SavedMachine::SavedMachine(SavedMachine&& other) noexcept { *this = std::move(other); }

SavedMachine& SavedMachine::operator=(SavedMachine&& other) noexcept {
    // Without this test a move onto itself would delete the very buffer it is about to keep.
    // Otherwise the source ends up with no buffer and not valid, so SaveState and RestoreState
    // both refuse it.
    if (this != &other) {
        delete[] bytes_;
        bytes_ = std::exchange(other.bytes_, nullptr);
        capacity_ = std::exchange(other.capacity_, 0);
        used_ = std::exchange(other.used_, 0);
        now_us_ = other.now_us_;
        frame_ = other.frame_;
        program_at_ = other.program_at_;
        program_parts_ = other.program_parts_;
        program_count_ = other.program_count_;
        xms_changes_ = other.xms_changes_;
        file_changes_ = other.file_changes_;
        valid_ = std::exchange(other.valid_, false);
    }
    return *this;
}

bool CanSaveState() { return Savable && AtFramePoint; }

// Covers the screen and the program parts not marked own, each sum feeding the next. The part
// sizes come from the program's table, which must still be in place.
uint32_t SavedMachine::SharedChecksum(uint32_t (*crc)(uint32_t, const uint8_t*, uint32_t)) const {
    if (!valid_) return 0;
    // The memory is the first part saved.
    uint32_t sum = crc(0, bytes_ + (VideoMemory() - Mem), kScreenBytes);
    const auto* parts = static_cast<const StatePart*>(program_parts_);
    const uint8_t* at = bytes_ + program_at_;
    for (int i = 0; i < program_count_; ++i) {
        if (!parts[i].own) sum = crc(sum, at, parts[i].size);
        // Advances past skipped parts too, as their bytes are in the buffer: after an own part of
        // 100 bytes, the next one is read at program_at_ + 100.
        at += parts[i].size;
    }
    return sum;
}

// Lays the machine parts and then the program's end to end, with no sizes or names between them;
// RestoreState has to walk the same tables in the same order. A refused save leaves the earlier
// contents of into as they were.
bool SaveState(SavedMachine& into) {
    if (!CanSaveState() || into.bytes_ == nullptr) return false;
    uint8_t* at = into.bytes_;
    for (const StatePart& part : MachineParts) {
        std::memcpy(at, part.data, part.size);
        at += part.size;
    }
    into.program_at_ = uint32_t(at - into.bytes_);
    for (int i = 0; i < ProgramPartCount; ++i) {
        std::memcpy(at, ProgramParts[i].data, ProgramParts[i].size);
        at += ProgramParts[i].size;
    }
    into.used_ = uint32_t(at - into.bytes_);
    into.now_us_ = CurrentHost().NowMicros();
    into.frame_ = FramesShown();
    into.program_parts_ = ProgramParts;
    into.program_count_ = ProgramPartCount;
    // These two values stand in for the extended memory and file contents, which are not copied.
    // RestoreState compares them to see that neither has changed since.
    into.xms_changes_ = ExtendedMemoryChanges();
    into.file_changes_ = DosFileChanges();
    into.valid_ = true;
    return true;
}

bool RestoreState(const SavedMachine& from) {
    // Everything is checked before the first byte is copied, so a refusal leaves the running
    // machine untouched.
    if (!CanSaveState() || !from.valid_ || from.program_parts_ != ProgramParts ||
        from.xms_changes_ != ExtendedMemoryChanges() || from.file_changes_ != DosFileChanges()) {
        return false;
    }
    const uint8_t* at = from.bytes_;
    for (const StatePart& part : MachineParts) {
        // Parts go back as raw bytes, addresses included, such as the one in ExitProc, so a saved
        // machine is only good within the process that made it. The saved now_us_ and frame_ are
        // not applied here.
        std::memcpy(part.data, at, part.size);
        at += part.size;
    }
    for (int i = 0; i < ProgramPartCount; ++i) {
        std::memcpy(ProgramParts[i].data, at, ProgramParts[i].size);
        at += ProgramParts[i].size;
    }
    return true;
}

}  // namespace pc
