// Gamepads as the keyboard: which player a pad plays, what each input sends in a match
// and in the menus, the stick's dead zone, the trigger, pads that come and go, and two
// of SDL's virtual pads playing in the window (./check runs it under Xvfb).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "host/window/gamepads.h"
#include "support/test_support.h"

namespace {

// Every key byte a recording gave the game, in order, as one line of hex. Which input
// point a byte fell on depends on when the window's events arrived, so only the order is
// compared; a held key's typematic repeats of make code `repeat` are folded into one.
std::string RecordedBytes(const std::string& recording, const std::string& repeat = "") {
    std::string bytes, last;
    std::istringstream lines(recording);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("byte ", 0) != 0) continue;
        std::istringstream words(line.substr(5));
        for (std::string word; words >> word;) {
            if (!repeat.empty() && word == repeat && last == repeat) continue;
            bytes += (bytes.empty() ? "" : " ") + word;
            last = word;
        }
    }
    return bytes;
}

std::string Joined(const std::vector<std::string>& groups) {
    std::string bytes;
    for (const std::string& group : groups) bytes += (bytes.empty() ? "" : " ") + group.substr(5);
    return bytes;
}

using host::Gamepads;
using host::PadInput;
using host::PadKeyEvent;
using Bytes = std::vector<uint8_t>;

constexpr bool kMatch = true;   // the program reads the keyboard port itself
constexpr bool kMenus = false;

Bytes MakeOf(int place, PadInput input, bool match) {
    Bytes out;
    if (const auto key = host::PadKey(place, input, match)) host::AppendMake(*key, out);
    return out;
}

Bytes BytesOf(const std::vector<PadKeyEvent>& events) {
    Bytes out;
    for (const PadKeyEvent& e : events) {
        if (e.down) host::AppendMake(e.key, out);
        else host::AppendBreak(e.key, out);
    }
    return out;
}

