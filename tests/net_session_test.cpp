// Both ends of a networked game on loopback, each on its own thread as it would be in its
// own process: the files and the stream arrive whole, the guest's keys reach the host,
// and every fault ends with one line.
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "host/net/net_files.h"
#include "host/net/net_session.h"
#include "host/net/net_transport.h"
#include "support/test_support.h"

namespace {

using namespace host::net;
using Clock = std::chrono::steady_clock;

constexpr const char* kVersion = "1.0.0";
constexpr const char* kLoopback = "127.0.0.1";
// Put after each version in the expected lines. It is built from kProtocolVersion, so a new
// protocol number needs no change to the texts below.
const std::string kProtocol = " (protocol " + std::to_string(kProtocolVersion) + ")";

// Takes ints so that computed values such as int(point % 0x60) + 1 can stand in the braces, where
// a list of uint8_t would refuse the narrowing. Each is cut to its low eight bits.
std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> out;
    for (int b : list) out.push_back(uint8_t(b));
    return out;
}

// The host's side of a made-up program: key bytes at every third point, a time of day
// read at every fifth, and a frame at every point.
std::vector<uint8_t> HostKeysAt(uint64_t point) {
    // Point 3 gives the byte 4 and point 96 gives 1, as 96 % 0x60 is 0. The bytes stay between 1
    // and 0x5E, so none is zero or has its top bit set. Points between give an empty list, not a
    // missing one, so the guest can compare every interval with this.
    return point % 3 == 0 ? Bytes({int(point % 0x60) + 1}) : Bytes({});
}
// Three and five share no factor, so the stream has points with keys alone, with a clock alone,
// with neither, and with both, as at 15.
bool ClockAt(uint64_t point) { return point % 5 == 0; }
// Differs at each point, so a value that arrives one interval early or late is seen: point 5 gives
// 38, point 10 gives 73.
uint32_t ClockValue(uint64_t point) { return uint32_t(point * 7 + 3); }
// The product is made in 64 bits and cut to 32. The multiplier is odd, so no two frame numbers
// below 2^32 give the same value, and a CRC paired with the wrong frame cannot pass.
uint32_t CrcOf(uint64_t frame) { return uint32_t(frame * 2654435761u); }

GameOffer SmallOffer() {
    GameOffer offer;
    offer.shape.card.base = 0x240;
    offer.shape.xms_kb = 2048;
    // Two of the names lie in subfolders, which a guest starting with an empty folder has to make,
    // and one file is longer than a usual 1500-byte packet. The joining tests read these contents
    // back.
    offer.files = {{"options.dat", "opts"}, {"gfx/bomba.imm", std::string(3000, '\x07')},
                   {"maps/garden.map", "map"}};
    return offer;
}

// Runs the made-up program on the host for points 1..count.
struct HostRun {
    // Points passed so far, 0 before the first. It belongs to the thread that runs the host, and
    // the test reads it after joining that thread.
    uint64_t point = 0;
    std::vector<uint8_t> guest_keys;
    uint64_t first_guest_key_point = 0;

    void Point(NetHost& host) {
        // PointPassed closes the interval before this point, so it comes ahead of the keys and the
        // clock: what is handed over after the nth call belongs to interval n. Sent before it,
        // they would land one interval early and the guest would count mismatches.
        host.PointPassed();
        ++point;
        const auto keys = host.TakeGuestKeys();
        if (!keys.empty() && guest_keys.empty()) first_guest_key_point = point;
        // Appended, not assigned, since one SendKeys by the guest may come out over several
        // points.
        guest_keys.insert(guest_keys.end(), keys.begin(), keys.end());
        host.Keys(HostKeysAt(point));
        if (ClockAt(point)) host.ClockRead(ClockValue(point));
        host.FrameCrc(uint32_t(point), CrcOf(point));
    }
};

