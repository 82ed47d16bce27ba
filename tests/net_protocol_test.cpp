// The messages of a networked game: every kind survives a round trip, every malformed form
// is refused, each side's checker refuses what comes out of turn, and file names and key
// bytes from the network are held to what they may be.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/net/net_files.h"
#include "host/session/script.h"
#include "host/net/net_protocol.h"
#include "host/session/temporary_folder.h"
#include "host/net/net_session.h"
#include "support/test_support.h"

namespace {

using namespace host::net;

// Values are given as int and cut to one byte each. The parentheses of the call also keep the
// commas of the list from splitting the arguments of a gtest macro, so calls such as Bytes({0xE0,
// 0x48}) can stand inside EXPECT_EQ.
std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> out;
    for (int b : list) out.push_back(uint8_t(b));
    return out;
}

// Encodes and decodes in one step. A failed decode is recorded with EXPECT, because the ASSERT
// macros need a function that returns void, and Bye stands in as the result. For another expected
// type the caller's std::get then throws std::bad_variant_access, so the test still ends as a
// failure.
Message RoundTrip(const Message& message) {
    std::string error;
    const auto decoded = Decode(Encode(message), error);
    EXPECT_TRUE(decoded.has_value()) << error;
    return decoded.value_or(Bye{});
}

// A stream covers the points from 7 up to but not including 12. The events touch both ends of what
// is allowed: two share point 7, and the last sits at 11, the highest point inside. The clock
// event's 4815162 hundredths are 13:22:31.62, within a day. The malformed cases patch fixed
// offsets in this encoding, so changing the first event or the event count moves or invalidates
// those offsets.
Stream SampleStream() {
    Stream s;
    s.from = 7;
    s.to = 12;
    s.events.push_back({7, EventKind::Keys, Bytes({0xE0, 0x48}), 0});
    s.events.push_back({7, EventKind::Clock, {}, 4815162});
    s.events.push_back({11, EventKind::Close, {}, 0});
    return s;
}

TEST(NetProtocol, EveryMessageSurvivesARoundTrip) {
    Welcome w;
    w.program = "1.0.0";
    w.guest = Colour::Blue;
    // The card's numbers all differ from each other, so two fields swapped between Encode and
    // Decode would show up in the checks below.
    w.shape.card = {true, 0x240, 5, 3, 7, 0x0302};
    w.shape.xms_present = false;
    w.shape.xms_kb = 1234;
    w.shape.heap_kb = 300;
    w.file_count = 42;
    const auto welcome = std::get<Welcome>(RoundTrip(w));
    EXPECT_EQ(welcome.program, "1.0.0");
    EXPECT_EQ(welcome.guest, Colour::Blue);
    EXPECT_EQ(welcome.shape.card.base, 0x240);
    EXPECT_EQ(welcome.shape.card.irq, 5);
    EXPECT_EQ(welcome.shape.card.dma8, 3);
    EXPECT_EQ(welcome.shape.card.dma16, 7);
    EXPECT_EQ(welcome.shape.card.dsp_version, 0x0302);
    EXPECT_FALSE(welcome.shape.xms_present);
    EXPECT_EQ(welcome.shape.xms_kb, 1234u);
    EXPECT_EQ(welcome.shape.heap_kb, 300u);
    EXPECT_EQ(welcome.file_count, 42u);

    const auto hello = std::get<Hello>(RoundTrip(Hello{kProtocolVersion, "2.3.4-rc1"}));
    EXPECT_EQ(hello.program, "2.3.4-rc1");
    EXPECT_EQ(hello.protocol, kProtocolVersion);

    // The explicit length of 5 is needed because the data begins with a zero byte; built from the
    // literal alone, the string would be empty. Zero and high bytes show that file contents are
    // carried by count and not as text.
    const std::string binary("\0\xff\x01zz", 5);
    const auto file = std::get<File>(RoundTrip(File{"maps/garden.map", binary}));
    EXPECT_EQ(file.name, "maps/garden.map");
    EXPECT_EQ(file.bytes, binary);

    const auto stream = std::get<Stream>(RoundTrip(SampleStream()));
    EXPECT_EQ(stream.from, 7u);
    EXPECT_EQ(stream.to, 12u);
    ASSERT_EQ(stream.events.size(), 3u);
    EXPECT_EQ(stream.events[0].bytes, Bytes({0xE0, 0x48}));
    EXPECT_EQ(stream.events[1].kind, EventKind::Clock);
    EXPECT_EQ(stream.events[1].hundredths, 4815162u);
    EXPECT_EQ(stream.events[2].kind, EventKind::Close);
    EXPECT_EQ(stream.events[2].point, 11u);

    EXPECT_EQ(std::get<GuestKeys>(RoundTrip(GuestKeys{Bytes({0x1D, 0x9D})})).bytes,
              Bytes({0x1D, 0x9D}));
    const auto crc = std::get<FrameCrc>(RoundTrip(FrameCrc{320, 0xDEADBEEF}));
    EXPECT_EQ(crc.frame, 320u);
    EXPECT_EQ(crc.crc, 0xDEADBEEFu);
    const auto bye = std::get<Bye>(RoundTrip(Bye{ByeReason::Desync, 99}));
    EXPECT_EQ(bye.reason, ByeReason::Desync);
    EXPECT_EQ(bye.frame, 99u);
    EXPECT_TRUE(std::holds_alternative<FilesDone>(RoundTrip(FilesDone{})));
    EXPECT_TRUE(std::holds_alternative<Ready>(RoundTrip(Ready{})));
    // A stamp near the top of 32 bits would come back changed if it were narrowed or sign-extended
    // on the way.
    EXPECT_EQ(std::get<Ping>(RoundTrip(Ping{0xFFFFFFF0})).stamp, 0xFFFFFFF0u);
    EXPECT_EQ(std::get<Pong>(RoundTrip(Pong{7})).stamp, 7u);
    EXPECT_EQ(std::get<Bye>(RoundTrip(Bye{ByeReason::Lost, 0})).reason, ByeReason::Lost);
    // Frame 70000 does not fit in 16 bits, so a narrower field would return 4464 instead.
    const auto input = std::get<FrameInput>(RoundTrip(FrameInput{3, 70000, 2, true, Bytes({0xE0, 0x48, 0x1D})}));
    EXPECT_EQ(input.match, 3u);
    EXPECT_EQ(input.frame, 70000u);
    EXPECT_EQ(input.delay, 2u);
    EXPECT_TRUE(input.close);
    EXPECT_EQ(input.bytes, Bytes({0xE0, 0x48, 0x1D}));
    // An input without keys is valid, since a frame may pass with nothing pressed. GuestKeys
    // differs: with no bytes it is refused.
    EXPECT_TRUE(std::get<FrameInput>(RoundTrip(FrameInput{1, 1, 0, false, {}})).bytes.empty());
}

