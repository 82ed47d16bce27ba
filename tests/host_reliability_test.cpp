// What the host does with odd input and a hostile or failing world: the ranges and line
// lengths of scripts, inputs that are not regular files, a script played a line at a time,
// shots that replace nothing but a PNG, outputs on a full disk, and the end signals.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "host/session/end_signals.h"
#include "host/session/frame_log.h"
#include "host/window/gif_writer.h"
#include "host/settings/host_settings.h"
#include "host/session/recorder.h"
#include "host/session/script.h"
#include "host/session/script_player.h"
#include "host/session/wav_writer.h"
#include "platform/video.h"
#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;

// From the menu after the start-up prompt: down to "exit", which ends the game with 0.
constexpr const char* kExitFromMenu = "tap Down\ntap Down\ntap Down\ntap Enter\nframes 100000\n";

// Returns the parser's message, "" when it reports nothing. The parsed script is dropped, so the
// tests can compare the outcome as one string.
std::string Parsed(const std::string& text) {
    host::Script script;
    std::string error;
    host::ParseScript(text, script, error);
    return error;
}

TEST(ScriptLimits, NumbersHaveTheirRangesAndABadOneNamesItsLine) {
    // Most limits stand beside the first number past them. The last two refused waits are the
    // largest 32-bit value and one too big for 64 bits, which must not wrap round into the range.
    const struct {
        std::string line;
        bool good;
    } cases[] = {
        {"frames 10000000", true},   {"frames 10000001", false},
        {"points 10000000", true},   {"points 10000001", false},
        {"wait 86400000", true},     {"wait 86400001", false},
        {"wait 4294967295", false},  {"wait 99999999999999999999", false},
        {"frames 0", true},
    };
    for (const auto& c : cases) {
        const std::string error = Parsed("tap A\n" + c.line + "\n");
        if (c.good) {
            EXPECT_EQ(error, "") << c.line;
        } else {
            // rfind with position 0 looks at the start alone, so this asks for a prefix. The next
            // check wants the command word in the message, such as "frames".
            EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << c.line << ": " << error;
            EXPECT_NE(error.find(c.line.substr(0, c.line.find(' '))), std::string::npos) << error;
        }
    }
}

TEST(ScriptLimits, ALongLineIsRefusedAndABadValueIsQuotedToEightyCharacters) {
    // '#' and 65535 more characters make exactly the longest line allowed, the newline not
    // counted; one more character in the next check is refused. A comment is used so that the
    // length alone decides.
    EXPECT_EQ(Parsed("tap A\n#" + std::string(host::kMostLineBytes - 1, 'x') + "\n"), "");
    EXPECT_EQ(Parsed("tap A\n#" + std::string(host::kMostLineBytes, 'x') + "\n"),
              "line 2: longer than 65536 bytes");
    const std::string long_word(5000, 'q');
    // The long word stands in turn as a key, a byte, a command and a number, since each may be
    // quoted by a message of its own.
    for (const std::string& line :
         {"tap " + long_word, "byte " + long_word, long_word, "frames " + long_word}) {
        const std::string error = Parsed(line + "\n");
        EXPECT_EQ(error.rfind("line 1: ", 0), 0u) << error;
        EXPECT_LE(error.size(), 160u) << error.substr(0, 200);
        // A run of 81 would mean that more than 80 characters were quoted. The size limit above
        // also holds the rest of the message short.
        EXPECT_EQ(error.find(std::string(81, 'q')), std::string::npos) << error.substr(0, 200);
    }
}

TEST(ScriptLimits, ABadSettingOfAnyLengthIsQuotedToEightyCharacters) {
    const std::string value(120 * 1024, 'z');
    for (const char* name : {"KORVELT_VIDEO", "KORVELT_CARD", "KORVELT_CLOCK", "KORVELT_HEAP_KB",
                             "KORVELT_FRAME_MS", "KORVELT_SCALE"}) {
        std::string error;
        // The lookup answers for one name and gives null for the others, so the error can come
        // from that setting alone. The pointer it hands out stays good because value outlives the
        // call.
        const auto settings = host::ReadHostSettings(
            [&](const char* asked) { return std::string(asked) == name ? value.c_str() : nullptr; },
            error);
        EXPECT_FALSE(settings) << name;
        // The three dots come after the 80th character and inside the quotes, so a shortened value
        // can be told from a whole one.
        EXPECT_EQ(error.rfind(std::string(name) + ": bad value '" + std::string(80, 'z') + "...'", 0),
                  0u)
            << error.substr(0, 200);
        EXPECT_LT(error.size(), 200u) << name;
    }
}

