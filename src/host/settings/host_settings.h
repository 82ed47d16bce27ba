// The host settings: what the program runs with, from the environment, the config file and
// the command line (each setting is described once, in setting_table.h).
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/settings/bot_choice.h"
#include "platform/machine.h"

namespace host {

enum class VideoKind : uint8_t { Window, None };
enum class AudioKind : uint8_t { Device, None, Wav };
enum class ScaleKind : uint8_t { Aspect, Integer };

// The machine a session runs: the PC's shape (KORVELT_CARD, KORVELT_XMS_KB, KORVELT_HEAP_KB)
// and the time of day its clock starts at (KORVELT_CLOCK, headless). A recording's header
// carries it whole, so that a replay runs on the machine it was recorded on.
struct Machine : pc::MachineShape {
    uint32_t clock_hundredths = 0;
};

struct HostSettings {
    std::string dir;               // KORVELT_DIR, "" when unset
    VideoKind video = VideoKind::Window;
    AudioKind audio = AudioKind::Device;
    std::string audio_path;        // wav:PATH
    std::string input_path;        // KORVELT_INPUT
    std::string record_path;       // KORVELT_RECORD ("auto": capture/replay-<date>.txt)
    std::string record_header;     // written at the top of the recording
    std::string frames_path;       // KORVELT_FRAMES
    Machine machine;
    uint32_t frame_ms = 10;        // KORVELT_FRAME_MS
    bool realtime = false;         // KORVELT_REALTIME: the headless clock is the real one
    ScaleKind scale = ScaleKind::Aspect;   // KORVELT_SCALE (window only)
    std::string window_keys;       // KORVELT_WINDOW_KEYS: keys typed into the window (tests)
    std::string window_pads;       // KORVELT_WINDOW_PADS: virtual gamepads worked (tests)
    std::string latency_path;      // KORVELT_LATENCY_LOG: timed key, frame and sound events (window)
    bool replay = false;           // the input is a replay: its shots are not taken
    BotChoice bot;                 // KORVELT_BOT: the computer player, off by default
    // The window's comforts (config file, environment or command line).
    bool fullscreen = false;       // KORVELT_FULLSCREEN
    int window_width = 960;        // KORVELT_WINDOW_SIZE
    int window_height = 720;
    bool window_placed = false;    // KORVELT_WINDOW_PLACE: where the window opens, else centred
    int window_x = 0, window_y = 0;
    int volume_percent = 100;      // KORVELT_VOLUME, 0 to 200
    bool muted = false;            // KORVELT_MUTE
    bool vsync = false;            // KORVELT_VSYNC: frames presented at the display's refresh
    bool high_dpi = false;         // KORVELT_HIGH_DPI: the window in the display's own pixels
    bool pause_on_focus_loss = false;   // KORVELT_PAUSE_ON_FOCUS_LOSS (never online)
    // Key settings by name ("blue_up", "key_pause"): the physical key's name. Only those
    // set are here; the others keep their defaults.
    std::vector<std::pair<std::string, std::string>> keys;
    std::string config_path;       // the config file read, "" when none
    std::string net;               // KORVELT_NET: host[:PORT] or join:HOST[:PORT]
    uint32_t net_delay_ms = 0;     // KORVELT_NET_DELAY_MS: held back before each message (tests)
    // KORVELT_NET_INPUT_DELAY: frames this side's keys wait in a match; kAutoInputDelay: chosen
    // from the round trip.
    static constexpr uint32_t kAutoInputDelay = UINT32_MAX;
    uint32_t net_input_delay = kAutoInputDelay;
    uint32_t net_stall_ms = 5000;      // KORVELT_NET_STALL_MS: silence that shows the wait
    uint32_t net_give_up_ms = 30000;   // KORVELT_NET_GIVE_UP_MS: silence that ends the game
    uint32_t net_corrupt_frame = 0;   // KORVELT_NET_CORRUPT_FRAME: this frame's CRC sent wrong (tests)
    std::string net_stats_path;       // KORVELT_NET_STATS: the matches' rollbacks, written at the end
};

// KORVELT_RECORD=auto names a file of its own in the game directory's capture/.
constexpr const char* kRecordAuto = "auto";

// Reads a variable: its value, or nullptr when it is not set.
using EnvLookup = std::function<const char*(const char* name)>;

// Reads every setting of the table from the environment. A bad value gives nullopt and sets
// error to one line naming the variable and what is wrong with it.
std::optional<HostSettings> ReadHostSettings(const EnvLookup& env, std::string& error);

// Reads "1", "yes", "on", "true" / "0", "no", "off", "false".
bool ParseSwitch(const std::string& text, bool& value);

// Parses "A220 I7 D1 H5 V4.05" (H may be left out) or "none", and writes it back.
bool ParseCard(const std::string& text, pc::SoundCardConfig& card);
std::string FormatCard(const pc::SoundCardConfig& card);
// The BLASTER value a PC with this card installed would have: "A220 I7 D1 H5 T6".
std::string BlasterFor(const pc::SoundCardConfig& card);

// The largest heap conventional memory holds: from 1000:0000 up to the video window.
constexpr uint32_t kMaxHeapKb = (0xA0000 - 0x10000) / 1024;
// The most free extended memory an XMS driver reports.
constexpr uint32_t kMaxXmsKb = 65535u * 64u;

// A machine's card and memory as another side gave them, held to the ranges of the same
// settings made here: "" when they may be used, else the first that may not, named with
// its range ("a heap of 0 KB (1 to 576)").
std::string CheckMachine(const pc::MachineShape& shape);

}  // namespace host