// The parameter is the delay in milliseconds added to each side's messages, given to host and
// guest alike.
class NetSession : public ::testing::TestWithParam<uint32_t> {};

// A whole game: the guest holds the host's files apart from its own, plays every interval
// as the host had it, its keys reach the host, and the host's end ends it with a line.
TEST_P(NetSession, TheGuestPlaysTheHostsStreamAndItsKeysReachTheHost) {
    SessionTimings timings;
    timings.added_delay_ms = GetParam();
    NetHost host(kVersion, timings);
    std::string error;
    // Port 0 lets the system choose a free one, so tests running side by side do not collide.
    // Listening is done here, before the thread starts, so the port is known and open when the
    // guest joins.
    ASSERT_TRUE(host.Listen(kLoopback, 0, error)) << error;
    const uint16_t port = host.Port();
    ASSERT_NE(port, 0);

    HostRun run;
    // The plain variables below are written by the host's thread or by this one, and shared ones
    // are read here only after the join.
    std::atomic<bool> host_ok{false};
    std::string waiting_line;
    Clock::time_point key_sent, key_arrived;
    // AwaitGuest and Join each wait for the other side's messages, so they cannot run one after
    // the other on a single thread.
    std::thread host_thread([&] {
        if (!host.AwaitGuest(SmallOffer(), [&](const std::string& line) {
                waiting_line = line;
                return true;
            }))
            return;
        // Plays until the guest's key has come and gone (its press and release at two
        // points), and a little more.
        const auto give_up = Clock::now() + std::chrono::seconds(20);
        // Goes on until four key bytes are in and the point is a multiple of 400: if the fourth
        // byte comes at point 1010, the run ends at 1200. Such a point is also a multiple of 5, so
        // the last interval carries a clock value, and its loss on the way would show. After 20
        // seconds it stops wherever it is.
        while (Clock::now() < give_up && (run.guest_keys.size() < 4 || run.point % 400 != 0)) {
            run.Point(host);
            // A default time_point stands for not yet set, so only the first arrival is timed.
            if (!run.guest_keys.empty() && key_arrived == Clock::time_point{})
                key_arrived = Clock::now();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        host_ok = !run.guest_keys.empty();
        // Closes the last interval too. Once the guest has played it, AwaitInterval gives nothing,
        // which is how the guest's loop below ends.
        host.Finish();
    });

    support::TempDir guest_dir;
    NetGuest guest(kVersion, timings);
    const bool joined = guest.Join(kLoopback, port, guest_dir.path(), nullptr);
    if (!joined) {
        // FAIL returns from the test, and destroying a thread that was not joined would end the
        // whole program, so the join comes first.
        host_thread.join();
        FAIL() << guest.End().line;
    }
    EXPECT_EQ(guest.Settings().shape.card.base, 0x240);
    EXPECT_EQ(guest.Settings().shape.xms_kb, 2048u);
    EXPECT_EQ(guest.Settings().guest, Colour::Red);
    EXPECT_EQ(guest_dir.Read("options.dat"), "opts");
    EXPECT_EQ(guest_dir.Read("gfx/bomba.imm"), std::string(3000, '\x07'));
    EXPECT_EQ(guest_dir.Read("maps/garden.map"), "map");

    uint64_t count = 0;
    uint64_t mismatches = 0;
    // When the loop breaks, count is the number of intervals played, as they are numbered from 0.
    for (;; ++count) {
        const auto interval = guest.AwaitInterval(count, nullptr);
        if (!interval) break;
        // Nothing happens on the host before its first point.
        if (interval->keys != (count > 0 ? HostKeysAt(count) : Bytes({}))) ++mismatches;
        // A deque because that is what the interval holds its clocks in: one value at each fifth
        // point, none elsewhere, and none in interval 0, though ClockAt(0) is true.
        const std::deque<uint32_t> clocks = count > 0 && ClockAt(count)
                                                ? std::deque<uint32_t>{ClockValue(count)}
                                                : std::deque<uint32_t>{};
        if (interval->clocks != clocks) ++mismatches;
        // By now the stream is flowing, so the keys travel against live traffic. The four bytes
        // are one press and one release, each with its E0 prefix.
        if (count == 50) {
            key_sent = Clock::now();
            guest.SendKeys(Bytes({0xE0, 0x48, 0xE0, 0xC8}));
        }
        // Taken from the same function as the host's, so the two sides agree and the game is not
        // ended as a desync.
        if (count > 0) guest.FrameCrc(uint32_t(count), CrcOf(count));
        guest.Poll();
    }
    // After this join the host's variables can be read without a lock.
    host_thread.join();
    EXPECT_EQ(waiting_line, "waiting for a player on port " + std::to_string(port));
    EXPECT_TRUE(host_ok);
    EXPECT_EQ(run.guest_keys, Bytes({0xE0, 0x48, 0xE0, 0xC8}));
    EXPECT_EQ(mismatches, 0u);
    // The guest played every interval the host completed, the last one as well.
    EXPECT_EQ(count, run.point + 1);
    EXPECT_EQ(guest.End().kind, EndKind::PeerLeft);
    EXPECT_EQ(guest.End().line, "the host ended the game");
    // The key took at least the added delay one way.
    EXPECT_GE(key_arrived - key_sent, std::chrono::milliseconds(GetParam()));
    // Both sides timed the round trip of their own messages, the delay each way in it
    // (ENet's figure leaves it out: its acknowledgements are not held back).
    EXPECT_GE(host.RoundTripMs(), 2 * GetParam());
    EXPECT_LT(host.RoundTripMs(), 2 * GetParam() + 250);
    EXPECT_GE(guest.RoundTripMs(), 2 * GetParam());
    EXPECT_LT(guest.RoundTripMs(), 2 * GetParam() + 250);
}

INSTANTIATE_TEST_SUITE_P(AddedDelay, NetSession, ::testing::Values(0u, 50u),
                         [](const auto& p) { return std::to_string(p.param) + "ms"; });

TEST(NetSessionFaults, AnotherVersionEndsTheGuestAtOnceNamingBoth) {
    NetHost host("1.0.0");
    std::string error;
    ASSERT_TRUE(host.Listen(kLoopback, 0, error)) << error;
    // The callback returns false once this is set, which makes AwaitGuest stop waiting. It is set
    // after the second join attempt, so that the host's thread ends even if that attempt failed.
    std::atomic<bool> give_up{false};
    bool accepted = false;
    std::thread host_thread([&] {
        accepted = host.AwaitGuest(SmallOffer(), [&](const std::string&) { return !give_up; });
    });
    support::TempDir guest_dir;
    NetGuest guest("1.1.0");
    const auto started = Clock::now();
    EXPECT_FALSE(guest.Join(kLoopback, host.Port(), guest_dir.path(), nullptr));
    // Well under a long wait: the guest must end on the host's answer, not on a timeout.
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(3));
    EXPECT_EQ(guest.End().kind, EndKind::Mismatch);
    EXPECT_EQ(guest.End().line,
              "the host runs korvelt 1.0.0" + kProtocol + ", this is korvelt 1.1.0" + kProtocol);
    // The versions are compared before any file is written.
    EXPECT_TRUE(std::filesystem::is_empty(guest_dir.path()));
    // The host waits on, and a guest of its own version joins.
    support::TempDir second_dir;
    NetGuest second("1.0.0");
    EXPECT_TRUE(second.Join(kLoopback, host.Port(), second_dir.path(), nullptr))
        << second.End().line;
    give_up = true;
    host_thread.join();
    EXPECT_TRUE(accepted);
    // The refusal is still there to read after a later guest was accepted.
    EXPECT_EQ(host.Refusal(),
              "the guest runs korvelt 1.1.0" + kProtocol + ", this is korvelt 1.0.0" + kProtocol);
    EXPECT_EQ(second_dir.Read("options.dat"), "opts");
}