// A recording of a long wait stays within the range its playback takes.
// The keyboard's type-ahead holds 15 keys until the game reads them: a script with more
// in a row (no wait between) is refused at the line of the first key it would lose.
// Shift, Ctrl, Alt and releases take no place; a wait, frames or points empties it.
TEST(ScriptLimits, KeysInARowPastTheTypeAheadAreRefusedAtTheirLine) {
    // Makes n taps, one to a line, so the number of a tap's line is also its count in the row as
    // long as nothing stands before it.
    auto taps = [](int n, const char* key = "A") {
        std::string text;
        for (int i = 0; i < n; ++i) text += std::string("tap ") + key + "\n";
        return text;
    };
    const std::string lost = ": more than 15 keys in a row, which the keyboard would lose: the game "
                             "reads them one at a time (put a 'wait 1' between)";
    const struct {
        std::string script;
        std::string error;
    } cases[] = {
        {taps(15), ""},
        {taps(16), "line 16" + lost},
        {taps(10) + "wait 1\n" + taps(15), ""},
        {taps(10) + "wait 0\n" + taps(6), "line 17" + lost},
        {taps(10) + "frames 1\n" + taps(15) + "points 2\n" + taps(15), ""},
        {"type abcdefghijklmnop\n", "line 1" + lost},
        {"type Abcdefghijklmno\n", ""},   // Shift takes no place
        {taps(15) + "press LShift\nrelease LShift\npress RCtrl\nrelease A\n", ""},
        {taps(15) + "byte E0 48 E0 C8\n", "line 16" + lost},
        {"# KORVELT recording\n" + taps(20), ""},   // a recording plays as it was made
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(Parsed(c.script), c.error);
    }
}

// The same from the program: 16 keys in a row at the menu are refused before the game
// starts, where they would end it with one key lost; with a wait between, it plays.
TEST(ScriptLimits, AScriptThatWouldLoseKeysSaysSo) {
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    std::string twelve;
    for (int i = 0; i < 12; ++i) twelve += "tap A\n";
    support::RunResult run = support::RunHeadless(dir.path(), "tap Space\nwait 1\n" + twelve + kExitFromMenu);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err, "korvelt: KORVELT_INPUT: line 18: more than 15 keys in a row, which the keyboard "
                       "would lose: the game reads them one at a time (put a 'wait 1' between)\n");
    // Nothing on standard output shows that the refusal came before the game drew or printed
    // anything.
    EXPECT_EQ(run.out, "");
    // The added wait splits the row into 12 and 4 keys, both within the limit, and the same keys
    // now reach "exit".
    run = support::RunHeadless(dir.path(), "tap Space\nwait 1\n" + twelve + "wait 1\n" + kExitFromMenu);
    EXPECT_EQ(run.exit_code, 0) << run.err;
}

TEST(ScriptLimits, ARecordingSplitsAWaitOfMorePointsThanALineTakes) {
    support::TempDir dir;
    const std::string path = dir.path() + "/rec.txt";
    {
        host::Recorder recorder;
        ASSERT_TRUE(recorder.Open(path));
        // 25 million points do not fit in one line of at most 10 million, so the recorder has to
        // write 10, 10 and 5 million. The key after them must come out behind all three lines.
        for (int i = 0; i < 25'000'000; ++i) recorder.Point();
        recorder.Keys({0x1C});
        // An empty string from Finish means that the whole recording was written. The file is read
        // after this, when nothing can still be waiting in a buffer.
        EXPECT_EQ(recorder.Finish(), "");
    }
    EXPECT_EQ(dir.Read("rec.txt"), std::string(host::kRecordingHeader) +
                                       "\npoints 10000000\npoints 10000000\npoints 5000000\n"
                                       "byte 1C\n");
    // The recording goes back through the script loader: it must be within the ranges checked
    // there, and its header must mark it as a replay.
    host::Script script;
    std::string error;
    EXPECT_TRUE(host::LoadScript(path, script, error)) << error;
    EXPECT_TRUE(script.replay);
}

