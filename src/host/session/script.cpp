/*
 * Turns the lines of an input script into Commands, from text in memory or from a file.
 * ParseNumberedLine cuts the comment and ParseLine reads the verb; both paths use them, so their
 * errors read alike. ParseScript keeps the commands it parses, while ScriptFile checks the whole
 * file in Open, rewinds, and parses it again a line at a time in Next, holding one line of it.
 * Open must have succeeded before Next is called. TypeAhead follows the keys from line to line
 * during the checking, unless the first line marks a recording.
 */
#include "host/session/script.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "host/settings/keys.h"

namespace host {
namespace {

// A carriage return is dropped only at the back, so lines ending in CR LF parse like the others.
// The result points into the caller's text and must not outlive it.
std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// A run of blanks separates once and yields no empty word: "byte  1E 9E" gives three. The words
// are views into s.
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

// Digits only, so "+5" and "-5" fail. A number past 32 bits, such as 4294967296, is refused by
// from_chars rather than wrapped.
bool ParseCount(std::string_view text, uint32_t& value) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

// One or two hex digits with no prefix: "1E" gives 30, while "0x1E" is too long. value is written
// only on success.
bool ParseHexByte(std::string_view text, uint8_t& value) {
    if (text.empty() || text.size() > 2) return false;
    unsigned v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    value = uint8_t(v);
    return true;
}

// Parses one line without its comment; "" in error means success.
std::string ParseLine(std::string_view line, const KeyRemap& keys, Command& command) {
    const std::vector<std::string_view> words = Words(line);
    // The line must come trimmed and not empty, as ParseNumberedLine passes it: words[0] then
    // exists, and the verb starts at offset 0, which the cut for rest relies on.
    const std::string_view verb = words[0];
    // The rest of the line after the verb, for commands that take free text.
    const std::string_view rest = Trim(line.substr(verb.size()));
    auto argument_count = [&](size_t n) { return words.size() == n + 1; };

    if (verb == "press" || verb == "release" || verb == "tap") {
        if (!argument_count(1)) return "'" + std::string(verb) + "' takes one key name";
        const auto named = KeyByName(words[1]);
        if (!named) return "unknown key " + QuoteValue(words[1]);
        command.kind = CommandKind::Keys;
        // The key's place goes through the players' key settings, as the window's keyboard
        // does: a moved action's own key sends nothing.
        const KeyUsage place = UsageForName(words[1]);
        const std::optional<KeyCode> key = place != kNoKey ? keys.KeyFor(place) : named;
        // Still a success: the line stays a Keys command with no bytes, and it adds nothing to the
        // type-ahead count.
        if (!key) return {};
        // A tap passes both tests and gets the make code followed by the break code; press and
        // release each pass one.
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
                return QuoteValue(words[i]) + " is not a hex byte";
            // The bytes are taken as they stand, without going through keys, so a recording's
            // `byte` lines don't depend on the key settings at playback.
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
        // Zero is accepted. ParseCount must run before the comparison, since it is what fills
        // count.
        const uint32_t most = verb == "wait" ? kMostWaitMs : kMostSteps;
        if (!argument_count(1) || !ParseCount(words[1], command.count) || command.count > most)
            return "'" + std::string(verb) + "' takes one whole number from 0 to " +
                   std::to_string(most);
        command.kind = verb == "frames"   ? CommandKind::Frames
                       : verb == "points" ? CommandKind::Points
                                          : CommandKind::Wait;
        return {};
    }
    if (verb == "clock") {
        // For this command count holds a time of day in hundredths of a second, not a number of
        // steps.
        if (!argument_count(1) || !ParseTimeOfDay(words[1], command.count))
            return "'clock' takes a time HH:MM:SS.CC";
        command.kind = CommandKind::Clock;
        return {};
    }
    if (verb == "shot") {
        if (rest.empty()) return "'shot' needs a file path";
        command.kind = CommandKind::Shot;
        // The path is the rest of the line, inner spaces included. It is copied because rest
        // points into a line buffer that the next read overwrites.
        command.path = std::string(rest);
        return {};
    }
    return "unknown command " + QuoteValue(verb);
}

// One line of a script, numbered from 1: a command (has_command set), or nothing for a
// blank or comment line. "" on success, else "line N: <what is wrong>".
std::string ParseNumberedLine(std::string_view line, int number, const KeyRemap& keys, Command& command,
                              bool& has_command) {
    has_command = false;
    // Measured before the comment is cut off, so a long comment counts towards the limit too.
    if (line.size() > kMostLineBytes)
        return "line " + std::to_string(number) + ": longer than " +
               std::to_string(kMostLineBytes) + " bytes";
    // A # starts a comment anywhere, even within the text of `type` or the path of `shot`: "shot
    // a#1" gives the path "a".
    if (const size_t hash = line.find('#'); hash != std::string_view::npos)
        line = line.substr(0, hash);
    line = Trim(line);
    if (line.empty()) return {};
    // ScriptFile::Open passes the same Command for line after line. Without the reset, key bytes,
    // which are appended, would pile up from earlier lines.
    command = Command{};
    command.line = number;
    const std::string what = ParseLine(line, keys, command);
    if (!what.empty()) return "line " + std::to_string(number) + ": " + what;
    has_command = true;
    return {};
}

// Keys that would wait in the keyboard's type-ahead at once. The BIOS keeps 15 keys until
// the program reads them and loses the next; keys in a row without a wait between all
// reach it at one input point. A recording is left as it is: it holds what happened.
class TypeAhead {
public:
    // "" while the keys fit, else what to say about the command's line.
    std::string After(const Command& command) {
        if (command.kind == CommandKind::Frames || command.kind == CommandKind::Points ||
            command.kind == CommandKind::Wait) {
            // A count of 0 lets no time pass, so the keys before it still wait.
            if (command.count > 0) keys_ = 0;
            return {};
        }
        // Shots, clock readings and a close neither add keys nor clear the count.
        if (command.kind != CommandKind::Keys) return {};
        // The mark of a prefix holds for the next byte alone. E0 48 takes one slot; E1 1D 45 takes
        // none, since 1D never counts and the mark is gone by 45.
        bool extended = false;
        for (const uint8_t byte : command.bytes) {
            if (byte == 0xE0 || byte == 0xE1) {
                extended = true;
                continue;
            }
            if (TakesASlot(byte, extended)) ++keys_;
            extended = false;
        }
        if (keys_ <= kMostTypeAhead) return {};
        return "more than " + std::to_string(kMostTypeAhead) +
               " keys in a row, which the keyboard would lose: the game reads them one at a time "
               "(put a 'wait 1' between)";
    }

private:
    // A make code the BIOS puts into its ring: a key with a value, not Shift, Ctrl, Alt or a
    // lock key, nor a code past the keypad's.
    static bool TakesASlot(uint8_t byte, bool extended) {
        // The upper bound also drops break codes, which have the top bit set: 1E takes a slot, its
        // release 9E does not.
        if (byte == 0 || byte >= 0x54) return false;
        switch (byte) {
            case 0x1D: case 0x2A: case 0x36: case 0x38: return false;
            case 0x3A: case 0x45: case 0x46: return extended;   // E0 46 is Ctrl-Break
            default: return true;
        }
    }
    // Slots taken since the last wait above 0, carried from command to command.
    int keys_ = 0;
};

}  // namespace

// Stops at the first bad line, with the commands before it left in script. Empty text is a valid
// script without commands, and a final newline adds no further line.
bool ParseScript(std::string_view text, Script& script, std::string& error, const KeyRemap& keys) {
    script.commands.clear();
    int number = 0;
    bool recording = false;
    TypeAhead type_ahead;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        Command command;
        bool has_command = false;
        error = ParseNumberedLine(line, ++number, keys, command, has_command);
        // Settled before the type-ahead test below, so that it already holds for the first line.
        if (number == 1) recording = Trim(line) == kRecordingHeader;
        if (error.empty() && has_command && !recording) {
            if (const std::string lost = type_ahead.After(command); !lost.empty())
                error = "line " + std::to_string(number) + ": " + lost;
        }
        if (!error.empty()) return false;
        if (has_command) script.commands.push_back(std::move(command));
    }
    return true;
}

