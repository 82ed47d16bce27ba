#include "host/settings/options.h"

#include <getopt.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "host/settings/window_keys.h"
#include "host/settings/key_remap.h"

namespace host {
namespace fs = std::filesystem;

namespace {

constexpr int kUsageError = 2;

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Checks one value of one setting alone, as the settings' defaults have it.
bool CheckValue(const Setting& setting, const std::string& value, std::string& error) {
    HostSettings scratch;
    return ReadSetting(setting, value, scratch, error);
}

struct ConfigEntry {
    std::string value;
    int line = 0;
};

// key = value lines; # starts a comment line. False, with error naming file:line, on a
// line that is not a setting of the file.
bool ReadConfig(const std::string& path, std::map<std::string, ConfigEntry>& entries,
                std::string& error) {
    std::ifstream in(path);
    if (!in) return true;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string where = path + ":" + std::to_string(number);
        const std::string text = Trim(line);
        if (text.empty() || text[0] == '#' || text[0] == ';') continue;
        const size_t equals = text.find('=');
        if (equals == std::string::npos) {
            error = where + ": not a setting (key = value): '" + text + "'";
            return false;
        }
        const std::string key = Trim(text.substr(0, equals));
        const std::string value = Trim(text.substr(equals + 1));
        const Setting* info = SettingByKey(key);
        if (info == nullptr) {
            error = where + ": unknown setting '" + key + "'";
            return false;
        }
        if (!CheckValue(*info, value, error)) {
            error = where + ": " + key + ": " + error;
            return false;
        }
        entries[info->name] = {value, number};
    }
    return true;
}

std::string Usage() { return "Try 'korvelt --help' for the options."; }

}  // namespace

const std::vector<OptionInfo>& OptionTable() {
    static const std::vector<OptionInfo> table = {
        {"help", 'h', OptionArg::None, nullptr, nullptr, nullptr, "this help, then ends"},
        {"version", 0, OptionArg::None, nullptr, nullptr, nullptr, "the program's version, then ends"},
        {"fullscreen", 0, OptionArg::None, nullptr, "KORVELT_FULLSCREEN", "yes", "starts in full screen"},
        {"window", 0, OptionArg::None, nullptr, "KORVELT_FULLSCREEN", "no", "starts in a window"},
        {"scale", 0, OptionArg::Required, "aspect|integer", "KORVELT_SCALE", nullptr,
         "how the picture fills the window"},
        {"dir", 0, OptionArg::Required, "PATH", "KORVELT_DIR", nullptr, "the game directory, this folder only"},
        {"record", 0, OptionArg::Optional, "PATH", "KORVELT_RECORD", "auto",
         "records the session (without a PATH: into capture/)"},
        {"play", 0, OptionArg::Required, "PATH", "KORVELT_INPUT", nullptr, "plays a recording back"},
        {"headless", 0, OptionArg::None, nullptr, "KORVELT_VIDEO", "none", "no window, no sound device"},
        {"no-sound", 0, OptionArg::None, nullptr, "KORVELT_AUDIO", "none", "no sound device"},
        {"config", 0, OptionArg::Required, "PATH", "KORVELT_CONFIG", nullptr,
         "another config file (none: no file)"},
        {"bot", 0, OptionArg::Required, "red|blue[:LEVEL]", "KORVELT_BOT", nullptr,
         "a computer player plays that colour (easy, normal or hard)"},
        {"host", 0, OptionArg::Optional, "PORT", "KORVELT_NET", "host",
         "waits for a player to join over the network (port 7420; 0: any free one)", "host:"},
        {"join", 0, OptionArg::Required, "HOST[:PORT]", "KORVELT_NET", nullptr,
         "joins the game of a player who hosts one", "join:"},
    };
    return table;
}

std::string ConfigPath(const EnvLookup& env) {
    auto get = [&](const char* name) {
        const char* value = env(name);
        return value != nullptr ? std::string(value) : std::string();
    };
    const std::string named = get("KORVELT_CONFIG");
    if (named == "none") return "";
    if (!named.empty()) return named;
    const std::string xdg = get("XDG_CONFIG_HOME");
    if (!xdg.empty() && fs::path(xdg).is_absolute()) return xdg + "/korvelt/korvelt.cfg";
    const std::string home = get("HOME");
    if (home.empty()) return "";
    return home + "/.config/korvelt/korvelt.cfg";
}

