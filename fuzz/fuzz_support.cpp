/*
 * Builds and tears down what a run needs: files on disk, virtual time, a booted PC and guarded
 * heap memory. The game directory outlives the single input, so a file written for one input is
 * still there for the next until it is overwritten, while each BootedPc boots afresh over it.
 * During a run the emulated PC calls back into QuietHost, where Delay advances the clock and
 * InputPoint delivers keys. Broken properties and failed file set-up both end in Fail.
 */
#include "fuzz_support.h"

#include <sanitizer/common_interface_defs.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/interrupts.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "sound/cues.h"

namespace fuzz {

namespace fs = std::filesystem;

namespace {

// Empty until GameDir succeeds, so it also tells whether there is anything to remove.
std::string MadeDir;

void RemoveMadeDir() {
    if (MadeDir.empty()) return;
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(MadeDir, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // The iterator opens a directory on the next increment, so owner access must be added
        // first or a read-only tree could not be entered and emptied.
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(MadeDir, ignored);
}

constexpr uint64_t kClockStepUs = 1000;

}  // namespace

void Fail(const char* what, const std::string& detail) {
    std::string message = std::string("property violated: ") + what;
    if (!detail.empty()) message += " -- " + detail;
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    __sanitizer_report_error_summary(message.c_str());
    // abort runs no atexit handlers, so RemoveMadeDir is skipped and the game directory stays on
    // disk.
    std::abort();
}

const std::string& GameDir() {
    if (MadeDir.empty()) {
        std::string pattern = (fs::temp_directory_path() / "korvelt-fuzz-XXXXXX").string();
        // mkdtemp replaces the X's in place, so pattern holds the real path afterwards.
        if (mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp", pattern);
        MadeDir = pattern;
        std::atexit(RemoveMadeDir);
    }
    return MadeDir;
}

void WriteGameFile(const std::string& relative, std::string_view bytes) {
    const fs::path target = fs::path(GameDir()) / relative;
    fs::create_directories(target.parent_path());
    // Truncation drops the tail of a longer file left by an earlier input.
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) Fail("cannot write a game file", target.string());
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadGameFile(const std::string& relative) {
    std::ifstream in(fs::path(GameDir()) / relative, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool CopyBuiltGame() {
    // -1 means not tried yet; 0 or 1 is the remembered answer for later calls.
    static int copied = -1;
    if (copied < 0) {
        std::error_code error;
        const fs::path built = KORVELT_BUILT_GAME_DIR;
        copied = fs::exists(built / "options.dat", error) ? 1 : 0;
        if (copied == 1) {
            fs::copy(built, GameDir(),
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
            if (error) Fail("cannot copy the built game", error.message());
        }
    }
    return copied == 1;
}

void RestoreBuiltFile(const std::string& relative) {
    std::error_code error;
    // libFuzzer's timeout alarm can interrupt the copy: that is no finding, so copy again.
    do {
        error.clear();
        fs::copy_file(fs::path(KORVELT_BUILT_GAME_DIR) / relative, fs::path(GameDir()) / relative,
                      fs::copy_options::overwrite_existing, error);
    } while (error == std::errc::interrupted);
    if (error) Fail("cannot restore a game file", relative + ": " + error.message());
}

// ---- QuietHost ---------------------------------------------------------------------------

void QuietHost::Delay(uint32_t ms) {
    // From 5000 us, Delay(3) gives 8000 and serves interrupts at 6000, 7000 and 8000; Delay(0)
    // serves none.
    const uint64_t target = now_us + uint64_t(ms) * 1000;
    while (now_us < target) {
        now_us = target - now_us > kClockStepUs ? now_us + kClockStepUs : target;
        pc::ServiceInterrupts();
    }
}

void QuietHost::InputPoint(pc::InputPointKind kind) {
    if (kind == pc::InputPointKind::KeyWait && keys.empty()) pc::Halt(255);
    for (const char byte : keys) pc::KeyboardFeed(uint8_t(byte));
    // Cleared so that each queued byte is fed once.
    keys.clear();
}

// ---- BootedPc ----------------------------------------------------------------------------

BootedPc::BootedPc(pc::MachineConfig config) {
    config.game_dir = GameDir();
    // Sound state lives in globals, so it is cleared before the boot as well as after the
    // shutdown.
    ResetSoundState();
    pc::Boot(config, &host);
}

BootedPc::~BootedPc() {
    pc::Shutdown();
    ResetSoundState();
}

pc::MachineConfig BootedPc::Quiet() {
    pc::MachineConfig config;
    config.card.present = false;
    config.xms_present = false;
    return config;
}

// With an empty list every code fails, so the body has to return.
void CheckExitCode(int code, std::initializer_list<int> allowed_codes) {
    for (const int allowed : allowed_codes) {
        if (code == allowed) return;
    }
    Fail("the program ended with an unexpected code", std::to_string(code));
}

// ---- GuardedBuffer -----------------------------------------------------------------------

GuardedBuffer::GuardedBuffer(uint32_t size, uint8_t fill)
    : block_(pc::GetMem(size + 2 * kGuardBytes)), data_(block_ + kGuardBytes), size_(size) {
    // For size 64000 the block is 64512 bytes: data starts at offset 256 and the upper guard at
    // 64256.
    for (uint32_t i = 0; i < kGuardBytes; ++i) {
        block_[i] = kGuardValue;
        data_[size_ + i] = kGuardValue;
    }
    for (uint32_t i = 0; i < size_; ++i) data_[i] = fill;
}

// The size must equal the one given to GetMem.
GuardedBuffer::~GuardedBuffer() { pc::FreeMem(block_, size_ + 2 * kGuardBytes); }

bool GuardedBuffer::Intact() const {
    for (uint32_t i = 0; i < kGuardBytes; ++i) {
        if (block_[i] != kGuardValue || data_[size_ + i] != kGuardValue) return false;
    }
    return true;
}

// limit counts input bytes, not output characters: 201 bytes at limit 200 show 200 and then "...".
// The backslash is escaped too, so a literal one cannot pass for an escape.
std::string Printable(std::string_view bytes, size_t limit) {
    std::string out;
    for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c >= 32 && c < 127 && c != '\\') {
            out += char(c);
        } else {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            out += escape;
        }
    }
    if (bytes.size() > limit) out += "...";
    return out;
}

}  // namespace fuzz
