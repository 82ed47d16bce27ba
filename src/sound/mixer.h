// The eight-voice mixer.
#pragma once
#include <cstdint>

struct Sound;

bool StartSound(Sound* sound, uint8_t tag, bool loop);
void StopSound(uint8_t tag);
