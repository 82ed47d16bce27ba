// The machine saved and restored whole at frames: a small program with a keyboard handler,
// random numbers, a heap buffer drawn into and the sound card playing by DMA from a buffer
// its interrupt handler refills, run plainly and with rollbacks at every frame.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/clock.h"
#include "platform/dma.h"
#include "platform/dos_files.h"
#include "platform/dos_services.h"
#include "platform/interrupts.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/pic.h"
#include "platform/ports.h"
#include "platform/program_state.h"
#include "platform/runtime.h"
#include "platform/sound_blaster.h"
#include "platform/video.h"
#include "support/rollback_host.h"
#include "support/test_support.h"

namespace {

constexpr uint16_t kBase = 0x220;
constexpr uint32_t kFrames = 120;
constexpr uint16_t kHalf = 256;   // samples in each half of the sound buffer

// The program's own state: all it keeps between frames.
struct ToyState {
    uint32_t frame = 0;
    uint32_t key_sum = 0;
    uint8_t last_key = 0;
    uint8_t half = 0;
    int16_t x = 0;
} Toy;

const pc::StatePart ToyParts[] = {pc::PartOf(Toy, "toy")};
uint8_t* Screen = nullptr;
uint8_t* SoundBuffer = nullptr;

void ToyKeyboard() {
    const uint8_t b = pc::In8(pc::kKeyboardData);
    Toy.key_sum += b;
    Toy.last_key = b;
    if (b == 0x4D) ++Toy.x;
    if (b == 0x4B) --Toy.x;
    pc::Out8(pc::kPicMasterCommand, pc::kPicEndOfInterrupt);
}

// Each block's end refills the half just played, from the keys and the random generator.
void ToySound() {
    pc::In8(kBase + pc::kDspReadStatus);
    uint8_t* half = SoundBuffer + Toy.half * kHalf;
    for (uint16_t i = 0; i < kHalf; ++i) half[i] = uint8_t(Toy.last_key + pc::Random(64) + i);
    Toy.half ^= 1;
    pc::Out8(pc::kPicMasterCommand, pc::kPicEndOfInterrupt);
}

void Dsp(uint8_t value) { pc::Out8(kBase + pc::kDspWrite, value); }

void StartSound() {
    pc::Out8(kBase + pc::kDspReset, 1);
    pc::Out8(kBase + pc::kDspReset, 0);
    pc::In8(kBase + pc::kDspReadData);
    const uint32_t linear = pc::LinearOf(SoundBuffer);
    pc::Out8(pc::kDma1SingleMask, 0x05);
    pc::Out8(pc::kDma1ClearFlipFlop, 0);
    pc::Out8(pc::kDma1Mode, 0x59);   // single, auto-init, read, channel 1
    pc::Out8(pc::DmaAddressPort(1), uint8_t(linear));
    pc::Out8(pc::DmaAddressPort(1), uint8_t(linear >> 8));
    pc::Out8(pc::DmaCountPort(1), uint8_t(2 * kHalf - 1));
    pc::Out8(pc::DmaCountPort(1), uint8_t((2 * kHalf - 1) >> 8));
    pc::Out8(pc::kDmaPagePort[1], uint8_t(linear >> 16));
    pc::Out8(pc::kDma1SingleMask, 0x01);
    Dsp(pc::kDspCmdTimeConstant);
    Dsp(256 - 1000000 / 11025);
    Dsp(pc::kDspCmdSpeakerOn);
    Dsp(pc::kDspCmdBlockSize);
    Dsp(uint8_t(kHalf - 1));
    Dsp(uint8_t((kHalf - 1) >> 8));
    Dsp(pc::kDspCmdAuto8);
}

void ToyProgram() {
    Toy = ToyState{};
    ASSERT_TRUE(pc::SetProgramState(ToyParts, 1));
    Screen = pc::GetMem(pc::kScreenBytes);
    SoundBuffer = pc::GetMem(2 * kHalf);
    std::memset(Screen, 0, pc::kScreenBytes);
    std::memset(SoundBuffer, 128, 2 * kHalf);
    pc::SetInterruptVector(0x09, pc::RegisterRoutine(ToyKeyboard));
    pc::SetInterruptVector(0x0F, pc::RegisterRoutine(ToySound));
    StartSound();
    pc::CopyFrameToVideo(Screen);   // a frame before the stretch: not savable
    pc::BeginSavableFrames();
    while (Toy.frame < kFrames) {
        ++Toy.frame;
        for (int i = 0; i < 200; ++i) Screen[pc::Random(pc::kScreenBytes)] = uint8_t(Toy.frame + Toy.key_sum);
        Screen[uint16_t(Toy.x + 1000)] = 15;
        pc::CopyFrameToVideo(Screen);
        pc::Delay(uint16_t(7 + Toy.frame % 5));
    }
    pc::EndSavableFrames();
    pc::CopyFrameToVideo(Screen);
}

// Right arrow held for a while, a few taps of left, a stretch of nothing (k from the first
// savable frame).
std::vector<uint8_t> ToyKeys(uint32_t frame) {
    if (frame % 23 == 3) return {0x4D};
    if (frame % 23 == 12) return {0xCD, 0x4B, 0xCB};
    if (frame % 7 == 0) return {0x4B, 0xCB};
    return {};
}

pc::MachineConfig WithCard() {
    pc::MachineConfig config = support::Machine::Quiet();
    config.card.present = true;
    return config;
}

void RunToy(support::RollbackHost& host) {
    support::TempDir dir;
    pc::MachineConfig config = WithCard();
    config.game_dir = dir.path();
    pc::Boot(config, &host);
    const int code = pc::RunProgram(ToyProgram);
    pc::Shutdown();
    EXPECT_EQ(code, 0);
}

TEST(SavedState, EveryDepthAtEveryFrameReplaysTheSameFramesAndSound) {
    support::RollbackHost host;
    host.keys = ToyKeys;
    RunToy(host);
    ASSERT_EQ(host.plain_crcs.size(), kFrames + 2);
    ASSERT_GT(host.plain_audio.size(), 5000u);

    host.depths = [](uint32_t) {
        std::vector<int> all;
        for (int d = 1; d <= 16; ++d) all.push_back(d);
        return all;
    };
    host.StartRollbackRun();
    RunToy(host);
    EXPECT_EQ(host.first_savable, 2u);
    EXPECT_EQ(host.restore_failures, 0);
    EXPECT_GT(host.rollbacks, int(kFrames) * 12);
    EXPECT_EQ(host.frame_mismatches, 0u);
    EXPECT_EQ(host.sample_mismatches, 0u);
    EXPECT_GT(host.checked_samples, 10 * host.plain_audio.size());
    EXPECT_EQ(host.crcs, host.plain_crcs);
    EXPECT_EQ(host.audio, host.plain_audio);
}

TEST(SavedState, WrongGuessesCorrectedByRollbackEndAsThePlainRun) {
    support::RollbackHost host;
    host.keys = ToyKeys;
    RunToy(host);
    host.depths = [](uint32_t frame) { return std::vector<int>{int(1 + frame % 16)}; };
    host.wrong_guesses = true;
    host.StartRollbackRun();
    RunToy(host);
    EXPECT_EQ(host.restore_failures, 0);
    EXPECT_GT(host.checked_frames, int(kFrames));
    EXPECT_EQ(host.frame_mismatches, 0u);
    EXPECT_EQ(host.sample_mismatches, 0u);
    EXPECT_EQ(host.crcs, host.plain_crcs);
    EXPECT_EQ(host.audio, host.plain_audio);
}

// Saves and restores are refused outside a savable stretch's frames, and a restore after a
// DOS file was touched, which a saved machine does not hold.
struct RefusalHost : support::FakeHost {
    pc::SavedMachine saved;
    std::vector<bool> saves;   // at every input point
    bool restored_after_file = true;
    bool parts_where_told = false;   // the memory first, the program's parts from ProgramOffset
    void InputPoint(pc::InputPointKind kind) override {
        saves.push_back(pc::SaveState(saved));
        if (saves.back() && pc::FramesShown() == 2) {
            parts_where_told = std::memcmp(saved.Data(), pc::Mem, pc::kMemorySize) == 0 &&
                               saved.Size() - saved.ProgramOffset() == sizeof Toy &&
                               std::memcmp(saved.Data() + saved.ProgramOffset(), &Toy, sizeof Toy) == 0;
        }
        if (kind == pc::InputPointKind::Frame && pc::FramesShown() == 3) {
            uint16_t handle = 0;
            pc::DosCreate("x.tmp", handle);
            pc::DosClose(handle);
            restored_after_file = pc::RestoreState(saved);
        }
    }
};

void RefusalProgram() {
    Toy = ToyState{};
    Toy.key_sum = 0xC0FFEE;
    pc::SetProgramState(ToyParts, 1);
    uint8_t* screen = pc::GetMem(pc::kScreenBytes);
    pc::CopyFrameToVideo(screen);   // 1: outside
    pc::BeginSavableFrames();
    pc::Delay(1);                   // not a frame
    pc::CopyFrameToVideo(screen);   // 2: saved
    pc::CopyFrameToVideo(screen);   // 3: a file changes, the restore is refused
    pc::EndSavableFrames();
    pc::CopyFrameToVideo(screen);   // 4: outside
}

TEST(SavedState, OnlyAtFramesOfASavableStretchAndNotAcrossAFileChange) {
    RefusalHost host;
    support::TempDir dir;
    pc::MachineConfig config = support::Machine::Quiet();
    config.game_dir = dir.path();
    pc::Boot(config, &host);
    EXPECT_EQ(pc::RunProgram(RefusalProgram), 0);
    EXPECT_FALSE(pc::RestoreState(host.saved));   // after the program: no frame point
    pc::Shutdown();
    EXPECT_EQ(host.saves, (std::vector<bool>{false, false, true, true, false}));
    EXPECT_FALSE(host.restored_after_file);
    EXPECT_TRUE(host.parts_where_told);
    EXPECT_EQ(host.saved.FrameNumber(), 3u);
}

}  // namespace
