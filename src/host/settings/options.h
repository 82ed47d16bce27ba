// The command line and the config file, over the table of settings (setting_table.h): --help
// and the config file's comments are made from it. A setting comes, from the weakest to the
// strongest, from its default, the config file, its environment variable, an option.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "host/settings/host_settings.h"
#include "host/settings/setting_table.h"

namespace host {

// One command-line option: it sets a setting (to its argument, or to value).
enum class OptionArg { None, Required, Optional };
struct OptionInfo {
    const char* name;       // --name
    char short_name;        // -x, 0 for none
    OptionArg arg;
    const char* arg_name;   // PATH, aspect|integer
    const char* setting;    // the setting it sets, nullptr for --help and --version
    const char* value;      // the value without an argument
    const char* help;
    const char* prefix = nullptr;   // the setting becomes prefix + the argument, if one is given
    const char* expected = nullptr; // with a prefix: what the argument may be, for a bad one
};
const std::vector<OptionInfo>& OptionTable();

// The config file: KORVELT_CONFIG names it ("none": no file), else
// $XDG_CONFIG_HOME/korvelt/korvelt.cfg, else ~/.config/korvelt/korvelt.cfg.
std::string ConfigPath(const EnvLookup& env);
// The file as first written: every setting commented out, explained and at its default.
std::string ConfigTemplate();
// Sets one setting in the file in place of its line (commented out or not), or at its end,
// written back as the game saves its files (see WriteConfigLines). False when it cannot be
// (no config file, one that cannot be read, a read-only one), why set to one line.
bool RememberSetting(const std::string& path, const std::string& key, const std::string& value,
                     std::string* why = nullptr);

std::string HelpText(const std::string& config_path);
// A setting that exists for tests: --help lists it under a heading of its own.
bool SettingForTests(const Setting& setting);
constexpr const char* kVersion = KORVELT_VERSION;

// What the command line, the environment and the config file make of the settings.
struct CommandLine {
    std::optional<HostSettings> settings;   // set when the program is to run
    int exit_code = 0;                       // otherwise it ends with this code
    std::string out;                         // for standard output (--help, --version)
    std::string err;                         // one line for standard error
};
// Reads the config file (writing it first when it is not there), then the variables, then
// the options. A bad option: its line and the usage hint, exit 2; a bad config line: file:line.
CommandLine ReadCommandLine(int argc, char** argv, const EnvLookup& env);

}  // namespace host