// A welcome of another protocol is read as far as its versions, so the guest can name them.
TEST(NetProtocol, AnotherProtocolsWelcomeStillNamesItsVersions) {
    Welcome w;
    w.program = "1.0.0";
    std::vector<uint8_t> bytes = Encode(w);
    bytes[5] = uint8_t(kProtocolVersion + 1);   // the protocol, after type and magic
    // Its own fields end somewhere else: sooner, or later than this protocol's.
    for (const size_t size : {size_t(8 + 5), bytes.size(), bytes.size() + 7}) {
        // Size 13 is the 8 bytes up to the version text plus the 5 characters of "1.0.0", so
        // nothing of the later fields is left. The other two sizes keep the old fields, and the
        // longest adds 7 bytes of 0xAB. Decode has to stop after the version text when the
        // protocol differs; with its own protocol both a short and an overlong welcome are
        // refused.
        std::vector<uint8_t> other = bytes;
        other.resize(size, 0xAB);
        std::string error;
        const auto decoded = Decode(other, error);
        ASSERT_TRUE(decoded) << size << ": " << error;
        EXPECT_EQ(std::get<Welcome>(*decoded).protocol, kProtocolVersion + 1);
        EXPECT_EQ(std::get<Welcome>(*decoded).program, "1.0.0");
    }
}

// The version text has to stay five characters long. The malformed cases count on it for their
// offsets: 13 for the guest's colour, 14 for the card flag and 32 inside the file count.
Welcome SomeWelcome() {
    Welcome w;
    w.program = "1.0.0";
    return w;
}

// Takes the message by value, so the caller's bytes stay intact and one encoded message can serve
// several cases. An offset past the end makes at() throw instead of quietly testing an unchanged
// message.
std::vector<uint8_t> With(std::vector<uint8_t> bytes, size_t at, uint8_t value) {
    bytes.at(at) = value;
    return bytes;
}

// drop must not exceed the size: the subtraction is unsigned and would wrap to a huge length,
// which resize refuses by throwing.
std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t drop) {
    bytes.resize(bytes.size() - drop);
    return bytes;
}

// One extra zero byte is enough to show that Decode insists on using up the whole message.
std::vector<uint8_t> Longer(std::vector<uint8_t> bytes) {
    bytes.push_back(0);
    return bytes;
}

// Builds streams whose range or events may be impossible, such as 9 to 5. Encode is used without
// any check here, so that the refusal is left to Decode.
std::vector<uint8_t> StreamBytes(uint64_t from, uint64_t to, std::vector<Event> events) {
    Stream s;
    s.from = from;
    s.to = to;
    s.events = std::move(events);
    return Encode(s);
}

