// The program's environment block: NAME=value pairs, names upper-cased as DOS keeps them.
#include "platform/environment.h"

#include <cctype>
#include <utility>
#include <vector>

namespace pc {

namespace {

// Keeps the variables in a list searched from the front, with names upper-cased on storing and on
// lookup, so case makes no difference. SetEnv overwrites an existing entry, which keeps each name
// unique.
std::vector<std::pair<std::string, std::string>> Variables;

std::string Upper(std::string_view text) {
    std::string result(text);
    // toupper is undefined for negative values other than EOF, and a plain char above 7Fh may be
    // negative.
    for (char& c : result) c = char(std::toupper(static_cast<unsigned char>(c)));
    return result;
}

}  // namespace

void SetEnv(std::string_view name, std::string_view value) {
    const std::string key = Upper(name);
    for (auto& [existing, existing_value] : Variables) {
        if (existing == key) {
            existing_value = value;
            return;
        }
    }
    Variables.emplace_back(key, std::string(value));
}

void ClearEnv() { Variables.clear(); }

std::string GetEnv(std::string_view name) {
    const std::string key = Upper(name);
    for (const auto& [existing, value] : Variables) {
        if (existing == key) return value;
    }
    return {};
}

}  // namespace pc
