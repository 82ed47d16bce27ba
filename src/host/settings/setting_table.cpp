#include "host/settings/setting_table.h"

#include <sstream>
#include <utility>

#include "host/settings/bot_choice.h"
#include "host/settings/window_keys.h"
#include "host/settings/key_names.h"
#include "host/settings/key_remap.h"
#include "host/settings/values.h"

namespace host {
namespace {

using Read = decltype(Setting::read);
using Write = decltype(Setting::write);

// A row: its default is what write makes of the settings' own defaults.
Setting Row(const char* name, const char* key, std::string values, std::string expected,
            const char* help, Read read, Write write) {
    Setting row{name, key, std::move(values), "", help, std::move(expected), std::move(read), std::move(write)};
    if (row.write) row.fallback = row.write(HostSettings{});
    return row;
}

// A path or a word taken as it is, with no default.
Setting Text(const char* name, const char* values, const char* help, std::string HostSettings::*field) {
    Setting row = Row(name, "", values, "", help,
                      [field](const std::string& value, HostSettings& s, std::string&) { s.*field = value; return true; },
                      [field](const HostSettings& s) { return s.*field; });
    row.fallback.clear();
    return row;
}

// A whole number from lo to hi; unit follows the range in a bad value's message (" ms").
// values: how --help shows it, lo..hi unless given.
template <class Field>
Setting Number(const char* name, const char* key, uint32_t lo, uint32_t hi, const char* unit,
               const char* help, Field field, const char* values = nullptr) {
    const std::string range = std::to_string(lo) + ".." + std::to_string(hi);
    return Row(name, key, values != nullptr ? values : range,
               std::to_string(lo) + " to " + std::to_string(hi) + unit, help,
               [lo, hi, field](const std::string& value, HostSettings& s, std::string&) {
                   uint32_t n = 0;
                   if (!ParseNumber(value, n) || n < lo || n > hi) return false;
                   field(s) = decltype(+field(s))(n);
                   return true;
               },
               [field](const HostSettings& s) { return std::to_string(field(s)); });
}

// One of a few words, each a value of the field.
template <class T>
Setting Choice(const char* name, const char* key, std::vector<std::pair<const char*, T>> words,
               const char* help, T HostSettings::*field) {
    std::string values, expected;
    for (size_t i = 0; i < words.size(); ++i) {
        values += (i > 0 ? "|" : "") + std::string(words[i].first);
        expected += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + std::string(words[i].first);
    }
    return Row(name, key, values, expected, help,
               [words, field](const std::string& value, HostSettings& s, std::string&) {
                   for (const auto& [word, meant] : words) {
                       if (value == word) {
                           s.*field = meant;
                           return true;
                       }
                   }
                   return false;
               },
               [words, field](const HostSettings& s) {
                   for (const auto& [word, meant] : words) {
                       if (s.*field == meant) return std::string(word);
                   }
                   return std::string();
               });
}

// yes or no (and the other words ParseSwitch takes).
Setting Switch(const char* name, const char* key, const char* help, bool HostSettings::*field) {
    return Row(name, key, "yes|no", "yes or no", help,
               [field](const std::string& value, HostSettings& s, std::string&) { return ParseSwitch(value, s.*field); },
               [field](const HostSettings& s) { return std::string(s.*field ? "yes" : "no"); });
}

// A key setting: the name of the physical key that does it, kept with the others in keys.
Setting Key(const char* setting, const char* key, const char* help, std::string expected,
            bool (*takes)(const std::string& name)) {
    Setting row = Row(setting, setting, "KEY", std::move(expected), help,
                      [setting, takes](const std::string& value, HostSettings& s, std::string&) {
                          if (!takes(value)) return false;
                          s.keys.emplace_back(setting, value);
                          return true;
                      },
                      [setting, key](const HostSettings& s) {
                          std::string named = key;
                          for (const auto& [name, value] : s.keys) {
                              if (name == setting) named = value;
                          }
                          return named;
                      });
    return row;
}

// ---- the rows, by what they concern ----

// The session's files: the game directory, the input, the recording and the logs.
void FileRows(std::vector<Setting>& rows) {
    Setting dir = Text("KORVELT_DIR", "PATH", "the game directory (the DOS current directory)", &HostSettings::dir);
    dir.fallback = "the user's folder";
    rows.push_back(dir);
    rows.push_back(Choice<VideoKind>(
        "KORVELT_VIDEO", "", {{"window", VideoKind::Window}, {"none", VideoKind::None}},
        "none: headless, no window", &HostSettings::video));
    // After the video: headless, there is no device, and frames take no time.
    Setting& video = rows.back();
    video.read = [choose = video.read](const std::string& value, HostSettings& s, std::string& expected) {
        if (!choose(value, s, expected)) return false;
        if (s.video == VideoKind::None) {
            s.audio = AudioKind::None;
            s.frame_ms = 0;
        }
        return true;
    };
    Setting audio = Row("KORVELT_AUDIO", "", "device|none|wav:PATH", "device, none or wav:PATH",
                        "where the sound card's output goes; wav:PATH writes it into a WAV file too",
                        [](const std::string& value, HostSettings& s, std::string& expected) {
                            const bool headless = s.video == VideoKind::None;
                            if (value == "device" && !headless) s.audio = AudioKind::Device;
                            else if (value == "none") s.audio = AudioKind::None;
                            else if (value.rfind("wav:", 0) == 0 && value.size() > 4) {
                                s.audio = AudioKind::Wav;
                                s.audio_path = value.substr(4);
                            } else {
                                // Headless there is no device to name.
                                if (headless) expected = "none or wav:PATH without a window";
                                return false;
                            }
                            return true;
                        },
                        nullptr);
    audio.fallback = "device (none headless)";
    rows.push_back(audio);
    rows.push_back(Text("KORVELT_INPUT", "PATH", "an input script or a recording to play", &HostSettings::input_path));
    rows.push_back(Text("KORVELT_RECORD", "PATH|auto",
                        "records this session's input; auto: capture/replay-<date>-<time>.txt",
                        &HostSettings::record_path));
    rows.push_back(Text("KORVELT_FRAMES", "PATH", "the frame log: one line per frame, its count and CRC-32",
                        &HostSettings::frames_path));
    rows.push_back(Row("KORVELT_CLOCK", "", "HH:MM:SS.CC", "HH:MM:SS.CC", "the headless clock's start",
                       [](const std::string& value, HostSettings& s, std::string&) {
                           return ParseTimeOfDay(value, s.machine.clock_hundredths);
                       },
                       [](const HostSettings& s) { return FormatTimeOfDay(s.machine.clock_hundredths); }));
}

// The window's comforts.
void WindowRows(std::vector<Setting>& rows) {
    rows.push_back(Switch("KORVELT_FULLSCREEN", "fullscreen",
                          "full screen; F11 switches it, and the config file remembers it", &HostSettings::fullscreen));
    rows.push_back(Choice<ScaleKind>(
        "KORVELT_SCALE", "scale", {{"aspect", ScaleKind::Aspect}, {"integer", ScaleKind::Integer}},
        "aspect: 4:3, pixels 1.2 times as high as wide; integer: square pixels, whole multiples",
        &HostSettings::scale));
    rows.push_back(Row("KORVELT_WINDOW_SIZE", "window_size", "WIDTHxHEIGHT", "WIDTHxHEIGHT, at least 320x200",
                       "the window's size at start; the window's last size is written here",
                       [](const std::string& value, HostSettings& s, std::string&) {
                           const size_t x = value.find('x');
                           uint32_t w = 0, h = 0;
                           if (x == std::string::npos || !ParseNumber(value.substr(0, x), w) ||
                               !ParseNumber(value.substr(x + 1), h) || w < 320 || h < 200 || w > 16384 ||
                               h > 16384)
                               return false;
                           s.window_width = int(w);
                           s.window_height = int(h);
                           return true;
                       },
                       [](const HostSettings& s) {
                           return std::to_string(s.window_width) + "x" + std::to_string(s.window_height);
                       }));
    rows.push_back(Row("KORVELT_WINDOW_PLACE", "window_place", "X,Y|centred",
                       "X,Y: the window's top left corner on the desktop, or centred",
                       "where the window opens on the desktop; its last place is written here",
                       [](const std::string& value, HostSettings& s, std::string&) {
                           if (value == "centred") {
                               s.window_placed = false;
                               return true;
                           }
                           const size_t comma = value.find(',');
                           if (comma == std::string::npos) return false;
                           const auto coordinate = [](std::string text, int& out) {
                               const bool negative = !text.empty() && text[0] == '-';
                               uint32_t n = 0;
                               if (!ParseNumber(negative ? text.substr(1) : text, n) || n > 65535) return false;
                               out = negative ? -int(n) : int(n);
                               return true;
                           };
                           if (!coordinate(value.substr(0, comma), s.window_x) ||
                               !coordinate(value.substr(comma + 1), s.window_y))
                               return false;
                           s.window_placed = true;
                           return true;
                       },
                       [](const HostSettings& s) {
                           return s.window_placed ? std::to_string(s.window_x) + "," + std::to_string(s.window_y)
                                                  : std::string("centred");
                       }));
    rows.push_back(Number("KORVELT_VOLUME", "volume", 0, 200, " (percent)",
                          "the volume in percent (F8 and F9 change it)",
                          [](auto& s) -> auto& { return s.volume_percent; }));
    rows.push_back(Switch("KORVELT_MUTE", "mute", "no sound from the device (F7 switches it)", &HostSettings::muted));
    rows.push_back(Switch("KORVELT_VSYNC", "vsync",
                          "frames shown in step with the display's refresh (no tearing, a little later)",
                          &HostSettings::vsync));
    rows.push_back(Switch("KORVELT_HIGH_DPI", "high_dpi",
                          "the window in the display's own pixels where the desktop scales windows",
                          &HostSettings::high_dpi));
    rows.push_back(Switch("KORVELT_PAUSE_ON_FOCUS_LOSS", "pause_on_focus_loss",
                          "the game pauses while the window is not in front (never in online play)",
                          &HostSettings::pause_on_focus_loss));
}

// The PC the program runs on, and its pace.
void MachineRows(std::vector<Setting>& rows) {
    const std::string card = FormatCard(pc::SoundCardConfig{});
    rows.push_back(Row("KORVELT_CARD", "card", "none|" + card, "none, or a card as " + card,
                       "the emulated sound card: port, IRQ, DMA, 16-bit DMA, DSP version; none: no card",
                       [](const std::string& value, HostSettings& s, std::string&) { return ParseCard(value, s.machine.card); },
                       [](const HostSettings& s) { return FormatCard(s.machine.card); }));
    rows.push_back(Row("KORVELT_XMS_KB", "xms_kb", "none|KB", "none or the free extended memory in KB",
                       "the free extended memory in KB; none: no XMS driver",
                       [](const std::string& value, HostSettings& s, std::string&) {
                           uint32_t kb = 0;
                           if (value == "none") s.machine.xms_present = false;
                           else if (ParseNumber(value, kb) && kb <= kMaxXmsKb) s.machine.xms_present = true;
                           else return false;
                           s.machine.xms_kb = kb;
                           return true;
                       },
                       [](const HostSettings& s) {
                           return s.machine.xms_present ? std::to_string(s.machine.xms_kb) : std::string("none");
                       }));
    rows.push_back(Number("KORVELT_HEAP_KB", "heap_kb", 1, kMaxHeapKb, "", "the program's heap in KB",
                          [](auto& s) -> auto& { return s.machine.heap_kb; }));
    rows.push_back(Number("KORVELT_FRAME_MS", "frame_ms", 0, 10000, " ms", "the least time of one frame (0 headless)",
                          [](auto& s) -> auto& { return s.frame_ms; }, "MS"));
    rows.push_back(Choice<bool>("KORVELT_REALTIME", "", {{"0", false}, {"1", true}},
                                "1: the headless clock is the real one", &HostSettings::realtime));
}

// What tests work the window with, and where the config file is.
void TestRows(std::vector<Setting>& rows) {
    Setting keys = Text("KORVELT_WINDOW_KEYS", "KEYS", "keys typed into the window, for tests", &HostSettings::window_keys);
    keys.expected = "key names, frame to wait for one, ms:N to wait N ms, size:WxH, place:X,Y";
    keys.read = [](const std::string& value, HostSettings& s, std::string&) {
        std::istringstream words(value);
        for (std::string word; words >> word;) {
            uint32_t ms = 0;
            const bool pause = word.rfind("ms:", 0) == 0 && ParseNumber(word.substr(3), ms);
            // The player resizing or moving the window.
            const size_t by = word.find_first_of("x,");
            const bool placing = (word.rfind("size:", 0) == 0 || word.rfind("place:", 0) == 0) &&
                                 by != std::string::npos && word.find(':') < by;
            if (word != "frame" && !pause && !placing && UsageForName(word) == kNoKey &&
                WindowKeyUsage(word) == kNoKey)
                return false;
        }
        s.window_keys = value;
        return true;
    };
    rows.push_back(keys);
    // Checked by the window host, which knows the pads' button and axis names.
    rows.push_back(Text("KORVELT_WINDOW_PADS", "WORDS", "virtual gamepads worked in the window, for tests",
                        &HostSettings::window_pads));
    rows.push_back(Text("KORVELT_LATENCY_LOG", "PATH", "a log of timed key, frame and sound events (window)",
                        &HostSettings::latency_path));
    // Read before the others, to find the file they may come from.
    rows.push_back(Row("KORVELT_CONFIG", "", "PATH|none", "", "the config file; none: no file", nullptr, nullptr));
}

// The computer player: which colour it plays, at which level.
void BotRows(std::vector<Setting>& rows) {
    rows.push_back(Row("KORVELT_BOT", "bot", "none|red|blue[:easy|normal|hard]",
                       "none, red or blue, with :easy, :normal or :hard",
                       "a computer player plays that colour, at that level (normal when left out); offline only",
                       [](const std::string& value, HostSettings& s, std::string&) { return ParseBot(value, s.bot); },
                       [](const HostSettings& s) {
                           if (!s.bot.on) return std::string("none");
                           return std::string(s.bot.player == 0 ? "blue" : "red") + ":" + BotLevelName(s.bot.level);
                       }));
}

// Online play.
void NetRows(std::vector<Setting>& rows) {
    Setting net = Text("KORVELT_NET", "host[:[ADDRESS:]PORT]|join:HOST[:PORT]",
                       "online play: waits for a player (on every address, or on one), or joins one",
                       &HostSettings::net);
    net.expected = "host, host:PORT, host:ADDRESS:PORT, join:HOST or join:HOST:PORT";
    net.read = [](const std::string& value, HostSettings& s, std::string&) {
        net::NetTarget target;
        if (!net::ParseNetTarget(value, target)) return false;
        s.net = value;
        return true;
    };
    rows.push_back(net);
    rows.push_back(Row("KORVELT_NET_INPUT_DELAY", "net_delay", "auto|0..8", "auto, or 0 to 8",
                       "frames this side's keys wait before a match takes them (auto: none unless the "
                       "round trip is long)",
                       [](const std::string& value, HostSettings& s, std::string&) {
                           uint32_t n = 0;
                           if (value == "auto") n = HostSettings::kAutoInputDelay;
                           else if (!ParseNumber(value, n) || n > 8) return false;
                           s.net_input_delay = n;
                           return true;
                       },
                       [](const HostSettings& s) {
                           return s.net_input_delay == HostSettings::kAutoInputDelay
                                      ? std::string("auto")
                                      : std::to_string(s.net_input_delay);
                       }));
    rows.push_back(Number("KORVELT_NET_DELAY_MS", "", 0, 10000, " ms",
                          "each message sent over the network held back this long, for tests",
                          [](auto& s) -> auto& { return s.net_delay_ms; }));
    // Tests shorten the waits of a silent connection; the stall comes before the end.
    rows.push_back(Number("KORVELT_NET_STALL_MS", "", 1, 600000, " ms",
                          "silence from the other player that shows \"waiting for the other player\"",
                          [](auto& s) -> auto& { return s.net_stall_ms; }, "MS"));
    rows.push_back(Number("KORVELT_NET_GIVE_UP_MS", "", 1, 600000, " ms",
                          "silence from the other player that ends the game",
                          [](auto& s) -> auto& { return s.net_give_up_ms; }, "MS"));
    Setting corrupt = Number("KORVELT_NET_CORRUPT_FRAME", "", 0, UINT32_MAX, "",
                             "this frame's CRC sent wrong, for tests",
                             [](auto& s) -> auto& { return s.net_corrupt_frame; }, "FRAME");
    corrupt.expected = "a frame number";
    corrupt.fallback.clear();
    rows.push_back(corrupt);
    rows.push_back(Text("KORVELT_NET_STATS", "PATH",
                        "the online matches' frames and rollbacks written there at the end, for tests and "
                        "the benchmark",
                        &HostSettings::net_stats_path));
}

// The players' keys and the window's own.
void KeyRows(std::vector<Setting>& rows) {
    for (const PlayerKeyInfo& info : PlayerKeyTable()) {
        rows.push_back(Key(info.setting, info.key, info.help, "a key's name: A..Z, 0..9, Space, Up, RCtrl, KP8...",
                           [](const std::string& name) {
                               return UsageForName(name) != kNoKey && PcKeyForUsage(UsageForName(name)).has_value();
                           }));
    }
    for (const WindowKeyInfo& info : WindowKeyTable()) {
        rows.push_back(Key(info.setting, info.key, info.help, kWindowKeyNames,
                           [](const std::string& name) { return WindowKeyUsage(name) != kNoKey; }));
    }
}

std::vector<Setting> MakeSettingTable() {
    std::vector<Setting> rows;
    FileRows(rows);
    WindowRows(rows);
    MachineRows(rows);
    TestRows(rows);
    BotRows(rows);
    NetRows(rows);
    KeyRows(rows);
    return rows;
}

}  // namespace

const std::vector<Setting>& SettingTable() {
    static const std::vector<Setting> table = MakeSettingTable();
    return table;
}

const Setting* SettingNamed(const std::string& name) {
    for (const Setting& setting : SettingTable()) {
        if (setting.name == name) return &setting;
    }
    return nullptr;
}

const Setting* SettingByKey(const std::string& key) {
    for (const Setting& setting : SettingTable()) {
        if (!setting.key.empty() && setting.key == key) return &setting;
    }
    return nullptr;
}

bool ReadSetting(const Setting& setting, const std::string& value, HostSettings& settings,
                 std::string& error) {
    std::string expected = setting.expected;
    if (!setting.read || setting.read(value, settings, expected)) return true;
    error = "bad value " + QuoteValue(value) + " (" + expected + ")";
    return false;
}

std::string SettingText(const Setting& setting, const HostSettings& settings) {
    return setting.write ? setting.write(settings) : std::string();
}

}  // namespace host