// A file larger than a piece goes as its first piece and the rest, each within the limit,
// and comes back whole; one of a piece or less is a single message.
TEST(NetProtocol, AFileGoesInPiecesWithinTheLimit) {
    // Two full pieces and 123 bytes over make three messages. The odd remainder checks that the
    // last piece carries its own length and not the full piece size.
    std::string bytes(2 * kFilePieceBytes + 123, '\0');
    // Neighbouring bytes differ and run through all 256 values, zero included, so a byte lost or
    // doubled at a seam would spoil the comparison.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
    const auto messages = EncodeFile(File{"gfx/bomba.imm", bytes});
    ASSERT_EQ(messages.size(), 3u);
    // The checker runs alongside the decoder with one file announced. The three messages must
    // count as that one file, which is why the FilesDone further down is taken only if the checker
    // has added up the pieces to the announced size.
    GuestChecker checker;
    Welcome one;
    one.file_count = 1;
    ASSERT_EQ(checker.Accept(one), "");
    std::string whole;
    for (const auto& message : messages) {
        // The 64 bytes are room for what surrounds the contents, such as the type, the name and
        // the size.
        EXPECT_LE(message.size(), kFilePieceBytes + 64);
        std::string error;
        const auto decoded = Decode(message, error);
        ASSERT_TRUE(decoded) << error;
        ASSERT_EQ(checker.Accept(*decoded), "");
        // The first message alone names the file and gives its full size; the others are bare
        // contents. A receiver therefore depends on the order of the messages to know which file a
        // piece belongs to.
        if (const auto* first = std::get_if<File>(&*decoded)) {
            EXPECT_EQ(first->name, "gfx/bomba.imm");
            EXPECT_EQ(first->size, bytes.size());
            whole += first->bytes;
        } else {
            whole += std::get<FileMore>(*decoded).bytes;
        }
    }
    EXPECT_EQ(whole, bytes);
    EXPECT_EQ(checker.Accept(FilesDone{}), "");
    EXPECT_EQ(EncodeFile(File{"a.dat", "abc"}).size(), 1u);
    // A piece larger than a piece may be is refused.
    std::string error;
    // Encode writes one message whatever its length, and splitting is the work of EncodeFile. One
    // byte over the limit is thus enough for Decode to refuse either kind.
    EXPECT_FALSE(Decode(Encode(FileMore{std::string(kFilePieceBytes + 1, 'x')}), error));
    EXPECT_FALSE(Decode(Encode(File{"a.dat", std::string(kFilePieceBytes + 1, 'x')}), error));
}

