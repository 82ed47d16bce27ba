// The BLASTER value: the bytes (up to the first NUL, which no environment value holds)
// become the program's BLASTER and the game's sound start-up runs against the emulated
// card (A220 I7 D1 H5, DSP 4.05) with the built game's sounds, plays the menu sound for a
// moment and shuts down as at "exit". A value never ends the program; the settings read
// do not depend on the case of its letters; sound goes on only with channels and lines the
// PC has; and after the shutdown the vector table is as the PC booted with it and the
// interrupt masks too, but for the card's own line, which stays masked.
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "sound/cues.h"
#include "sound/driver.h"
#include "sound/settings.h"

namespace {

constexpr uint32_t kVectorTableBytes = 1024;
constexpr uint16_t kMasterMask = 0x21, kSlaveMask = 0xA1;

struct Outcome {
    SoundCardSettingsRecord settings;
    uint8_t sound_on;
};

Outcome Run(const std::string& value) {
    pc::MachineConfig config;   // the default card and XMS
    config.environment.emplace_back("BLASTER", value);
    fuzz::BootedPc machine(config);
    const std::vector<uint8_t> vectors(pc::Mem, pc::Mem + kVectorTableBytes);
    const uint8_t master = pc::In8(kMasterMask), slave = pc::In8(kSlaveMask);

    Outcome outcome{};
    const int code = fuzz::RunProgram(
        [&] {
            MixerInit();
            SoundOn = 1;
            StartSoundCard();
            if (SoundOn == 1) LoadSounds();
            outcome = {SoundCardSettings, SoundOn};
            MenuKeyCue();
            pc::Delay(60);
            if (SoundOn == 1) {
                StopSoundCard();
                FreeSounds();
            }
            pc::Halt(0);
        },
        {0});
    FUZZ_CHECK(code == 0, "the start-up ended the program: " + fuzz::Printable(value));
    if (outcome.sound_on == 1) {
        FUZZ_CHECK(outcome.settings.IRQ <= 15 && outcome.settings.DMA8 <= 3,
                   "sound on with a line or channel the PC lacks: " + fuzz::Printable(value));
    }
    FUZZ_CHECK(std::memcmp(pc::Mem, vectors.data(), kVectorTableBytes) == 0,
               "a vector was left changed: " + fuzz::Printable(value));
    // The card's own line stays masked after the handler is removed; no other line changes.
    uint8_t card_master = 0, card_slave = 0;
    if (outcome.sound_on == 1) {
        (Driver.CardPorts.MaskPort == kMasterMask ? card_master : card_slave) = Driver.CardPorts.MaskBit;
    }
    const uint8_t master_after = pc::In8(kMasterMask), slave_after = pc::In8(kSlaveMask);
    FUZZ_CHECK((master_after & ~card_master) == (master & ~card_master) &&
                   (slave_after & ~card_slave) == (slave & ~card_slave),
               "another line's mask was changed: " + fuzz::Printable(value));
    FUZZ_CHECK((master_after & card_master) == card_master && (slave_after & card_slave) == card_slave,
               "the card's line was left unmasked: " + fuzz::Printable(value));
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::CopyBuiltGame();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string value(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    const Outcome outcome = Run(value);
    for (char& c : value) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    const Outcome swapped = Run(value);
    const auto& a = outcome.settings;
    const auto& b = swapped.settings;
    FUZZ_CHECK(a.BaseIO == b.BaseIO && a.IRQ == b.IRQ && a.DMA8 == b.DMA8 && a.DMA16 == b.DMA16 &&
                   outcome.sound_on == swapped.sound_on,
               "the case of the letters changed the settings: " + fuzz::Printable(value));
    return 0;
}
