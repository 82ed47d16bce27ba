// The header of a recording: written, read back, and compared with the session at hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "host/session/replay_header.h"
#include "host/session/script.h"
#include "support/test_support.h"

namespace {

// Checks that a recording's header carries enough of a session to replay it, and that a changed
// session is noticed. The fixture lays out two temporary directories, the user's and the shipped
// data, and turns them into a header with a fixed machine. The tests format that header as text,
// parse it back, restore its files elsewhere, or compare it with a fresh description after
// changing something on disk. The parsers report through a bool, an error string and an optional
// that stays empty when a script has no header.
struct Session : ::testing::Test {
    support::TempDir user, data;
    void SetUp() override {
        user.Write("options.dat", "OPEN.MAP\r\n0\r\nred\r\nblue\r\n10\r\n160\r\n");
        data.Write("highscr.dat", "a\r\n1\r\n");
        data.Write("maps/open.map", "the map");
        data.Write("gfx/bomba.imm", "a sprite");
        data.Write("title.dat", "a picture");
        data.Write("frandel.SND", "sounds");
    }
    // The directories are described anew at each call, so a test changes a file and calls again to
    // get the session as it is now. The machine values are constants, so two calls differ only by
    // what is on disk. The user's directory comes first in the list and wins where both have a
    // file.
    host::ReplayHeader Describe() {
        host::Machine machine;
        machine.card.dsp_version = 0x0302;
        machine.card.dma16 = 0;
        machine.xms_present = false;
        machine.xms_kb = 0;
        machine.heap_kb = 130;
        machine.clock_hundredths = 4500000;
        return host::DescribeSession({user.path(), data.path()}, machine, support::KorveltFiles());
    }
};

TEST_F(Session, AHeaderIsACommentToTheScriptAndReadsBackWhole) {
    const host::ReplayHeader header = Describe();
    const std::string text = host::FormatReplayHeader(header);
    host::Script script;
    std::string error;
    ASSERT_TRUE(host::ParseScript(text + "points 3\nbyte 1C\n", script, error)) << error;
    // Two commands were appended after the header, so a count of 2 means no header line was taken
    // for a command.
    EXPECT_EQ(script.commands.size(), 2u) << "the header's lines are comments";

    std::optional<host::ReplayHeader> back;
    ASSERT_TRUE(host::ParseReplayHeader(text, support::KorveltFiles(), back, error)) << error;
    // An ASSERT, because the lines below dereference the optional.
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->version, host::ProgramVersion());
    EXPECT_EQ(back->machine.card.dsp_version, 0x0302);
    EXPECT_EQ(back->machine.card.dma16, 0);
    EXPECT_FALSE(back->machine.xms_present);
    EXPECT_EQ(back->machine.heap_kb, 130u);
    EXPECT_EQ(back->machine.clock_hundredths, 4500000u);
    // The order matters to the indexes below: options.dat is first, highscr.dat second.
    ASSERT_EQ(back->files.size(), 2u);
    EXPECT_EQ(back->files[0].bytes, user.Read("options.dat")) << "the user's, found first";
    EXPECT_EQ(back->files[1].bytes, data.Read("highscr.dat")) << "the shipped one shows through";
    EXPECT_EQ(back->map_name, "OPEN.MAP");
    EXPECT_EQ(back->map_hash, header.map_hash);
    // An empty string means the sessions match.
    EXPECT_EQ(host::Differences(*back, Describe()), "");

    // The files came from two directories but are restored into one.
    support::TempDir replay;
    ASSERT_TRUE(host::RestoreFiles(*back, replay.path(), error)) << error;
    EXPECT_EQ(replay.Read("options.dat"), user.Read("options.dat"));
    EXPECT_EQ(replay.Read("highscr.dat"), data.Read("highscr.dat"));
}

