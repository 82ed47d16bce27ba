// Two programs on loopback, headless or in windows, play one vs match: the host's script
// moves blue and drives the menus, the guest's moves red. Both show the same frames, the
// guest's keys reached the host's game, and the guest's own files were never touched.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include <zlib.h>

#include "support/net_game.h"
#include "support/test_support.h"

namespace {

// The menus, a match in which blue walks, lays a mine and steps out of its reach (left,
// then down off its row), Esc, the results, and "exit". The insects come from the time of
// day the match starts at: from 12:00:00.12 on, for a quarter of a second, none reaches a
// player before Esc, however late the window's real clock is read. Esc is held over two
// input points, so that the port read after the frame's Delay sees it however long the
// frame took.
constexpr const char* kHostScript =
    "tap Space\nframes 1\nclock 12:00:00.12\ntap Enter\nframes 10\n"
    "press D\nframes 40\nrelease D\ntap R\nframes 2\n"
    "press A\nframes 15\nrelease A\npress S\nframes 20\nrelease S\nframes 263\n"
    "press Esc\npoints 2\nrelease Esc\ntap Enter\nwait 50\n"
    "tap Down\ntap Down\ntap Down\ntap Enter\nframes 100000\n";

// The same without blue's mine.
constexpr const char* kCalmHostScript =
    "tap Space\nframes 1\nclock 12:00:00.12\ntap Enter\nframes 10\n"
    "press D\nframes 40\nrelease D\nframes 300\n"
    "press Esc\npoints 2\nrelease Esc\ntap Enter\nwait 50\n"
    "tap Down\ntap Down\ntap Down\ntap Enter\nframes 100000\n";

// The guest only walks, so that no shot of its can end the match while the connection
// stalls or is left.
constexpr const char* kCalmGuestScript = "frames 30\npress Up\nframes 30\nrelease Up\n";

// The guest walks up, lays a mine, steps back down and walks left, out of the reach of
// its mine and of blue's (its own WASD and arrows alike).
constexpr const char* kGuestScript =
    "frames 30\npress Up\nframes 50\nrelease Up\ntap LCtrl\nframes 5\n"
    "press S\nframes 10\nrelease S\npress A\nframes 20\nrelease A\n";

// True when a window's name in xwininfo's list is the title with a round trip in ms (in a
// match, with the input delay and the rollbacks of the last second after it; in_match asks
// for that form only).
bool ShowsARoundTrip(const std::string& windows, bool in_match = false) {
    const std::string title = "\"KORVELT (round trip ";
    for (size_t at = windows.find(title); at != std::string::npos; at = windows.find(title, at + 1)) {
        size_t end = at + title.size();
        const size_t digits = end;
        while (end < windows.size() && std::isdigit(static_cast<unsigned char>(windows[end]))) ++end;
        if (end == digits) continue;
        if (!in_match && windows.compare(end, 5, " ms)\"") == 0) return true;
        if (windows.compare(end, 10, " ms, delay") == 0 &&
            windows.find(" rollbacks/s)\"", end) < windows.find('\n', end))
            return true;
    }
    return false;
}

using support::AwaitHost;
using support::AwaitOutput;
using support::CopyHostGame;
using support::HostProcess;

// A host on loopback and any free port; one that names no port fails the test.
HostProcess StartListeningHost(const std::string& game_dir, const char* script, const support::TempDir& files,
                      const std::map<std::string, std::string>& env) {
    HostProcess host = support::StartHost(game_dir, script, files, env);
    EXPECT_NE(host.port, "") << files.Read("host.out");
    return host;
}

// The match's setting: the delay added to each message, whether both play in windows
// (./check runs the tests under Xvfb) or headless, and the window keys of each side: a
// side that pauses for longer than the connection may be silent must not lose it.
struct Setting {
    int delay_ms;
    bool windows;
    const char* name;
    const char* host_window_keys = "";
    const char* guest_window_keys = "";
};
constexpr const char* kLongPause = "frame Pause ms:1500 Pause";
void PrintTo(const Setting& setting, std::ostream* out) { *out << setting.name; }

class NetPlay : public ::testing::TestWithParam<Setting> {};

TEST_P(NetPlay, AHostAndAGuestPlayOneMatchFrameForFrame) {
    if (GetParam().windows && std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display (./check uses Xvfb)";
    support::TempDir host_game, guest_game, files;
    CopyHostGame(host_game);
    support::CopyBuiltGame(guest_game);
    const auto guest_before = support::FilesUnder(guest_game.path());
    const std::string delay = std::to_string(GetParam().delay_ms);
    std::map<std::string, std::string> host_env = {
        {"KORVELT_NET_DELAY_MS", delay},
        {"KORVELT_FRAME_MS", "10"},
        {"KORVELT_FRAMES", files.path() + "/host.log"},
        {"KORVELT_RECORD", files.path() + "/host.rec"}};
    std::map<std::string, std::string> guest_env = {
        {"KORVELT_NET_DELAY_MS", delay},
        {"KORVELT_FRAMES", files.path() + "/guest.log"}};
    for (auto* env : {&host_env, &guest_env}) {
        if (GetParam().windows) {
            (*env)["KORVELT_VIDEO"] = "window";
            (*env)["KORVELT_AUDIO"] = "none";
        }
    }
    if (!GetParam().windows) host_env["KORVELT_REALTIME"] = "1";
    const bool pausing = *GetParam().host_window_keys != '\0' || *GetParam().guest_window_keys != '\0';
    if (pausing) {
        guest_env["KORVELT_LATENCY_LOG"] = files.path() + "/guest.lat";
        host_env["KORVELT_WINDOW_KEYS"] = GetParam().host_window_keys;
        guest_env["KORVELT_WINDOW_KEYS"] = GetParam().guest_window_keys;
        for (auto* env : {&host_env, &guest_env}) {
            (*env)["KORVELT_NET_STALL_MS"] = "200";
            (*env)["KORVELT_NET_GIVE_UP_MS"] = "1000";
        }
    }

    const HostProcess host_process = StartListeningHost(host_game.path(), kHostScript, files, host_env);
    ASSERT_GT(host_process.pid, 0);
    const std::string& port = host_process.port;
    guest_env["KORVELT_NET"] = "join:127.0.0.1:" + port;
    // Windows: their titles are read while the match plays, for the round trip they show.
    std::atomic<bool> playing{true};
    std::string titles;
    std::thread title_thread;
    if (GetParam().windows) {
        title_thread = std::thread([&] {
            while (playing) {
                titles += support::RunCommand(files.path(), "xwininfo -root -tree", {}, 10).out;
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        });
    }
    const support::RunResult guest = support::RunHeadless(guest_game.path(), kGuestScript, guest_env);
    const support::RunResult host = AwaitHost(host_process, files);
    playing = false;
    if (title_thread.joinable()) title_thread.join();

    ASSERT_EQ(host.exit_code, 0) << host.err;
    ASSERT_EQ(guest.exit_code, 0) << guest.err;
    EXPECT_EQ(host.out.substr(0, host.out.find('\n')), "waiting for a player on port " + port);
    EXPECT_EQ(guest.out.substr(0, guest.out.find('\n')), "joining 127.0.0.1:" + port);
    const std::string host_log = files.Read("host.log");
    const std::string guest_log = files.Read("guest.log");
    EXPECT_GE(std::count(host_log.begin(), host_log.end(), '\n'), 300);
    EXPECT_TRUE(host_log == guest_log) << "the frame logs differ";
    // The host's game took red's keys, which only the guest's script presses: up with its
    // E0h prefix, and the mine key.
    const std::string record = files.Read("host.rec");
    EXPECT_NE(record.find(" E0 48"), std::string::npos) << record;
    EXPECT_NE(record.find(" 1D"), std::string::npos) << record;
    EXPECT_NE(record.find("E0 4B"), std::string::npos) << record;   // its A became red's Left
    EXPECT_TRUE(support::FilesUnder(guest_game.path()) == guest_before) << "the guest's files changed";
    if (GetParam().windows) {
        EXPECT_TRUE(ShowsARoundTrip(titles, true)) << titles.substr(0, 2000);
    }
    // The host's long pause: the guest's window said so over its picture, and took the
    // line away when the game went on (a status of "", CRC 0).
    if (*GetParam().host_window_keys != '\0') {
        EXPECT_NE(guest.err.find("korvelt: the other player paused\n"), std::string::npos) << guest.err;
        const std::string line = "the other player paused";
        char waiting[48];
        std::snprintf(waiting, sizeof waiting, " status %lx\n",
                      crc32(0, reinterpret_cast<const Bytef*>(line.data()), uInt(line.size())));
        const std::string log = files.Read("guest.lat");
        const size_t shown = log.find(waiting);
        ASSERT_NE(shown, std::string::npos) << log.substr(0, 2000);
        EXPECT_NE(log.find(" status 0\n", shown), std::string::npos);
    }
}

// Runs a host and a guest with these scripts; the guest's game folder is checked after.
struct Game {
    support::TempDir host_game, guest_game, files;
    support::RunResult host, guest;
    bool guest_untouched = false;

    Game(const char* host_script, const char* guest_script,
         std::map<std::string, std::string> guest_env = {}) {
        CopyHostGame(host_game);
        support::CopyBuiltGame(guest_game);
        const auto before = support::FilesUnder(guest_game.path());
        const HostProcess host_process = StartListeningHost(host_game.path(), host_script, files,
                                                   {{"KORVELT_REALTIME", "1"},
                                                    {"KORVELT_FRAME_MS", "10"},
                                                    {"KORVELT_FRAMES", files.path() + "/host.log"},
                                                    {"KORVELT_RECORD", files.path() + "/host.rec"}});
        guest_env["KORVELT_NET"] = "join:localhost:" + host_process.port;
        guest_env["KORVELT_FRAMES"] = files.path() + "/guest.log";
        guest = support::RunHeadless(guest_game.path(), guest_script, guest_env);
        host = AwaitHost(host_process, files);
        guest_untouched = support::FilesUnder(guest_game.path()) == before;
    }
};

TEST(NetPlayFaults, AGuestThatLeavesLetsGoOfRedAndTheHostPlaysOn) {
    Game game(kHostScript, "frames 60\npress Up\nframes 20\nclose\n");
    ASSERT_EQ(game.guest.exit_code, 0) << game.guest.err;
    EXPECT_EQ(game.guest.err, "korvelt: you left the game\n");
    ASSERT_EQ(game.host.exit_code, 0) << game.host.err;
    EXPECT_EQ(game.host.err, "korvelt: the other player left; the game goes on\n");
    // Red's key, held when the guest left, was let go at the host's next point.
    const std::string record = game.files.Read("host.rec");
    const size_t pressed = record.find(" E0 48");
    ASSERT_NE(pressed, std::string::npos) << record;
    EXPECT_NE(record.find("E0 C8", pressed), std::string::npos) << record;
    // The host's match went on to its end; what the guest saw is where it began.
    const std::string host_log = game.files.Read("host.log");
    const std::string guest_log = game.files.Read("guest.log");
    EXPECT_GE(std::count(host_log.begin(), host_log.end(), '\n'), 300);
    EXPECT_LT(guest_log.size(), host_log.size());
    EXPECT_EQ(host_log.compare(0, guest_log.size(), guest_log), 0);
    EXPECT_TRUE(game.guest_untouched);
}

TEST(NetPlayFaults, AHostThatEndsTheGameEndsItsGuestWithALine) {
    Game game("tap Space\nframes 1\ntap Down\ntap Down\ntap Down\ntap Enter\nframes 100000\n",
              "frames 5\npress Up\n");
    ASSERT_EQ(game.host.exit_code, 0) << game.host.err;
    ASSERT_EQ(game.guest.exit_code, 0) << game.guest.err;
    EXPECT_EQ(game.guest.err, "korvelt: the host ended the game\n");
    EXPECT_EQ(game.files.Read("guest.log"), game.files.Read("host.log"));
    EXPECT_TRUE(game.guest_untouched);
}

// A host that sits in its menu serves the connection meanwhile: its guest, which counts a
// stall from a fifth of a second here, never sees one.
TEST(NetPlayFaults, AHostWaitingInItsMenuIsNoStall) {
    Game game("tap Space\nframes 1\nwait 1500\ntap Down\ntap Down\ntap Down\ntap Enter\nframes 100000\n",
              "frames 5\n", {{"KORVELT_NET_STALL_MS", "200"}});
    ASSERT_EQ(game.host.exit_code, 0) << game.host.err;
    ASSERT_EQ(game.guest.exit_code, 0) << game.guest.err;
    EXPECT_EQ(game.guest.err, "korvelt: the host ended the game\n");
    EXPECT_EQ(game.files.Read("guest.log"), game.files.Read("host.log"));
}

TEST(NetPlayFaults, TwoGamesThatDifferEndBothNamingTheFrame) {
    Game game(kHostScript, kGuestScript, {{"KORVELT_NET_CORRUPT_FRAME", "48"}});
    EXPECT_EQ(game.guest.exit_code, 1);
    EXPECT_EQ(game.guest.err, "korvelt: the games differ at frame 48\n");
    EXPECT_EQ(game.host.exit_code, 1);
    EXPECT_EQ(game.host.err, "korvelt: the games differ at frame 48\n");
    EXPECT_TRUE(game.guest_untouched);
}

// A side that stops answering for a while (its process stopped, as a machine that hangs or a
// network that drops everything would be): the other waits and shows it, then plays on when
// it returns, or gives it up once the silence has lasted too long.
TEST(NetPlayFaults, AStalledConnectionIsWaitedForThenPlayedOnOrGivenUp) {
    const struct {
        const char* what;
        bool stop_guest;     // else the host is stopped
        int stopped_ms;      // -1: until the host's game is over
        const char* host_err;
        const char* guest_err_has;
    } cases[] = {
        {"the guest stalls and returns", true, 2500, "korvelt: waiting for the other player\n",
         "korvelt: the host ended the game\n"},
        {"the host stalls and returns", false, 2500, "",
         "korvelt: waiting for the other player\n"},
        {"the guest stalls too long", true, -1,
         "korvelt: waiting for the other player\n"
         "korvelt: the connection to the other player was lost (nothing heard for 4 s)\n",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        support::TempDir host_game, guest_game, files;
        CopyHostGame(host_game);
        support::CopyBuiltGame(guest_game);
        const auto before = support::FilesUnder(guest_game.path());
        // Both players walk and lay no mine: the match lasts while the connection stalls.
        files.Write("guest.txt", kCalmGuestScript);
        const std::map<std::string, std::string> common = {{"KORVELT_VIDEO", "none"},
                                                           {"KORVELT_NET_STALL_MS", "1000"},
                                                           {"KORVELT_NET_GIVE_UP_MS", "4000"}};
        auto with = [&](std::map<std::string, std::string> env) {
            env.insert(common.begin(), common.end());
            return env;
        };
        const HostProcess host_process = StartListeningHost(host_game.path(), kCalmHostScript, files,
                                                   with({{"KORVELT_REALTIME", "1"},
                                                         {"KORVELT_FRAME_MS", "10"},
                                                         {"KORVELT_FRAMES", files.path() + "/host.log"}}));
        const pid_t host = host_process.pid;
        const std::string& port = host_process.port;
        const pid_t guest = support::StartBinary(
            guest_game.path(),
            with({{"KORVELT_DIR", guest_game.path()},
                  {"KORVELT_INPUT", files.path() + "/guest.txt"},
                  {"KORVELT_NET", "join:127.0.0.1:" + port},
                  {"KORVELT_FRAMES", files.path() + "/guest.log"}}),
            files.path() + "/guest.out", files.path() + "/guest.err");
        ASSERT_GT(host, 0);
        ASSERT_GT(guest, 0);
        // Into the match, then silence.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const pid_t stopped = c.stop_guest ? guest : host;
        kill(stopped, SIGSTOP);
        support::RunResult host_run, guest_run;
        if (c.stopped_ms >= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.stopped_ms));
            kill(stopped, SIGCONT);
            host_run = support::WaitForRun(host, files.path() + "/host.out",
                                           files.path() + "/host.err", support::kRunTimeoutSeconds);
        } else {
            host_run = support::WaitForRun(host, files.path() + "/host.out",
                                           files.path() + "/host.err", support::kRunTimeoutSeconds);
            kill(guest, SIGCONT);
        }
        guest_run = support::WaitForRun(guest, files.path() + "/guest.out",
                                        files.path() + "/guest.err", support::kRunTimeoutSeconds);
        EXPECT_EQ(host_run.exit_code, 0) << host_run.err;
        // A side stopped itself does not take the silence for its peer's.
        EXPECT_EQ(host_run.err, c.host_err);
        EXPECT_NE(guest_run.err.find(c.guest_err_has), std::string::npos) << guest_run.err;
        const std::string host_log = files.Read("host.log");
        const std::string guest_log = files.Read("guest.log");
        EXPECT_GE(std::count(host_log.begin(), host_log.end(), '\n'), 300);
        if (c.stopped_ms >= 0) {
            EXPECT_EQ(guest_run.exit_code, 0) << guest_run.err;
            EXPECT_TRUE(host_log == guest_log) << "the frame logs differ";
        } else {
            // The guest, given up on, learns it once it runs again and ends as a fault does.
            EXPECT_EQ(guest_run.exit_code, 1) << guest_run.err;
            EXPECT_TRUE(guest_run.err.find("korvelt: the host gave up on the connection to this side\n") !=
                            std::string::npos ||
                        guest_run.err.find("the connection to the other player was lost") != std::string::npos)
                << guest_run.err;
            EXPECT_LT(guest_log.size(), host_log.size());
            EXPECT_EQ(host_log.compare(0, guest_log.size(), guest_log), 0);
        }
        EXPECT_TRUE(support::FilesUnder(guest_game.path()) == before) << "the guest's files changed";
    }
}

// A guest stopped for longer than its host waits: given up on meanwhile, it learns so at
// once when it runs again, not after waiting as long again.
TEST(NetPlayFaults, AGuestStoppedPastTheGiveUpEndsAsSoonAsItRunsAgain) {
    support::TempDir host_game, guest_game, files;
    CopyHostGame(host_game);
    support::CopyBuiltGame(guest_game);
    files.Write("guest.txt", kCalmGuestScript);
    const std::map<std::string, std::string> timings = {{"KORVELT_NET_STALL_MS", "500"},
                                                        {"KORVELT_NET_GIVE_UP_MS", "2000"}};
    std::map<std::string, std::string> host_env = {{"KORVELT_REALTIME", "1"}, {"KORVELT_FRAME_MS", "10"}};
    host_env.insert(timings.begin(), timings.end());
    const HostProcess host = StartListeningHost(host_game.path(), kCalmHostScript, files, host_env);
    ASSERT_GT(host.pid, 0);
    std::map<std::string, std::string> guest_env = {{"KORVELT_VIDEO", "none"},
                                                    {"KORVELT_DIR", guest_game.path()},
                                                    {"KORVELT_INPUT", files.path() + "/guest.txt"},
                                                    {"KORVELT_NET", "join:127.0.0.1:" + host.port}};
    guest_env.insert(timings.begin(), timings.end());
    const pid_t guest = support::StartBinary(guest_game.path(), guest_env, files.path() + "/guest.out",
                                             files.path() + "/guest.err");
    ASSERT_GT(guest, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    // Past the host's give-up and the second it serves its word after it.
    kill(guest, SIGSTOP);
    std::this_thread::sleep_for(std::chrono::milliseconds(5000));
    kill(guest, SIGCONT);
    const auto resumed = std::chrono::steady_clock::now();
    const support::RunResult guest_run = support::WaitForRun(
        guest, files.path() + "/guest.out", files.path() + "/guest.err", 30);
    const auto took = std::chrono::steady_clock::now() - resumed;
    EXPECT_EQ(guest_run.exit_code, 1) << guest_run.err;
    EXPECT_NE(guest_run.err.find("the connection to the other player was lost"), std::string::npos)
        << guest_run.err;
    EXPECT_LT(took, std::chrono::milliseconds(1500)) << guest_run.err;
    const support::RunResult host_run = AwaitHost(host, files);
    EXPECT_EQ(host_run.exit_code, 0) << host_run.err;
}

// A host that stops answering: the guest's window stops showing a round trip it no longer
// has, and shows one again when the host is back.
TEST(NetPlayFaults, ASilentHostsRoundTripLeavesTheGuestsTitle) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (./check uses Xvfb)";
    support::TempDir host_game, guest_game, files;
    CopyHostGame(host_game);
    support::CopyBuiltGame(guest_game);
    files.Write("guest.txt", kCalmGuestScript);
    const HostProcess host = StartListeningHost(host_game.path(), kCalmHostScript, files,
                                                {{"KORVELT_REALTIME", "1"}, {"KORVELT_FRAME_MS", "10"}});
    ASSERT_GT(host.pid, 0);
    const pid_t guest = support::StartBinary(guest_game.path(),
                                             {{"KORVELT_VIDEO", "window"},
                                              {"KORVELT_AUDIO", "none"},
                                              {"KORVELT_DIR", guest_game.path()},
                                              {"KORVELT_INPUT", files.path() + "/guest.txt"},
                                              {"KORVELT_NET", "join:127.0.0.1:" + host.port},
                                              {"KORVELT_NET_STALL_MS", "300"}},
                                             files.path() + "/guest.out", files.path() + "/guest.err");
    ASSERT_GT(guest, 0);
    const auto titles = [&] { return support::RunCommand(files.path(), "xwininfo -root -tree", {}, 10).out; };
    // Into the match, where the title shows the round trip.
    bool shown = false;
    for (int i = 0; i < 40 && !shown; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        shown = ShowsARoundTrip(titles());
    }
    EXPECT_TRUE(shown);
    kill(host.pid, SIGSTOP);
    bool gone = false;
    for (int i = 0; i < 40 && !gone; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        gone = !ShowsARoundTrip(titles());
    }
    kill(host.pid, SIGCONT);
    EXPECT_TRUE(gone) << "the title kept a round trip through the silence";
    const support::RunResult host_run = AwaitHost(host, files);
    const support::RunResult guest_run = support::WaitForRun(
        guest, files.path() + "/guest.out", files.path() + "/guest.err", 30);
    EXPECT_EQ(host_run.exit_code, 0) << host_run.err;
    EXPECT_EQ(guest_run.exit_code, 0) << guest_run.err;
}

// The program's own faults at the start: one line naming what was wrong, and nothing played.
TEST(NetPlayFaults, APortInUseOrAHostNotFoundEndsTheProgramWithALine) {
    const support::TakenUdpPort in_use;
    ASSERT_NE(in_use.port(), 0);
    const std::string taken = std::to_string(in_use.port());
    const struct {
        std::string net;
        int exit_code;
        std::string err;
    } cases[] = {
        {"host:127.0.0.1:" + taken, 2, "korvelt: port " + taken + " is in use\n"},
        {"join:no-such-host.invalid", 1, "korvelt: cannot find the host 'no-such-host.invalid'\n"},
    };
    for (const auto& c : cases) {
        support::TempDir game, files;
        support::CopyBuiltGame(game);
        const auto before = support::FilesUnder(game.path());
        const support::RunResult run = support::RunHeadless(
            game.path(), "", {{"KORVELT_NET", c.net}, {"KORVELT_FRAMES", files.path() + "/frames.log"}});
        EXPECT_EQ(run.exit_code, c.exit_code) << c.net;
        EXPECT_EQ(run.err, c.err) << c.net;
        EXPECT_EQ(run.out, "") << c.net;
        EXPECT_EQ(files.Read("frames.log"), "") << c.net;
        // A guest's own folder is never written; the host's is its game directory.
        if (c.net.rfind("join:", 0) == 0) {
            EXPECT_TRUE(support::FilesUnder(game.path()) == before) << c.net;
        }
    }
}

// Ending the program while the network holds it: a host still waiting for its player, and
// a guest waiting on a host that went silent. Each ends at once, as the close button ends
// it, with exit code 0.
TEST(NetPlayFaults, ASignalEndsAWaitForTheOtherPlayer) {
    support::TempDir host_game, guest_game, files;
    CopyHostGame(host_game);
    support::CopyBuiltGame(guest_game);
    // Nobody lays a mine: the host's match must outlast the stall and the guest's leaving,
    // whenever the keys come.
    files.Write("guest.txt", kCalmGuestScript);
    auto start_host = [&] {
        return StartListeningHost(host_game.path(), kCalmHostScript, files,
                         {{"KORVELT_REALTIME", "1"}, {"KORVELT_FRAME_MS", "10"}});
    };

    const pid_t lonely = start_host().pid;
    ASSERT_GT(lonely, 0);
    kill(lonely, SIGTERM);
    const auto lonely_run = support::WaitForRun(lonely, files.path() + "/host.out",
                                                files.path() + "/host.err", 10);
    EXPECT_EQ(lonely_run.exit_code, 0) << lonely_run.err;
    EXPECT_EQ(lonely_run.err, "");

    // A guest that asks a port where nobody answers, until the signal: its temporary
    // folder goes with it.
    {
        const support::TakenUdpPort silent;
        ASSERT_NE(silent.port(), 0);
        support::TempDir temporary;
        const pid_t asking = support::StartBinary(
            guest_game.path(),
            {{"KORVELT_VIDEO", "none"},
             {"KORVELT_DIR", guest_game.path()},
             {"KORVELT_NET", "join:127.0.0.1:" + std::to_string(silent.port())},
             {"TMPDIR", temporary.path()}},
            files.path() + "/asking.out", files.path() + "/asking.err");
        ASSERT_GT(asking, 0);
        AwaitOutput(files, "asking.out", "joining 127.0.0.1:");
        // The guest's folder holds only the lock that says it is in use: no file of the host's.
        for (const auto& [name, bytes] : support::FilesUnder(temporary.path()))
            EXPECT_NE(name.find("/.korvelt-owner"), std::string::npos) << name;
        EXPECT_FALSE(std::filesystem::is_empty(temporary.path())) << "no folder for the host's files";
        kill(asking, SIGTERM);
        const auto asking_run = support::WaitForRun(asking, files.path() + "/asking.out",
                                                    files.path() + "/asking.err", 10);
        EXPECT_EQ(asking_run.exit_code, 0) << asking_run.err;
        EXPECT_EQ(asking_run.err, "");
        EXPECT_TRUE(std::filesystem::is_empty(temporary.path())) << "the temporary folder stayed";
    }

    const HostProcess host_process = start_host();
    const pid_t host = host_process.pid;
    ASSERT_GT(host, 0);
    const pid_t guest = support::StartBinary(guest_game.path(),
                                             {{"KORVELT_VIDEO", "none"},
                                              {"KORVELT_DIR", guest_game.path()},
                                              {"KORVELT_INPUT", files.path() + "/guest.txt"},
                                              {"KORVELT_NET", "join:127.0.0.1:" + host_process.port},
                                              {"KORVELT_NET_STALL_MS", "200"}},
                                             files.path() + "/guest.out", files.path() + "/guest.err");
    ASSERT_GT(guest, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    kill(host, SIGSTOP);
    AwaitOutput(files, "guest.err", "waiting for the other player");
    kill(guest, SIGTERM);
    const auto guest_run = support::WaitForRun(guest, files.path() + "/guest.out",
                                               files.path() + "/guest.err", 10);
    kill(host, SIGCONT);
    EXPECT_EQ(guest_run.exit_code, 0) << guest_run.err;
    EXPECT_EQ(guest_run.err, "korvelt: waiting for the other player\nkorvelt: you left the game\n");
    const auto host_run = support::WaitForRun(host, files.path() + "/host.out",
                                              files.path() + "/host.err", support::kRunTimeoutSeconds);
    EXPECT_EQ(host_run.exit_code, 0) << host_run.err;
    EXPECT_EQ(host_run.err, "korvelt: the other player left; the game goes on\n");
}

// The guest pauses with red's key held down: the host's match waits for it, saying so, and
// red's key stays down. Paused, the guest then hears the signal that ends it: it leaves,
// and the host's match goes on with red's key let go.
TEST(NetPlayFaults, AGuestThatPausesHoldsTheMatchUpAndLeavingLetsGoOfRed) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (./check uses Xvfb)";
    support::TempDir host_game, guest_game, files;
    CopyHostGame(host_game);
    support::CopyBuiltGame(guest_game);
    const HostProcess host = StartListeningHost(host_game.path(), kCalmHostScript, files,
                                       {{"KORVELT_REALTIME", "1"},
                                        {"KORVELT_FRAME_MS", "10"},
                                        {"KORVELT_RECORD", files.path() + "/host.rec"}});
    ASSERT_GT(host.pid, 0);
    // The first pad plays blue's keys, which the guest's map makes red's.
    const pid_t guest = support::StartBinary(guest_game.path(),
                                             {{"KORVELT_VIDEO", "window"},
                                              {"KORVELT_AUDIO", "none"},
                                              {"KORVELT_DIR", guest_game.path()},
                                              {"KORVELT_NET", "join:127.0.0.1:" + host.port},
                                              {"KORVELT_WINDOW_PADS", "plug match 1+dpup frame*20 1+guide"}},
                                             files.path() + "/guest.out", files.path() + "/guest.err");
    ASSERT_GT(guest, 0);
    ASSERT_TRUE(AwaitOutput(files, "host.err", "korvelt: the other player paused\n"))
        << files.Read("host.err");
    kill(guest, SIGTERM);
    const auto guest_run = support::WaitForRun(guest, files.path() + "/guest.out",
                                               files.path() + "/guest.err", 10);
    const support::RunResult host_run = AwaitHost(host, files);
    EXPECT_EQ(host_run.exit_code, 0) << host_run.err;
    EXPECT_EQ(host_run.err,
              "korvelt: the other player paused\nkorvelt: the other player left; the game goes on\n");
    EXPECT_EQ(guest_run.exit_code, 0) << guest_run.err;
    const std::string record = files.Read("host.rec");
    const size_t pressed = record.find(" E0 48");
    ASSERT_NE(pressed, std::string::npos) << record;
    EXPECT_NE(record.find("E0 C8", pressed), std::string::npos) << record;
}

// A host ended by a signal in the middle of a match, both in windows: the host ends
// without a word, and its guest says that the host ended the game, over its picture too.
TEST(NetPlayFaults, AHostEndedByASignalEndsItsGuestSayingSo) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (./check uses Xvfb)";
    support::TempDir host_game, guest_game, files;
    CopyHostGame(host_game);
    support::CopyBuiltGame(guest_game);
    files.Write("guest.txt", kCalmGuestScript);
    const HostProcess host = StartListeningHost(host_game.path(), kCalmHostScript, files,
                                                {{"KORVELT_VIDEO", "window"},
                                                 {"KORVELT_AUDIO", "none"},
                                                 {"KORVELT_FRAMES", files.path() + "/host.log"}});
    ASSERT_GT(host.pid, 0);
    const pid_t guest = support::StartBinary(guest_game.path(),
                                             {{"KORVELT_VIDEO", "window"},
                                              {"KORVELT_AUDIO", "none"},
                                              {"KORVELT_DIR", guest_game.path()},
                                              {"KORVELT_INPUT", files.path() + "/guest.txt"},
                                              {"KORVELT_NET", "join:127.0.0.1:" + host.port},
                                              {"KORVELT_FRAMES", files.path() + "/guest.log"},
                                              {"KORVELT_LATENCY_LOG", files.path() + "/guest.lat"}},
                                             files.path() + "/guest.out", files.path() + "/guest.err");
    ASSERT_GT(guest, 0);
    // Into the match, then the signal.
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    kill(host.pid, SIGTERM);
    const support::RunResult host_run = AwaitHost(host, files);
    const support::RunResult guest_run = support::WaitForRun(
        guest, files.path() + "/guest.out", files.path() + "/guest.err", 30);
    EXPECT_EQ(host_run.exit_code, 0) << host_run.err;
    EXPECT_EQ(host_run.err, "");
    EXPECT_EQ(guest_run.exit_code, 0) << guest_run.err;
    EXPECT_EQ(guest_run.err, "korvelt: the host ended the game\n");
    EXPECT_EQ(files.Read("guest.log"), files.Read("host.log"));
    // The line went over the guest's picture: its CRC in the window's log.
    const std::string line = "the host ended the game";
    char status[32];
    std::snprintf(status, sizeof status, " status %lx\n",
                  crc32(0, reinterpret_cast<const Bytef*>(line.data()), uInt(line.size())));
    EXPECT_NE(files.Read("guest.lat").find(status), std::string::npos) << status;
}

INSTANTIATE_TEST_SUITE_P(Settings, NetPlay,
                         ::testing::Values(Setting{0, false, "Headless0ms"},
                                           Setting{50, false, "Headless50ms"},
                                           Setting{0, true, "Windows0ms"},
                                           Setting{0, true, "WindowsTheHostPauses", kLongPause, ""},
                                           Setting{0, true, "WindowsTheGuestPauses", "", kLongPause}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
