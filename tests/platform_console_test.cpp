// The console: the text screen and its mirror on standard output, the key read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/bios.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/interrupts.h"
#include "platform/video.h"
#include "support/test_support.h"

namespace {

// Standard output written while body runs.
template <typename Body>
std::string Stdout(Body body) {
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    std::FILE* capture = std::tmpfile();
    dup2(fileno(capture), STDOUT_FILENO);
    body();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::rewind(capture);
    std::string text;
    int c = 0;
    while ((c = std::fgetc(capture)) != EOF) text += char(c);
    std::fclose(capture);
    return text;
}

std::string Row(int y) {
    std::string text;
    for (int x = 0; x < pc::kTextColumns; ++x) text += char(pc::TextScreen()[y * pc::kTextColumns + x].ch);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

TEST(ConsoleOutput, EveryCharacterGoesToTheScreenAndStandardOutput) {
    support::Machine machine;
    const std::string out = Stdout([] {
        pc::WriteLn("Loading images...");
        pc::Write("Press any key...");
    });
    EXPECT_EQ(out, "Loading images...\nPress any key...");
    EXPECT_EQ(Row(0), "Loading images...");
    EXPECT_EQ(Row(1), "Press any key...");
    EXPECT_EQ(pc::CursorX(), 16);
    EXPECT_EQ(pc::CursorY(), 1);
    EXPECT_EQ(pc::TextScreen()[0].attr, pc::kTextAttribute);
}

TEST(ConsoleOutput, ClearingWritesNothingToStandardOutput) {
    support::Machine machine;
    pc::Write("abc");
    const std::string out = Stdout([] { pc::ClrScr(); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(Row(0), "");
    EXPECT_EQ(pc::CursorX(), 0);
    EXPECT_EQ(pc::CursorY(), 0);
}

TEST(ConsoleOutput, CarriageReturnAndLineFeedMakeOneLineEnd) {
    support::Machine machine;
    const std::string out = Stdout([] { pc::Write("one\r\ntwo\r\n"); });
    EXPECT_EQ(out, "one\ntwo\n");
    EXPECT_EQ(Row(0), "one");
    EXPECT_EQ(Row(1), "two");
}

TEST(ConsoleOutput, LongLinesWrapAndTheScreenScrolls) {
    support::Machine machine;
    Stdout([] {
        for (int i = 0; i < pc::kTextRows; ++i) pc::WriteLn("line " + std::to_string(i));
        pc::Write(std::string(pc::kTextColumns, 'x') + "y");
    });
    // 25 lines and a wrapped one: the first two lines have scrolled away.
    EXPECT_EQ(Row(0), "line 2");
    EXPECT_EQ(Row(22), "line 24");
    EXPECT_EQ(Row(23), std::string(pc::kTextColumns, 'x'));
    EXPECT_EQ(Row(24), "y");
    EXPECT_EQ(pc::CursorY(), 24);
    EXPECT_EQ(pc::CursorX(), 1);
}

std::vector<int> Keys;
void ReadForever() {
    for (;;) Keys.push_back(pc::ReadKey());
}

TEST(ConsoleReadKey, AKeyWithoutACharacterGivesZeroThenItsScanCode) {
    support::Machine machine;
    machine.host.QueueKey(0x1E);                   // a
    machine.host.Queue({0xE0, 0x48, 0xE0, 0xC8});  // grey Up
    machine.host.QueueKey(0x3B);                   // F1
    machine.host.QueueKey(0x1C);                   // Enter
    machine.host.QueueKey(0x01);                   // Esc
    machine.host.Queue({0x1D, 0xE0, 0x4B, 0xE0, 0xCB, 0x9D});   // Ctrl+Left
    Keys.clear();
    // The fake host ends the program (255) when the reads run out of keys.
    EXPECT_EQ(support::ExitCodeOf(ReadForever), 255);
    EXPECT_EQ(Keys, (std::vector<int>{'a', 0, 72, 0, 59, 13, 27, 0, 115}));
}

TEST(ConsoleReadKey, TheScanCodeIsOwedAcrossOtherWork) {
    support::Machine machine;
    machine.host.QueueKey(0x50);   // keypad Down
    machine.host.QueueKey(0x1F);   // s
    EXPECT_EQ(pc::ReadKey(), 0);
    pc::Delay(10);
    EXPECT_TRUE(pc::KeyPressed());
    EXPECT_EQ(pc::ReadKey(), 80);
    EXPECT_EQ(pc::ReadKey(), 's');
}

TEST(ConsoleReadKey, EveryReadIsOneInputPoint) {
    support::Machine machine;
    machine.host.QueueKey(0x2D);
    EXPECT_EQ(pc::ReadKey(), 'x');
    EXPECT_EQ(machine.host.input_points, 1);
    // The first read waits and takes both keys at its one point; the second finds 'z'
    // waiting and is a point of its own.
    machine.host.QueueKey(0x2D);
    machine.host.QueueKey(0x2C);
    EXPECT_EQ(pc::ReadKey(), 'x');
    EXPECT_EQ(machine.host.input_points, 2);
    EXPECT_EQ(pc::ReadKey(), 'z');
    EXPECT_EQ(machine.host.input_points, 3);
    // So is the read that hands out the scan code owed by an extended key.
    machine.host.QueueKey(0x50);
    EXPECT_EQ(pc::ReadKey(), 0);
    EXPECT_EQ(pc::ReadKey(), 80);
    EXPECT_EQ(machine.host.input_points, 5);
    // A read that finds no key waits at its point; one that finds a key only passes it.
    using K = pc::InputPointKind;
    EXPECT_EQ(machine.host.point_kinds,
              (std::vector<K>{K::KeyWait, K::KeyWait, K::KeyRead, K::KeyWait, K::KeyRead}));
}

TEST(ConsoleReadKey, TheReadTurnsInterruptsOnToGetItsKey) {
    support::Machine machine;
    pc::DisableInterrupts();
    machine.host.QueueKey(0x1E);
    EXPECT_EQ(pc::ReadKey(), 'a');
    EXPECT_TRUE(pc::InterruptsEnabled());
}

TEST(ConsoleReadKey, CtrlBreakEndsTheProgramWith255AtTheNextRead) {
    support::Machine machine;
    // A key before the break, and one after it: neither is read.
    machine.host.QueueKey(0x1E);
    machine.host.Queue({0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D});
    machine.host.QueueKey(0x30);
    pc::Delay(1);   // the break arrives here, outside any read
    EXPECT_TRUE(pc::BiosKeyWaiting());
    Keys.clear();
    EXPECT_EQ(support::ExitCodeOf(ReadForever), 255);
    EXPECT_TRUE(Keys.empty());
    EXPECT_EQ(machine.host.ended_with, 255);
}

TEST(ConsoleReadKey, CtrlBreakBetweenZeroAndItsScanCodeStillEndsTheProgram) {
    support::Machine machine;
    machine.host.QueueKey(0x3C);   // F2
    EXPECT_EQ(pc::ReadKey(), 0);
    machine.host.Queue({0x1D, 0xE0, 0x46, 0xE0, 0xC6, 0x9D});
    pc::Delay(1);
    Keys.clear();
    EXPECT_EQ(support::ExitCodeOf(ReadForever), 255);
    EXPECT_TRUE(Keys.empty());
}

TEST(ConsoleReadKey, AfterACloseRequestTheReadNeverWaits) {
    support::Machine machine;
    pc::RequestClose();
    EXPECT_TRUE(pc::CloseRequested());
    EXPECT_EQ(pc::ReadKey(), 0);
    EXPECT_EQ(machine.host.input_points, 0);
    // Keys already typed are still read.
    machine.host.QueueKey(0x10);
    pc::Delay(1);
    EXPECT_EQ(pc::ReadKey(), 'q');
}

TEST(VideoBios, ModeThirteenClearsTheWindowAndModeThreeTheText) {
    support::Machine machine;
    for (uint32_t i = 0; i < 0x10000; ++i) pc::Mem[pc::kVideoLinear + i] = 0x55;
    Stdout([] { pc::Write("text"); });
    pc::Registers regs;
    regs.ax = 0x0013;
    pc::Intr(pc::kVectorVideo, regs);
    EXPECT_EQ(pc::VideoMode(), 0x13);
    bool clear = true;
    for (uint32_t i = 0; i < 0x10000; ++i) clear = clear && pc::Mem[pc::kVideoLinear + i] == 0;
    EXPECT_TRUE(clear);
    EXPECT_EQ(Row(0), "text");   // the text screen waits behind the graphics

    regs.ax = 0x0003;
    const std::string out = Stdout([&regs] { pc::Intr(pc::kVectorVideo, regs); });
    EXPECT_EQ(out, "");
    EXPECT_EQ(pc::VideoMode(), 0x03);
    EXPECT_EQ(Row(0), "");
    regs.ax = 0x0F00;
    pc::Intr(pc::kVectorVideo, regs);
    EXPECT_EQ(regs.al(), 0x03);
    EXPECT_EQ(regs.ah(), 80);
}

TEST(Video, CopyFrameShowsItThenTakesAnInputPoint) {
    support::Machine machine;
    static uint8_t frame[pc::kScreenBytes];
    for (uint32_t i = 0; i < pc::kScreenBytes; ++i) frame[i] = uint8_t(i * 7);
    machine.host.QueueKey(0x1E);
    pc::CopyFrameToVideo(frame);
    EXPECT_EQ(std::memcmp(pc::VideoMemory(), frame, pc::kScreenBytes), 0);
    EXPECT_EQ(pc::VideoMemory(), &pc::Mem[0xA0000]);
    EXPECT_EQ(pc::FramesShown(), 1u);
    ASSERT_EQ(machine.host.frame_crcs.size(), 1u);
    EXPECT_EQ(machine.host.input_points, 1);
    EXPECT_EQ(machine.host.point_kinds, std::vector<pc::InputPointKind>{pc::InputPointKind::Frame});
    EXPECT_TRUE(pc::BiosKeyWaiting());   // the key fed at the point was served
}

// The host draws from the views it is given and never asks: every change of the mode, the
// text or the cursor comes with a view of the display as it now is.
TEST(Video, TheHostIsGivenAViewAtEveryChange) {
    support::Machine machine;
    const pc::DisplayView& view = machine.host.display;
    EXPECT_EQ(view.mode, pc::DisplayMode::Text);   // the display it boots with
    EXPECT_EQ(view.cells, pc::TextScreen());
    EXPECT_EQ(view.palette, pc::kDefaultPalette);

    int changes = machine.host.display_changes;
    pc::Write("AB");
    EXPECT_GT(machine.host.display_changes, changes);
    EXPECT_EQ(view.cells[1].ch, 'B');
    EXPECT_EQ(view.cursor_x, 2);
    EXPECT_EQ(view.cursor_y, 0);

    pc::Registers regs;
    regs.SetAH(pc::kVideoSetCursor);
    regs.SetDL(7);
    regs.SetDH(3);
    changes = machine.host.display_changes;
    pc::Intr(pc::kVectorVideo, regs);
    EXPECT_GT(machine.host.display_changes, changes);
    EXPECT_EQ(view.cursor_x, 7);
    EXPECT_EQ(view.cursor_y, 3);

    regs.ax = pc::kModeGraphics;
    pc::Intr(pc::kVectorVideo, regs);
    EXPECT_EQ(view.mode, pc::DisplayMode::Graphics);
    EXPECT_EQ(view.pixels, pc::VideoMemory());

    static uint8_t frame[pc::kScreenBytes];
    frame[0] = 9;
    pc::CopyFrameToVideo(frame);
    EXPECT_EQ(view.mode, pc::DisplayMode::Graphics);
    EXPECT_EQ(view.pixels[0], 9);
}

}  // namespace
