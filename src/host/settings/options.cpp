/*
 * Turns the command line, the environment and the config file into one set of host settings, or
 * into text to print and an exit code. ReadCommandLine drives it: ReadOptions collects the options
 * as setting values, ConfigPath picks the file, PrepareConfigFile creates it when absent and
 * ReadConfig checks its lines. ReadHostSettings then gets a lookup that tries options, environment
 * and file in that order, all by the setting's name. RememberSetting goes the other way and writes
 * one value back into the file.
 */
#include "host/settings/options.h"

#include <getopt.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "host/settings/config_file.h"
#include "host/settings/values.h"

#include "host/settings/window_keys.h"
#include "host/settings/key_remap.h"
#include "host/settings/values.h"

namespace host {
namespace fs = std::filesystem;

namespace {

constexpr int kUsageError = 2;

// The carriage return counts as blank, so lines ending in CR LF read the same. Text of blanks
// alone returns early, before find_first_not_of's npos could reach substr.
std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Checks one value of one setting alone, as the settings' defaults have it.
bool CheckValue(const Setting& setting, const std::string& value, std::string& error) {
    // The parsed result is thrown away; only success and the error text matter here. The real
    // settings are read later, from all the sources together.
    HostSettings scratch;
    return ReadSetting(setting, value, scratch, error);
}

// The line number counts from 1 and lets a clash found after all sources are merged still point
// into the file.
struct ConfigEntry {
    std::string value;
    int line = 0;
};

// The comment after a setting's value, from its '#' on ("# half"), "" for none. No value a
// setting of the file takes holds a '#'.
std::string InlineComment(const std::string& text) {
    const size_t hash = text.find('#');
    return hash == std::string::npos ? "" : text.substr(hash);
}

// key = value lines; # starts a comment, a line's or the rest of one. False, with error
// naming file:line, on a line that is not a setting of the file.
bool ReadConfig(const std::string& path, std::map<std::string, ConfigEntry>& entries,
                std::string& error) {
    std::vector<std::string> lines;
    bool exists = false;
    if (!ReadConfigLines(path, lines, exists, error)) return false;
    for (int number = 1; size_t(number) <= lines.size(); ++number) {
        const std::string& line = lines[size_t(number) - 1];
        const std::string where = CutValue(path) + ":" + std::to_string(number);
        const std::string text = Trim(line);
        // Blank lines and whole-line comments are passed over. A ';' opens a comment only at the
        // start of a line, while '#' also ends a value.
        if (text.empty() || text[0] == '#' || text[0] == ';') continue;
        const size_t equals = text.find('=');
        if (equals == std::string::npos) {
            error = where + ": not a setting (key = value): " + QuoteValue(text);
            return false;
        }
        const std::string key = Trim(text.substr(0, equals));
        std::string value = text.substr(equals + 1);
        // The comment is cut off before trimming so that the blanks in front of it go too: " I  #
        // half" loses its last six characters, leaving " I  ", and ends as "I".
        value = Trim(value.substr(0, value.size() - InlineComment(value).size()));
        const Setting* info = SettingByKey(key);
        if (info == nullptr) {
            error = where + ": unknown setting " + QuoteValue(key);
            return false;
        }
        if (!CheckValue(*info, value, error)) {
            // CheckValue's error is wrapped with the place and key, giving "file:line: key:
            // reason".
            error = where + ": " + key + ": " + error;
            return false;
        }
        // Stored under the setting's name rather than its key in the file, because the lookup in
        // ReadCommandLine asks by name. When a setting is given twice, the later line replaces
        // both value and line number.
        entries[info->name] = {value, number};
    }
    return true;
}

std::string Usage() { return "Try 'korvelt --help' for the options."; }

// No player's action on one of the window's own keys, which never reach the game.
bool KeysApart(const WindowKeys& window, const KeyRemap& players,
               const std::vector<std::pair<std::string, std::string>>& given, std::string& error) {
    for (const auto& [setting, key] : players.Keys()) {
        // ActionFor tells whether the window has taken this key. No action means no conflict, and
        // the next player key is tried.
        const auto action = window.ActionFor(key);
        if (!action) continue;
        std::string name;
        for (const auto& [named, value] : given) {
            if (named == setting) name = value;
        }
        // The action is turned back into the setting that names it, so that the message speaks in
        // the config file's terms.
        for (const WindowKeyInfo& info : WindowKeyTable()) {
            if (info.action == *action)
                error = std::string(setting) + ": " + name + " is already the key of " + info.setting;
        }
        return false;
    }
    return true;
}

}  // namespace

// Each row ties an option to the setting it stands for. A row without a setting is help or
// version, which ReadOptions tells apart by name. The value column is used when no argument is
// given; otherwise the argument is used, behind the prefix if there is one. So --host alone sets
// KORVELT_NET to "host", --host 7421 sets "host:7421", and --join HOST sets "join:HOST". The table
// is static because the getopt entries borrow its names and refer to rows by index.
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
         "waits for a player to join over the network (port 7420; 0: any free one)", "host:",
         "a port from 0 to 65535, or ADDRESS:PORT"},
        {"join", 0, OptionArg::Required, "HOST[:PORT]", "KORVELT_NET", nullptr,
         "joins the game of a player who hosts one", "join:", "HOST or HOST:PORT, a port from 1 to 65535"},
        {"net-delay", 0, OptionArg::Required, "auto|FRAMES", "KORVELT_NET_INPUT_DELAY", nullptr,
         "online, this side's keys reach a match so many frames late (auto: from the round trip)"},
    };
    return table;
}