TEST(ScriptFile, AnythingButARegularFileIsRefusedBeforeItIsRead) {
    support::TempDir dir;
    const std::string fifo = dir.path() + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Each path would go wrong in its own way if it were read: the FIFO has no writer and would
    // block, /dev/zero and /dev/full give zeros without end, and /dev/null looks like an empty
    // script.
    for (const std::string& path : {std::string("/"), dir.path(), fifo, std::string("/dev/zero"),
                                    std::string("/dev/full"), std::string("/dev/null")}) {
        host::Script script;
        std::string error;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(host::LoadScript(path, script, error)) << path;
        // The time limit catches a loader that reads some of the endless devices before it refuses
        // them.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1)) << path;
        EXPECT_EQ(error, "'" + path + "' is not a regular file");
    }
    // The program names the setting, at once.
    support::CopyBuiltGame(dir);
    for (const std::string& path : {std::string("/"), fifo, std::string("/dev/zero")}) {
        const support::RunResult run = support::RunHeadless(dir.path(), "", {{"KORVELT_INPUT", path}});
        EXPECT_EQ(run.exit_code, 2) << path;
        EXPECT_EQ(run.err, "korvelt: KORVELT_INPUT: '" + path + "' is not a regular file\n");
        EXPECT_EQ(run.out, "");
    }
}

TEST(ScriptFile, IsReadAsItPlaysAfterEveryLineIsChecked) {
    support::TempDir dir;
    // A comment, an empty line and a last line without a newline: the reader that checks the file
    // and the one that plays it must both take them.
    dir.Write("good.txt", "# fine\ntap A\n\npoints 2\ntap B");
    host::Script script;
    std::string error;
    ASSERT_TRUE(host::LoadScript(dir.path() + "/good.txt", script, error)) << error;
    // A script from a file leaves no list of commands behind, since its lines are read while it
    // plays.
    EXPECT_TRUE(script.commands.empty());
    EXPECT_FALSE(script.replay);

    // Keeps the key bytes in the order they arrive, so the test can see at which input point the
    // player fed them. The player is given its address and uses it at every point, so it must live
    // as long as the player.
    struct Sink : host::ScriptSink {
        std::vector<uint8_t> keys;
        void FeedKeys(const std::vector<uint8_t>& bytes) override {
            keys.insert(keys.end(), bytes.begin(), bytes.end());
        }
        void PressClose() override {}
        void SetTimeOfDay(uint32_t) override {}
        void TakeShot(const std::string&) override {}
    } sink;
    host::ScriptPlayer player;
    player.Start(std::move(script), &sink, 0);
    // The first point plays "tap A", the press 1E and the release 9E, and stops at "points 2". Key
    // B has to wait for the two points that follow.
    player.InputPoint(0);
    EXPECT_EQ(sink.keys, (std::vector<uint8_t>{0x1E, 0x9E}));
    player.InputPoint(0);
    player.InputPoint(0);
    EXPECT_EQ(sink.keys, (std::vector<uint8_t>{0x1E, 0x9E, 0x30, 0xB0}));
    // With its last line played the player must know that the script is at an end, even though no
    // newline closed the file.
    EXPECT_TRUE(player.Exhausted());

    const struct {
        std::string text;
        std::string error;
    } bad[] = {
        {"tap A\n" + std::string(100000, 'x') + "\ntap B\n", "line 2: longer than 65536 bytes"},
        {"tap A\n\n\nframes 10000001\n", "line 4: 'frames' takes one whole number from 0 to 10000000"},
        {"tap A\nwait 86400001", "line 2: 'wait' takes one whole number from 0 to 86400000"},
    };
    for (const auto& c : bad) {
        dir.Write("bad.txt", c.text);
        EXPECT_FALSE(host::LoadScript(dir.path() + "/bad.txt", script, error));
        EXPECT_EQ(error, c.error);
    }
}

