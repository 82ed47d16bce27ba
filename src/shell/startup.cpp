#include "shell/startup.h"

#include "graphics/sprites.h"
#include "graphics/video.h"
#include "platform/console.h"
#include "platform/runtime.h"
#include "shell/menu.h"
#include "shell/settings.h"
#include "sound/cues.h"
#include "sound/driver.h"

void KorveltMain() {
    // Program initialisation: the card driver's exit procedure comes before anything else.
    MixerInit();

    pc::ClrScr();
    SoundOn = 1;
    StartSoundCard();
    if (SoundOn == 1) LoadSounds();

    pc::WriteLn("Loading images...");
    AllocateScreenBuffers();
    LoadSprites();
    ReadSettings();
    ReadHighScores();

    pc::Write("Press any key...");
    // An extended key leaves its scan code behind: the menu reads it as its first key.
    pc::ReadKey();

    SetGraphicsMode();
    RunMenu();

    WriteSettings();
    WriteHighScores();
    if (SoundOn == 1) {
        StopSoundCard();
        FreeSounds();
    }
    ReleaseScreenBuffers();
    SetTextMode();
    pc::Halt(0);   // the exit procedures (SoundExit, MixerExit) run as the program ends
}
