// Whole networked games through the test relay, a bad network between the two programs:
// every match ends on both sides, each with the whole frame log, the same on both.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "support/net_game.h"
#include "support/test_support.h"
#include "support/udp_relay.h"

namespace {

using Clock = std::chrono::steady_clock;

// A socket on loopback and a port the system chooses.
struct Socket {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    uint16_t port = 0;
    Socket() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
    }
    ~Socket() { close(fd); }
    void SendTo(uint16_t to, uint32_t number) const {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(to);
        sendto(fd, &number, sizeof number, 0, reinterpret_cast<const sockaddr*>(&address),
               sizeof address);
    }
    // The numbers that come within ms, in the order they came.
    std::vector<uint32_t> Receive(int ms) const {
        std::vector<uint32_t> out;
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < until) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 5) <= 0) continue;
            uint32_t number = 0;
            if (recv(fd, &number, sizeof number, 0) == sizeof number) out.push_back(number);
        }
        return out;
    }
};

// The relay itself: what it does to 400 datagrams each way is what its faults say, and
// the same seed does the same to the same traffic.
TEST(UdpRelay, DelaysDropsReordersAndDuplicatesAsItsSeedSays) {
    const auto run = [](uint32_t seed, std::vector<uint32_t>& at_server, Clock::duration& first_took,
                        support::UdpRelay::Counts& counts) {
        Socket server, client;
        support::LinkFaults to_server{30, 5, 0.2, 0.2, 0.1};
        support::UdpRelay relay(server.port, to_server, {}, seed);
        ASSERT_NE(relay.port(), 0);
        const auto sent = Clock::now();
        client.SendTo(relay.port(), 0);
        const auto first = server.Receive(100);
        first_took = Clock::now() - sent;
        for (uint32_t i = 1; i < 400; ++i) {
            client.SendTo(relay.port(), i);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        at_server = server.Receive(300);
        at_server.insert(at_server.begin(), first.begin(), first.end());
        counts = relay.ToServer();
    };
    std::vector<uint32_t> a, b;
    Clock::duration took_a{}, took_b{};
    support::UdpRelay::Counts counts_a, counts_b;
    run(7, a, took_a, counts_a);
    run(7, b, took_b, counts_b);
    EXPECT_EQ(counts_a.received, 400u);
    // About a fifth lost, a tenth twice, a fifth late: far from none and from all.
    EXPECT_GT(counts_a.dropped, 40u);
    EXPECT_LT(counts_a.dropped, 120u);
    EXPECT_GT(counts_a.duplicated, 15u);
    EXPECT_GT(counts_a.reordered, 40u);
    EXPECT_EQ(a.size(), counts_a.received - counts_a.dropped + counts_a.duplicated);
    const std::set<uint32_t> distinct(a.begin(), a.end());
    EXPECT_LT(distinct.size(), a.size()) << "no datagram came twice";
    EXPECT_FALSE(std::is_sorted(a.begin(), a.end())) << "nothing came out of turn";
    // Held back at least the delay less the jitter.
    EXPECT_GE(took_a, std::chrono::milliseconds(25));
    // The same seed: the same datagrams lost and doubled.
    EXPECT_EQ(counts_a.dropped, counts_b.dropped);
    EXPECT_EQ(counts_a.duplicated, counts_b.duplicated);
    EXPECT_EQ(distinct, std::set<uint32_t>(b.begin(), b.end()));

    // And back: the server's answer reaches the client through the relay.
    Socket server, client;
    support::UdpRelay relay(server.port, {}, {20, 0, 0, 0, 0}, 1);
    client.SendTo(relay.port(), 42);
    ASSERT_EQ(server.Receive(100), std::vector<uint32_t>{42});
    // The server sends to the relay's own socket toward it, which it learns by receiving.
    sockaddr_in from{};
    socklen_t size = sizeof from;
    uint32_t probe = 0;
    client.SendTo(relay.port(), 43);
    pollfd p{server.fd, POLLIN, 0};
    ASSERT_GT(poll(&p, 1, 200), 0);
    recvfrom(server.fd, &probe, sizeof probe, 0, reinterpret_cast<sockaddr*>(&from), &size);
    EXPECT_EQ(probe, 43u);
    server.SendTo(ntohs(from.sin_port), 44);
    EXPECT_EQ(client.Receive(100), std::vector<uint32_t>{44});
}

// A match in which blue walks, and nobody lays a mine: whenever the keys come, the match
// lasts until the host's Esc. Then the results and "exit".
constexpr const char* kHostScript =
    "tap Space\nframes 1\nclock 12:00:00.12\ntap Enter\nframes 10\n"
    "press D\nframes 40\nrelease D\nframes 300\n"
    "press Esc\npoints 2\nrelease Esc\ntap Enter\nwait 50\n"
    "tap Down\ntap Down\ntap Down\ntap Enter\nframes 100000\n";
// The guest walks up and back.
constexpr const char* kGuestScript =
    "frames 30\npress Up\nframes 30\nrelease Up\nframes 20\npress Down\nframes 30\nrelease Down\n";

struct MatchResult {
    bool ok = false;
    std::string why;
    std::string log, record;   // the host's frame log and recording, when ok
    std::string guest_record;
    std::string wav, stats;    // with virtual clocks: its WAV file and its rollbacks
};

MatchResult Failed(std::string why) {
    MatchResult result;
    result.why = std::move(why);
    return result;
}

// One match through a relay with these faults each way, both sides against the real clock,
// or each on a virtual clock of its own (whose sound the same keys make the same).
MatchResult PlayThroughRelay(const support::LinkFaults& faults, uint32_t seed, bool virtual_clocks = false) {
    support::TempDir host_game, guest_game, files;
    support::CopyHostGame(host_game);
    support::CopyBuiltGame(guest_game);
    std::map<std::string, std::string> host_env = {{"KORVELT_FRAME_MS", "10"},
                                                   {"KORVELT_FRAMES", files.path() + "/host.log"},
                                                   {"KORVELT_RECORD", files.path() + "/host.rec"},
                                                   {"KORVELT_NET_STATS", files.path() + "/host.stats"}};
    // Virtual clocks compare two games: each side's keys go in without delay, however far.
    if (virtual_clocks) {
        host_env["KORVELT_AUDIO"] = "wav:" + files.path() + "/host.wav";
        host_env["KORVELT_NET_INPUT_DELAY"] = "0";
    } else {
        host_env["KORVELT_REALTIME"] = "1";
    }
    const support::HostProcess host = support::StartHost(host_game.path(), kHostScript, files, host_env);
    if (host.port.empty()) return Failed("no port: " + files.Read("host.out"));
    support::UdpRelay relay(uint16_t(std::stoi(host.port)), faults, faults, seed);
    files.Write("guest.txt", kGuestScript);
    const pid_t guest = support::StartBinary(
        guest_game.path(),
        {{"KORVELT_VIDEO", "none"},
         {"KORVELT_REALTIME", virtual_clocks ? "0" : "1"},
         {"KORVELT_NET_INPUT_DELAY", virtual_clocks ? "0" : "auto"},
         {"KORVELT_DIR", guest_game.path()},
         {"KORVELT_INPUT", files.path() + "/guest.txt"},
         {"KORVELT_NET", "join:127.0.0.1:" + std::to_string(relay.port())},
         {"KORVELT_FRAMES", files.path() + "/guest.log"},
         {"KORVELT_RECORD", files.path() + "/guest.rec"}},
        files.path() + "/guest.out", files.path() + "/guest.err");
    const support::RunResult guest_run = support::WaitForRun(
        guest, files.path() + "/guest.out", files.path() + "/guest.err", 60);
    const support::RunResult host_run = support::AwaitHost(host, files);
    const std::string host_log = files.Read("host.log");
    const std::string guest_log = files.Read("guest.log");
    const auto lines = std::count(host_log.begin(), host_log.end(), '\n');
    const std::string seed_text = "seed " + std::to_string(seed) + ": ";
    if (host_run.exit_code != 0) return Failed(seed_text + "host " + host_run.err);
    if (guest_run.exit_code != 0 || support::WithoutWaits(guest_run.err) != "korvelt: the host ended the game\n")
        return Failed(seed_text + "guest " + std::to_string(guest_run.exit_code) + " " + guest_run.err);
    if (lines < 300) return Failed(seed_text + "a short log");
    if (host_log != guest_log)
        return Failed(seed_text + "the logs differ: host " + std::to_string(host_log.size()) + " bytes, guest " +
                      std::to_string(guest_log.size()));
    // Red's keys, pressed only by the guest, reached the host's game.
    if (files.Read("host.rec").find("E0 48") == std::string::npos)
        return Failed(seed_text + "the guest's key never came");
    return {true, "", host_log, files.Read("host.rec"), files.Read("guest.rec"), files.Read("host.wav"),
            files.Read("host.stats")};
}

// The rollbacks a stats file counts.
long Rollbacks(const std::string& stats) {
    const size_t at = stats.find("rollbacks ");
    return at == std::string::npos ? -1 : std::stol(stats.substr(at + 10));
}

// Runs count matches, a few at a time; the failures' reasons.
std::vector<std::string> PlayMatches(const support::LinkFaults& faults, int count) {
    constexpr int kAtOnce = 4;
    std::vector<std::string> failures;
    std::mutex mutex;
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kAtOnce; ++t) {
        threads.emplace_back([&] {
            for (int i = next++; i < count; i = next++) {
                const MatchResult result = PlayThroughRelay(faults, uint32_t(1000 + i));
                if (!result.ok) {
                    std::lock_guard lock(mutex);
                    failures.push_back(result.why);
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    return failures;
}

// A tenth of the datagrams lost each way, a tenth out of turn, some twice: the end of each
// match still reaches the guest, which plays every frame to it.
TEST(NetRelay, TwentyMatchesAtATenthLostAndReorderedEndWholeOnBothSides) {
    const support::LinkFaults bad{40, 10, 0.10, 0.10, 0.02};
    const std::vector<std::string> failures = PlayMatches(bad, 20);
    EXPECT_TRUE(failures.empty()) << failures.size() << " of 20 failed; the first: " << failures.front();
}

// Near and far, each way 0, 50 or 100 ms give or take 20, a twentieth lost: both sides
// show the same game, and it is the game the inputs make, as either side's recording
// played back alone shows.
class NetRelayDistance : public ::testing::TestWithParam<uint32_t> {};

TEST_P(NetRelayDistance, BothSidesAndAReplayOfTheInputsShowOneGame) {
    const MatchResult match = PlayThroughRelay({GetParam(), 20, 0.05, 0, 0}, 7 + GetParam());
    ASSERT_TRUE(match.ok) << match.why;
    // Either side's recording, played back alone.
    for (const std::string* record : {&match.record, &match.guest_record}) {
        SCOPED_TRACE(record == &match.record ? "the host's recording" : "the guest's recording");
        support::TempDir replay_game, files;
        support::CopyHostGame(replay_game);
        const support::RunResult replay = support::RunHeadless(
            replay_game.path(), *record, {{"KORVELT_FRAMES", files.path() + "/replay.log"}});
        EXPECT_EQ(replay.exit_code, 0) << replay.err;
        EXPECT_TRUE(files.Read("replay.log") == match.log) << "the replay shows another game";
    }
}

INSTANTIATE_TEST_SUITE_P(EachWay, NetRelayDistance, ::testing::Values(0u, 50u, 100u),
                         [](const auto& p) { return std::to_string(p.param) + "ms"; });

// The sound of a match is the confirmed game's: played near, with hardly a correction, and
// far, put right again and again, the host writes the same WAV file and the same frames.
TEST(NetRelay, AMatchRolledBackOftenSoundsAsOneThatWasNot) {
    const MatchResult near = PlayThroughRelay({}, 3, true);
    ASSERT_TRUE(near.ok) << near.why;
    const MatchResult far = PlayThroughRelay({100, 20, 0.05, 0, 0}, 4, true);
    ASSERT_TRUE(far.ok) << far.why;
    EXPECT_GT(Rollbacks(far.stats), 0) << far.stats;
    EXPECT_GT(near.wav.size(), 44000u);
    EXPECT_TRUE(near.wav == far.wav) << "the WAV files differ: " << near.wav.size() << " and " << far.wav.size()
                                     << " bytes";
    EXPECT_TRUE(near.log == far.log) << "the frames differ";

}

}  // namespace