// 200 MB of script play with the memory of a short one: the file is never held whole.
TEST(ScriptFile, AHugeScriptPlaysInFlatMemory) {
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    // Under AddressSanitizer freed blocks wait in a quarantine of 256 MB before reuse: the
    // children here reuse them at once, so that their memory is the program's own.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The option is added behind whatever the caller's environment holds, since replacing the
    // variable would lose settings made for the whole test run. Without AddressSanitizer the
    // program has no use for it.
    const std::map<std::string, std::string> env = {
        {"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":quarantine_size_mb=0"}};
    // Key bytes at one point all the way (releases: no key waits in the type-ahead), so that
    // the whole file is read as the game's first input point plays.
    const support::RunResult small = support::RunHeadless(dir.path(), "release A\npoints 0\n", env);
    // This short run measures what the program needs in any case; the long script is judged by
    // what it takes beyond that. Code 255 belongs to a script that ends while the game still runs.
    ASSERT_EQ(small.exit_code, 255) << small.err;
    {
        // The two lines are 19 bytes and are repeated until the chunk reaches 1 MiB, 1048591 bytes
        // in all. 191 such chunks carry the file past 200 million bytes, and whole lines in each
        // chunk keep the joins valid.
        std::string chunk;
        while (chunk.size() < (1 << 20)) chunk += "release A\npoints 0\n";
        // The stream lives in this block alone, so it is flushed and closed before the program
        // opens the file.
        std::ofstream big(dir.path() + "/big.txt", std::ios::binary);
        for (uint64_t written = 0; written < 200'000'000; written += chunk.size()) big << chunk;
        ASSERT_TRUE(big.good());
    }
    std::map<std::string, std::string> big_env = env;
    big_env["KORVELT_INPUT"] = dir.path() + "/big.txt";
    const support::RunResult run = support::RunHeadless(dir.path(), "", big_env);
    EXPECT_EQ(run.exit_code, 255) << run.err;
    EXPECT_EQ(run.err, "input script ended\n");
    // 32 MB leaves room for noise between two runs but is far below the 200 MB that holding the
    // script would add.
    EXPECT_LT(run.max_rss_kb - small.max_rss_kb, 32 * 1024)
        << run.max_rss_kb << " KB against " << small.max_rss_kb << " KB for a short script";
}

bool IsPng(const std::string& path) {
    support::Png png;
    return png.Load(path);
}

TEST(Shots, ReplaceOnlyAPngAndNeverFollowALink) {
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    const std::string d = dir.path() + "/";
    dir.Write("notes.txt", "keep me");
    dir.Write("empty.png", "");
    dir.Write("pics/inside.txt", "x");
    // The eight signature bytes are enough for a file to be replaced as a PNG, though plain text
    // follows them. The text also lets the test tell a new picture from the old file.
    dir.Write("old.png", std::string("\x89PNG\r\n\x1a\n", 8) + "an older shot");
    // One link leads to a text file and the next to a PNG. Both must be refused: a target that
    // could be replaced itself does not make the link acceptable.
    ASSERT_EQ(symlink((d + "notes.txt").c_str(), (d + "to-notes.png").c_str()), 0);
    ASSERT_EQ(symlink((d + "old.png").c_str(), (d + "to-old.png").c_str()), 0);
    ASSERT_EQ(mkfifo((d + "fifo.png").c_str(), 0600), 0);
    const struct {
        std::string name;
        std::string said;   // "" for a shot that is written
    } cases[] = {
        {"notes.txt", "not replaced: not a PNG file"},
        {"empty.png", "not replaced: not a PNG file"},
        {"pics", "not written: a directory"},
        {"pics/", "not written: names a directory"},
        {"to-notes.png", "not written: a symbolic link"},
        {"to-old.png", "not written: a symbolic link"},
        {"fifo.png", "not written: not a regular file"},
        {"pics/../notes.txt", "not replaced: not a PNG file"},
        {"old.png", ""},
        {"new.png", ""},
    };
    std::string script = "tap Space\n";
    std::string expected_err;
    for (const auto& c : cases) {
        // All shots go into one run, so every refusal also shows that the script went on to the
        // next. Messages are gathered in the same order and compared as one text.
        script += "shot " + d + c.name + "\n";
        if (!c.said.empty()) expected_err += "shot: '" + d + c.name + "' " + c.said + "\n";
    }
    const support::RunResult run = support::RunHeadless(dir.path(), script + kExitFromMenu);
    // Every refusal is a line and the script goes on; a lost shot makes the exit code 2.
    EXPECT_EQ(run.err, expected_err);
    // The menu's "exit" would give 0; the shots that were refused raise it to 2 even though others
    // were written.
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(dir.Read("notes.txt"), "keep me");
    EXPECT_EQ(dir.Read("empty.png"), "");
    EXPECT_EQ(fs::directory_entry(d + "pics").is_directory(), true);
    // The directory still holds its one file, so a shot refused by its name left nothing inside
    // it.
    EXPECT_EQ(std::distance(fs::directory_iterator(d + "pics"), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::is_symlink(d + "to-notes.png"));
    EXPECT_TRUE(fs::is_symlink(d + "to-old.png"));
    EXPECT_TRUE(IsPng(d + "old.png"));
    EXPECT_TRUE(IsPng(d + "new.png"));
    // No new file is left beside them (the game directory's lock is the program's own).
    for (const auto& entry : fs::directory_iterator(d)) {
        if (entry.path().filename() == ".korvelt.lock") continue;
        // A picture first written under a hidden name would still be there if a refusal skipped
        // the clean-up, so any other name with a leading dot counts as a leftover.
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
    }
}

TEST(Shots, AReplayTakesNoneAndARecordingHasNone) {
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    const std::string d = dir.path() + "/";
    // The run that records does take its shot: the recording leaves the command out, but the
    // player still carries it out.
    const support::RunResult recorded = support::RunHeadless(
        dir.path(), "tap Space\nshot " + d + "a.png\n" + kExitFromMenu,
        {{"KORVELT_RECORD", d + "rec.txt"}});
    ASSERT_EQ(recorded.exit_code, 0) << recorded.err;
    ASSERT_TRUE(IsPng(d + "a.png"));
    std::string recording = dir.Read("rec.txt");
    EXPECT_EQ(recording.rfind(std::string(host::kRecordingHeader) + "\n", 0), 0u);
    EXPECT_EQ(recording.find("shot"), std::string::npos) << recording;

    // A shared replay with shots put into it plays without them.
    recording.insert(recording.find('\n') + 1, "shot " + d + "b.png\n");
    dir.Write("shared.txt", recording);
    const support::RunResult played =
        support::RunHeadless(dir.path(), "", {{"KORVELT_INPUT", d + "shared.txt"}});
    // A shot passed over in a replay is reported but does not count as lost: the exit code stays
    // 0, unlike after a refused shot.
    EXPECT_EQ(played.exit_code, 0) << played.err;
    EXPECT_EQ(played.err, "shot: '" + d + "b.png' not taken in a replay\n");
    EXPECT_FALSE(dir.Exists("b.png"));

    // The host's replay setting does the same for any script.
    struct Sink : host::ScriptSink {
        int taken = 0, skipped = 0;
        void FeedKeys(const std::vector<uint8_t>&) override {}
        void PressClose() override {}
        void SetTimeOfDay(uint32_t) override {}
        void TakeShot(const std::string&) override { ++taken; }
        void SkipShot(const std::string&) override { ++skipped; }
    };
    // The same text is parsed anew for each round because Start takes the script over. It has no
    // recording header, so the last argument of Start alone makes the difference.
    for (const bool replay : {false, true}) {
        host::Script script;
        std::string error;
        ASSERT_TRUE(host::ParseScript("shot x.png\nshot y.png\n", script, error));
        Sink sink;
        host::ScriptPlayer player;
        player.Start(std::move(script), &sink, 0, replay);
        player.InputPoint(0);
        EXPECT_EQ(sink.taken, replay ? 0 : 2);
        EXPECT_EQ(sink.skipped, replay ? 2 : 0);
    }
}

TEST(FullDisk, EveryOutputSaysSoAndAGoodEndBecomesExitCodeTwo) {
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    const struct {
        const char* name;
        std::string value;
    } cases[] = {
        {"KORVELT_FRAMES", "/dev/full"},
        {"KORVELT_RECORD", "/dev/full"},
        {"KORVELT_AUDIO", "wav:/dev/full"},
    };
    // /dev/full opens without trouble and then refuses every write with ENOSPC, so an output that
    // checks only its opening would miss the failure.
    for (const auto& c : cases) {
        const support::RunResult run = support::RunHeadless(
            dir.path(), std::string("tap Space\n") + kExitFromMenu,
            {{c.name, c.value}, {"KORVELT_CARD", "A220 I7 D1 H5 V4.05"}});
        EXPECT_EQ(run.exit_code, 2) << c.name;
        // The message says nothing of a removed file: the output is a device, not a partial file
        // that the program made.
        EXPECT_EQ(run.err, std::string(c.name) + ": cannot write '/dev/full' (No space left on device)\n");
    }
    // A program that ends with its own code keeps it.
    const support::RunResult broken =
        support::RunHeadless(dir.path(), "break\n", {{"KORVELT_FRAMES", "/dev/full"}});
    // Code 2 takes the place of a good end alone. The script ends the program with 255, and the
    // failed frame log must not cover that.
    EXPECT_EQ(broken.exit_code, 255);
}

TEST(FullDisk, EachWriterReportsTheFileAndTheReason) {
    const std::string said = "cannot write '/dev/full' (No space left on device)";
    std::vector<uint8_t> screen(pc::kScreenBytes, 7);
    {
        host::FrameLog log;
        ASSERT_TRUE(log.Open("/dev/full"));
        // A thousand lines come to some 13 KB, so some may reach the device before Close and some
        // only then. The failure must be kept from wherever it happens until Close reports it.
        for (uint32_t i = 1; i <= 1000; ++i) log.Append(i, screen.data());
        EXPECT_EQ(log.Close(), said);
    }
    {
        host::Recorder recorder;
        ASSERT_TRUE(recorder.Open("/dev/full"));
        // These few bytes may still sit in a buffer until the file is closed, so the result of
        // Finish must include the last flush.
        recorder.Point();
        recorder.Keys({0x1C});
        EXPECT_EQ(recorder.Finish(), said);
    }
    {
        host::WavWriter wav;
        ASSERT_TRUE(wav.Open("/dev/full"));
        std::vector<int16_t> samples(100000, 5);
        wav.Write(samples.data(), uint32_t(samples.size()), 22050);
        EXPECT_EQ(wav.Close(), said);
    }
    {
        host::GifWriter gif;
        ASSERT_TRUE(gif.Open("/dev/full", pc::kDefaultPalette));
        gif.Frame(screen.data(), 0);
        // This writer answers with false and keeps the reason in error(), while the three above
        // return the message from their closing call.
        EXPECT_FALSE(gif.Close(100000));
        EXPECT_EQ(gif.error(), said);
    }
}

// A filesystem of a few KB, full, mounted for the test: needs root and leave to mount.
class SmallFilesystem : public testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, but TearDown is still called; that is
        // why it asks mounted_ first.
        if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
        mount_point_ = work_.path() + "/full";
        fs::create_directory(mount_point_);
        if (mount("tmpfs", mount_point_.c_str(), "tmpfs", 0, "size=16k") != 0)
            GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
        // Set after mount has succeeded, so TearDown never unmounts a directory that was not
        // mounted.
        mounted_ = true;
        // Filled up to its last byte but a little.
        std::FILE* filler = std::fopen((mount_point_ + "/filler").c_str(), "wb");
        ASSERT_NE(filler, nullptr);
        std::vector<char> block(1024, 'f');
        // The loop has no body: it writes 1 KB blocks until one comes back short, which is how the
        // full filesystem shows itself.
        while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
        }
        std::fclose(filler);
        // The filler is closed before this, so nothing is left in its buffer and the size read
        // here is final.
        fs::resize_file(mount_point_ + "/filler", fs::file_size(mount_point_ + "/filler") - 100);
    }
    void TearDown() override {
        // MNT_DETACH takes the mount out of the tree even if a file on it is still open. TearDown
        // runs before the members are destroyed, so work_ then removes a plain empty directory.
        if (mounted_) umount2(mount_point_.c_str(), MNT_DETACH);
    }
    support::TempDir work_;
    std::string mount_point_;
    bool mounted_ = false;
};

