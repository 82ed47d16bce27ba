// The table of settings against what it says of itself and against what else describes the
// settings: each default is a value its setting takes and reads back as the settings' own
// default, each range shown is the range taken, each option sets a setting of the table with
// a value it takes, and the README's tables name every setting with its default.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "host/settings/options.h"
#include "host/settings/setting_table.h"

namespace {

// The settings whose default is no value of theirs: a place, or what depends on the video.
const std::set<std::string> kDescribedDefaults = {"KORVELT_DIR", "KORVELT_AUDIO"};

TEST(SettingTable, EachDefaultIsAValueThatReadsBackAsTheDefault) {
    const host::HostSettings defaults;
    for (const host::Setting& setting : host::SettingTable()) {
        if (setting.fallback.empty() || kDescribedDefaults.count(setting.name) > 0) continue;
        host::HostSettings read;
        std::string error;
        ASSERT_TRUE(host::ReadSetting(setting, setting.fallback, read, error)) << setting.name << ": " << error;
        EXPECT_EQ(host::SettingText(setting, read), setting.fallback) << setting.name;
        EXPECT_EQ(host::SettingText(setting, defaults), setting.fallback) << setting.name;
    }
}

TEST(SettingTable, NamesAndKeysAreEachOnce) {
    std::set<std::string> names, keys;
    for (const host::Setting& setting : host::SettingTable()) {
        EXPECT_TRUE(names.insert(setting.name).second) << setting.name;
        if (!setting.key.empty()) {
            EXPECT_TRUE(keys.insert(setting.key).second) << setting.key;
        }
        EXPECT_FALSE(setting.help.empty()) << setting.name;
        EXPECT_FALSE(setting.values.empty()) << setting.name;
        EXPECT_EQ(host::SettingNamed(setting.name), &setting);
    }
}

// "1..576" as --help shows it: the ends are taken, one past them is refused with the
// message's range.
TEST(SettingTable, ARangeShownIsTheRangeTaken) {
    int ranges = 0;
    for (const host::Setting& setting : host::SettingTable()) {
        const size_t dots = setting.values.find("..");
        if (dots == std::string::npos || setting.values.find_first_not_of("0123456789.") != std::string::npos)
            continue;
        ++ranges;
        const uint32_t lo = uint32_t(std::stoul(setting.values.substr(0, dots)));
        const uint32_t hi = uint32_t(std::stoul(setting.values.substr(dots + 2)));
        host::HostSettings s;
        std::string error;
        EXPECT_TRUE(host::ReadSetting(setting, std::to_string(lo), s, error)) << setting.name;
        EXPECT_EQ(host::SettingText(setting, s), std::to_string(lo)) << setting.name;
        EXPECT_TRUE(host::ReadSetting(setting, std::to_string(hi), s, error)) << setting.name;
        EXPECT_EQ(host::SettingText(setting, s), std::to_string(hi)) << setting.name;
        EXPECT_FALSE(host::ReadSetting(setting, std::to_string(hi + 1), s, error)) << setting.name;
        EXPECT_NE(error.find(std::to_string(lo) + " to " + std::to_string(hi)), std::string::npos)
            << setting.name << ": " << error;
        if (lo > 0) {
            EXPECT_FALSE(host::ReadSetting(setting, std::to_string(lo - 1), s, error)) << setting.name;
        }
    }
    EXPECT_GE(ranges, 3);   // the volume, the heap, the network's delay
}

TEST(SettingTable, EachOptionSetsASettingOfTheTableToAValueItTakes) {
    for (const host::OptionInfo& option : host::OptionTable()) {
        if (option.setting == nullptr) continue;
        const host::Setting* setting = host::SettingNamed(option.setting);
        ASSERT_NE(setting, nullptr) << option.name;
        if (option.value == nullptr) continue;
        host::HostSettings s;
        std::string error;
        EXPECT_TRUE(host::ReadSetting(*setting, option.value, s, error)) << option.name << ": " << error;
    }
}

// The README's tables: a row per setting or a few of them (`KORVELT_A`, `KORVELT_B`); the
// first cell names them, the last gives the default.
std::map<std::string, std::string> ReadmeTable(const std::string& readme, const std::string& heading,
                                               const std::string& first_column) {
    std::map<std::string, std::string> rows;
    std::istringstream in(readme.substr(readme.find(heading)));
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("| " + first_column + " |", 0) == 0) inside = true;
        else if (inside && line.rfind("|", 0) != 0) break;
        else if (inside && line.rfind("|---", 0) != 0) {
            const std::string first = line.substr(2, line.find(" | ") - 2);
            const std::string last = line.substr(line.rfind(" | ") + 3, line.size() - line.rfind(" | ") - 5);
            for (size_t at = first.find('`'); at != std::string::npos; at = first.find('`', first.find('`', at + 1) + 1))
                rows[first.substr(at + 1, first.find('`', at + 1) - at - 1)] = last;
        }
    }
    return rows;
}

TEST(SettingTable, TheReadmeTablesNameEverySettingWithItsDefault) {
    std::ifstream file(std::string(KORVELT_SOURCE_DIR) + "/README.md");
    std::stringstream text;
    text << file.rdbuf();
    const auto variables = ReadmeTable(text.str(), "## Host settings", "variable");
    const auto keys = ReadmeTable(text.str(), "## The config file", "key");
    ASSERT_FALSE(variables.empty());
    ASSERT_FALSE(keys.empty());
    for (const host::Setting& setting : host::SettingTable()) {
        if (setting.name.rfind("KORVELT_", 0) == 0) {
            const auto row = variables.find(setting.name);
            ASSERT_NE(row, variables.end()) << setting.name << " is not in the README's Host settings";
            // A default in the row's own words is left to them; a value in backquotes is the
            // table's, where the table has one.
            if (!setting.fallback.empty() && row->second.size() > 2 && row->second.front() == '`' &&
                row->second.back() == '`' && row->second.find('`', 1) == row->second.size() - 1) {
                EXPECT_EQ(row->second, "`" + setting.fallback + "`") << setting.name;
            }
        }
        if (!setting.key.empty()) {
            EXPECT_NE(keys.find(setting.key), keys.end()) << setting.key << " is not in the README's config table";
        }
    }
    for (const auto& [name, fallback] : variables)
        EXPECT_NE(host::SettingNamed(name), nullptr) << "the README names " << name << ", which is no setting";
    for (const auto& [key, fallback] : keys)
        EXPECT_NE(host::SettingByKey(key), nullptr) << "the README names the key " << key << ", which is no setting";
}

}  // namespace