TEST(NetProtocol, EveryMalformedMessageIsRefused) {
    const std::vector<uint8_t> stream = Encode(SampleStream());
    // 1 type + 8 from + 8 to + 4 count, then the first event: 8 point, its kind, its size.
    constexpr size_t kFirstKind = 29;
    const std::vector<uint8_t> welcome = Encode(SomeWelcome());
    // An empty file keeps the offsets simple: the type, the length of the name and the five
    // letters of "a.dat" take 7 bytes, so the size starts at offset 7. Raising it also promises
    // far more bytes than follow.
    std::vector<uint8_t> huge_file = Encode(File{"a.dat", ""});
    huge_file[7] = 0xFF;   // the size: more than a file may hold
    huge_file[8] = 0xFF;
    huge_file[9] = 0xFF;
    // Most cases change one thing in a message that is otherwise good, so that the refusal can be
    // put down to that change. For example, offset 17 is 1 + 8 + 8, the low byte of the event
    // count: raising it from 3 to 4 makes Decode look for an event that is not there. The key size
    // follows the kind at kFirstKind + 1, where both 0 and one more than kMaxEventBytes are out of
    // range. Offset 13 holds the colour, with 0 and 1 as its possible values.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"unknown type", Bytes({0x77})},
        {"type 0", Bytes({0x00})},
        {"hello without the magic", With(Encode(Hello{1, "1.0"}), 1, 'X')},
        {"hello cut short", Cut(Encode(Hello{1, "1.0"}), 1)},
        {"hello with an empty version", Encode(Hello{1, ""})},
        {"hello with a control character", Encode(Hello{1, "1.0\n"})},
        {"hello version too long", Encode(Hello{1, std::string(40, '9')})},
        {"hello with bytes after it", Longer(Encode(Hello{1, "1.0"}))},
        {"welcome cut short", Cut(welcome, 1)},
        {"welcome with bytes after it", Longer(welcome)},
        {"welcome without the magic", With(welcome, 4, 'X')},
        {"welcome with a third colour", With(welcome, 13, 2)},
        {"welcome card flag not 0 or 1", With(welcome, 14, 7)},
        {"welcome with too many files", With(welcome, 32, 0xFF)},
        {"file larger than allowed", huge_file},
        {"file cut short", Cut(Encode(File{"a.dat", "hello"}), 1)},
        {"file with bytes after it", Longer(Encode(File{"a.dat", "hello"}))},
        {"files done with bytes after it", Longer(Encode(FilesDone{}))},
        {"ping cut short", Cut(Encode(Ping{1}), 1)},
        {"pong with bytes after it", Longer(Encode(Pong{1}))},
        {"stream cut short", Cut(stream, 1)},
        {"stream with bytes after it", Longer(stream)},
        {"stream of no points", StreamBytes(5, 5, {})},
        {"stream running backwards", StreamBytes(9, 5, {})},
        {"stream of too many points", StreamBytes(0, kMaxPointsPerStream + 1, {})},
        {"event before the stream", StreamBytes(5, 9, {{4, EventKind::Close, {}, 0}})},
        {"event after the stream", StreamBytes(5, 9, {{9, EventKind::Close, {}, 0}})},
        {"events out of order",
         StreamBytes(5, 9, {{7, EventKind::Close, {}, 0}, {6, EventKind::Close, {}, 0}})},
        {"unknown event", With(stream, kFirstKind, 9)},
        {"event of no key bytes", With(stream, kFirstKind + 1, 0)},
        {"event of too many key bytes", With(stream, kFirstKind + 1, kMaxEventBytes + 1)},
        {"time of day past midnight",
         StreamBytes(5, 9, {{5, EventKind::Clock, {}, host::kHundredthsPerDay}})},
        {"event count larger than sent", With(stream, 17, 4)},
        {"guest keys of none", Encode(GuestKeys{{}})},
        {"guest keys cut short", Cut(Encode(GuestKeys{Bytes({0x1D, 0x9D})}), 1)},
        {"frame CRC of frame 0", Encode(FrameCrc{0, 1})},
        {"frame CRC cut short", Cut(Encode(FrameCrc{3, 1}), 1)},
        {"bye of an unknown reason", With(Encode(Bye{}), 1, 0)},
        {"bye of reason 9", With(Encode(Bye{}), 1, 9)},
        {"frame input of match 0", Encode(FrameInput{0, 5, 0, false, {}})},
        {"frame input of frame 0", Encode(FrameInput{1, 0, 0, false, {}})},
        {"frame input with a delay past the longest", Encode(FrameInput{1, 5, 9, false, {}})},
        {"frame input with more keys than a frame holds",
         Encode(FrameInput{1, 5, 0, false, std::vector<uint8_t>(65, 0x1D)})},
        {"frame input whose keys are cut short", Cut(Encode(FrameInput{1, 5, 0, false, Bytes({0x1D, 0x9D})}), 1)},
        {"frame input with a close button of 2", With(Encode(FrameInput{1, 5, 0, false, {}}), 8, 2)},
        {"a pause neither on nor off", With(Encode(Paused{true}), 1, 2)},
    };
    for (const auto& c : cases) {
        // A fresh string for each case, so that a message left by an earlier refusal cannot pass
        // for this one's.
        std::string error;
        EXPECT_FALSE(Decode(c.bytes, error).has_value()) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

// Decode judges a message by itself; GuestChecker judges it by what came before. Accept returns an
// empty string when it takes a message and a reason when it does not. The expected course is the
// welcome, the announced number of files, FilesDone, then play until Bye.
TEST(NetProtocol, TheGuestRefusesTheHostsMessagesOutOfTurn) {
    // One byte of contents and no larger size announced, so the file is complete at once and needs
    // no FileMore.
    const auto file = [](const char* name) { return File{name, "x"}; };
    Welcome two_files;
    two_files.file_count = 2;
    // A stream with no events is still valid; it says that nothing happened between the two
    // points. The cases here are about how one range joins the next: after 0 to 3 the next must
    // begin at exactly 3, so both 4 and 2 are refused.
    const auto stream = [](uint64_t from, uint64_t to) {
        Stream s;
        s.from = from;
        s.to = to;
        return s;
    };
    // Cases that need play under way but no files use Welcome{}, which announces none, so
    // FilesDone may follow directly. Those with unfinished files announce 2 bytes and send 1: a
    // FileMore of 2 bytes would make 3, one too many, and another file or FilesDone comes one byte
    // too early.
    const struct {
        const char* what;
        std::vector<Message> messages;   // the last one is refused, the others taken
    } cases[] = {
        {"a file before the welcome", {file("a.dat")}},
        {"a stream before the welcome", {stream(0, 1)}},
        {"a stream before the files are done", {two_files, file("a.dat"), stream(0, 1)}},
        {"a second welcome", {two_files, two_files}},
        {"more files than announced", {two_files, file("a.dat"), file("b.dat"), file("c.dat")}},
        {"fewer files than announced", {two_files, file("a.dat"), FilesDone{}}},
        {"one file twice, in another case", {two_files, file("a.dat"), file("A.DAT")}},
        {"a stream that skips points",
         {two_files, file("a"), file("b"), FilesDone{}, stream(0, 3), stream(4, 5)}},
        {"a stream that goes back",
         {two_files, file("a"), file("b"), FilesDone{}, stream(0, 3), stream(2, 5)}},
        {"a stream that does not start at 0", {Welcome{}, FilesDone{}, stream(1, 2)}},
        {"frame CRCs out of order",
         {Welcome{}, FilesDone{}, FrameCrc{32, 1}, FrameCrc{16, 1}}},
        {"a file while playing", {Welcome{}, FilesDone{}, file("a.dat")}},
        {"keys from the host", {Welcome{}, FilesDone{}, GuestKeys{Bytes({0x1D})}}},
        {"a message after bye", {Welcome{}, FilesDone{}, Bye{}, stream(0, 1)}},
        {"a ping before the files are done", {two_files, Ping{1}}},
        {"a bye before the welcome", {Bye{}}},
        {"a desync before the game", {two_files, Bye{ByeReason::Desync, 3}}},
        {"more of a file than announced", {two_files, File{"a.dat", "x", 2}, FileMore{"yy"}}},
        {"a piece with no file", {two_files, FileMore{"y"}}},
        {"a file cut short by the next", {two_files, File{"a.dat", "x", 2}, file("b.dat")}},
        {"a file cut short by the end",
         {two_files, file("a.dat"), File{"b.dat", "x", 2}, FilesDone{}}},
    };
    for (const auto& c : cases) {
        // The checker remembers everything it has taken, so each case needs its own.
        GuestChecker checker;
        // The earlier messages must all be taken, or the refusal at the end could come from a
        // checker that was already in the wrong state. Each list needs at least one message,
        // because back() is called on it.
        for (size_t i = 0; i + 1 < c.messages.size(); ++i)
            ASSERT_EQ(checker.Accept(c.messages[i]), "") << c.what << ", message " << i;
        EXPECT_NE(checker.Accept(c.messages.back()), "") << c.what;
    }
    // And the order they are meant to come in.
    GuestChecker checker;
    // The file a.dat announces 3 bytes and gets 1 and then 2. The streams 0 to 4 and 4 to 5 join
    // without a gap, which leaves StreamEnd at 5. A ping and frame CRCs may come between them
    // without disturbing that count.
    for (const Message& m : std::vector<Message>{two_files, File{"a.dat", "x", 3}, FileMore{"yy"},
                                                 file("maps/a.map"),
                                                 FilesDone{}, stream(0, 4), Ping{3}, FrameCrc{16, 1},
                                                 stream(4, 5), FrameCrc{32, 2}, Bye{}})
        EXPECT_EQ(checker.Accept(m), "");
    EXPECT_EQ(checker.StreamEnd(), 5u);
}

// HostChecker is the counterpart for what a guest sends. It is given the guest's colour, because
// which keys are allowed depends on it. The order is Hello, then Ready, and play messages are
// refused until both have been taken.
TEST(NetProtocol, TheHostRefusesTheGuestsMessagesOutOfTurn) {
    const Message hello = Hello{kProtocolVersion, "1.0.0"};
    const Message red_up = GuestKeys{Bytes({0xE0, 0x48})};
    // Inputs have to move forward by match first and by frame within a match. Match 1 frame 9 is
    // therefore refused after match 2 frame 5, although 9 is the larger frame number. CRC frames
    // must rise strictly, so a second 16 is refused. In the last case 0xC8 is 0x48 with the
    // release bit 0x80 set, the same key going down and up within one frame.
    const struct {
        const char* what;
        std::vector<Message> messages;
    } cases[] = {
        {"keys before the hello", {red_up}},
        {"keys before the guest is ready", {hello, red_up}},
        {"a second hello", {hello, Ready{}, hello}},
        {"a stream from the guest", {hello, Ready{}, Stream{0, 1, {}}}},
        {"a file from the guest", {hello, Ready{}, File{"a.dat", ""}}},
        {"blue's keys from red", {hello, Ready{}, GuestKeys{Bytes({0x11})}}},
        {"Esc from the guest", {hello, Ready{}, GuestKeys{Bytes({0x01})}}},
        {"frame CRCs out of order", {hello, Ready{}, FrameCrc{16, 1}, FrameCrc{16, 1}}},
        {"a pong before the guest is ready", {hello, Pong{1}}},
        {"a pause before the guest is ready", {hello, Paused{true}}},
        {"a desync before the game", {hello, Bye{ByeReason::Desync, 1}}},
        {"frame input before the guest is ready", {hello, FrameInput{1, 5, 0, false, {}}}},
        {"a frame's input twice", {hello, Ready{}, FrameInput{1, 5, 0, false, {}}, FrameInput{1, 5, 0, false, {}}}},
        {"an earlier match's input after a later's",
         {hello, Ready{}, FrameInput{2, 5, 0, false, {}}, FrameInput{1, 9, 0, false, {}}}},
        {"the close button in the guest's input", {hello, Ready{}, FrameInput{1, 5, 0, true, {}}}},
        {"blue's keys in red's input", {hello, Ready{}, FrameInput{1, 5, 0, false, Bytes({0x11})}}},
        {"a key down and up in one frame",
         {hello, Ready{}, FrameInput{1, 5, 0, false, Bytes({0xE0, 0x48, 0xE0, 0xC8})}}},
    };
    for (const auto& c : cases) {
        HostChecker checker(Colour::Red);
        for (size_t i = 0; i + 1 < c.messages.size(); ++i)
            ASSERT_EQ(checker.Accept(c.messages[i]), "") << c.what << ", message " << i;
        EXPECT_NE(checker.Accept(c.messages.back()), "") << c.what;
    }
    HostChecker checker(Colour::Red);
    // The counterpart that must be taken. Match 2 may start again at frame 3 after match 1 reached
    // frame 6, and two different keys may go down in one frame. A pong is taken even though this
    // checker is never told of a ping.
    for (const Message& m : std::vector<Message>{hello, Ready{}, red_up, Pong{9}, Ping{4}, Paused{true},
                                                 Paused{false}, FrameCrc{16, 1}, FrameInput{1, 5, 0, false, {}},
                                                 FrameInput{1, 6, 0, false, Bytes({0xE0, 0x48, 0x1D})},
                                                 FrameInput{2, 3, 0, false, {}}, Bye{}})
        EXPECT_EQ(checker.Accept(m), "");
}

TEST(NetProtocol, FileNamesFromTheNetworkArePlainEightDotThreeNames) {
    // A name may stand alone or in one of the folders gfx and maps. The extension may be missing,
    // and the letters of the file name may be of either case.
    for (const char* good : {"options.dat", "HIGHSCR.DAT", "frandel.SND", "gfx/bomba.imm",
                             "maps/garden.map", "maps/a", "a_b-c.x"})
        EXPECT_TRUE(ValidFileName(good)) << good;
    // Among the near misses, "toolongname" has 11 characters where 8 are allowed, "long" has 4
    // where 3 are, and "Maps" fails because folder names must match in case.
    for (const char* bad :
         {"", "..", "../options.dat", "maps/../../x.map", "/etc/passwd", "maps//a.map",
          "gfx\\bomba.imm", "capture/x.png", "gfx/", "toolongname.dat", "a.long", "a.b.c",
          "a.", ".dat", "maps/sub/a.map", "gfx/maps/a.map", "a b.dat", "x:y.dat",
          "Maps/a.map", "~/a.dat", "a*.map"})
        EXPECT_FALSE(ValidFileName(bad)) << bad;
    // The length of 7 keeps the embedded zero byte in the string. Code that treated this name as a
    // C string would see just "a", so the check has to look at the full length.
    EXPECT_FALSE(ValidFileName(std::string("a\0b.dat", 7)));
}

TEST(NetProtocol, HostileNamesAreNeverWrittenAnywhere) {
    support::TempDir outside;
    support::TempDir guest;
    // Takes the last part of the other folder's path and climbs one level, which leads from one
    // temporary folder to the other when both have the same parent.
    const std::string escape = "../" + outside.path().substr(outside.path().rfind('/') + 1) + "/x.dat";
    std::string error;
    // The good name comes first on purpose: if names were checked one by one while writing,
    // options.dat would already be on disk when the second was refused. WriteGameFiles has to
    // check the whole list before it writes.
    EXPECT_FALSE(WriteGameFiles(guest.path(), {{"options.dat", "ok"}, {escape, "evil"}}, error));
    EXPECT_NE(error.find(escape), std::string::npos) << error;
    // Refused before anything was written.
    EXPECT_FALSE(guest.Exists("options.dat"));
    EXPECT_FALSE(outside.Exists("x.dat"));
}

TEST(NetProtocol, TheHostSendsItsGameFilesAndNothingElse) {
    support::TempDir game;
    game.Write("options.dat", "o");
    game.Write("highscr.dat", "h");
    game.Write("frandel.SND", "s");
    game.Write("gfx/bomba.imm", "b");
    game.Write("maps/garden.map", "g");
    game.Write("maps/notes.txt", "not a map");
    game.Write("maps/much-too-long.map", "not 8.3");
    game.Write("capture/shot.png", "private");
    game.Write("secret.txt", "private");
    std::vector<File> files;
    std::string error;
    // Files that do not qualify are passed over without an error: the wrong extension in maps, a
    // name longer than 8.3, another folder, or an unknown name at the top. Success here does not
    // mean that everything in the folder was taken.
    ASSERT_TRUE(CollectGameFiles(game.path(), support::KorveltFiles(), files, error)) << error;
    std::vector<std::string> names;
    for (const File& f : files) names.push_back(f.name);
    // Sorted so that the comparison does not depend on the order in which the files were
    // collected.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"frandel.SND", "gfx/bomba.imm", "highscr.dat",
                                               "maps/garden.map", "options.dat"}));
    support::TempDir guest;
    // What was collected must also pass the name check on the writing side, and the writer makes
    // the gfx and maps folders as it needs them.
    ASSERT_TRUE(WriteGameFiles(guest.path(), files, error)) << error;
    EXPECT_EQ(guest.Read("gfx/bomba.imm"), "b");
    EXPECT_EQ(guest.Read("maps/garden.map"), "g");
}

