/*
 * Carries the host settings over into a machine configuration, runs the game on a headless session
 * and takes the exit code from the ProgramExit exception, clearing the sound state before and
 * after so that nothing of it passes between runs in one process.
 */
#include "game_run.h"

#include <string>

#include "fuzz_support.h"
#include "host/session/headless_host.h"
#include "platform/runtime.h"
#include "shell/startup.h"
#include "sound/cues.h"

namespace fuzz {

int RunGameHeadless(const host::HostSettings& settings, host::Script script) {
    pc::MachineConfig config;
    config.game_dir = settings.dir;
    config.heap_kb = settings.machine.heap_kb;
    config.xms_present = settings.machine.xms_present;
    config.xms_kb = settings.machine.xms_kb;
    config.card = settings.machine.card;
    if (settings.machine.card.present) config.environment.emplace_back("BLASTER", host::BlasterFor(settings.machine.card));

    host::HostSession session(std::make_unique<host::HeadlessPart>());
    std::string error;
    if (!session.Open(settings, std::move(script), error)) Fail("the headless host did not open", error);
    ResetSoundState();
    pc::Boot(config, &session);
    int code = 0;
    try {
        KorveltMain();
        // Fail aborts the process, so a plain return from the game is never reported as exit code
        // 0.
        Fail("the program returned without ending");
    } catch (const pc::ProgramExit& exit) {
        code = exit.code;
    }
    session.Finish(code);
    pc::Shutdown();
    ResetSoundState();
    return code;
}

}  // namespace fuzz