TEST_F(Session, ADifferentMapOrDataIsNamedInOneLine) {
    const host::ReplayHeader recorded = Describe();
    struct Change {
        const char* file;
        const char* bytes;
        const char* named;
    };
    // The map has a message of its own; sprites and sounds share one.
    for (const Change& c : {Change{"maps/open.map", "another map", "the map OPEN.MAP is not the one it was recorded on"},
                            Change{"gfx/bomba.imm", "another sprite", "the game's data is not what it was recorded with"},
                            Change{"frandel.SND", "other sounds", "the game's data is not what it was recorded with"}}) {
        // Each row puts the old bytes back, so the next one starts from the recorded state, and so
        // does the check after the loop that expects no difference.
        const std::string old = data.Read(c.file);
        data.Write(c.file, c.bytes);
        const std::string line = host::Differences(recorded, Describe());
        EXPECT_NE(line.find(c.named), std::string::npos) << c.file << ": " << line;
        EXPECT_EQ(line.find('\n'), std::string::npos);
        data.Write(c.file, old);
    }
    // The settings and scores the game writes are not data: they travel in the header.
    user.Write("highscr.dat", "b\r\n2\r\n");
    // The user's highscr.dat now hides the shipped one, so the header's copy differs from the
    // disk, and still nothing is reported.
    EXPECT_EQ(host::Differences(recorded, Describe()), "");
    // Another version: both are named, in a line that reads as one.
    host::ReplayHeader older = recorded;
    older.version = "0.9.0";
    EXPECT_EQ(host::Differences(older, Describe()), "replay: it was recorded by version 0.9.0, this is " +
                                                        std::string(host::ProgramVersion()) + "; it may play differently");
    // With two remarks the "replay: " prefix appears once, the map comes first, and "; " joins
    // them.
    std::filesystem::remove(data.path() + "/maps/open.map");
    EXPECT_EQ(host::Differences(older, Describe()),
              "replay: the map OPEN.MAP it was recorded on is missing; it was recorded by version 0.9.0, this is " +
                  std::string(host::ProgramVersion()) + "; it may play differently");
}

TEST_F(Session, TheHeapIsReadBackAndAHeaderWithoutItHadTheDefault) {
    const std::string text = host::FormatReplayHeader(Describe());
    const size_t heap = text.find("#: heap 130\n");
    ASSERT_NE(heap, std::string::npos) << text;
    // Swaps the whole heap line, newline included, so the replacement must bring its own newline;
    // an empty one deletes the line.
    const auto with_heap = [&](const std::string& line) {
        return text.substr(0, heap) + line + text.substr(text.find('\n', heap) + 1);
    };
    std::optional<host::ReplayHeader> back;
    std::string error;
    // Written before the heap was: the default's.
    ASSERT_TRUE(host::ParseReplayHeader(with_heap(""), support::KorveltFiles(), back, error)) << error;
    EXPECT_EQ(back->machine.heap_kb, 512u);
    // 576 is still accepted, while 577 is refused below.
    ASSERT_TRUE(host::ParseReplayHeader(with_heap("#: heap 576\n"), support::KorveltFiles(), back, error)) << error;
    EXPECT_EQ(back->machine.heap_kb, 576u);
    for (const char* bad : {"#: heap 0\n", "#: heap 577\n", "#: heap 12x\n", "#: heap\n", "#: heap -1\n"}) {
        EXPECT_FALSE(host::ParseReplayHeader(with_heap(bad), support::KorveltFiles(), back, error)) << bad;
        EXPECT_NE(error.find("a bad replay header line"), std::string::npos) << bad << ": " << error;
    }
}

TEST(ReplayHeaders, AScriptWithoutOneOrNotAPlainFileHasNone) {
    support::TempDir dir;
    std::optional<host::ReplayHeader> header;
    std::string error;
    dir.Write("old.txt", "# an old recording\npoints 2\nbyte 1C\n");
    // Having no header is a success that leaves the optional empty, so callers must check both.
    EXPECT_TRUE(host::ReadReplayHeader(dir.path() + "/old.txt", support::KorveltFiles(), header, error));
    EXPECT_FALSE(header.has_value());
    // A FIFO is not opened a second time (it would wait for a writer).
    ASSERT_EQ(mkfifo((dir.path() + "/pipe").c_str(), 0644), 0);
    EXPECT_TRUE(host::ReadReplayHeader(dir.path() + "/pipe", support::KorveltFiles(), header, error));
    EXPECT_FALSE(header.has_value());
    // A damaged header is an error, not a replay played without its files.
    dir.Write("bad.txt", "# KORVELT recording\n#: card X\n");
    EXPECT_FALSE(host::ReadReplayHeader(dir.path() + "/bad.txt", support::KorveltFiles(), header, error));
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
}

}  // namespace
