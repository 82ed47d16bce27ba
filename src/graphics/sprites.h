// Sprite files and sprite drawing.
#pragma once

void LoadSprites();   // all 35 sprite files, in the table's order