std::string ConfigTemplate() {
    std::string text =
        "# KORVELT's settings. Every setting is commented out at its default: take away the\n"
        "# '#' and change the value to set it. A setting's environment variable wins over this\n"
        "# file, and a command-line option over both (korvelt --help lists them).\n"
        "#\n"
        "# Keys are named as on a US keyboard, by their place: A..Z, 0..9, Space, Enter, Tab,\n"
        "# Minus, Equals, Comma, Period, Slash, Up, Down, Left, Right, LCtrl, RCtrl, LShift,\n"
        "# RShift, LAlt, RAlt, KP0..KP9, Insert, Home, PageUp, Delete, End, PageDown.\n"
        "# A player's key setting names the key that does it; that key then sends the game\n"
        "# the code of the key it stands for. The window's own keys can be:\n# ";
    text += kWindowKeyNames;
    text += ".\n";
    for (const Setting& info : SettingTable()) {
        if (info.key.empty()) continue;
        text += "\n# " + info.help + "\n# " + info.values;
        if (info.name != info.key) text += " (environment: " + info.name + ")";
        text += "\n# " + info.key + " = " + info.fallback + "\n";
    }
    return text;
}

bool RememberSetting(const std::string& path, const std::string& key, const std::string& value) {
    std::vector<std::string> lines;
    {
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    }
    bool placed = false;
    for (std::string& line : lines) {
        std::string text = Trim(line);
        if (!text.empty() && text[0] == '#') text = Trim(text.substr(1));
        const size_t equals = text.find('=');
        if (equals == std::string::npos || Trim(text.substr(0, equals)) != key) continue;
        // The explanation above a commented-out default stays; the setting takes its line.
        if (!placed) line = key + " = " + value;
        else line.clear();
        placed = true;
    }
    if (!placed) lines.push_back(key + " = " + value);
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        for (const std::string& line : lines) out << line << '\n';
        out.flush();
        if (!out) return false;
    }
    std::error_code ec;
    fs::rename(temporary, path, ec);
    return !ec;
}

std::string HelpText(const std::string& config_path) {
    std::ostringstream out;
    out << "Usage: korvelt [OPTION]...\n"
           "KORVELT, the two-player arena game, in a window or headless.\n\nOptions:\n";
    char line[160];
    for (const OptionInfo& option : OptionTable()) {
        std::string name = option.short_name != 0 ? std::string("-") + option.short_name + ", " : "    ";
        name += std::string("--") + option.name;
        if (option.arg == OptionArg::Required) name += std::string(" ") + option.arg_name;
        if (option.arg == OptionArg::Optional) name += std::string(" [") + option.arg_name + "]";
        std::string help = option.help;
        if (option.setting != nullptr) help += std::string(" (") + option.setting +
                                               (option.value != nullptr ? std::string("=") + option.value : "") + ")";
        std::snprintf(line, sizeof line, "  %-28s %s\n", name.c_str(), help.c_str());
        out << line;
    }
    out << "\nEnvironment (a variable wins over the config file, an option over both):\n";
    for (const Setting& info : SettingTable()) {
        if (info.name.rfind("KORVELT_", 0) != 0) continue;
        out << "  " << info.name << "=" << info.values;
        if (!info.fallback.empty()) out << "  (default " << info.fallback << ")";
        out << "\n      " << info.help << "\n";
    }
    out << "\nConfig file: " << (config_path.empty() ? std::string("none") : config_path)
        << "\n  written on the first run with every setting explained; it also holds the\n"
           "  players' keys and the window's own keys (";
    bool first = true;
    for (const WindowKeyInfo& info : WindowKeyTable()) {
        out << (first ? "" : ", ") << info.key;
        first = false;
    }
    out << ").\n";
    return out.str();
}

