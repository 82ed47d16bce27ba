// Sound start-up with its report, the five sounds, the cues and the shutdown.
#include "sound/cues.h"

#include "platform/console.h"
#include "platform/runtime.h"
#include "sound/driver.h"
#include "sound/mixer.h"
#include "sound/resource.h"
#include "sound/settings.h"
#include "sound/xms.h"

// Decides at start-up whether the game has sound, loads the five sounds and plays them as cues.
// StartSoundCard comes first and LoadSounds after it; a step that fails prints the reason and
// clears SoundOn, which turns later cues into no-ops. A successful LoadSounds puts SoundExit in
// front of the exit procedure installed before it. At a normal shutdown StopSoundCard precedes
// FreeSounds, so the mixer has stopped before its sounds are released.
uint8_t SoundOn = 0;
Sound* MortoSound = nullptr;
Sound* CreaSound = nullptr;
Sound* SparoSound = nullptr;
Sound* MenuSound = nullptr;
Sound* MinaSound = nullptr;

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";
constexpr uint16_t LeastFreeKB = 60;

pc::ExitProcedure PreviousExit = nullptr;

// The five in their fixed order: loading, freeing and the exit procedure all follow it.
Sound** const Sounds[] = {&MortoSound, &CreaSound, &SparoSound, &MenuSound, &MinaSound};
// LoadSounds pairs this array with Sounds by index: Keys[2], "SPARO", fills SparoSound through
// Sounds[2]. A change of order has to be made in both.
const char* const Keys[] = {"MORTO", "CREA", "SPARO", "MENU", "MINA"};

void FreeAllSounds() {
    for (Sound** sound : Sounds) {
        // Slots that hold no sound are passed over.
        if (*sound != nullptr) FreeSound(*sound);
    }
    EndSharedBlock();
}

}  // namespace

std::string HexString(uint16_t value) {
    return {HexDigits[(value >> 8) & 0xF], HexDigits[(value >> 4) & 0xF], HexDigits[value & 0xF]};
}

// Expects SoundOn to be 1 on entry, as KorveltMain sets it, since this function only ever clears
// it. Without BLASTER settings the card is not probed, and the mixer starts only after both checks
// have passed.
void StartSoundCard() {
    if (!ReadBlasterSettings()) {
        pc::WriteLn("Error initializing:  Invalid or non-existant BLASTER environment variable");
        SoundOn = 0;
    }
    if (SoundOn == 1 && !InitSoundCard(SoundCardSettings.BaseIO, SoundCardSettings.IRQ,
                                       SoundCardSettings.DMA8, SoundCardSettings.DMA16)) {
        pc::WriteLn("Error initializing sound card");
        pc::WriteLn("Incorrect base IO address, sound card not installed, or broken");
        SoundOn = 0;
    }
    if (SoundOn != 1) return;
    pc::WriteLn("BaseIO=" + HexString(SoundCardSettings.BaseIO) + "h     IRQ" +
                std::to_string(SoundCardSettings.IRQ) + "     DMA8=" +
                std::to_string(SoundCardSettings.DMA8) + "     DMA16=" +
                std::to_string(SoundCardSettings.DMA16));
    // The version is held as major * 256 + minor: 4 and 13 give 1037, printed as 4.13.
    pc::WriteLn("DSP version " + std::to_string(Driver.DSPVersion / 256) + "." +
                std::to_string(Driver.DSPVersion % 256) + ":  " + (Driver.SixteenBit ? "16-bit, " : "8-bit, ") +
                (Driver.AutoInit ? "Auto-initialized" : "Single-cycle"));
    StartMixer();
}

// The mixer has already been started here. After a failure KorveltMain skips StopSoundCard, and
// MixerExit, which goes by CardReady and not by SoundOn, stops the card.
void LoadSounds() {
    if (!XMSInit()) {
        pc::WriteLn("Error initializing extended memory");
        pc::WriteLn("HIMEM.SYS must be installed");
        SoundOn = 0;
        return;
    }
    pc::WriteLn("Extended memory succesfully initialized");
    pc::WriteLn("Free XMS memory:  " + std::to_string(XMSFreeKB()) + "k  ");
    if (XMSFreeKB() < LeastFreeKB) {
        pc::WriteLn("Insufficient free XMS");
        pc::WriteLn("You are probably running KORVELT from the protected mode IDE");
        pc::WriteLn("Run it from the command line or read the documentation");
        SoundOn = 0;
        return;
    }
    pc::WriteLn("Loading sounds...");
    BeginSharedBlock();
    if (!OpenSoundResource("frandel.SND")) {
        pc::WriteLn("Error loading sound resource file");
        EndSharedBlock();
        SoundOn = 0;
        return;
    }
    for (int i = 0; i < 5; ++i) LoadSound(*Sounds[i], Keys[i]);
    CloseSoundResource();
    // Reached only when loading got this far; the early returns above leave the exit chain
    // untouched.
    PreviousExit = pc::ExitProc;
    pc::ExitProc = SoundExit;
}

void StopSoundCard() {
    StopMixer();
    ReleaseSoundCard();
    pc::WriteLn();
}

void FreeSounds() { FreeAllSounds(); }

void SoundExit() {
    // A program that stops on an error still has the card playing here (the driver's exit
    // procedure comes later): no voice may go on reading a sound that is being released.
    StopAllVoices();
    FreeAllSounds();
    pc::ExitProc = PreviousExit;
}

void PlayCue(Sound* sound, uint8_t tag) {
    if (SoundOn == 1 && sound != nullptr) StartSound(sound, tag, false);
}

void MenuKeyCue() {
    // PlayCue tests SoundOn itself; this test is for StopSound.
    if (SoundOn != 1) return;
    StopSound(MenuTag);
    PlayCue(MenuSound, MenuTag);
}

void ResetSoundState() {
    SoundOn = 0;
    // The pointers are only cleared, not passed to FreeSound.
    for (Sound** sound : Sounds) *sound = nullptr;
    PreviousExit = nullptr;
    SoundCardSettings = SoundCardSettingsRecord{};
    StopAllVoices();
    ExtendedMemory = XMSInterface{};
    Resource = SoundResource{};
    Mixer = MixerState{};
    Driver = SoundDriver{};
}
