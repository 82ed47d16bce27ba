// The game's side of sound: start-up and its report, the five sounds, shutdown.
#pragma once
#include <cstdint>
#include <string>

struct Sound;

extern uint8_t SoundOn;   // 1 while sound is in use; every cue tests it

constexpr uint8_t MenuTag = 0;   // the voice tag of the menu sound

extern Sound* MortoSound;   // a death
extern Sound* CreaSound;    // hatching squares placed
extern Sound* SparoSound;   // a mine bursts
extern Sound* MenuSound;    // menu keys and confirmations
extern Sound* MinaSound;    // a mine is laid

void StartSoundCard();
void LoadSounds();
void StopSoundCard();
void FreeSounds();
void SoundExit();
// The three hexadecimal digits of bits 0-11, upper case (220h and 1220h both give "220").
std::string HexString(uint16_t value);

// A cue: starts sound on a free voice with tag when sound is on and the sound is loaded.
// The one way the game starts a sound.
void PlayCue(Sound* sound, uint8_t tag);
// The menu's cue for each key value it reads: the menu sound starts again from the top.
void MenuKeyCue();

// Puts every part of the sound subsystem back to its state before the program starts
// (tests run many programs in one process).
void ResetSoundState();