namespace {

// The options given: the value of each setting they set, and whether help or the version
// was asked for.
struct GivenOptions {
    std::map<std::string, std::string> settings;
    bool help = false;
    bool version = false;
};

// False, with refusal set to its line, on a word that is no option or a value its setting
// does not take.
bool ReadOptions(int argc, char** argv, GivenOptions& given, std::string& refusal) {
    const std::vector<OptionInfo>& table = OptionTable();
    std::vector<option> longs;
    std::string shorts = ":";
    for (const OptionInfo& info : table) {
        longs.push_back({info.name, info.arg == OptionArg::None       ? no_argument
                                    : info.arg == OptionArg::Required ? required_argument
                                                                      : optional_argument,
                         nullptr, int(&info - table.data()) + 256});
        if (info.short_name != 0) shorts += info.short_name;
    }
    longs.push_back({nullptr, 0, nullptr, 0});
    optind = 0;   // 0: glibc starts afresh, as the program may read more than one command line (tests)
    opterr = 0;
    for (;;) {
        const int c = getopt_long(argc, argv, shorts.c_str(), longs.data(), nullptr);
        if (c == -1) break;
        if (c == '?' || c == ':') {
            const std::string word = optind > 0 && optind <= argc ? argv[optind - 1] : "";
            if (c == ':') refusal = "option '" + word + "' needs a value";
            else if (optopt != 0 && optopt < 256 && word.rfind("--", 0) != 0)
                refusal = std::string("unknown option '-") + char(optopt) + "'";
            else refusal = "unknown option '" + word + "'";
            return false;
        }
        const OptionInfo* info = nullptr;
        if (c >= 256) info = &table[size_t(c - 256)];
        else {
            for (const OptionInfo& candidate : table) {
                if (candidate.short_name == c) info = &candidate;
            }
        }
        if (info == nullptr) {
            refusal = "unknown option";
            return false;
        }
        if (info->setting == nullptr) {
            if (std::string(info->name) == "help") given.help = true;
            else given.version = true;
            continue;
        }
        std::string value = info->value != nullptr ? info->value : "";
        const std::string prefix = info->prefix != nullptr ? info->prefix : "";
        if (optarg != nullptr) value = prefix + optarg;
        // An optional value may also be the next word: --record replay.txt.
        else if (info->arg == OptionArg::Optional && optind < argc && argv[optind][0] != '-')
            value = prefix + argv[optind++];
        std::string error;
        const Setting* setting = SettingNamed(info->setting);
        if (setting != nullptr && !CheckValue(*setting, value, error)) {
            refusal = std::string("--") + info->name + ": " + error;
            return false;
        }
        given.settings[info->setting] = value;
    }
    if (optind < argc) {
        refusal = std::string("unexpected argument '") + argv[optind] + "'";
        return false;
    }
    return true;
}

}  // namespace

CommandLine ReadCommandLine(int argc, char** argv, const EnvLookup& env) {
    CommandLine result;
    auto stop = [&](const std::string& line, bool usage) {
        result.settings.reset();
        result.err = "korvelt: " + line + "\n" + (usage ? Usage() + "\n" : "");
        result.exit_code = kUsageError;
        return result;
    };
    GivenOptions given;
    std::string error;
    if (!ReadOptions(argc, argv, given, error)) return stop(error, true);
    const std::map<std::string, std::string>& options = given.settings;

    const EnvLookup env_and_options = [&](const char* name) -> const char* {
        if (auto it = options.find(name); it != options.end()) return it->second.c_str();
        return env(name);
    };
    const std::string config_path = ConfigPath(env_and_options);
    if (given.version) {
        result.out = std::string("korvelt ") + kVersion + "\n";
        return result;
    }
    if (given.help) {
        result.out = HelpText(config_path);
        return result;
    }

    // The config file, written with every setting commented out when it is not there yet.
    std::map<std::string, ConfigEntry> config;
    if (!config_path.empty()) {
        std::error_code ec;
        if (!fs::exists(config_path, ec)) {
            fs::create_directories(fs::path(config_path).parent_path(), ec);
            std::ofstream(config_path) << ConfigTemplate();
        }
        if (!ReadConfig(config_path, config, error)) return stop(error, false);
    }

    const EnvLookup layered = [&](const char* name) -> const char* {
        if (auto it = options.find(name); it != options.end()) return it->second.c_str();
        if (std::string_view(name).rfind("KORVELT_", 0) == 0) {
            if (const char* value = env(name); value != nullptr && *value != '\0') return value;
        }
        if (auto it = config.find(name); it != config.end()) return it->second.value.c_str();
        return nullptr;
    };
    result.settings = ReadHostSettings(layered, error);
    if (!result.settings) return stop(error, false);
    WindowKeys keys;
    if (!keys.Configure(result.settings->keys, error)) return stop(error, false);
    result.settings->config_path = config_path;
    return result;
}

}  // namespace host