// The bytes are keyboard scan codes: 0x80 added to a code means release, and an E0h prefix makes
// it a different key. One foreign or incomplete code refuses the whole list.
TEST(NetProtocol, AGuestSendsOnlyItsOwnPlayersKeys) {
    EXPECT_TRUE(ValidPlayerKeys(Colour::Red, Bytes({0xE0, 0x48, 0xE0, 0xC8, 0x1D, 0x9D, 0xE0, 0x4D})));
    EXPECT_TRUE(ValidPlayerKeys(Colour::Blue, Bytes({0x11, 0x91, 0x13, 0x93, 0x20})));
    // For Red, 0x48 without its prefix is the keypad key and not the arrow, so it is refused. The
    // last list starts with a good key and ends in a lone prefix, which is not a whole code.
    for (const auto& bad : {Bytes({}), Bytes({0x48}), Bytes({0xE0}), Bytes({0xE0, 0x1C}),
                            Bytes({0x11}), Bytes({0x01}), Bytes({0xE0, 0x48, 0xE0})})
        EXPECT_FALSE(ValidPlayerKeys(Colour::Red, bad));
    // 0x11 is one of Blue's keys, but E0h before it makes it another key.
    for (const auto& bad : {Bytes({0xE0, 0x48}), Bytes({0x1D}), Bytes({0x1C}), Bytes({0xE0, 0x11})})
        EXPECT_FALSE(ValidPlayerKeys(Colour::Blue, bad));
}