// Tries KORVELT_CONFIG, then XDG_CONFIG_HOME, then HOME. An empty variable counts as unset, and
// "none" gives the empty path, which callers take as no file. The caller passes a lookup that
// already includes the options, which is how --config takes effect here.
std::string ConfigPath(const EnvLookup& env) {
    auto get = [&](const char* name) {
        const char* value = env(name);
        return value != nullptr ? std::string(value) : std::string();
    };
    const std::string named = get("KORVELT_CONFIG");
    if (named == "none") return "";
    if (!named.empty()) return named;
    const std::string xdg = get("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG convention asks, and the search goes on to
    // HOME.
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
        // A setting with an empty key cannot be set from the file, so it is left out of the
        // template.
        if (info.key.empty()) continue;
        text += "\n# " + info.help + "\n# " + info.values;
        // The environment is mentioned only where the setting's name differs from its key in the
        // file.
        if (info.name != info.key) text += " (environment: " + info.name + ")";
        text += "\n# " + info.key + " = " + info.fallback + "\n";
    }
    return text;
}

// Rewrites one setting and leaves the other lines as they were. Given "# scale = aspect", "scale =
// integer # mine" and "scale = aspect", it changes the second line, keeps its "# mine", blanks the
// third and leaves the first alone. It returns false for an empty path without setting why; for a
// failed read or write, why receives the reason if the caller passed one.
bool RememberSetting(const std::string& path, const std::string& key, const std::string& value,
                     std::string* why) {
    std::vector<std::string> lines;
    bool exists = false;
    std::string error;
    if (path.empty()) return false;
    if (!ReadConfigLines(path, lines, exists, error)) {
        if (why != nullptr) *why = error;
        return false;
    }
    // The setting's line: the one that sets it, else the commented-out default; a later line
    // that sets it too goes, so that the file says it once.
    struct Found {
        size_t line;
        bool commented_out;
        std::string comment;   // the player's, after the value
    };
    std::vector<Found> found;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string text = Trim(lines[i]);
        const bool commented_out = !text.empty() && text[0] == '#';
        // One '#' is removed so that the template's "# key = value" lines are recognised as the
        // place for that setting.
        if (commented_out) text = Trim(text.substr(1));
        const size_t equals = text.find('=');
        if (equals == std::string::npos || Trim(text.substr(0, equals)) != key) continue;
        // The comment is kept only from a line that sets the value; a commented-out default is
        // replaced whole.
        found.push_back({i, commented_out, commented_out ? "" : InlineComment(text.substr(equals + 1))});
    }
    // These pointers go into found, which must not grow from here on.
    const Found* setting = nullptr;
    for (const Found& f : found) {
        if (!f.commented_out && setting == nullptr) setting = &f;
    }
    if (setting == nullptr && !found.empty()) setting = &found.front();
    const bool placed = setting != nullptr;
    if (placed) {
        for (const Found& f : found) {
            // Later duplicates have to go, since ReadConfig lets the last line win and would bring
            // the old value back. They are emptied rather than erased, so the line indices in
            // found stay valid.
            if (&f != setting && !f.commented_out) lines[f.line].clear();
        }
        lines[setting->line] = key + " = " + value + (setting->comment.empty() ? "" : " " + setting->comment);
    }
    // A file without a line for the setting, commented out or not, gets one at its end.
    if (!placed) lines.push_back(key + " = " + value);
    // As the game saves its files: the link followed, the mode kept, the old file whole
    // until the new one is on the disk.
    error = WriteConfigLines(path, lines);
    if (!error.empty() && why != nullptr) *why = "cannot write the config file " + QuoteValue(path) + " (" + error + ")";
    return error.empty();
}