TEST(Gamepads, InAMatchTheFirstPadIsBlueAndTheSecondRed) {
    struct Case {
        int place;
        PadInput input;
        Bytes make;
    };
    const std::vector<Case> cases = {
        {0, PadInput::Up, {0x11}},         {0, PadInput::Down, {0x1F}},
        {0, PadInput::Left, {0x1E}},       {0, PadInput::Right, {0x20}},
        {0, PadInput::Mine, {0x13}},       {1, PadInput::Up, {0xE0, 0x48}},
        {1, PadInput::Down, {0xE0, 0x50}}, {1, PadInput::Left, {0xE0, 0x4B}},
        {1, PadInput::Right, {0xE0, 0x4D}}, {1, PadInput::Mine, {0x1D}},
        {0, PadInput::Back, {0x01}},       {1, PadInput::Back, {0x01}},
        {0, PadInput::Start, {0x1C}},      {1, PadInput::Start, {0x1C}},
        {0, PadInput::Cancel, {}},         {1, PadInput::Cancel, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeOf(c.place, c.input, kMatch), c.make) << c.place << " " << int(c.input);
    EXPECT_TRUE(MakeOf(2, PadInput::Up, kMatch).empty());
}

TEST(Gamepads, InTheMenusBothPadsAreTheCursorKeysEnterAndEsc) {
    struct Case {
        PadInput input;
        Bytes make;
    };
    const std::vector<Case> cases = {
        {PadInput::Up, {0xE0, 0x48}},   {PadInput::Down, {0xE0, 0x50}},
        {PadInput::Left, {0xE0, 0x4B}}, {PadInput::Right, {0xE0, 0x4D}},
        {PadInput::Mine, {0x1C}},       {PadInput::Cancel, {0x01}},
        {PadInput::Start, {0x1C}},      {PadInput::Back, {0x01}},
    };
    for (int place : {0, 1}) {
        for (const Case& c : cases) EXPECT_EQ(MakeOf(place, c.input, kMenus), c.make) << int(c.input);
    }
}

TEST(Gamepads, ButtonsAIsTheMineKeyAndBNothingInAMatch) {
    EXPECT_EQ(host::PadInputForButton(SDL_CONTROLLER_BUTTON_A), PadInput::Mine);
    EXPECT_EQ(host::PadInputForButton(SDL_CONTROLLER_BUTTON_B), PadInput::Cancel);
    EXPECT_EQ(host::PadInputForButton(SDL_CONTROLLER_BUTTON_DPAD_LEFT), PadInput::Left);
    for (auto other : {SDL_CONTROLLER_BUTTON_X, SDL_CONTROLLER_BUTTON_Y,
                       SDL_CONTROLLER_BUTTON_GUIDE, SDL_CONTROLLER_BUTTON_LEFTSHOULDER})
        EXPECT_FALSE(host::PadInputForButton(other).has_value()) << int(other);
}

TEST(Gamepads, PadsTakeTheFirstFreePlaceAndAThirdIsLeftOut) {
    Gamepads pads;
    EXPECT_EQ(pads.Attach(7), 0);
    EXPECT_EQ(pads.Attach(9), 1);
    EXPECT_EQ(pads.Attach(11), -1);
    EXPECT_EQ(pads.Attach(7), 0);   // known already
    std::vector<PadKeyEvent> out;
    pads.Detach(7, out);
    // The red pad stays red; the next pad plugged in plays blue.
    EXPECT_EQ(pads.PlaceOf(9), 1);
    EXPECT_EQ(pads.Attach(12), 0);
    pads.Button(12, SDL_CONTROLLER_BUTTON_A, true, kMatch, out);
    pads.Button(9, SDL_CONTROLLER_BUTTON_A, true, kMatch, out);
    pads.Button(11, SDL_CONTROLLER_BUTTON_A, true, kMatch, out);   // not playing
    EXPECT_EQ(BytesOf(out), (Bytes{0x13, 0x1D}));
}

TEST(Gamepads, AKeyGoesUpAsTheKeyItWentDownAs) {
    Gamepads pads;
    pads.Attach(1);
    std::vector<PadKeyEvent> out;
    // A chooses "play" in the menu and is let go once the match has the keyboard.
    pads.Button(1, SDL_CONTROLLER_BUTTON_A, true, kMenus, out);
    pads.Button(1, SDL_CONTROLLER_BUTTON_A, false, kMatch, out);
    pads.Button(1, SDL_CONTROLLER_BUTTON_A, true, kMatch, out);
    pads.Button(1, SDL_CONTROLLER_BUTTON_A, false, kMenus, out);
    EXPECT_EQ(BytesOf(out), (Bytes{0x1C, 0x9C, 0x13, 0x93}));
    // B in a match holds nothing, so its release sends nothing either.
    out.clear();
    pads.Button(1, SDL_CONTROLLER_BUTTON_B, true, kMatch, out);
    pads.Button(1, SDL_CONTROLLER_BUTTON_B, false, kMenus, out);
    EXPECT_TRUE(out.empty());
}

TEST(Gamepads, TheStickHasADeadZoneAndSharesTheDirectionsWithTheDpad) {
    Gamepads pads;
    pads.Attach(3);
    std::vector<PadKeyEvent> out;
    pads.Axis(3, SDL_CONTROLLER_AXIS_LEFTX, host::kStickDeadZone, kMatch, out);
    pads.Axis(3, SDL_CONTROLLER_AXIS_LEFTX, -host::kStickDeadZone, kMatch, out);
    pads.Axis(3, SDL_CONTROLLER_AXIS_LEFTY, host::kStickDeadZone / 2, kMatch, out);
    EXPECT_TRUE(out.empty());
    pads.Axis(3, SDL_CONTROLLER_AXIS_LEFTX, host::kStickDeadZone + 1, kMatch, out);
    EXPECT_EQ(BytesOf(out), (Bytes{0x20}));   // D
    // The d-pad pressed and let go while the stick holds the direction: it stays down.
    out.clear();
    pads.Button(3, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true, kMatch, out);
    pads.Button(3, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false, kMatch, out);
    EXPECT_TRUE(out.empty());
    // Swept across to the left: right goes up, left goes down.
    pads.Axis(3, SDL_CONTROLLER_AXIS_LEFTX, -32768, kMatch, out);
    EXPECT_EQ(BytesOf(out), (Bytes{0xA0, 0x1E}));
    out.clear();
    pads.Axis(3, SDL_CONTROLLER_AXIS_LEFTY, 32767, kMatch, out);
    pads.Axis(3, SDL_CONTROLLER_AXIS_LEFTY, 0, kMatch, out);
    pads.Axis(3, SDL_CONTROLLER_AXIS_LEFTX, 0, kMatch, out);
    EXPECT_EQ(BytesOf(out), (Bytes{0x1F, 0x9F, 0x9E}));
}

TEST(Gamepads, TheRightTriggerIsButtonA) {
    Gamepads pads;
    pads.Attach(4);
    pads.Attach(5);
    std::vector<PadKeyEvent> out;
    pads.Axis(5, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, host::kTriggerPressed, kMatch, out);
    pads.Axis(5, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, kMatch, out);
    EXPECT_TRUE(out.empty());
    pads.Axis(5, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, kMatch, out);
    // A pressed as well and let go: the trigger still holds the mine key.
    pads.Button(5, SDL_CONTROLLER_BUTTON_A, true, kMatch, out);
    pads.Button(5, SDL_CONTROLLER_BUTTON_A, false, kMatch, out);
    pads.Axis(5, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0, kMatch, out);
    EXPECT_EQ(BytesOf(out), (Bytes{0x1D, 0x9D}));
    out.clear();
    pads.Axis(4, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, kMenus, out);
    EXPECT_EQ(BytesOf(out), (Bytes{0x1C}));
}

TEST(Gamepads, APadUnpluggedOrTheWindowLeftLetsGoOfItsKeys) {
    Gamepads pads;
    pads.Attach(1);
    pads.Attach(2);
    std::vector<PadKeyEvent> out;
    pads.Button(1, SDL_CONTROLLER_BUTTON_DPAD_UP, true, kMatch, out);
    pads.Axis(1, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, kMatch, out);
    pads.Button(2, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true, kMatch, out);
    out.clear();
    pads.Detach(1, out);
    EXPECT_EQ(BytesOf(out), (Bytes{0x91, 0x93}));
    out.clear();
    pads.ReleaseAll(out);
    EXPECT_EQ(BytesOf(out), (Bytes{0xE0, 0xCB}));
    out.clear();
    pads.Button(2, SDL_CONTROLLER_BUTTON_DPAD_LEFT, false, kMatch, out);   // already up
    pads.ReleaseAll(out);
    EXPECT_TRUE(out.empty());
}


// Two virtual pads play a match in the window: through the prompt and the menu with A,
// blue walks right on the d-pad, red lays a mine with the trigger, Back ends the match,
// A leaves the results, red's d-pad goes down to "exit" and A chooses it.
TEST(WindowGamepads, TwoPadsPlayAMatchThroughTheMenus) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (./check uses Xvfb)";
    support::TempDir dir, files;
    support::CopyBuiltGame(dir);
    const std::string pads =
        "plug plug 1+a 1-a frame 1+a match 1-a frame*3 1+dpright frame*40 1-dpright "
        "2:righttrigger=32767 frame 2:righttrigger=-32768 frame*5 1+back frame 1-back "
        "menus 1+a 1-a frame 2+dpdown 2-dpdown frame 2:lefty=32767 2:lefty=0 frame "
        "2+dpdown 2-dpdown frame 1+a 1-a";
    const support::RunResult run = support::RunHeadless(
        dir.path(), "",
        {{"KORVELT_VIDEO", "window"},
         {"KORVELT_AUDIO", "none"},
         {"KORVELT_CARD", "none"},
         {"KORVELT_WINDOW_PADS", pads},
         {"KORVELT_FRAMES", files.path() + "/window.log"},
         {"KORVELT_RECORD", files.path() + "/rec.txt"}});
    ASSERT_EQ(run.exit_code, 0) << run.err;

    // The bytes the game got, the keyboard's repeats of a held D left out.
    const std::vector<std::string> expected = {
        "byte 1C 9C",          // A at the prompt: Enter
        "byte 1C",             // A on "play"
        "byte 9C",             // let go in the match: up as it went down
        "byte 20",             // blue's d-pad right: D
        "byte A0 1D",          // D up; red's trigger: Ctrl
        "byte 9D",
        "byte 01",             // Back: Esc ends the match
        "byte 81 1C 9C",       // A leaves the results
        "byte E0 50 E0 D0",    // red's d-pad and stick in the menu: Down
        "byte E0 50 E0 D0",
        "byte E0 50 E0 D0",
        "byte 1C 9C",          // A on "exit"
    };
    EXPECT_EQ(RecordedBytes(files.Read("rec.txt"), "20"), Joined(expected));

    // The match ran, and the same keys from a script make the same frames.
    const std::string log = files.Read("window.log");
    EXPECT_GE(std::count(log.begin(), log.end(), '\n'), 55);
    support::TempDir second;
    support::CopyBuiltGame(second);
    const support::RunResult replay = support::RunHeadless(
        second.path(), files.Read("rec.txt"),
        {{"KORVELT_CARD", "none"}, {"KORVELT_FRAMES", files.path() + "/replay.log"}});
    EXPECT_EQ(replay.exit_code, 0) << replay.err;
    EXPECT_EQ(files.Read("replay.log"), log);
}

