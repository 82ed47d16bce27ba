// The text file runtime: line ends, Ctrl-Z, string and integer reads, writing, and the
// run-time errors of failed operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/textfile.h"
#include "support/test_support.h"

namespace {

// Exercises the Pascal-style text file calls on small files in the machine's directory. Reading
// tests store raw bytes, then Assign, Reset, read and Close; writing tests use Rewrite, write and
// Close, and then compare the bytes on disk. Operations that should end the program sit in plain
// functions run by ExitCodeOf, which gives the exit code and leaves the error text to be searched.
// A few of those functions take their file name from a shared string that the test sets first.
constexpr const char* kFile = "sample.txt";

// The body of a run that is expected to stop (ExitCodeOf takes a plain function).
std::string g_name;

// Serves two kinds of failure: a file that cannot be opened stops it at Reset, and a malformed
// number stops it in the loop. The name must be set before the call.
void OpenAndReadAllIntegers() {
    pc::TextFile file;
    pc::Assign(file, g_name);
    pc::Reset(file);
    while (!pc::Eof(file)) pc::ReadInteger(file);
    pc::Close(file);
}

class TextFileTest : public ::testing::Test {
protected:
    support::Machine machine;

    // Leaves the file open for reading; the caller closes it.
    void Open(pc::TextFile& file, const std::string& bytes) {
        machine.dir.Write(kFile, bytes);
        pc::Assign(file, kFile);
        pc::Reset(file);
    }

    // Reads lines as strings (each followed by ReadLn) until the end of the file.
    std::vector<std::string> ReadLines(const std::string& bytes, int count) {
        pc::TextFile file;
        Open(file, bytes);
        std::vector<std::string> lines;
        // Counts reads instead of asking for the end of the file, so a case can also show that
        // reading past the end gives empty strings.
        for (int i = 0; i < count; ++i) {
            pc::ShortString<255> line;
            // Stops in front of the line end without taking it. The ReadLn that follows has to
            // step over it, or the next read would start at that line end and return an empty
            // string.
            pc::ReadString(file, line);
            pc::ReadLn(file);
            lines.emplace_back(line.View());
        }
        pc::Close(file);
        return lines;
    }
};

// The number of expected lines is also the number of reads, so the empty strings at the end of a
// case check reads beyond the data.
struct LineCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> lines;   // the first lines read, string then ReadLn
};

TEST_F(TextFileTest, LineEnds) {
    // CR ends a line and takes at most one LF after it; an LF anywhere else is ordinary text. The
    // literals are split after \x1a because a following D or A would otherwise count as another
    // hex digit.
    const LineCase cases[] = {
        {"CR LF ends a line", "AB\r\nCD\r\n", {"AB", "CD", ""}},
        {"a lone CR ends a line", "AB\rCD", {"AB", "CD", ""}},
        {"a lone LF belongs to the line", "AB\nCD\r\nEF", {"AB\nCD", "EF", ""}},
        {"only the LF right after a CR is taken", "AB\r\n\nCD\r\n", {"AB", "\nCD", ""}},
        {"LF CR: the LF stays in the line", "AB\n\rCD", {"AB\n", "CD", ""}},
        {"CR CR is an empty line", "AB\r\rCD", {"AB", "", "CD"}},
        {"Ctrl-Z ends the file", "AB\r\nC\x1a" "D\r\nEF\r\n", {"AB", "C", "", ""}},
        {"Ctrl-Z at the start", "\x1a" "AB\r\n", {"", ""}},
        {"empty file", "", {"", ""}},
        {"no line end at the end", "AB", {"AB", ""}},
        {"spaces and tabs are kept", " a\tb !\r\n", {" a\tb !", ""}},
    };
    for (const LineCase& c : cases) {
        EXPECT_EQ(ReadLines(c.bytes, int(c.lines.size())), c.lines) << c.what;
    }
}

TEST_F(TextFileTest, StringsAreCutToTheirLength) {
    pc::TextFile file;
    Open(file, "ABCDEFGHIJKLMNOP\r\nQR\r\n");
    // Room for 12 of the line's 16 letters: the first read takes A to L, and the second gets the
    // remaining MNOP.
    pc::ShortString<12> name;
    pc::ReadString(file, name);
    EXPECT_EQ(name.View(), "ABCDEFGHIJKL");
    // The rest of a long line stays for the next read until ReadLn skips it.
    pc::ShortString<12> rest;
    pc::ReadString(file, rest);
    EXPECT_EQ(rest.View(), "MNOP");
    // Steps over the CR LF that the second read stopped at, so that the next string is QR.
    pc::ReadLn(file);
    pc::ReadString(file, name);
    EXPECT_EQ(name.View(), "QR");
    pc::Close(file);
}

struct IntegerCase {
    const char* what;
    std::string bytes;
    std::vector<int32_t> values;   // read one after another with ReadInteger
};