namespace {

constexpr size_t kHelpColumns = 80;

// Words into lines of at most kHelpColumns, the first after first_width columns already
// written, the others indented by indent.
std::string Wrapped(const std::string& text, size_t first_width, size_t indent) {
    std::string out, line;
    size_t width = first_width;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        if (!line.empty() && width + line.size() + 1 + word.size() > kHelpColumns) {
            out += line + "\n" + std::string(indent, ' ');
            line.clear();
            width = indent;
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return out + line + "\n";
}

// The settings that exist for tests: --help lists them under a heading of their own.
bool ForTests(const Setting& info) {
    for (const char* name : {"KORVELT_REALTIME", "KORVELT_WINDOW_KEYS", "KORVELT_WINDOW_PADS",
                             "KORVELT_NET_DELAY_MS", "KORVELT_NET_CORRUPT_FRAME"}) {
        if (info.name == name) return true;
    }
    return false;
}

void HelpVariable(std::ostringstream& out, const Setting& info) {
    out << "  " << info.name << "=" << info.values << "\n      "
        << Wrapped(info.help + (info.fallback.empty() ? "" : " (default " + info.fallback + ")"), 6, 6);
}

}  // namespace

bool SettingForTests(const Setting& setting) { return ForTests(setting); }

// Built from the same tables that parsing uses, so a new option or setting appears here without
// further work. The path is only printed; the file is not opened.
std::string HelpText(const std::string& config_path) {
    std::ostringstream out;
    out << "Usage: korvelt [OPTION]...\n"
           "KORVELT, the two-player arena game, in a window or headless.\n\nOptions:\n";
    constexpr size_t kNameColumn = 26;
    for (const OptionInfo& option : OptionTable()) {
        std::string name = option.short_name != 0 ? std::string("-") + option.short_name + ", " : "    ";
        name += std::string("--") + option.name;
        if (option.arg == OptionArg::Required) name += std::string(" ") + option.arg_name;
        if (option.arg == OptionArg::Optional) name += std::string(" [") + option.arg_name + "]";
        std::string help = option.help;
        if (option.setting != nullptr) help += std::string(" (") + option.setting +
                                               (option.value != nullptr ? std::string("=") + option.value : "") + ")";
        name = "  " + name;
        // Names of 26 characters or more, indent included, push their help onto the next line. "
        // -h, --help" has 12 and is padded with 14 spaces, while "      --bot red|blue[:LEVEL]"
        // has 28 and gets a line break.
        if (name.size() + 1 > kNameColumn) name += "\n" + std::string(kNameColumn, ' ');
        else name += std::string(kNameColumn - name.size(), ' ');
        out << name << Wrapped(help, kNameColumn, kNameColumn);
    }
    out << "\nEnvironment (a variable wins over the config file, an option over both):\n";
    for (const Setting& info : SettingTable()) {
        // Only names that begin with KORVELT_ are listed, as ReadCommandLine's lookup takes no
        // other names from the environment.
        if (info.name.rfind("KORVELT_", 0) == 0 && !ForTests(info)) HelpVariable(out, info);
    }
    out << "\nFor tests only:\n";
    for (const Setting& info : SettingTable()) {
        if (ForTests(info)) HelpVariable(out, info);
    }
    std::string keys;
    for (const WindowKeyInfo& info : WindowKeyTable()) keys += (keys.empty() ? "" : ", ") + std::string(info.key);
    out << "\nConfig file: " << (config_path.empty() ? std::string("none") : config_path) << "\n  "
        << Wrapped("written on the first run with every setting explained; it also holds the players' keys and "
                   "the window's own keys (" + keys + ").",
                   2, 2);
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
    // The leading colon makes getopt return ':' for a missing value instead of '?', so the two
    // mistakes can be told apart.
    std::string shorts = ":";
    for (const OptionInfo& info : table) {
        // Long options return their row index plus 256, clear of the character codes that short
        // options return: row 0 gives 256 and row 12 gives 268. The entries point at the table's
        // own strings.
        longs.push_back({info.name, info.arg == OptionArg::None       ? no_argument
                                    : info.arg == OptionArg::Required ? required_argument
                                                                      : optional_argument,
                         nullptr, int(&info - table.data()) + 256});
        if (info.short_name != 0) shorts += info.short_name;
    }
    longs.push_back({nullptr, 0, nullptr, 0});
    optind = 0;   // 0: glibc starts afresh, as the program may read more than one command line (tests)
    // Stops getopt from printing its own messages; the text goes back through refusal instead.
    opterr = 0;
    for (;;) {
        const int c = getopt_long(argc, argv, shorts.c_str(), longs.data(), nullptr);
        if (c == -1) break;
        if (c == '?' || c == ':') {
            const std::string word = optind > 0 && optind <= argc ? argv[optind - 1] : "";
            // An unknown short option is named by its letter from optopt. For a long option optopt
            // is either 0 or its value of 256 and up, as when --help is given an argument, and
            // then the whole word is quoted.
            if (c == ':') refusal = "option " + QuoteValue(word) + " needs a value";
            else if (optopt != 0 && optopt < 256 && word.rfind("--", 0) != 0)
                refusal = std::string("unknown option '-") + char(optopt) + "'";
            else refusal = "unknown option " + QuoteValue(word);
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
        // Parsing goes on after help or version, so a mistake later on the line is still refused.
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
            // An option that makes the setting of its argument names the argument as typed.
            if (info->prefix != nullptr && value.size() > prefix.size())
                refusal = std::string("--") + info->name + ": bad value " + QuoteValue(value.substr(prefix.size())) +
                          " (" + info->expected + ")";
            else refusal = std::string("--") + info->name + ": " + error;
            return false;
        }
        given.settings[info->setting] = value;
    }
    // glibc moves words that are not options behind the others, so whatever remains from optind on
    // belongs to no option.
    if (optind < argc) {
        refusal = "unexpected argument " + QuoteValue(argv[optind]);
        return false;
    }
    return true;
}

}  // namespace