// A host that sends a file name that would leave the guest's folder: refused, and nothing
// is written anywhere.
TEST(NetSessionFaults, AHostileFileNameEndsTheJoinAndNothingIsWritten) {
    // A bare transport in the host's place, so the test can choose each message and its order
    // itself.
    Transport rogue;
    std::string error;
    ASSERT_TRUE(rogue.Listen(kLoopback, 0, error)) << error;
    support::TempDir parent;
    // The guest's folder sits inside another temporary one. A name that climbed out with ../ would
    // land in parent, where the test looks for it.
    const std::string guest_path = parent.path() + "/guest";
    std::filesystem::create_directory(guest_path);
    std::thread rogue_thread([&] {
        const auto give_up = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < give_up) {
            const auto event = rogue.Service(5);
            // Whatever the guest sends first sets off the answer; its contents are not looked at.
            if (!event || event->kind != TransportEventKind::Received) continue;
            Welcome welcome;
            welcome.program = kVersion;
            // Matches the two File messages below, so it is the name that ends the join and not a
            // wrong count.
            welcome.file_count = 2;
            rogue.Send(Encode(welcome));
            rogue.Send(Encode(File{"options.dat", "fine"}));
            // Encoded by hand: Encode would not stop it, the guest must.
            std::vector<uint8_t> bad = {uint8_t(MessageType::File), 10};
            for (char c : std::string("../x.dat\a")) bad.push_back(uint8_t(c));
            for (uint8_t b : Bytes({4, 0, 0, 0, 'e', 'v', 'i', 'l'})) bad.push_back(b);
            rogue.Send(bad);
            rogue.Send(Encode(FilesDone{}));
            break;
        }
        // Keeps serving after the last send, so that queued messages go out, and stops early once
        // the guest has disconnected.
        for (int i = 0; i < 100 && rogue.Connected(); ++i) rogue.Service(10);
    });
    NetGuest guest(kVersion);
    EXPECT_FALSE(guest.Join(kLoopback, rogue.Port(), guest_path, nullptr));
    rogue_thread.join();
    EXPECT_EQ(guest.End().kind, EndKind::Malformed);
    EXPECT_EQ(guest.End().line, "the host sent a bad message (file: bad name)");
    // The good options.dat sent ahead of the bad name is not there either: one bad file means that
    // none is written.
    EXPECT_TRUE(std::filesystem::is_empty(guest_path));
    EXPECT_FALSE(parent.Exists("x.dat"));
}

