// Boots the virtual PC: memory, vector table, BIOS, PIC, keyboard controller, console,
// DOS, clock and the optional devices (sound card, DMA, XMS driver).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host.h"
#include "platform/sound_blaster.h"

namespace pc {

struct MachineConfig {
    // The DOS current directory: game_dir, where files are created and looked up first,
    // laid over read_only_dirs, looked up after it in their order and never written.
    std::string game_dir;
    std::vector<std::string> read_only_dirs;
    uint32_t heap_kb = 512;
    bool xms_present = true;
    uint32_t xms_kb = 16384;
    SoundCardConfig card;
    std::vector<std::pair<std::string, std::string>> environment;
};

void Boot(const MachineConfig& config, Host* host);
// Tears down what Boot set up (tests boot many machines in one process).
void Shutdown();

}  // namespace pc
