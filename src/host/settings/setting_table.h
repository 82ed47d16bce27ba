// The program's settings, each said once, in one table: its environment variable, its
// config key, the values it takes and how they are read into HostSettings, its default and
// its help line. The environment and the config file are read through it; --help, the
// config file's comments and (checked by a test) the README's tables are made from it.
//
// A new setting is one row in setting_table.cpp, made with one of the helpers there
// (Text, Number, Choice, Switch) or, for a value of its own form, a Setting with its
// read and write.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "host/settings/host_settings.h"

namespace host {

struct Setting {
    // Its environment variable (KORVELT_SCALE), or for the settings only the config file
    // holds, their key (blue_up).
    std::string name;
    // The config file's key, "" when the setting has no place in the file.
    std::string key;
    // The values, as --help and the config file show them ("aspect|integer", "1..576").
    std::string values;
    // The default as the config file writes it, "" for none.
    std::string fallback;
    std::string help;
    // What a bad value's message says the value should be ("1 to 576").
    std::string expected;
    // Reads a value into the settings: false when it is not one the setting takes (expected
    // comes set to the line above; a read may say more). Empty for a setting read elsewhere
    // (KORVELT_CONFIG, which names the file itself).
    std::function<bool(const std::string& value, HostSettings& settings, std::string& expected)> read;
    // The value as the config file writes it; empty for a setting that has none of its own.
    std::function<std::string(const HostSettings& settings)> write;
};

// Every setting, in the order --help and the config file list them and the environment is
// read in: a setting whose default follows another (KORVELT_AUDIO after KORVELT_VIDEO)
// comes after it.
const std::vector<Setting>& SettingTable();
// The setting of an environment variable or of a config key; nullptr for none.
const Setting* SettingNamed(const std::string& name);
const Setting* SettingByKey(const std::string& key);

// Reads one value into settings; a bad one gives false, with error set to
// "bad value 'VALUE' (EXPECTED)".
bool ReadSetting(const Setting& setting, const std::string& value, HostSettings& settings,
                 std::string& error);
// The value of a setting in settings, as the config file writes it ("" for none).
std::string SettingText(const Setting& setting, const HostSettings& settings);

}  // namespace host
