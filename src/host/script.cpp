/*
 * Turns the text of an input script into a list of commands, stopping at the first line that does
 * not parse. A file is read whole, cut into lines and stripped of comments and outer blanks; each
 * line still holding something is split into words, the first of which picks the kind of command.
 * Errors travel up as text: the line parser says what is wrong, and the loop over the script puts
 * the line number before it. Times of day are converted both ways between text and hundredths
 * since midnight.
 */
#include "host/script.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "host/keys.h"

namespace host {
namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    // '\r' goes too, so a script with CRLF line ends parses like one with LF.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The words are views into s and stay valid only as long as its text does. Runs of blanks give no
// empty words.
std::vector<std::string_view> Words(std::string_view s) {
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        const size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
        if (i > start) words.push_back(s.substr(start, i - start));
    }
    return words;
}

// Takes digits only, so no sign; a number over 4294967295 is out of range and fails. value changes
// only on success.
bool ParseCount(std::string_view text, uint32_t& value) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// "7" gives 7 and "1f" gives 31. A 0x prefix fails: "0x" stops at the x, and "0x1" is too long.
bool ParseHexByte(std::string_view text, uint8_t& value) {
    if (text.empty() || text.size() > 2) return false;
    unsigned v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    value = uint8_t(v);
    return true;
}

// Parses one line without its comment; "" in error means success.
std::string ParseLine(std::string_view line, Command& command) {
    const std::vector<std::string_view> words = Words(line);
    // The line must come trimmed and not empty: words[0] has to exist, and the verb has to start
    // at offset 0 for the rest to be cut right behind it.
    const std::string_view verb = words[0];
    // The rest of the line after the verb, for commands that take free text.
    const std::string_view rest = Trim(line.substr(verb.size()));
    auto argument_count = [&](size_t n) { return words.size() == n + 1; };

    if (verb == "press" || verb == "release" || verb == "tap") {
        if (!argument_count(1)) return "'" + std::string(verb) + "' takes one key name";
        const auto key = KeyByName(words[1]);
        if (!key) return "unknown key '" + std::string(words[1]) + "'";
        command.kind = CommandKind::Keys;
        // A tap passes both tests and gets the make bytes, then the break bytes.
        if (verb != "release") AppendMake(*key, command.bytes);
        if (verb != "press") AppendBreak(*key, command.bytes);
        return {};
    }
    if (verb == "byte") {
        if (words.size() < 2) return "'byte' needs at least one hex byte";
        command.kind = CommandKind::Keys;
        for (size_t i = 1; i < words.size(); ++i) {
            uint8_t value = 0;
            if (!ParseHexByte(words[i], value))
                return "'" + std::string(words[i]) + "' is not a hex byte";
            command.bytes.push_back(value);
        }
        return {};
    }
    if (verb == "type") {
        if (rest.empty()) return "'type' needs text";
        const auto bytes = TypeText(rest);
        if (!bytes) return "'type' text has a character no key types";
        command.kind = CommandKind::Keys;
        command.bytes = *bytes;
        return {};
    }
    if (verb == "break" || verb == "close") {
        if (!argument_count(0)) return "'" + std::string(verb) + "' takes no argument";
        if (verb == "break") {
            command.kind = CommandKind::Keys;
            command.bytes = CtrlBreakBytes();
        } else {
            command.kind = CommandKind::Close;
        }
        return {};
    }
    if (verb == "frames" || verb == "points" || verb == "wait") {
        // The number of words is tested first, as words[1] may not exist.
        if (!argument_count(1) || !ParseCount(words[1], command.count))
            return "'" + std::string(verb) + "' takes one whole number";
        command.kind = verb == "frames"   ? CommandKind::Frames
                       : verb == "points" ? CommandKind::Points
                                          : CommandKind::Wait;
        return {};
    }
    if (verb == "clock") {
        if (!argument_count(1) || !ParseTimeOfDay(words[1], command.count))
            return "'clock' takes a time HH:MM:SS.CC";
        command.kind = CommandKind::Clock;
        return {};
    }
    if (verb == "shot") {
        if (rest.empty()) return "'shot' needs a file path";
        command.kind = CommandKind::Shot;
        command.path = std::string(rest);
        return {};
    }
    return "unknown command '" + std::string(verb) + "'";
}

bool TwoDigits(std::string_view text, size_t at, uint32_t& value) {
    if (at + 2 > text.size()) return false;
    const char a = text[at], b = text[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return false;
    value = uint32_t(a - '0') * 10 + uint32_t(b - '0');
    return true;
}

}  // namespace

bool ParseTimeOfDay(std::string_view text, uint32_t& hundredths) {
    uint32_t h = 0, m = 0, s = 0, c = 0;
    if (text.size() != 11 || text[2] != ':' || text[5] != ':' || text[8] != '.') return false;
    if (!TwoDigits(text, 0, h) || !TwoDigits(text, 3, m) || !TwoDigits(text, 6, s) ||
        !TwoDigits(text, 9, c))
        return false;
    if (h > 23 || m > 59 || s > 59) return false;
    // 12:35:06.50 is 755 minutes, then 45306 seconds, then 4530650 hundredths. The largest time,
    // 23:59:59.99, gives 8639999, one less than a day.
    hundredths = ((h * 60 + m) * 60 + s) * 100 + c;
    return true;
}

std::string FormatTimeOfDay(uint32_t hundredths) {
    // A count of a day or more wraps, so 8640000 gives 00:00:00.00 and the hour stays within two
    // digits.
    hundredths %= kHundredthsPerDay;
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u.%02u", hundredths / 360000,
                  hundredths / 6000 % 60, hundredths / 100 % 60, hundredths % 100);
    return text;
}

// On failure script keeps the commands read before the bad line.
bool ParseScript(std::string_view text, Script& script, std::string& error) {
    script.commands.clear();
    int number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack a newline: npos + 1 would wrap to 0 and hand back the same text
        // without end.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // Counted before blank lines are skipped, so errors name the line as an editor shows it.
        ++number;
        // The cut comes before the verb is known, so neither typed text nor a shot's path can hold
        // a '#'.
        if (const size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        line = Trim(line);
        if (line.empty()) continue;
        Command command;
        command.line = number;
        const std::string what = ParseLine(line, command);
        if (!what.empty()) {
            error = "line " + std::to_string(number) + ": " + what;
            return false;
        }
        script.commands.push_back(std::move(command));
    }
    return true;
}

bool LoadScript(const std::string& path, Script& script, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read '" + path + "'";
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return ParseScript(text.str(), script, error);
}

}  // namespace host