// The map turns several physical keys into the one code the player's colour uses, and keeps the
// release bit. For Red, 0x11 becomes E0 48 and its release 0x91 becomes E0 C8; for Blue, E0 48
// becomes 0x11.
TEST(NetProtocol, TheGuestsArrowsAndWasdBecomeItsPlayersKeys) {
    GuestKeyMap red(Colour::Red);
    // W, grey Left, keypad Down (no E0h), Space, Enter (dropped), Esc (dropped).
    EXPECT_EQ(red.Map(Bytes({0x11, 0x91, 0xE0, 0x4B, 0xE0, 0xCB, 0x50, 0x39, 0xB9, 0x1C, 0x01})),
              Bytes({0xE0, 0x48, 0xE0, 0xC8, 0xE0, 0x4B, 0xE0, 0xCB, 0xE0, 0x50, 0x1D, 0x9D}));
    // An E0h prefix split across two calls still belongs to its key.
    EXPECT_EQ(red.Map(Bytes({0xE0})), Bytes({}));
    // The map holds the pending prefix between calls, so one map must see a guest's bytes in
    // order. Without that memory, this 0x4D would look like the keypad key.
    EXPECT_EQ(red.Map(Bytes({0x4D})), Bytes({0xE0, 0x4D}));
    GuestKeyMap blue(Colour::Blue);
    // Blue's own 0x1E passes unchanged, and the right Ctrl, E0 1D and E0 9D, becomes 0x13 and its
    // release 0x93.
    EXPECT_EQ(blue.Map(Bytes({0xE0, 0x48, 0x1E, 0xE0, 0x1D, 0xE0, 0x9D})),
              Bytes({0x11, 0x1E, 0x13, 0x93}));
    // Whatever comes out is what the host takes.
    EXPECT_TRUE(ValidPlayerKeys(Colour::Red, GuestKeyMap(Colour::Red).Map(Bytes({0x11, 0x1D, 0xE0, 0x50}))));
}

}  // namespace

