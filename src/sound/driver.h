// The Sound Blaster driver.
#pragma once

void MixerInit();   // first thing at program start: installs MixerExit
