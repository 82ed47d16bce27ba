// The game's side of sound: start-up and its report, the five sounds, shutdown.
#pragma once
#include <cstdint>
#include <string>

struct Sound;

extern uint8_t SoundOn;   // 1 while sound is in use; every cue tests it

extern Sound* MortoSound;
extern Sound* CreaSound;
extern Sound* SparoSound;
extern Sound* MenuSound;
extern Sound* MinaSound;

void StartSoundCard();
void LoadSounds();
void StopSoundCard();
void FreeSounds();