namespace {

TEST(NetProtocol, TheGuestsFolderIsItsOwnAndGoesWithIt) {
    std::string path;
    {
        host::TemporaryFolder dir;
        std::string error;
        ASSERT_TRUE(dir.Make("guest", error)) << error;
        // Copied out because the folder object is gone by the time the path is checked again.
        path = dir.path();
        ASSERT_TRUE(std::filesystem::is_directory(path));
        // Puts a file inside a subfolder, so the removal has to deal with a folder that is not
        // empty.
        ASSERT_TRUE(host::net::WriteGameFiles(path, {{"maps/a.map", "m"}}, error)) << error;
        // Asking for the same label while the first folder still exists has to give a different
        // one, so two guests on one machine do not share files.
        host::TemporaryFolder other;
        ASSERT_TRUE(other.Make("guest", error)) << error;
        EXPECT_NE(other.path(), path);
    }
    // Both folder objects have been destroyed at the closing brace above, and that is what removes
    // the folder and its contents.
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace

namespace {

TEST(NetProtocol, TheNetSettingNamesARoleAHostAndAPort) {
    using host::net::NetTarget;
    // After "host", a single part is a port and two parts are an address and a port; after "join",
    // a name comes first and the port may follow. An empty host_name means that no address was
    // given.
    const struct {
        const char* text;
        NetTarget::Role role;
        const char* host_name;
        uint16_t port;
    } good[] = {
        {"host", NetTarget::Role::Host, "", host::net::kDefaultPort},
        {"host:7000", NetTarget::Role::Host, "", 7000},
        {"host:127.0.0.1:7001", NetTarget::Role::Host, "127.0.0.1", 7001},
        {"host:127.0.0.1:0", NetTarget::Role::Host, "127.0.0.1", 0},   // any free port
        {"join:example.org", NetTarget::Role::Join, "example.org", host::net::kDefaultPort},
        {"join:127.0.0.1:65535", NetTarget::Role::Join, "127.0.0.1", 65535},
    };
    for (const auto& c : good) {
        // A new target for each text, so that values from an earlier parse cannot satisfy the
        // checks.
        NetTarget target;
        ASSERT_TRUE(host::net::ParseNetTarget(c.text, target)) << c.text;
        EXPECT_EQ(target.role, c.role) << c.text;
        EXPECT_EQ(target.host_name, c.host_name) << c.text;
        EXPECT_EQ(target.port, c.port) << c.text;
    }
    for (const char* bad : {"", "guest", "host:", "join:a:0", "host:65536", "host:12ab", "host::7",
                            "host:a:b:7", "host:127.0.0.1", "join:",
                            "join::7420", "join:a:b:7420", "join:a:", "join:a:99999", "HOST"}) {
        NetTarget target;
        EXPECT_FALSE(host::net::ParseNetTarget(bad, target)) << bad;
    }
}

}  // namespace

namespace {

// The keys one frame (or point) takes: whole codes up to the first key moved twice.
TEST(NetProtocol, AFramesKeysStopBeforeAKeyMovesTwice) {
    using host::net::FrameKeyBytes;
    // taken counts bytes, not keys, and the bytes after it are left for a later frame. In the
    // second case 0x91 is the release of 0x11, which has already moved, so 2 of the 3 bytes go. In
    // the last, 0x11 fits, but E0 48 would bring the total to 3 with a limit of 2, so 1 is taken.
    const struct {
        std::vector<uint8_t> bytes;
        size_t max, taken;
    } cases[] = {
        {{}, 64, 0},
        {{0x11, 0x1E, 0x91}, 64, 2},                    // W down, A down, W up: W up waits
        {{0xE0, 0x48, 0x48}, 64, 3},                    // grey Up and keypad 8 are two keys
        {{0xE0, 0x48, 0xE0, 0xC8}, 64, 2},              // grey Up down and up
        {{0x1D, 0xE0}, 64, 1},                          // a prefix without its code
        {{0x11, 0xE0, 0x48}, 2, 1},                     // the limit never splits a code
    };
    for (const auto& c : cases) EXPECT_EQ(FrameKeyBytes(c.bytes, c.max), c.taken);
    std::set<uint16_t> held;
    // 0x11 goes down and up again, so it drops out of the set; the prefixed 0x48 and 0x1D stay
    // held.
    host::net::TrackHeld(held, std::vector<uint8_t>{0xE0, 0x48, 0x11, 0x91, 0x1D});
    // Each key still held yields its release, with the prefix kept where it had one: 0x1D gives
    // 0x9D and E0 48 gives E0 C8. The order is that of the set, not the order in which the keys
    // went down.
    EXPECT_EQ(host::net::ReleasesOf(held), Bytes({0x9D, 0xE0, 0xC8}));
}

}  // namespace