// Next sets file_ to null once it has closed the file, so it is not closed twice.
ScriptFile::~ScriptFile() {
    if (file_ != nullptr) std::fclose(file_);
}

bool ScriptFile::Open(const std::string& path, std::string& error, const KeyRemap& keys) {
    path_ = path;
    keys_ = keys;
    // Without O_NONBLOCK a FIFO would hold the open until a writer came.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read " + QuoteValue(path) + " (" + std::strerror(errno) + ")";
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        error = QuoteValue(path) + " is not a regular file";
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // From here the stream owns the descriptor and fclose closes both. If a later check fails,
    // file_ stays set and the destructor closes it.
    file_ = ::fdopen(fd, "rb");
    if (file_ == nullptr) {
        ::close(fd);
        error = "cannot read " + QuoteValue(path);
        return false;
    }
    // Every line is checked before the first one plays.
    Command command;
    bool has_command = false;
    TypeAhead type_ahead;
    while (ReadLine(line_, error)) {
        // ReadLine has already counted the line, so the first one is number 1 here.
        if (number_ == 1) recording_ = Trim(line_) == kRecordingHeader;
        error = ParseNumberedLine(line_, number_, keys_, command, has_command);
        if (error.empty() && has_command && !recording_) {
            if (const std::string lost = type_ahead.After(command); !lost.empty())
                error = "line " + std::to_string(number_) + ": " + lost;
        }
        if (!error.empty()) return false;
    }
    // ReadLine returns false at the end of the file as well; a set error tells a failed read apart
    // from it.
    if (!error.empty()) return false;
    if (!Rewind()) {
        error = "cannot read " + QuoteValue(path);
        return false;
    }
    return true;
}