namespace {

// What killed writes of the config file left beside it goes; the file is written with every
// setting commented out when it is not there yet.
void PrepareConfigFile(const std::string& config_path) {
    ClearStaleConfigTemporaries(config_path);
    // With an error code the filesystem calls do not throw; a failure to make the folder just
    // leaves the write below to fail as well.
    std::error_code ec;
    if (fs::exists(config_path, ec)) return;
    fs::create_directories(fs::path(config_path).parent_path(), ec);
    std::vector<std::string> lines;
    const std::string text = ConfigTemplate();
    // Splits the template at its newlines: "a\nb\n" gives "a" and "b", with no empty line at the
    // end. Without a final newline the length would be huge, which substr cuts to what is left.
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    // A folder where it cannot be written (read-only) has no config file, as before.
    WriteConfigLines(config_path, lines);
}

}  // namespace

// Ends in one of three ways: settings filled in, text in out for help or version, or a message in
// err with exit code 2. The steps run in order of need, as the options decide the config path and
// the file must be read before the settings can be merged.
CommandLine ReadCommandLine(int argc, char** argv, const EnvLookup& env) {
    CommandLine result;
    // Drops settings that may already be filled in, so a refusal does not carry half-checked
    // values. The hint about --help is added for mistakes in the options or the named config file,
    // not for bad contents.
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
    // Help and version are answered before the config file is touched, so asking for them creates
    // no file. If both are given, version wins.
    if (given.version) {
        result.out = std::string("korvelt ") + kVersion + "\n";
        return result;
    }
    if (given.help) {
        result.out = HelpText(config_path);
        return result;
    }

    std::map<std::string, ConfigEntry> config;
    // An empty path, from "none" or from having no home folder, skips the file altogether and
    // leaves config empty.
    if (!config_path.empty()) {
        std::error_code ec;
        // A file the player named must be there; only the default one is made.
        const char* named = options.count("KORVELT_CONFIG") != 0 ? "--config"
                            : env("KORVELT_CONFIG") != nullptr && *env("KORVELT_CONFIG") != '\0' ? "KORVELT_CONFIG"
                                                                                                : nullptr;
        if (named != nullptr && !fs::exists(config_path, ec))
            return stop(std::string(named) + ": no config file " + QuoteValue(config_path) + " (none: no file)", true);
        // Creating comes before reading, so the first run reads its own template.
        PrepareConfigFile(config_path);
        if (!ReadConfig(config_path, config, error)) return stop(error, false);
    }

    // Gives the first source that has the name, or null when none does. The pointers lead into
    // options and config, which must stay unchanged while ReadHostSettings runs. An empty
    // environment variable counts as unset and lets the file's value through, whereas an empty
    // option value would stand.
    const EnvLookup layered = [&](const char* name) -> const char* {
        if (auto it = options.find(name); it != options.end()) return it->second.c_str();
        // A setting without the KORVELT_ prefix, such as blue_up, comes only from the file; a
        // stray environment variable of that name has no effect.
        if (std::string_view(name).rfind("KORVELT_", 0) == 0) {
            if (const char* value = env(name); value != nullptr && *value != '\0') return value;
        }
        if (auto it = config.find(name); it != config.end()) return it->second.value.c_str();
        return nullptr;
    };
    result.settings = ReadHostSettings(layered, error);
    if (!result.settings) return stop(error, false);
    // A key given two actions (two of the window's, two of the players', or one of each)
    // is refused, naming the config line of the setting that gave it the second.
    WindowKeys keys;
    KeyRemap moves;
    // The order matters: KeysApart compares what the two Configure calls have stored, and the ||
    // stops at the first failure so that its error is kept.
    if (!keys.Configure(result.settings->keys, error) || !moves.Configure(result.settings->keys, error) ||
        !KeysApart(keys, moves, result.settings->keys, error)) {
        int line = 0;
        std::istringstream words(error);
        for (std::string word; words >> word;) {
            if (!word.empty() && word.back() == ':') word.pop_back();
            if (auto it = config.find(word); it != config.end()) line = std::max(line, it->second.line);
        }
        if (line > 0) error = config_path + ":" + std::to_string(line) + ": " + error;
        return stop(error, false);
    }
    // Kept with the settings even when empty, which RememberSetting answers with false.
    result.settings->config_path = config_path;
    return result;
}

}  // namespace host
