// Placeholder until the sprite loader lands.
#include "graphics/sprites.h"

void LoadSprites() {}
