// The host settings: line i of the bytes is the value of the i-th KORVELT_ variable (an
// empty line leaves it unset). A refusal names one of the variables that were set; settings
// that are taken lie within their documented ranges. A card the host emulates is found by
// the game through the BLASTER value the host gives it, with the same base, line, channels
// and DSP version. Then the whole game runs headless on the settings (window, audio device
// and every path redirected into the game directory) from the prompt to "exit" and must
// end with 0, or with 203 when the heap is too small for the screen buffers.
#include <map>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "game_run.h"
#include "host/settings/host_settings.h"
#include "host/session/script.h"
#include "sound/cues.h"
#include "sound/driver.h"
#include "sound/settings.h"

namespace {

constexpr const char* kNames[] = {
    "KORVELT_DIR",     "KORVELT_VIDEO",    "KORVELT_AUDIO",  "KORVELT_INPUT",    "KORVELT_RECORD",
    "KORVELT_FRAMES",  "KORVELT_CLOCK",    "KORVELT_CARD",   "KORVELT_XMS_KB",   "KORVELT_HEAP_KB",
    "KORVELT_FRAME_MS", "KORVELT_SCALE",   "KORVELT_WINDOW_KEYS",
};
constexpr int kHeapOverflow = 203;
// Below this the two screen buffers and the sound buffers may not fit.
constexpr uint32_t kLeastHeapKb = 200;
constexpr const char* kStartAndExit =
    "tap Space\ntap Down\ntap Down\ntap Down\ntap Enter\nframes 100000\n";

void CheckRanges(const host::HostSettings& s, const std::string& input) {
    FUZZ_CHECK(s.machine.heap_kb >= 1 && s.machine.heap_kb <= host::kMaxHeapKb, "heap " + input);
    FUZZ_CHECK(s.frame_ms <= 10000, "frame time " + input);
    FUZZ_CHECK(s.machine.clock_hundredths < host::kHundredthsPerDay, "clock " + input);
    FUZZ_CHECK(s.machine.xms_kb <= 65535u * 64u, "XMS " + input);
    if (!s.machine.card.present) return;
    FUZZ_CHECK(s.machine.card.base >= 0x200 && s.machine.card.base <= 0x2F0 && s.machine.card.base % 0x10 == 0, "base " + input);
    FUZZ_CHECK(s.machine.card.irq >= 2 && s.machine.card.irq <= 15, "IRQ " + input);
    FUZZ_CHECK(s.machine.card.dma8 <= 3 && s.machine.card.dma8 != 2, "DMA8 " + input);
    FUZZ_CHECK(s.machine.card.dma16 == 0 || (s.machine.card.dma16 >= 5 && s.machine.card.dma16 <= 7), "DMA16 " + input);
    FUZZ_CHECK(s.machine.card.dsp_version >= 0x100 && s.machine.card.dsp_version < 0xA00, "DSP version " + input);
}

// The card as the game finds it through the host's BLASTER value.
void CheckCardFound(const host::HostSettings& s, const std::string& input) {
    pc::MachineConfig config = fuzz::BootedPc::Quiet();
    config.card = s.machine.card;
    config.heap_kb = s.machine.heap_kb;
    config.environment.emplace_back("BLASTER", host::BlasterFor(s.machine.card));
    fuzz::BootedPc machine(config);
    const int code = fuzz::RunProgram(
        [] {
            MixerInit();
            SoundOn = 1;
            StartSoundCard();
        },
        {kHeapOverflow});
    if (code == kHeapOverflow) {
        FUZZ_CHECK(s.machine.heap_kb < kLeastHeapKb, "heap overflow with a heap of " + std::to_string(s.machine.heap_kb));
        return;
    }
    FUZZ_CHECK(SoundOn == 1, "the game did not find the card: " + host::BlasterFor(s.machine.card) + " from " + input);
    FUZZ_CHECK(SoundCardSettings.BaseIO == s.machine.card.base && SoundCardSettings.IRQ == s.machine.card.irq &&
                   SoundCardSettings.DMA8 == s.machine.card.dma8 &&
                   SoundCardSettings.DMA16 == (s.machine.card.dma16 == 0 ? 255 : s.machine.card.dma16),
               "BLASTER read differently: " + host::BlasterFor(s.machine.card));
    FUZZ_CHECK(Driver.DSPVersion == s.machine.card.dsp_version, "DSP version");
    fuzz::RunProgram([] { pc::Halt(0); }, {0});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::CopyBuiltGame();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::map<std::string, std::string> values;
    size_t at = 0;
    for (const char* name : kNames) {
        if (at > bytes.size()) break;
        size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos) end = bytes.size();
        std::string value(bytes.substr(at, end - at));
        value = value.substr(0, value.find('\0'));   // no environment value holds a NUL
        if (!value.empty()) values[name] = value;
        at = end + 1;
    }
    const std::string input = fuzz::Printable(bytes);

    std::string error;
    const auto settings = host::ReadHostSettings(
        [&](const char* name) -> const char* {
            const auto it = values.find(name);
            return it == values.end() ? nullptr : it->second.c_str();
        },
        error);
    if (!settings) {
        bool names_one = false;
        for (const auto& [name, value] : values) {
            names_one = names_one || error.rfind(name + ":", 0) == 0;
        }
        FUZZ_CHECK(names_one, "the refusal names no variable that was set: " + error);
        return 0;
    }
    CheckRanges(*settings, input);
    if (settings->machine.card.present) CheckCardFound(*settings, input);

    host::HostSettings run = *settings;
    run.dir = fuzz::GameDir();
    run.video = host::VideoKind::None;
    if (run.audio == host::AudioKind::Device) run.audio = host::AudioKind::None;
    if (run.audio == host::AudioKind::Wav) run.audio_path = fuzz::GameDir() + "/capture.wav";
    run.input_path.clear();
    if (!run.record_path.empty()) run.record_path = fuzz::GameDir() + "/record.txt";
    if (!run.frames_path.empty()) run.frames_path = fuzz::GameDir() + "/frames.log";
    host::Script script;
    FUZZ_CHECK(host::ParseScript(kStartAndExit, script, error), error);
    const int code = fuzz::RunGameHeadless(run, std::move(script));
    if (code == kHeapOverflow) {
        FUZZ_CHECK(run.machine.heap_kb < kLeastHeapKb, "heap overflow with a heap of " + std::to_string(run.machine.heap_kb));
    } else {
        FUZZ_CHECK(code == 0, "the game ended with " + std::to_string(code) + " on " + input);
    }
    return 0;
}