// Starts a host and a guest that have both reached the game.
struct Pair {
    // Uses EXPECT because ASSERT returns from its function, which a constructor does not allow. A
    // failure to connect shows in Ready, which each test asserts before it goes on.
    explicit Pair(SessionTimings timings = {}) : host(kVersion, timings), guest(kVersion, timings) {
        std::string error;
        EXPECT_TRUE(host.Listen(kLoopback, 0, error)) << error;
        // Writes hosting, which is read only after the join below, so a plain bool is enough.
        std::thread host_thread([&] { hosting = host.AwaitGuest(SmallOffer(), nullptr); });
        joined = guest.Join(kLoopback, host.Port(), dir.path(), nullptr);
        host_thread.join();
    }
    bool Ready() const { return hosting && joined; }
    NetHost host;
    NetGuest guest;
    support::TempDir dir;
    bool hosting = false, joined = false;
};

// Serves one side until pred holds or seconds pass.
template <typename Pred, typename Serve>
bool Until(Pred pred, Serve serve, int seconds = 10) {
    const auto give_up = Clock::now() + std::chrono::seconds(seconds);
    // The condition is looked at before the first serve and again after each one, so one that
    // already holds costs nothing. On timeout it returns false and leaves the failure to the
    // caller's ASSERT.
    while (!pred()) {
        if (Clock::now() > give_up) return false;
        serve();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(NetSessionFaults, AGuestThatLeavesLetsGoOfItsKeysAndTheGameGoesOn) {
    Pair pair;
    ASSERT_TRUE(pair.Ready());
    pair.guest.SendKeys(Bytes({0xE0, 0x4B, 0x1D}));   // left and the mine key, held
    pair.guest.Poll();
    std::vector<uint8_t> keys;
    // Serves the host until the three bytes are in, as they may come over several points.
    ASSERT_TRUE(Until([&] { return keys.size() == 3; }, [&] {
        pair.host.PointPassed();
        const auto more = pair.host.TakeGuestKeys();
        keys.insert(keys.end(), more.begin(), more.end());
    }));
    pair.guest.Finish();
    std::vector<uint8_t> released;
    ASSERT_TRUE(Until([&] { return !pair.host.GuestPlaying(); }, [&] {
        pair.host.PointPassed();
        // Overwritten each round, so it keeps only what the last round gave.
        released = pair.host.TakeGuestKeys();
    }));
    // The loop ends as soon as GuestPlaying turns false, which can be before the releases have
    // been taken, so they are asked for once more.
    if (released.empty()) released = pair.host.TakeGuestKeys();
    // A release is the key's code with the top bit set: 1D becomes 9D and 4B becomes CB, with E0
    // kept in front. Without these bytes the host's game would go on with both keys held down.
    EXPECT_EQ(released, Bytes({0x9D, 0xE0, 0xCB}));
    EXPECT_EQ(pair.host.End().kind, EndKind::PeerLeft);
    EXPECT_EQ(pair.host.End().line, "the other player left; the game goes on");
    // The host plays on alone.
    pair.host.PointPassed();
    pair.host.Keys(Bytes({0x1C}));
    pair.host.FrameCrc(16, 1);
    // The releases are handed out once. Nothing is left for later points.
    EXPECT_TRUE(pair.host.TakeGuestKeys().empty());
}

TEST(NetSessionFaults, AHostThatVanishesIsGivenUpOnByItsGuest) {
    SessionTimings timings;
    // The two limits come in this order: after 200 ms of silence the waiting line shows, and after
    // 1200 ms the guest gives up. The closing line gives whole seconds, so 1200 ms reads as 1 s.
    timings.stall_ms = 200;
    timings.give_up_ms = 1200;
    auto pair = std::make_unique<Pair>(timings);
    ASSERT_TRUE(pair->Ready());
    pair->host.PointPassed();
    pair->host.Poll();
    // The host's first point completes interval 0, so this one is there to play. Interval 1 stays
    // open, and the wait for it below can end only by giving up.
    ASSERT_TRUE(pair->guest.AwaitInterval(0, nullptr));
    // The host's process stops: nothing more is served on its side.
    std::vector<std::string> lines;
    const auto started = Clock::now();
    EXPECT_FALSE(pair->guest.AwaitInterval(1, [&](const std::string& line) {
        // The callback is called again and again while waiting, so repeats are dropped. That
        // leaves the empty line from before the stall, then the waiting line.
        if (lines.empty() || lines.back() != line) lines.push_back(line);
        return true;
    }));
    const auto waited = Clock::now() - started;
    EXPECT_EQ(pair->guest.End().kind, EndKind::Lost);
    EXPECT_EQ(pair->guest.End().line,
              "the connection to the other player was lost (nothing heard for 1 s)");
    EXPECT_EQ(lines, (std::vector<std::string>{"", "waiting for the other player"}));
    // Below the 1200 ms limit, because the silence may have begun a little before started was
    // read.
    EXPECT_GE(waited, std::chrono::milliseconds(1000));
    EXPECT_LT(waited, std::chrono::seconds(5));
}

TEST(NetSessionFaults, AStalledGuestHoldsTheHostUntilItReturns) {
    SessionTimings timings;
    // The guest's 800 ms of silence lies between the two limits: long enough to count as a stall,
    // too short to be given up on.
    timings.stall_ms = 200;
    timings.give_up_ms = 3000;
    Pair pair(timings);
    ASSERT_TRUE(pair.Ready());
    // The guest is silent for 800 ms, then goes on.
    std::atomic<bool> stop{false};
    // This thread touches only the guest and the loop below only the host, so neither object is
    // shared between threads.
    std::thread guest_thread([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        while (!stop) {
            pair.guest.Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::vector<std::string> lines;
    const auto started = Clock::now();
    // Lasts about 700 ms beyond the guest's return, so a host that still dropped it afterwards
    // would be caught.
    while (Clock::now() - started < std::chrono::milliseconds(1500)) {
        pair.host.PointPassed();
        pair.host.Poll([&](const std::string& line) {
            if (lines.empty() || lines.back() != line) lines.push_back(line);
            return true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    stop = true;
    guest_thread.join();
    EXPECT_EQ(lines, (std::vector<std::string>{"waiting for the other player"}));
    EXPECT_TRUE(pair.host.GuestPlaying()) << pair.host.End().line;
    EXPECT_EQ(pair.host.End().kind, EndKind::None);
}

TEST(NetSessionFaults, FrameCrcsThatDifferEndBothSidesNamingTheFrame) {
    SessionTimings timings;
    // Of the 40 frames, 16 and 32 are multiples of 16. The first agrees and the second differs, so
    // the game must pass one comparison and end at the next.
    timings.crc_every_frames = 16;
    Pair pair(timings);
    ASSERT_TRUE(pair.Ready());
    for (uint32_t frame = 1; frame <= 40; ++frame) pair.host.FrameCrc(frame, frame);
    pair.host.Poll();
    for (uint32_t frame = 1; frame <= 40; ++frame)
        pair.guest.FrameCrc(frame, frame == 32 ? 0xBAD : frame);
    ASSERT_TRUE(Until([&] { return pair.guest.End().kind != EndKind::None; },
                      [&] { pair.guest.Poll(); }));
    EXPECT_EQ(pair.guest.End().kind, EndKind::Desync);
    EXPECT_EQ(pair.guest.End().line, "the games differ at frame 32");
    // The guest ends first; serving the host then brings it to the same frame number.
    ASSERT_TRUE(Until([&] { return pair.host.End().kind != EndKind::None; },
                      [&] { pair.host.Poll(); }));
    EXPECT_EQ(pair.host.End().line, "the games differ at frame 32");
}

TEST(NetSessionFaults, APortInUseIsNamed) {
    // Holds its port until the test returns, so the port is still taken when the host tries to
    // listen.
    const support::TakenUdpPort in_use;
    ASSERT_NE(in_use.port(), 0);
    const uint16_t port = in_use.port();
    NetHost host(kVersion);
    std::string error;
    EXPECT_FALSE(host.Listen(kLoopback, port, error));
    EXPECT_EQ(error, "port " + std::to_string(port) + " is in use");
}

TEST(NetSessionFaults, AHostNameThatDoesNotResolveIsNamed) {
    support::TempDir dir;
    NetGuest guest(kVersion);
    // The ending .invalid is reserved and does not resolve, so the join ends at the name lookup
    // and the port plays no part.
    EXPECT_FALSE(guest.Join("no-such-host.invalid", kDefaultPort, dir.path(), nullptr));
    EXPECT_EQ(guest.End().kind, EndKind::Failed);
    EXPECT_EQ(guest.End().line, "cannot find the host 'no-such-host.invalid'");
}

TEST(NetSessionFaults, NoOneListeningIsNoAnswer) {
    // A port just freed: nothing listens on it.
    uint16_t port = 0;
    {
        // The inner block destroys the transport and so frees its port before the guest tries it.
        Transport probe;
        std::string error;
        ASSERT_TRUE(probe.Listen(kLoopback, 0, error)) << error;
        port = probe.Port();
    }
    SessionTimings timings;
    // Keeps the wait for an answer that will not come down to half a second.
    timings.handshake_ms = 500;
    support::TempDir dir;
    NetGuest guest(kVersion, timings);
    EXPECT_FALSE(guest.Join(kLoopback, port, dir.path(), nullptr));
    EXPECT_EQ(guest.End().line, "no answer from 127.0.0.1:" + std::to_string(port));
}

// A host that breaks the protocol: what follows the bad message is never played.
TEST(NetSessionFaults, AMalformedOrOutOfOrderStreamEndsTheGuestAndIsNeverPlayed) {
    // Encodes intervals from up to, but not including, to, with one key byte in the first of them.
    // The differing keys tell which message a played byte came from.
    const auto stream = [](uint64_t from, uint64_t to, int key) {
        Stream s;
        s.from = from;
        s.to = to;
        s.events.push_back({from, EventKind::Keys, Bytes({key}), 0});
        return Encode(s);
    };
    const struct {
        const char* what;
        std::vector<uint8_t> bad;
        const char* line;
    } cases[] = {
        {"out of order", stream(5, 6, 0x33), "the host sent a bad message (stream out of order)"},
        {"undecodable", Bytes({uint8_t(MessageType::Stream), 1, 2}),
         "the host sent a bad message (stream: cut short)"},
    };
    for (const auto& c : cases) {
        Transport rogue;
        std::string error;
        ASSERT_TRUE(rogue.Listen(kLoopback, 0, error)) << error;
        std::thread rogue_thread([&] {
            const auto give_up = Clock::now() + std::chrono::seconds(10);
            while (Clock::now() < give_up) {
                const auto event = rogue.Service(5);
                if (!event || event->kind != TransportEventKind::Received) continue;
                Welcome welcome;
                welcome.program = kVersion;
                rogue.Send(Encode(welcome));
                // No files are offered, so the guest is ready at once.
                rogue.Send(Encode(FilesDone{}));
                break;
            }
            // Waits for Ready, then a good stream, the bad message, and a good one after it.
            while (Clock::now() < give_up) {
                const auto event = rogue.Service(5);
                if (event && event->kind == TransportEventKind::Received) break;
            }
            rogue.Send(stream(0, 2, 0x11));
            rogue.Send(c.bad);
            // Well formed, and it follows on from the first stream. A guest that merely skipped
            // the bad message would accept this one and play 0x22.
            rogue.Send(stream(2, 4, 0x22));
            for (int i = 0; i < 100 && rogue.Connected(); ++i) rogue.Service(10);
        });
        support::TempDir dir;
        NetGuest guest(kVersion);
        ASSERT_TRUE(guest.Join(kLoopback, rogue.Port(), dir.path(), nullptr)) << guest.End().line;
        // Intervals 0 and 1 came before the bad message and must still be played, even if the bad
        // one has already arrived.
        const auto first = guest.AwaitInterval(0, nullptr);
        ASSERT_TRUE(first) << c.what;
        EXPECT_EQ(first->keys, Bytes({0x11}));
        EXPECT_TRUE(guest.AwaitInterval(1, nullptr)) << c.what;
        std::vector<uint8_t> played;
        // Reaches over the intervals of the later good stream, 2 and 3, and of the out-of-order
        // one, 5, so a key from either would land in played.
        for (uint64_t i = 2; i < 6; ++i) {
            const auto more = guest.AwaitInterval(i, nullptr);
            if (!more) break;
            played.insert(played.end(), more->keys.begin(), more->keys.end());
        }
        rogue_thread.join();
        EXPECT_TRUE(played.empty()) << c.what;
        EXPECT_EQ(guest.End().kind, EndKind::Malformed) << c.what;
        EXPECT_EQ(guest.End().line, c.line) << c.what;
    }
}

}  // namespace