// Both counters restart with the position. Otherwise the second pass would number its lines on
// from the last one and add its bytes to those of the check.
bool ScriptFile::Rewind() {
    number_ = 0;
    bytes_ = 0;
    return std::fseek(file_, 0, SEEK_SET) == 0;
}

// Reading one character first tells an empty line from the end of the file. The newline is not
// stored, and a last line without one still counts as a line.
bool ScriptFile::ReadLine(std::string& line, std::string& error) {
    line.clear();
    int c = getc_unlocked(file_);
    if (c == EOF) {
        if (std::ferror(file_))
            error = "cannot read " + QuoteValue(path_) + " (" + std::strerror(errno) + ")";
        return false;
    }
    ++number_;
    for (; c != EOF && c != '\n'; c = getc_unlocked(file_)) {
        // bytes_ runs over the whole pass, not one line: "ab" and its newline add 2 here and 1
        // after the loop.
        if (++bytes_ > kMostScriptBytes) {
            error = "line " + std::to_string(number_) + ": the script goes on past " +
                    std::to_string(kMostScriptBytes >> 20) + " MB";
            return false;
        }
        // Tested before the character is added, so a line of exactly kMostLineBytes passes and the
        // buffer never holds more.
        if (line.size() == kMostLineBytes) {
            error = "line " + std::to_string(number_) + ": longer than " +
                    std::to_string(kMostLineBytes) + " bytes";
            return false;
        }
        line.push_back(char(c));
    }
    ++bytes_;
    // A failed read looks like EOF to the loop; without this test a line cut short would be parsed
    // as a whole one.
    if (std::ferror(file_)) {
        error = "cannot read " + QuoteValue(path_) + " (" + std::strerror(errno) + ")";
        return false;
    }
    return true;
}

// Skips blank and comment lines. The file is parsed anew, so a line changed since Open can still
// fail: that is reported on stderr and ends the script as its end would. Afterwards file_ is null
// and further calls return false.
bool ScriptFile::Next(Command& command) {
    if (file_ == nullptr) return false;
    std::string error;
    while (ReadLine(line_, error)) {
        bool has_command = false;
        error = ParseNumberedLine(line_, number_, keys_, command, has_command);
        if (!error.empty()) break;
        if (has_command) return true;
    }
    if (!error.empty()) std::fprintf(stderr, "input script: %s\n", error.c_str());
    std::fclose(file_);
    file_ = nullptr;
    return false;
}

// Resets script first, so a failure leaves it empty. On success its commands are not filled in:
// they come one by one from script.file through Next.
bool LoadScript(const std::string& path, Script& script, std::string& error, const KeyRemap& keys) {
    script = Script{};
    auto file = std::make_shared<ScriptFile>();
    if (!file->Open(path, error, keys)) return false;
    script.replay = file->recording();
    script.file = std::move(file);
    return true;
}

}  // namespace host