TEST_F(TextFileTest, Integers) {
    // The bytes with a zero in them are given an explicit length of 6, as a string built from the
    // literal alone would end at that zero. In the last case a run of 33 digits is split: the
    // first 32 zeros read as 0, and the 7 left over becomes a number of its own.
    const IntegerCase cases[] = {
        {"blanks, tabs, line ends and signs", "  12 -7\t+3\r\n\n 0", {12, -7, 3, 0, 0}},
        {"control characters separate too", std::string("\x01" "5\x1f" "6\0" "8", 6), {5, 6, 8, 0}},
        {"the end of the file reads 0", "", {0, 0}},
        {"after the last number", "42\r\n", {42, 0, 0}},
        {"Ctrl-Z ends the data", "5\x1a" "7", {5, 0, 0}},
        {"Ctrl-Z before any number", "  \x1a" "9", {0}},
        {"leading zeros", "007 -0010", {7, -10}},
        {"32-bit limits", "2147483647 -2147483648", {2147483647, -2147483647 - 1}},
        {"a run is at most 32 characters", std::string(32, '0') + "7", {0, 7}},
    };
    for (const IntegerCase& c : cases) {
        pc::TextFile file;
        Open(file, c.bytes);
        std::vector<int32_t> got;
        // Reads as many numbers as the case expects, without asking for the end of the file, so
        // the trailing zeros come from reads past the data.
        for (size_t i = 0; i < c.values.size(); ++i) got.push_back(pc::ReadInteger(file));
        pc::Close(file);
        EXPECT_EQ(got, c.values) << c.what;
    }
}

TEST_F(TextFileTest, IntegerLeavesTheRestOfTheLineForReadLn) {
    pc::TextFile file;
    Open(file, "12 34 junk!\r\n56\rNAME\r\n");
    EXPECT_EQ(pc::ReadInteger(file), 12);
    // Drops " 34 junk!" unread. Without it the next integer would be 34, and the one after that
    // would stop on the letters.
    pc::ReadLn(file);
    EXPECT_EQ(pc::ReadInteger(file), 56);
    // The lone CR after 56 must still be waiting here. Had the integer read consumed it, this
    // ReadLn would skip NAME.
    pc::ReadLn(file);
    pc::ShortString<12> name;
    pc::ReadString(file, name);
    EXPECT_EQ(name.View(), "NAME");
    pc::Close(file);
}

TEST_F(TextFileTest, EndOfFile) {
    // Eof looks at the next byte and does not skip blanks: a file holding one space is not at its
    // end, although the next integer read would find no number and return 0.
    const struct {
        std::string bytes;
        bool eof;
    } cases[] = {{"", true}, {"\x1a", true}, {"\x1a" "1", true}, {" ", false}, {"1", false}};
    for (const auto& c : cases) {
        pc::TextFile file;
        Open(file, c.bytes);
        EXPECT_EQ(pc::Eof(file), c.eof) << testing::PrintToString(c.bytes);
        pc::Close(file);
    }
}

TEST_F(TextFileTest, LongFilesReadAcrossTheBuffer) {
    std::string bytes;
    // About 1,400 bytes, with separators of one and two bytes, so that numbers and line ends meet
    // the buffer's edge at varying offsets.
    for (int i = 0; i < 300; ++i) bytes += std::to_string(i * 7) + (i % 5 == 0 ? "\r\n" : " ");
    pc::TextFile file;
    Open(file, bytes);
    // Stops at the first wrong value, because one lost or doubled byte would probably upset the
    // numbers after it too.
    for (int i = 0; i < 300; ++i) ASSERT_EQ(pc::ReadInteger(file), i * 7) << i;
    // The text ends with a blank, so it takes this extra read to skip it; after that Eof is true.
    EXPECT_EQ(pc::ReadInteger(file), 0);
    EXPECT_TRUE(pc::Eof(file));
    pc::Close(file);
}

TEST_F(TextFileTest, MalformedNumbersStopWithError106) {
    // Besides plain rubbish, the list holds the first values outside the 32-bit range on each
    // side, 2147483648 and -2147483649, which must stop the program rather than wrap around.
    const char* cases[] = {"12a", "-", "+", "1-2", "--5", "$10", "abc", "2147483648",
                           "-2147483649", "1.5", "99999999999999999999"};
    g_name = kFile;
    for (const char* text : cases) {
        // The good number in front shows that reading works up to the bad one.
        machine.dir.Write(kFile, std::string("1 ") + text + " 3\r\n");
        EXPECT_EQ(support::ExitCodeOf(OpenAndReadAllIntegers), pc::kRunErrorInvalidNumber)
            << text;
        EXPECT_NE(support::last_stderr.find(kFile), std::string::npos) << support::last_stderr;
    }
}

TEST_F(TextFileTest, OpeningAMissingFileStops) {
    // A missing file in an existing directory gives 2, a missing directory gives 3.
    const struct {
        const char* name;
        int code;
    } cases[] = {{"missing.txt", 2}, {"nodir\\missing.txt", 3}};
    for (const auto& c : cases) {
        g_name = c.name;
        EXPECT_EQ(support::ExitCodeOf(OpenAndReadAllIntegers), c.code) << c.name;
        EXPECT_NE(support::last_stderr.find(c.name), std::string::npos) << support::last_stderr;
    }
}