TEST_F(SmallFilesystem, EveryOutputIsReportedAndItsPartialFileRemoved) {
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    const std::string m = mount_point_ + "/";
    // The value and the file are kept apart because the audio setting has a "wav:" in front of its
    // path, while the messages and the checks use the path alone.
    const struct {
        const char* name;   // the setting, or "shot"
        std::string value;
        std::string file;
    } cases[] = {
        {"KORVELT_FRAMES", m + "frames.log", m + "frames.log"},
        {"KORVELT_RECORD", m + "rec.txt", m + "rec.txt"},
        {"KORVELT_AUDIO", "wav:" + m + "out.wav", m + "out.wav"},
        {"shot", "", m + "shot.png"},
    };
    for (const auto& c : cases) {
        const bool shot = std::string(c.name) == "shot";
        std::map<std::string, std::string> env = {{"KORVELT_CARD", "A220 I7 D1 H5 V4.05"}};
        // A shot is not a setting: it goes into the script below and the environment stays as it
        // is.
        if (!shot) env[c.name] = c.value;
        // Enough frames and sound to fill more than a few KB.
        const std::string script = std::string("tap Space\n") + (shot ? "shot " + c.file + "\n" : "") +
                                   "tap Enter\nframes 400\npress Esc\nwait 50\nrelease Esc\n"
                                   "tap Enter\nwait 50\n" + kExitFromMenu;
        const support::RunResult run = support::RunHeadless(dir.path(), script, env);
        EXPECT_EQ(run.exit_code, 2) << c.name << ": " << run.err;
        // The two messages differ in form: a shot begins with its own word and names the reason
        // alone, while a setting's message also says that the partial file was removed. The file
        // must be gone in both cases.
        const std::string line =
            shot ? "shot: '" + c.file + "' cannot write: No space left on device\n"
                 : std::string(c.name) + ": cannot write '" + c.file +
                       "' (No space left on device), the partial file removed\n";
        EXPECT_EQ(run.err, line) << c.name;
        EXPECT_FALSE(fs::exists(c.file)) << c.name;
        // One entry, the filler, is left. This also finds a temporary file under another name, and
        // it gives the next case the same full filesystem to start from.
        EXPECT_EQ(std::distance(fs::directory_iterator(m), fs::directory_iterator()), 1) << c.name;
    }
    host::GifWriter gif;
    ASSERT_TRUE(gif.Open(m + "movie.gif", pc::kDefaultPalette));
    std::vector<uint8_t> screen(pc::kScreenBytes);
    for (int i = 0; i < 20; ++i) {
        // Neighbouring pixels differ by 31 and each row and frame is shifted, so the pictures
        // compress badly and 20 of them outgrow the little space left.
        for (size_t p = 0; p < screen.size(); ++p) screen[p] = uint8_t(p * 31 + size_t(i) * 7 + p / 320);
        gif.Frame(screen.data(), uint64_t(i) * 100000);
    }
    EXPECT_FALSE(gif.Close(3000000));
    EXPECT_EQ(gif.error(),
              "cannot write '" + m + "movie.gif' (No space left on device), the partial file removed");
    EXPECT_FALSE(fs::exists(m + "movie.gif"));
}

