// Input scripts: parsing every command and key, and the player's timing of events
// against frames, input points and virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/settings/keys.h"
#include "host/session/recorder.h"
#include "host/session/script.h"
#include "host/session/script_player.h"
#include "support/test_support.h"

namespace {

using host::CommandKind;
using Bytes = std::vector<uint8_t>;

// Runs a single line through the real script parser and returns the one command it gave. The
// checks are EXPECTs because gtest's fatal asserts need a function returning void; a refused line
// therefore runs on to the return, which hands back a default Command instead of indexing an empty
// vector.
host::Command ParseOne(const std::string& line) {
    host::Script script;
    std::string error;
    EXPECT_TRUE(host::ParseScript(line, script, error)) << line << ": " << error;
    EXPECT_EQ(script.commands.size(), 1u) << line;
    return script.commands.empty() ? host::Command{} : script.commands[0];
}

// Codes are byte vectors, not single bytes, because the keys with an E0 prefix take two bytes for
// the press and two for the release.
struct KeyCase {
    const char* name;
    Bytes make;
    Bytes brk;
};

// A break code is the make code with bit 7 set: A is 0x1E, and 0x1E | 0x80 = 0x9E. For a prefixed
// key the E0 stays unchanged and the second byte gets the bit, so Up is E0 48 then E0 C8. The
// keypad keys share those second bytes without the prefix, so losing an E0 would turn Up into KP8.
TEST(ScriptKeys, EveryKeyNameGivesItsSetOneMakeAndBreakCodes) {
    const std::vector<KeyCase> cases = {
        {"A", {0x1E}, {0x9E}},       {"Z", {0x2C}, {0xAC}},       {"W", {0x11}, {0x91}},
        {"S", {0x1F}, {0x9F}},       {"D", {0x20}, {0xA0}},       {"R", {0x13}, {0x93}},
        {"1", {0x02}, {0x82}},       {"9", {0x0A}, {0x8A}},       {"0", {0x0B}, {0x8B}},
        {"Space", {0x39}, {0xB9}},   {"Enter", {0x1C}, {0x9C}},   {"Esc", {0x01}, {0x81}},
        {"Backspace", {0x0E}, {0x8E}}, {"Tab", {0x0F}, {0x8F}},   {"Minus", {0x0C}, {0x8C}},
        {"Equals", {0x0D}, {0x8D}},  {"Comma", {0x33}, {0xB3}},   {"Period", {0x34}, {0xB4}},
        {"Slash", {0x35}, {0xB5}},   {"F1", {0x3B}, {0xBB}},      {"F10", {0x44}, {0xC4}},
        {"F11", {0x57}, {0xD7}},     {"F12", {0x58}, {0xD8}},     {"LShift", {0x2A}, {0xAA}},
        {"RShift", {0x36}, {0xB6}},  {"LCtrl", {0x1D}, {0x9D}},   {"LAlt", {0x38}, {0xB8}},
        {"RCtrl", {0xE0, 0x1D}, {0xE0, 0x9D}}, {"RAlt", {0xE0, 0x38}, {0xE0, 0xB8}},
        {"Up", {0xE0, 0x48}, {0xE0, 0xC8}},    {"Down", {0xE0, 0x50}, {0xE0, 0xD0}},
        {"Left", {0xE0, 0x4B}, {0xE0, 0xCB}},  {"Right", {0xE0, 0x4D}, {0xE0, 0xCD}},
        {"KP8", {0x48}, {0xC8}},     {"KP2", {0x50}, {0xD0}},     {"KP4", {0x4B}, {0xCB}},
        {"KP6", {0x4D}, {0xCD}},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(ParseOne(std::string("press ") + c.name).bytes, c.make) << c.name;
        EXPECT_EQ(ParseOne(std::string("release ") + c.name).bytes, c.brk) << c.name;
        // A tap is one command holding the press followed by the release; for RCtrl that is E0 1D
        // E0 9D.
        Bytes both = c.make;
        both.insert(both.end(), c.brk.begin(), c.brk.end());
        EXPECT_EQ(ParseOne(std::string("tap ") + c.name).bytes, both) << c.name;
    }
}

TEST(ScriptKeys, LettersAndFunctionKeysCoverTheirWholeRanges) {
    // Each of A..Z, 0..9 and F1..F12 has its own code; none is missing.
    std::vector<uint8_t> seen;
    for (char c = 'A'; c <= 'Z'; ++c) seen.push_back(host::KeyByName(std::string(1, c))->make);
    for (char c = '0'; c <= '9'; ++c) seen.push_back(host::KeyByName(std::string(1, c))->make);
    for (int f = 1; f <= 12; ++f) seen.push_back(host::KeyByName("F" + std::to_string(f))->make);
    // adjacent_find sees only equal neighbours, so the codes must be sorted for it to catch a code
    // shared by two distant keys. Reaching the end means the 26 letters, 10 digits and 12 function
    // keys gave 48 different codes.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(host::KeyByName("q")->make, 0x10);   // names ignore case
}

// Shift (2A down, AA up) wraps the single character that needs it: "aB" is 1E 9E for a, then 2A 30
// B0 AA for B. In "?/" both characters are the same key 35, and the AA between them is what keeps
// the slash from becoming a second question mark.
TEST(ScriptKeys, TypeHoldsShiftAroundCapitalsAndShiftedSymbols) {
    EXPECT_EQ(ParseOne("type aB").bytes, (Bytes{0x1E, 0x9E, 0x2A, 0x30, 0xB0, 0xAA}));
    EXPECT_EQ(ParseOne("type 1!").bytes, (Bytes{0x02, 0x82, 0x2A, 0x02, 0x82, 0xAA}));
    // The text runs past the inner space, which is typed as the Space key, 39 B9.
    EXPECT_EQ(ParseOne("type a b").bytes, (Bytes{0x1E, 0x9E, 0x39, 0xB9, 0x30, 0xB0}));
    EXPECT_EQ(ParseOne("type ?/").bytes, (Bytes{0x2A, 0x35, 0xB5, 0xAA, 0x35, 0xB5}));
    EXPECT_EQ(ParseOne("type _").bytes, (Bytes{0x2A, 0x0C, 0x8C, 0xAA}));
}

TEST(ScriptCommands, EveryCommandParses) {
    // The values are hexadecimal without a 0x, in either one or two digits, so the last "0" is a
    // zero byte of its own.
    const host::Command bytes = ParseOne("byte 1d e0 46 0");
    EXPECT_EQ(bytes.kind, CommandKind::Keys);
    EXPECT_EQ(bytes.bytes, (Bytes{0x1D, 0xE0, 0x46, 0x00}));

    // Ctrl goes down (1D), the prefixed key 46 is pressed and released inside it (E0 46, E0 C6),
    // and Ctrl comes up last (9D).
    EXPECT_EQ(ParseOne("break").bytes, (Bytes{0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D}));
    EXPECT_EQ(ParseOne("close").kind, CommandKind::Close);

    const host::Command frames = ParseOne("frames 12");
    EXPECT_EQ(frames.kind, CommandKind::Frames);
    EXPECT_EQ(frames.count, 12u);
    const host::Command points = ParseOne("points 3");
    EXPECT_EQ(points.kind, CommandKind::Points);
    EXPECT_EQ(points.count, 3u);
    const host::Command wait = ParseOne("wait 250");
    EXPECT_EQ(wait.kind, CommandKind::Wait);
    EXPECT_EQ(wait.count, 250u);

    const host::Command clock = ParseOne("clock 13:45:07.89");
    EXPECT_EQ(clock.kind, CommandKind::Clock);
    // The count is in hundredths of a second since midnight: 13:45:07.89 is 49507 seconds and 89
    // hundredths, or 4950789.
    EXPECT_EQ(clock.count, ((13u * 60 + 45) * 60 + 7) * 100 + 89);

    // The path is the rest of the line, so a space inside it doesn't end it.
    const host::Command shot = ParseOne("shot /tmp/a b.png");
    EXPECT_EQ(shot.kind, CommandKind::Shot);
    EXPECT_EQ(shot.path, "/tmp/a b.png");
}

TEST(ScriptCommands, CommentsAndBlankLinesAreSkippedAndLinesNumbered) {
    host::Script script;
    std::string error;
    ASSERT_TRUE(host::ParseScript("# start\n\n   \ntap A  # the first key\r\n\tframes 2\n", script,
                                  error))
        << error;
    ASSERT_EQ(script.commands.size(), 2u);
    EXPECT_EQ(script.commands[0].line, 4);
    EXPECT_EQ(script.commands[0].bytes, (Bytes{0x1E, 0x9E}));
    EXPECT_EQ(script.commands[1].line, 5);
    EXPECT_EQ(script.commands[1].kind, CommandKind::Frames);
}

TEST(ScriptCommands, ABadLineIsRefusedWithItsNumber) {
    const std::vector<std::string> bad = {
        "jump",          "tap",          "tap Foo",        "press A B",     "byte",
        "byte 100",      "byte zz",      "frames",         "frames -1",     "frames x",
        "wait 1.5",      "points 2 3",   "clock 24:00:00.00", "clock 1:00:00.00",
        "clock 12:60:00.00", "shot",     "break now",      "close it",      "type",
        "type \x01",
    };
    // The bad line stands third, after a good command and a comment and before another good
    // command, so the number in the message must come from counting lines, not commands. Among the
    // values, "byte 100" is 0x100, one more than a byte holds, and 24:00:00.00 is one hundredth
    // past the last time of day.
    for (const std::string& line : bad) {
        host::Script script;
        std::string error;
        EXPECT_FALSE(host::ParseScript("tap A\n# fine\n" + line + "\ntap B\n", script, error))
            << line;
        // rfind with position 0 can match only at the start, so this asks whether the message
        // begins with the prefix.
        EXPECT_EQ(error.rfind("line 3: ", 0), 0u) << line << " -> " << error;
    }
}

TEST(ScriptCommands, AMissingFileIsAnError) {
    host::Script script;
    std::string error;
    EXPECT_FALSE(host::LoadScript("/nonexistent/korvelt/script.txt", script, error));
    EXPECT_NE(error.find("/nonexistent/korvelt/script.txt"), std::string::npos);
}

TEST(ScriptCommands, TimeOfDayRoundTrips) {
    // The values sit at the field edges: 99 is 00:00:00.99, 6000 is 00:01:00.00, 4523189 is
    // 12:33:51.89, and the last is the final hundredth before midnight.
    for (uint32_t h : {0u, 99u, 6000u, 4523189u, host::kHundredthsPerDay - 1}) {
        uint32_t back = 0;
        ASSERT_TRUE(host::ParseTimeOfDay(host::FormatTimeOfDay(h), back)) << h;
        EXPECT_EQ(back, h);
    }
    // A round trip alone would pass with any matching pair of formats; this fixes the text itself,
    // with each field padded to two digits.
    EXPECT_EQ(host::FormatTimeOfDay(((1u * 60 + 2) * 60 + 3) * 100 + 4), "01:02:03.04");
}

// The player against a log of what reaches the PC, with the points marked.
class Sink : public host::ScriptSink {
public:
    // One entry per call in order of arrival, so a test checks both what was delivered and when.
    std::vector<std::string> log;
    void FeedKeys(const Bytes& bytes) override {
        // Bytes are logged in decimal: the tap of A, 1E 9E, reads "keys 30 158".
        std::string s = "keys";
        for (uint8_t b : bytes) s += " " + std::to_string(b);
        log.push_back(s);
    }
    void PressClose() override { log.push_back("close"); }
    void SetTimeOfDay(uint32_t h) override { log.push_back("clock " + std::to_string(h)); }
    void TakeShot(const std::string& path) override { log.push_back("shot " + path); }
};

host::Script Parse(const std::string& text) {
    host::Script script;
    std::string error;
    EXPECT_TRUE(host::ParseScript(text, script, error)) << error;
    return script;
}

TEST(ScriptPlayer, EventsAtTheStartWaitForTheFirstPointButClockAndWaitsStartAtBoot) {
    Sink sink;
    host::ScriptPlayer player;
    // Start already delivers the clock, since nothing stands before it, but the tap is held for an
    // input point and the shot behind it waits its turn.
    player.Start(Parse("clock 00:00:01.00\ntap A\nshot x.png\nframes 1\n"), &sink, 0);
    EXPECT_EQ(sink.log, (std::vector<std::string>{"clock 100"}));
    player.InputPoint(0);
    EXPECT_EQ(sink.log, (std::vector<std::string>{"clock 100", "keys 30 158", "shot x.png"}));
    EXPECT_TRUE(player.WaitingForFrames());
    // The frames command is last, yet the script isn't exhausted while its count is still running.
    EXPECT_FALSE(player.Exhausted());
}

TEST(ScriptPlayer, FramesCountOnlyShowScreensAndDeliverInTheLastOne) {
    Sink sink;
    host::ScriptPlayer player;
    player.Start(Parse("frames 2\ntap B\n"), &sink, 0);
    player.InputPoint(0);   // a delay: not a frame
    player.FrameCompleted(0);
    player.InputPoint(0);
    EXPECT_TRUE(sink.log.empty());
    // This second completion ends the count and delivers the tap within the same call; no further
    // input point is needed.
    player.FrameCompleted(0);
    EXPECT_EQ(sink.log, (std::vector<std::string>{"keys 48 176"}));
    EXPECT_TRUE(player.Exhausted());
}

TEST(ScriptPlayer, PointsCountEveryPointFromBoot) {
    Sink sink;
    host::ScriptPlayer player;
    player.Start(Parse("points 3\nclose\npoints 1\ntap Esc\n"), &sink, 0);
    // A completed frame is an input point too. It counts as the first of three here, and the two
    // InputPoint calls make up the rest.
    player.FrameCompleted(0);
    player.InputPoint(0);
    EXPECT_TRUE(sink.log.empty());
    player.InputPoint(0);
    EXPECT_EQ(sink.log, (std::vector<std::string>{"close"}));
    EXPECT_TRUE(player.WaitingForPoints());
    // The second count starts after the close, so this one point satisfies "points 1".
    player.FrameCompleted(0);
    EXPECT_EQ(sink.log.back(), "keys 1 129");
    EXPECT_TRUE(player.Exhausted());
}

TEST(ScriptPlayer, AWaitEndsAtTheFirstPointAtOrAfterItsTime) {
    Sink sink;
    host::ScriptPlayer player;
    player.Start(Parse("tap A\nwait 30\ntap B\n"), &sink, 5000);
    // Script waits are in milliseconds and the player's clock in microseconds. The wait starts
    // when the tap before it is delivered, at 10000, not at the start time of 5000, so it ends at
    // 10000 + 30000 = 40000.
    player.InputPoint(10000);
    ASSERT_EQ(sink.log.size(), 1u);
    ASSERT_TRUE(player.WaitDeadline().has_value());
    EXPECT_EQ(*player.WaitDeadline(), 10000u + 30000u);
    // One microsecond short of the deadline nothing is delivered; a point exactly on it is enough.
    player.InputPoint(39999);
    EXPECT_EQ(sink.log.size(), 1u);
    player.FrameCompleted(40000);
    EXPECT_EQ(sink.log.size(), 2u);
    EXPECT_TRUE(player.Exhausted());
}

TEST(ScriptPlayer, AWaitCanBeCompletedAtOnceAndZeroCountsDoNotWait) {
    Sink sink;
    host::ScriptPlayer player;
    player.Start(Parse("frames 0\npoints 0\nwait 0\ntap A\nwait 1000\ntap B\n"), &sink, 0);
    // The three zero counts all fall through within this one point, so A arrives at once and the
    // player stops at the wait of 1000.
    player.InputPoint(0);
    EXPECT_EQ(sink.log.size(), 1u);
    // The time is still 0, far from the deadline, yet the wait ends and B is delivered in this
    // call.
    player.CompleteWait(0);
    EXPECT_EQ(sink.log.size(), 2u);
    EXPECT_TRUE(player.Exhausted());
}

TEST(ScriptPlayer, AnEmptyScriptIsExhaustedFromTheStart) {
    Sink sink;
    host::ScriptPlayer player;
    player.Start(host::Script{}, &sink, 0);
    EXPECT_TRUE(player.Exhausted());
}

TEST(Recorder, WritesPointsBeforeEachGroupAndClockReadings) {
    support::TempDir dir;
    const std::string path = dir.path() + "/rec.txt";
    {
        host::Recorder recorder;
        ASSERT_TRUE(recorder.Open(path));
        // No point has passed yet, so the clock line is recorded after "points 0".
        recorder.ClockRead(6000);
        recorder.Point();
        recorder.Keys({0x1C, 0x9C});
        recorder.Point();
        recorder.Point();
        recorder.Point();
        recorder.Keys({0xE0, 0x48});
        recorder.Point();
        recorder.Close();
        recorder.Point();
        recorder.Point();
        // Finish writes the points that no event followed, here the final "points 2".
        recorder.Finish();
    }
    // Each count is the points since the previous event, not since the start: three lie between
    // the two key groups, so "points 3" and not 4.
    EXPECT_EQ(dir.Read("rec.txt"),
              "# KORVELT recording\n"
              "points 0\nclock 00:01:00.00\npoints 1\nbyte 1C 9C\npoints 3\nbyte E0 48\n"
              "points 1\nclose\npoints 2\n");
}

TEST(Recorder, ARecordingPlaysBackAtTheSamePoints) {
    support::TempDir dir;
    const std::string path = dir.path() + "/rec.txt";
    {
        host::Recorder recorder;
        ASSERT_TRUE(recorder.Open(path));
        recorder.Point();
        recorder.Keys({1});
        // These four bring the total to five, and both groups that follow belong to point 5, with
        // no point between them.
        for (int i = 0; i < 4; ++i) recorder.Point();
        recorder.Keys({2});
        recorder.Keys({3});
        recorder.Point();
        recorder.Finish();
    }
    host::Script script;
    std::string error;
    ASSERT_TRUE(host::LoadScript(path, script, error)) << error;
    Sink sink;
    host::ScriptPlayer player;
    player.Start(std::move(script), &sink, 0);
    std::vector<std::string> at_point;
    // Six steps match the recorded points, 1 + 4 + 1. Anything the log gains during a step is
    // labelled with that step's number, so a group arriving one point early or late shows up in
    // the comparison.
    for (int point = 1; point <= 6; ++point) {
        const size_t before = sink.log.size();
        player.InputPoint(0);
        for (size_t i = before; i < sink.log.size(); ++i)
            at_point.push_back(std::to_string(point) + ": " + sink.log[i]);
    }
    EXPECT_EQ(at_point, (std::vector<std::string>{"1: keys 1", "5: keys 2", "5: keys 3"}));
    // The last recorded point carried no event; the script is used up only once playback has
    // passed it too.
    EXPECT_TRUE(player.Exhausted());
}

}  // namespace
