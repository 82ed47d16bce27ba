/*
 * Storage for the match settings; the three numbers start at zero.
 */
#include "match/options.h"

pc::ShortString<MapNameLength> MapName;
uint8_t GameMode = 0;
uint8_t GameSpeed = 0;
int16_t InsectRate = 0;