// What a second signal does after the first was taken: signals that come together count as
// one (the same again within a second, a HUP after a HUP at any time); any other ends the
// process at once.
TEST(EndSignals, TheFirstIsNotedAndAnotherRequestEndsAtOnce) {
    struct Case {
        int first, second;
        // 1200 ms lies beyond the second within which the same signal counts as one. Only SIGHUP
        // after SIGHUP is still ignored after that; different signals are tried without a pause.
        int pause_ms;    // between the two
        bool ends;
    } const cases[] = {
        {SIGTERM, SIGTERM, 0, false}, {SIGINT, SIGINT, 0, false}, {SIGHUP, SIGHUP, 0, false},
        {SIGHUP, SIGHUP, 1200, false}, {SIGTERM, SIGTERM, 1200, true}, {SIGINT, SIGINT, 1200, true},
        {SIGHUP, SIGTERM, 0, true},   {SIGTERM, SIGINT, 0, true},   {SIGINT, SIGHUP, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second) + " after " +
                     std::to_string(c.pause_ms) + " ms");
        // Each case runs in a child of its own: the second signal may end the process, and the
        // handlers and the noted signal must not carry over to the next case.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            host::InstallEndSignals();
            // The exit codes say how far the child came: 10 for a signal pending before any was
            // raised, 11 for one that was not noted, 12 for one still pending after it was taken,
            // and 13 for living through the second.
            if (host::EndSignalPending()) _exit(10);
            // raise returns after the handler has run, so the next line can look at the result
            // without waiting.
            raise(c.first);
            if (!host::EndSignalPending()) _exit(11);
            host::TakeEndSignal();
            if (host::EndSignalPending()) _exit(12);
            std::this_thread::sleep_for(std::chrono::milliseconds(c.pause_ms));
            raise(c.second);
            // _exit leaves at once, without the exit handlers and buffered output that the child
            // inherited from the test program.
            _exit(13);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (c.ends) {
            EXPECT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
            // The process must die of the second signal itself, so that its parent sees the true
            // cause. WTERMSIG has a meaning only after WIFSIGNALED, hence the condition.
            EXPECT_EQ(WIFSIGNALED(status) ? WTERMSIG(status) : 0, c.second);
        } else {
            EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
            EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : 0, 13);
        }
    }
}