TEST_F(TextFileTest, WritesExactBytesThroughTheBuffer) {
    pc::TextFile file;
    pc::Assign(file, "out.txt");
    pc::Rewrite(file);
    std::string expected;
    for (int i = 0; i < 60; ++i) {
        pc::WriteString(file, "line ");
        pc::WriteInteger(file, i * 1000 - 30000);
        pc::WriteLn(file);
        expected += "line " + std::to_string(i * 1000 - 30000) + "\r\n";
    }
    // Written without line ends or blanks in between: the runtime adds no separator of its own.
    // The middle value is the smallest 32-bit integer, whose magnitude has no positive 32-bit
    // counterpart.
    pc::WriteInteger(file, 0);
    pc::WriteInteger(file, -2147483647 - 1);
    pc::WriteInteger(file, 2147483647);
    expected += "0-21474836482147483647";
    // Guards the test itself: if the buffer grew, this text might no longer fill it more than
    // twice.
    ASSERT_GT(expected.size(), 2u * pc::kTextBufferSize);
    // The file must be closed before its bytes are compared, since output reaches out.txt at
    // Close.
    pc::Close(file);
    EXPECT_EQ(machine.dir.Read("out.txt"), expected);
}

TEST_F(TextFileTest, RewriteReplacesTheWholeFile) {
    // Much longer than the new text, so any old bytes left behind it would show.
    machine.dir.Write("out.txt", std::string(500, 'x'));
    pc::TextFile file;
    pc::Assign(file, "out.txt");
    pc::Rewrite(file);
    pc::WriteString(file, "new");
    pc::WriteLn(file);
    pc::Close(file);
    EXPECT_EQ(machine.dir.Read("out.txt"), "new\r\n");
}

void WriteThenStop() {
    pc::TextFile file;
    pc::Assign(file, "out.txt");
    pc::Rewrite(file);
    for (int i = 0; i < 100; ++i) pc::WriteString(file, "half a file ");   // past the buffer
    // Ends the run while the file is still open and 1,200 bytes have been written to it.
    pc::RunError(pc::kRunErrorInvalidNumber, "elsewhere");
}

// Even buffers that filled up before the stop must not have reached out.txt, so a run that breaks
// off cannot damage a saved file.
TEST_F(TextFileTest, AStopBeforeCloseLeavesTheOldFile) {
    machine.dir.Write("out.txt", "old\r\n");
    EXPECT_EQ(support::ExitCodeOf(WriteThenStop), pc::kRunErrorInvalidNumber);
    EXPECT_EQ(machine.dir.Read("out.txt"), "old\r\n");
}

// Assign merely names the file. The read fails for lack of a Reset, so never.txt need not exist.
void ReadUnopened() {
    pc::TextFile file;
    pc::Assign(file, "never.txt");
    pc::ReadInteger(file);
}
void ReadOutput() {
    pc::TextFile file;
    pc::Assign(file, "out.txt");
    pc::Rewrite(file);
    pc::ReadLn(file);
}
void WriteInput() {
    pc::TextFile file;
    pc::Assign(file, kFile);
    pc::Reset(file);
    pc::WriteLn(file);
}
// The first Close makes the file count as not open, so the second fails with the same code as a
// read before Reset.
void CloseTwice() {
    pc::TextFile file;
    pc::Assign(file, kFile);
    pc::Reset(file);
    pc::Close(file);
    pc::Close(file);
}

TEST_F(TextFileTest, OperationsOnTheWrongModeStop) {
    // The input file has to exist, or WriteInput and CloseTwice would stop at Reset with a
    // different code.
    machine.dir.Write(kFile, "1\r\n");
    const struct {
        const char* what;
        void (*body)();
        int code;
    } cases[] = {
        {"read before Reset", ReadUnopened, pc::kRunErrorFileNotOpen},
        {"read from an output file", ReadOutput, pc::kRunErrorNotForInput},
        {"write to an input file", WriteInput, pc::kRunErrorNotForOutput},
        {"close twice", CloseTwice, pc::kRunErrorFileNotOpen},
    };
    for (const auto& c : cases) EXPECT_EQ(support::ExitCodeOf(c.body), c.code) << c.what;
    EXPECT_FALSE(machine.dir.Exists("out.txt"));   // never closed: never made
}

TEST(ShortStringTest, AssignAndAppendKeepWhatFits) {
    pc::ShortString<5> text = std::string_view("abcdefg");
    EXPECT_EQ(text.View(), "abcde");
    text = "xy";
    EXPECT_EQ(text.View(), "xy");
    // Three characters are free after "xy", so "123" goes in and the 4 is dropped. The next Append
    // finds the string full and changes nothing.
    text.Append("1234");
    EXPECT_EQ(text.View(), "xy123");
    text.Append("z");
    EXPECT_EQ(text.View(), "xy123");
    EXPECT_TRUE(text == "xy123");
    EXPECT_FALSE(text == "XY123");
    // A matching beginning is not enough: the lengths must agree too.
    EXPECT_FALSE(text == "xy12");
}

}  // namespace
