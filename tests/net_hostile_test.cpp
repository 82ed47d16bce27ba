// The real binary against peers that play by no rules (an ENet end of the test's own) on
// loopback: forged requests, peers that never finish the handshake or lie in it, hosts
// that go silent or send too much, a guest killed outright. No such peer holds a host,
// hangs a guest, ends the other side's game by its word alone, or leaves files behind.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "host/net/net_protocol.h"
#include "support/hostile_peer.h"
#include "support/net_game.h"
#include "support/test_support.h"

namespace {

namespace net = host::net;
using support::HostilePeer;
using Clock = std::chrono::steady_clock;

// The host ends the game from its menu as soon as its guest has joined.
constexpr const char* kQuickHostScript =
    "tap Space\nframes 1\ntap Down\ntap Down\ntap Down\ntap Enter\nframes 100000\n";
// A match with nobody laying a mine, about four seconds of it, then the results and "exit".
constexpr const char* kMatchHostScript =
    "tap Space\nframes 1\nclock 12:00:00.12\ntap Enter\nframes 10\n"
    "press D\nframes 40\nrelease D\nframes 300\n"
    "press Esc\npoints 2\nrelease Esc\ntap Enter\nwait 50\n"
    "tap Down\ntap Down\ntap Down\ntap Enter\nframes 100000\n";

std::map<std::string, std::string> RealtimeHost(const support::TempDir& files) {
    return {{"KORVELT_REALTIME", "1"},
            {"KORVELT_FRAME_MS", "10"},
            {"KORVELT_FRAMES", files.path() + "/host.log"},
            {"KORVELT_RECORD", files.path() + "/host.rec"}};
}

// Serves a peer on a thread of its own (ENet's acknowledgements, nothing more) until the
// object goes, so that it stays connected without a word.
class Served {
public:
    // In a match it answers each frame of the host's with one of no keys, as an idle guest.
    explicit Served(HostilePeer& peer) : thread_([this, &peer] {
        while (!stop_) {
            for (const auto& bytes : peer.Drain(10)) {
                std::string error;
                const auto message = net::Decode(bytes, error);
                const auto* input = message ? std::get_if<net::FrameInput>(&*message) : nullptr;
                if (input == nullptr) continue;
                peer.Send(net::Encode(net::FrameInput{input->match, input->frame, 0, false, {}}));
            }
            std::lock_guard lock(mutex_);
            for (const auto& bytes : outbox_) peer.Send(bytes);
            outbox_.clear();
            peer.Flush();
        }
    }) {}
    ~Served() {
        stop_ = true;
        thread_.join();
    }
    // Messages of the test's, sent from the thread that serves.
    void Send(const std::vector<std::vector<uint8_t>>& messages) {
        std::lock_guard lock(mutex_);
        outbox_.insert(outbox_.end(), messages.begin(), messages.end());
    }

private:
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::vector<uint8_t>> outbox_;
    std::thread thread_;
};

// Connects to the host and says hello as a real guest would; with ready, takes the files
// and says it is ready. False when the host did not answer so.
bool JoinAsGuest(HostilePeer& peer, uint16_t port, bool ready) {
    if (!peer.Connect(port) || !peer.AwaitConnected(3000)) return false;
    peer.Send(net::Encode(net::Hello{net::kProtocolVersion, KORVELT_VERSION}));
    for (;;) {
        const auto message = peer.AwaitMessage(5000);
        if (!message) return false;
        std::string error;
        const auto decoded = net::Decode(*message, error);
        if (!decoded) return false;
        if (std::holds_alternative<net::FilesDone>(*decoded)) break;
    }
    if (ready) {
        peer.Send(net::Encode(net::Ready{}));
        peer.Flush();
    }
    return true;
}

// A real guest joins a host that something else is already at; it must be playing within
// 5 s, and the host's game must end as its script ends it.
void ExpectARealGuestJoins(const support::HostProcess& host, const support::TempDir& files) {
    support::TempDir guest_game;
    support::CopyBuiltGame(guest_game);
    const auto started = Clock::now();
    const pid_t guest = support::StartBinary(
        guest_game.path(),
        {{"KORVELT_VIDEO", "none"},
         {"KORVELT_DIR", guest_game.path()},
         {"KORVELT_NET", "join:127.0.0.1:" + host.port},
         {"KORVELT_FRAMES", files.path() + "/guest.log"}},
        files.path() + "/guest.out", files.path() + "/guest.err");
    ASSERT_GT(guest, 0);
    const support::RunResult guest_run = support::WaitForRun(
        guest, files.path() + "/guest.out", files.path() + "/guest.err", 30);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    EXPECT_EQ(guest_run.exit_code, 0) << guest_run.err;
    EXPECT_EQ(guest_run.err, "korvelt: the host ended the game\n");
    EXPECT_LT(took.count(), 5000) << "the guest took " << took.count() << " ms to join and play";
    const support::RunResult host_run = support::AwaitHost(host, files);
    EXPECT_EQ(host_run.exit_code, 0) << host_run.err;
    EXPECT_EQ(files.Read("guest.log"), files.Read("host.log"));
}

// One forged request, a peer that connects and says nothing, one that says hello and
// never gets ready, or a flood of forged requests: none of them keeps a real guest out.
TEST(NetHostile, NoPeerThatNeverGetsReadyHoldsTheHost) {
    const struct {
        const char* what;
        std::function<void(uint16_t port, std::atomic<bool>& stop)> before;
    } cases[] = {
        {"one forged request",
         [](uint16_t port, std::atomic<bool>&) {
             support::ForgedConnects forged;
             ASSERT_TRUE(forged.Ready());
             forged.Send(port, 1);
             std::this_thread::sleep_for(std::chrono::milliseconds(200));
         }},
        {"a peer that never speaks",
         [](uint16_t port, std::atomic<bool>& stop) {
             HostilePeer peer;
             ASSERT_TRUE(peer.Connect(port));
             ASSERT_TRUE(peer.AwaitConnected(3000));
             while (!stop) peer.Drain(10);
         }},
        {"a peer that says hello and never gets ready",
         [](uint16_t port, std::atomic<bool>& stop) {
             HostilePeer peer;
             ASSERT_TRUE(JoinAsGuest(peer, port, false));
             while (!stop) peer.Drain(10);
         }},
        {"a flood of forged requests",
         [](uint16_t port, std::atomic<bool>& stop) {
             support::ForgedConnects forged;
             ASSERT_TRUE(forged.Ready());
             while (!stop) {
                 forged.Send(port, 20);
                 std::this_thread::sleep_for(std::chrono::milliseconds(5));
             }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        support::TempDir host_game, files;
        support::CopyHostGame(host_game);
        const support::HostProcess host =
            support::StartHost(host_game.path(), kQuickHostScript, files, RealtimeHost(files));
        ASSERT_NE(host.port, "");
        std::atomic<bool> stop{false};
        std::atomic<bool> started{false};
        std::thread hostile([&] {
            c.before(uint16_t(std::stoi(host.port)), stop);
            started = true;
        });
        // The hostile peer is at the host first.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ExpectARealGuestJoins(host, files);
        stop = true;
        hostile.join();
    }
}

// A second guest at a host whose match is on hears that the game is full, at once.
TEST(NetHostile, ASecondGuestIsToldTheGameIsFull) {
    support::TempDir host_game, guest_game, files;
    support::CopyHostGame(host_game);
    support::CopyBuiltGame(guest_game);
    const support::HostProcess host =
        support::StartHost(host_game.path(), kMatchHostScript, files, RealtimeHost(files));
    ASSERT_NE(host.port, "");
    HostilePeer first;
    ASSERT_TRUE(JoinAsGuest(first, uint16_t(std::stoi(host.port)), true));
    Served served(first);
    const auto started = Clock::now();
    const support::RunResult second = support::RunHeadless(
        guest_game.path(), "", {{"KORVELT_NET", "join:127.0.0.1:" + host.port}});
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    EXPECT_EQ(second.exit_code, 1);
    EXPECT_EQ(second.err, "korvelt: 127.0.0.1:" + host.port + ": this game is full\n");
    EXPECT_LT(took.count(), 3000);
    const support::RunResult host_run = support::AwaitHost(host, files);
    EXPECT_EQ(host_run.exit_code, 0) << host_run.err;
}

// What a guest says or sends during the match cannot end the host's game: a desync claimed
// without CRCs that differ, a CRC for a frame the host has not played, a frame's input in
// which a key goes down and up (it would cancel out). The host plays on alone. Keys of a
// guest that sends them the old way, outside its frames, never reach the match.
TEST(NetHostile, AGuestsWordAloneNeitherEndsTheHostsGameNorLosesAKey) {
    const struct {
        const char* what;
        std::vector<std::vector<uint8_t>> messages;
        const char* host_err;   // what the host says, exactly
    } cases[] = {
        {"a desync claimed", {net::Encode(net::Bye{net::ByeReason::Desync, 0})},
         "korvelt: the other player left; the game goes on\n"},
        {"a CRC of a frame to come", {net::Encode(net::FrameCrc{208, 0x12345678})},
         "korvelt: the other player sent a bad message (frame CRC of a frame not yet played)\n"},
        {"a press and its release in one frame",
         {net::Encode(net::FrameInput{1, 100000, 0, false, {0xE0, 0x48, 0xE0, 0xC8}})},
         "korvelt: the other player sent a bad message (keys that move one key twice in a frame)\n"},
        {"keys outside the frames", {net::Encode(net::GuestKeys{{0xE0, 0x48}})}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        support::TempDir host_game, files;
        support::CopyHostGame(host_game);
        const support::HostProcess host =
            support::StartHost(host_game.path(), kMatchHostScript, files, RealtimeHost(files));
        ASSERT_NE(host.port, "");
        HostilePeer guest;
        ASSERT_TRUE(JoinAsGuest(guest, uint16_t(std::stoi(host.port)), true));
        // Into the match, then the messages at once.
        support::RunResult host_run;
        {
            Served served(guest);
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            served.Send(c.messages);
            host_run = support::AwaitHost(host, files);
        }
        EXPECT_EQ(host_run.exit_code, 0) << host_run.err;
        // The host waited for the guest's frames while it sent none.
        EXPECT_EQ(support::WithoutWaits(host_run.err), c.host_err);
        const std::string log = files.Read("host.log");
        EXPECT_GE(std::count(log.begin(), log.end(), '\n'), 300);
        // Whatever came, red's key never reached the host's game.
        EXPECT_EQ(files.Read("host.rec").find("E0 48"), std::string::npos) << files.Read("host.rec");
    }
}

// A host of the test's own that a real guest joins: it answers as the test says.
struct HostileHost {
    HostilePeer peer;
    support::TempDir game, files, temporary;
    pid_t guest = -1;

    HostileHost() {
        support::CopyBuiltGame(game);
        EXPECT_TRUE(peer.Listen());
    }
    void StartGuest() {
        guest = support::StartBinary(game.path(),
                                     {{"KORVELT_VIDEO", "none"},
                                      {"KORVELT_DIR", game.path()},
                                      {"KORVELT_NET", "join:127.0.0.1:" + std::to_string(peer.port())},
                                      {"KORVELT_FRAMES", files.path() + "/guest.log"},
                                      {"TMPDIR", temporary.path()}},
                                     files.path() + "/guest.out", files.path() + "/guest.err");
        ASSERT_GT(guest, 0);
        ASSERT_TRUE(peer.AwaitConnected(5000));
        const auto hello = peer.AwaitMessage(3000);
        ASSERT_TRUE(hello.has_value());
    }
    support::RunResult Await(int seconds) {
        std::atomic<bool> stop{false};
        std::thread serve([&] {
            while (!stop) peer.Drain(10);
        });
        const support::RunResult run = support::WaitForRun(
            guest, files.path() + "/guest.out", files.path() + "/guest.err", seconds);
        stop = true;
        serve.join();
        return run;
    }
};

net::Welcome GoodWelcome() {
    net::Welcome welcome;
    welcome.program = KORVELT_VERSION;
    welcome.shape.card.present = false;
    return welcome;
}

// A host that stops halfway through the join, or sends a file too large to take: the
// guest gives up within its deadline with one line, and nothing of its is left behind.
TEST(NetHostile, EveryJoinEndsWithinItsDeadline) {
    const struct {
        const char* what;
        std::vector<std::vector<uint8_t>> messages;
        const char* err_has;
    } cases[] = {
        {"a welcome, then silence",
         [] {
             net::Welcome welcome = GoodWelcome();
             welcome.file_count = 1;
             return std::vector<std::vector<uint8_t>>{net::Encode(welcome)};
         }(),
         "gave up joining"},
        {"a file larger than a message may be",
         [] {
             net::Welcome welcome = GoodWelcome();
             welcome.file_count = 1;
             const auto huge = net::Encode(net::File{"TITLE.DAT", std::string(5u << 20, 'x')});
             return std::vector<std::vector<uint8_t>>{net::Encode(welcome), huge};
         }(),
         "gave up joining"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HostileHost host;
        host.StartGuest();
        for (const auto& message : c.messages) host.peer.Send(message);
        host.peer.Flush();
        const auto started = Clock::now();
        const support::RunResult run = host.Await(40);
        const auto took = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - started);
        EXPECT_EQ(run.exit_code, 1) << run.err;
        EXPECT_NE(run.err.find(c.err_has), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_LE(took.count(), 12);
        EXPECT_TRUE(std::filesystem::is_empty(host.temporary.path())) << "the guest's folder stayed";
    }
}

// What the host says is checked as local settings are: a value out of range, or a word out
// of its turn, ends the join with one line naming it, and nothing is played.
TEST(NetHostile, AWelcomeOutOfRangeOrAByeBeforeItIsRefused) {
    const auto welcome_with = [](const std::function<void(net::Welcome&)>& change) {
        net::Welcome welcome = GoodWelcome();
        change(welcome);
        return std::vector<std::vector<uint8_t>>{net::Encode(welcome), net::Encode(net::FilesDone{})};
    };
    const struct {
        const char* what;
        std::vector<std::vector<uint8_t>> messages;
        const char* err;
    } cases[] = {
        {"no heap", welcome_with([](net::Welcome& w) { w.shape.heap_kb = 0; }),
         "korvelt: the host's settings cannot be used: a heap of 0 KB (1 to 576)\n"},
        {"a heap that wraps", welcome_with([](net::Welcome& w) { w.shape.heap_kb = 4194304; }),
         "korvelt: the host's settings cannot be used: a heap of 4194304 KB (1 to 576)\n"},
        {"4 TB of XMS", welcome_with([](net::Welcome& w) { w.shape.xms_kb = 0xFFFFFFFFu; }),
         "korvelt: the host's settings cannot be used: 4294967295 KB of XMS (at most 4194240)\n"},
        {"a card at a wild port",
         welcome_with([](net::Welcome& w) {
             w.shape.card.present = true;
             w.shape.card.base = 0x1234;
         }),
         "korvelt: the host's settings cannot be used: the card A1234 I7 D1 H5 V4.05 (a card as "
         "A220 I7 D1 H5 V4.05)\n"},
        {"a bye before the welcome", {net::Encode(net::Bye{net::ByeReason::Desync, 7})},
         "korvelt: the host sent a bad message (expected the welcome)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HostileHost host;
        host.StartGuest();
        for (const auto& message : c.messages) host.peer.Send(message);
        host.peer.Flush();
        const support::RunResult run = host.Await(30);
        EXPECT_EQ(run.exit_code, 1) << run.err;
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(host.files.Read("guest.log"), "");
    }
}

// A guest killed outright leaves its folder; the next guest to start removes it, and
// keeps the folder of a guest still running.
TEST(NetHostile, AKilledGuestsFolderGoesAtTheNextStart) {
    support::TempDir temporary;
    const auto start_guest = [&](HostileHost& host) {
        host.guest = support::StartBinary(
            host.game.path(),
            {{"KORVELT_VIDEO", "none"},
             {"KORVELT_DIR", host.game.path()},
             {"KORVELT_NET", "join:127.0.0.1:" + std::to_string(host.peer.port())},
             {"TMPDIR", temporary.path()}},
            host.files.path() + "/guest.out", host.files.path() + "/guest.err");
        ASSERT_GT(host.guest, 0);
        ASSERT_TRUE(host.peer.AwaitConnected(5000));
    };
    HostileHost killed, running, next;
    start_guest(killed);
    ASSERT_EQ(std::distance(std::filesystem::directory_iterator(temporary.path()),
                            std::filesystem::directory_iterator()),
              1);
    kill(killed.guest, SIGKILL);
    support::WaitForRun(killed.guest, killed.files.path() + "/guest.out",
                        killed.files.path() + "/guest.err", 10);
    start_guest(running);
    start_guest(next);
    // Only the two running guests' folders are left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temporary.path()),
                            std::filesystem::directory_iterator()),
              2);
    for (HostileHost* host : {&running, &next}) {
        kill(host->guest, SIGTERM);
        const support::RunResult run = support::WaitForRun(
            host->guest, host->files.path() + "/guest.out", host->files.path() + "/guest.err", 10);
        EXPECT_EQ(run.exit_code, 0) << run.err;
    }
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
}

}  // namespace
