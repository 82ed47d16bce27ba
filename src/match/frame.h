// Frame drawing: composes the match frame in ScreenBuffer, hatches ripe squares, and shows it.
#pragma once

// Age at which a hatching square becomes an insect.
constexpr int HatchAge = 26;

void DrawFrame();
