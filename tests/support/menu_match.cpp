#include "support/menu_match.h"

#include "platform/machine.h"
#include "shell/startup.h"
#include "sound/cues.h"

namespace support {

void AnswerConsoleRead(std::span<const uint8_t> keys, size_t& next) {
    if (next == keys.size()) pc::EndProgram(255);
    const uint8_t key = keys[next++];
    pc::FeedKeyboard(key);
    pc::FeedKeyboard(uint8_t(key | 0x80));
}

std::string OpenMapOptions(int mode, int frame_ms, int insect_rate) {
    return "OPEN.MAP\r\n" + std::to_string(mode) + "\r\nscarlet\r\nindigo\r\n" + std::to_string(frame_ms) +
           "\r\n" + std::to_string(insect_rate) + "\r\n";
}

int RunGameWithCard(const std::string& game_dir, pc::Host& host) {
    pc::MachineConfig config;
    config.game_dir = game_dir;
    config.environment = {{"BLASTER", "A220 I7 D1 H5 T6"}};
    pc::Boot(config, &host);
    // The sound cues' state outlives a boot: each run starts and leaves it fresh.
    ResetSoundState();
    const int code = pc::RunProgram(KorveltMain);
    ResetSoundState();
    pc::Shutdown();
    return code;
}

}  // namespace support
