// Placeholders until the sound subsystem lands: the program runs silently.
#include "sound/cues.h"
#include "sound/driver.h"
#include "sound/mixer.h"

uint8_t SoundOn = 0;
Sound* MortoSound = nullptr;
Sound* CreaSound = nullptr;
Sound* SparoSound = nullptr;
Sound* MenuSound = nullptr;
Sound* MinaSound = nullptr;

void MixerInit() {}
void StartSoundCard() { SoundOn = 0; }
void LoadSounds() {}
void StopSoundCard() {}
void FreeSounds() {}
bool StartSound(Sound*, uint8_t, bool) { return false; }
void StopSound(uint8_t) {}
