// What every fuzz target shares: a game directory made once per process and rewritten per
// input, a quiet host with a virtual clock, a booted PC per input, guarded buffers, and the
// one way a run may end (the program's run-time error path with an expected number).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/host.h"
#include "platform/machine.h"
#include "platform/runtime.h"

namespace fuzz {

// A violated property: the message goes to standard error and into the sanitizer's report
// (which still reaches the terminal when libFuzzer closes the target's own output), and the
// process aborts, which libFuzzer records as a finding with the input that caused it.
[[noreturn]] void Fail(const char* what, const std::string& detail = {});
#define FUZZ_CHECK(condition, detail)                          \
    do {                                                       \
        if (!(condition)) ::fuzz::Fail(#condition, (detail));  \
    } while (0)

// The process's game directory (made at the first call, removed at exit).
const std::string& GameDir();
// Writes a file below the game directory (relative, '/' separators, directories made).
void WriteGameFile(const std::string& relative, std::string_view bytes);
std::string ReadGameFile(const std::string& relative);
// Copies the built game's data (sprites, pictures, maps, sound, settings) into the game
// directory once; false when the build has none.
bool CopyBuiltGame();
// Puts the built game's copy of a file back (the game rewrites its settings at exit).
void RestoreBuiltFile(const std::string& relative);

// A host with a virtual clock that moves only by Delay (in steps of 1 ms, serving the
// PC's interrupts so the sound card runs as in real time) and keys queued by the target.
// A console read with no key left ends the program as an exhausted script does (255).
class QuietHost : public pc::Host {
public:
    std::string keys;   // key bytes for the keyboard controller, fed at input points
    uint64_t now_us = 0;
    int ended_with = -1;

    uint64_t NowMicros() override { return now_us; }
    uint32_t TimeOfDayHundredths() override { return uint32_t(now_us / 10000 % 8640000); }
    void Delay(uint32_t ms) override;
    void InputPoint(pc::InputPointKind kind) override;
    void FrameShown(const pc::DisplayView&, uint32_t) override {}
    void DisplayChanged(const pc::DisplayView&) override {}
    void AudioOut(const pc::AudioBlock&) override {}
    void ProgramEnding(int code) override { ended_with = code; }
};

// A PC booted over the game directory for one input, shut down (with the game's sound
// state cleared) when it goes.
class BootedPc {
public:
    explicit BootedPc(pc::MachineConfig config = Quiet());
    ~BootedPc();
    BootedPc(const BootedPc&) = delete;
    BootedPc& operator=(const BootedPc&) = delete;
    // No sound card, no XMS driver.
    static pc::MachineConfig Quiet();
    QuietHost host;
};

// Runs body; returns -1 when it returned, else the code the program ended with. An end by
// any other code than those allowed is a finding.
void CheckExitCode(int code, std::initializer_list<int> allowed_codes);
template <typename Body>
int RunProgram(Body body, std::initializer_list<int> allowed_codes) {
    int code = -1;
    try {
        body();
    } catch (const pc::ProgramExit& exit) {
        code = exit.code;
        CheckExitCode(code, allowed_codes);
    }
    return code;
}

// A buffer of size bytes between two runs of guard bytes, in the PC's memory (on the
// program's heap, as the game's own buffers are). Intact() tells whether any guard byte
// changed.
class GuardedBuffer {
public:
    static constexpr uint32_t kGuardBytes = 256;
    static constexpr uint8_t kGuardValue = 0xA5;
    explicit GuardedBuffer(uint32_t size, uint8_t fill = 0);
    ~GuardedBuffer();   // back to the heap (the PC must still be up)
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;
    uint8_t* data() const { return data_; }
    bool Intact() const;

private:
    uint8_t* block_;
    uint8_t* data_;
    uint32_t size_;
};

// The same around a plain value in this process, for the game's fixed-size globals.
template <typename T>
struct GuardedValue {
    uint8_t before[64];
    T value;
    uint8_t after[64];
    GuardedValue() { Reset(); }
    void Reset() {
        for (uint8_t& b : before) b = GuardedBuffer::kGuardValue;
        for (uint8_t& b : after) b = GuardedBuffer::kGuardValue;
        std::memset(&value, 0, sizeof value);
    }
    bool Intact() const {
        for (uint8_t b : before) {
            if (b != GuardedBuffer::kGuardValue) return false;
        }
        for (uint8_t b : after) {
            if (b != GuardedBuffer::kGuardValue) return false;
        }
        return true;
    }
};

template <size_t N>
using Guarded = GuardedValue<uint8_t[N]>;

// The bytes as text with the characters shown in C escapes, for failure messages.
std::string Printable(std::string_view bytes, size_t limit = 200);

}  // namespace fuzz