// Hot-plugging: the first pad goes away before the match, a third comes and plays blue
// while the second stays red.
TEST(WindowGamepads, APadPluggedInLaterTakesTheFreePlace) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (./check uses Xvfb)";
    support::TempDir dir, files;
    support::CopyBuiltGame(dir);
    const std::string pads =
        "plug plug 1+a 1-a frame unplug:1 plug 3+a match 3-a frame*2 3+dpright frame*3 "
        "3-dpright 2:leftx=-32767 frame*3 2:leftx=0 frame 3+back frame 3-back menus 2+a 2-a "
        "frame 3+dpdown 3-dpdown frame 3:lefty=32767 3:lefty=0 frame 2+dpdown 2-dpdown frame "
        "1+a 1-a 3+a 3-a";
    const support::RunResult run = support::RunHeadless(
        dir.path(), "",
        {{"KORVELT_VIDEO", "window"},
         {"KORVELT_AUDIO", "none"},
         {"KORVELT_CARD", "none"},
         {"KORVELT_WINDOW_PADS", pads},
         {"KORVELT_RECORD", files.path() + "/rec.txt"}});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::vector<std::string> expected = {
        "byte 1C 9C",          // the first pad at the prompt
        "byte 1C",             // the third pad on "play"
        "byte 9C",
        "byte 20",             // the third pad plays blue: D
        "byte A0 E0 4B",       // D up; the second stays red: its stick is the Left key
        "byte E0 CB",
        "byte 01",             // Back on the third
        "byte 81 1C 9C",       // A on the second leaves the results
        "byte E0 50 E0 D0",    // down to "exit" on either pad
        "byte E0 50 E0 D0",
        "byte E0 50 E0 D0",
        "byte 1C 9C",          // the first pad is gone; A on the third chooses "exit"
    };
    EXPECT_EQ(RecordedBytes(files.Read("rec.txt")), Joined(expected));
}

TEST(WindowGamepads, AnUnknownPadWordStopsBeforeStartUp) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (./check uses Xvfb)";
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    for (const char* words : {"plug 1+nosuchbutton", "plug 1:leftx=99999", "wiggle", "0+a"}) {
        const support::RunResult run = support::RunHeadless(
            dir.path(), "", {{"KORVELT_VIDEO", "window"}, {"KORVELT_WINDOW_PADS", words}});
        EXPECT_EQ(run.exit_code, 2) << words;
        EXPECT_EQ(run.out, "") << words;
        EXPECT_NE(run.err.find("KORVELT_WINDOW_PADS"), std::string::npos) << run.err;
    }
}

}  // namespace