time_t ModifiedAt(const std::string& path) {
    struct stat info {};
    // A missing file gives 0, which lies before the old time set in SignalEndsAMatch, so it counts
    // as not saved.
    return stat(path.c_str(), &info) == 0 ? info.st_mtime : 0;
}

// A match runs (a shot in it has been written) when the signal comes; the game ends as the
// close button ends it, and both files are saved.
void SignalEndsAMatch(const std::map<std::string, std::string>& host_env, int number) {
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    const std::string d = dir.path() + "/";
    for (const char* file : {"options.dat", "highscr.dat"}) {
        // Both files get a time far in the past, for access and for change. A save during the run
        // then shows as a later time, even when it writes the same contents.
        const struct timespec old[2] = {{946684800, 0}, {946684800, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, (d + file).c_str(), old, 0), 0);
    }
    // Into a match, which then waits for a day of the game's time.
    dir.Write("match.txt", "tap Space\ntap Enter\nframes 10\nshot " + d +
                               "match.png\npress D\nwait 86400000\n");
    // The caller chooses the video and the like; the settings below are written over its map, so
    // they hold in every variant.
    std::map<std::string, std::string> env = host_env;
    env["KORVELT_DIR"] = dir.path();
    env["KORVELT_INPUT"] = d + "match.txt";
    env["KORVELT_RECORD"] = d + "rec.txt";
    env["KORVELT_AUDIO"] = "none";
    // Started without waiting for its end, since the signal has to arrive while the match runs.
    const pid_t child = support::StartBinary(dir.path(), env, d + "out.txt", d + "err.txt");
    ASSERT_GT(child, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The picture appears once the script has reached the match, so the test waits for it in steps
    // of 20 ms instead of guessing how long the start takes.
    while (!fs::exists(d + "match.png") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Not an ASSERT: returning here would leave the child running. The signal is sent in any case
    // and the child is waited for.
    EXPECT_TRUE(fs::exists(d + "match.png")) << "no match within 60 s";
    // A window that pauses a few frames later is given the time to.
    if (host_env.count("KORVELT_WINDOW_KEYS") != 0) std::this_thread::sleep_for(std::chrono::seconds(1));
    kill(child, number);
    const support::RunResult run = support::WaitForRun(child, d + "out.txt", d + "err.txt", 20);
    // An exit code of 0 and no message mean that the game closed down by itself, although a signal
    // asked for it.
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    for (const char* file : {"options.dat", "highscr.dat"})
        EXPECT_GT(ModifiedAt(d + file), 946684800) << file << " not saved";
    const std::string recording = dir.Read("rec.txt");
    // The recording shows which way the game ended: the signal must have gone in as the "close"
    // command, on a line of its own.
    EXPECT_NE(recording.find("\nclose\n"), std::string::npos) << "the close button was not pressed";
}

TEST(EndSignals, EachEndsAHeadlessMatchTheNormalWay) {
    for (const int number : {SIGHUP, SIGTERM, SIGINT}) {
        SCOPED_TRACE(number);
        SignalEndsAMatch({{"KORVELT_VIDEO", "none"}}, number);
    }
}

TEST(EndSignals, EachEndsAMatchInTheWindowTheNormalWay) {
    // Without a display no window can open, which says nothing about signals, so the test is
    // skipped rather than failed.
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (./check uses Xvfb)";
    for (const int number : {SIGHUP, SIGTERM, SIGINT}) {
        SCOPED_TRACE(number);
        SignalEndsAMatch({{"KORVELT_VIDEO", "window"}, {"KORVELT_CARD", "none"}}, number);
    }
}

// Paused, the window still hears a signal: the game ends as the close button ends it.
TEST(EndSignals, EndAPausedWindowTheNormalWay) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (./check uses Xvfb)";
    std::string keys;
    // Twenty frames pass before the Pause key, so the window is running when it is paused. The
    // setting's presence also makes SignalEndsAMatch wait a second more before it sends the
    // signal.
    for (int i = 0; i < 20; ++i) keys += "frame ";
    SignalEndsAMatch({{"KORVELT_VIDEO", "window"}, {"KORVELT_CARD", "none"}, {"KORVELT_WINDOW_KEYS", keys + "Pause"}},
                     SIGTERM);
}

TEST(FullDisk, TheWindowsLatencyLogSaysSo) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (./check uses Xvfb)";
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    const support::RunResult run = support::RunHeadless(
        dir.path(), std::string("tap Space\n") + kExitFromMenu,
        {{"KORVELT_VIDEO", "window"},
         {"KORVELT_AUDIO", "none"},
         {"KORVELT_CARD", "none"},
         {"KORVELT_LATENCY_LOG", "/dev/full"}});
    // The script leaves by the menu, which alone would give 0; the latency log that could not be
    // written makes it 2, as with the other outputs.
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err, "KORVELT_LATENCY_LOG: cannot write '/dev/full' (No space left on device)\n");
}

}  // namespace
