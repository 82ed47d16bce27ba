// Online matches as they play, both sides the real binary on loopback with the test relay
// (tests/support/udp_relay.h) between them:
// - BM_OwnKey: each player's own key to the first frame its window presents that shows the
//   move. Both sides in windows under the display, keys pushed through the window's test
//   input, times from the window's latency log. Which frame shows a key is read from the
//   game itself: the host's recording of the confirmed game is played back headless once
//   whole and once without that key's press, and the first frame the two frame logs differ
//   at is the key's. The side's window must have presented that very picture.
// - BM_RollbackAt50: the rollbacks of a whole scripted vs match at 50 ms each way, give or
//   take 20, from both sides' KORVELT_NET_STATS.
// - BM_RollbackManyMatches: short matches through a bad network, several at once; each
//   match's frame logs must agree on both sides and every key of the guest's must be in
//   the host's recording.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "paired.h"
#include "rows.h"
#include "support/latency_events.h"
#include "support/net_game.h"
#include "support/test_support.h"
#include "support/udp_relay.h"

namespace {

using Clock = std::chrono::steady_clock;

// A frame as played at the shipped speed: ShowScreen's 10 ms and the game speed's 10.
constexpr double kFrameMs = 20;

// The host's part: the match starts at once, lasts long enough for both sides' keys, and
// ends with Esc; then the results and "exit" from the menu. The clock seeds the insects.
std::string HostScript(int match_frames, const std::string& clock) {
    return "tap Space\nframes 1\nclock " + clock + "\ntap Enter\nframes " +
           std::to_string(match_frames) +
           "\npress Esc\npoints 2\nrelease Esc\ntap Enter\nwait 50\n"
           "tap Down\ntap Down\ntap Down\ntap Enter\nframes 100000\n";
}

// Window test input: after first_ms, count taps of the two keys in turn, a little over
// 250 ms apart and never in step with the frames.
std::string WindowTaps(int first_ms, const char* one, const char* other, int count) {
    std::string words = "ms:" + std::to_string(first_ms);
    for (int i = 0; i < count; ++i) {
        words += " ";
        words += i % 2 == 0 ? one : other;
        words += " ms:" + std::to_string(250 + (i * 37) % 53);
    }
    return words;
}

// The frame log's lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A recording as groups: the points before each line that is not a points line (and
// those after the last, with no line).
struct Recorded {
    uint64_t points;
    std::string line;   // "byte ..." or "clock ..."
};

std::vector<Recorded> ParseRecording(const std::string& text, std::vector<std::string>& header) {
    std::vector<Recorded> groups;
    uint64_t points = 0;
    for (const std::string& line : Lines(text)) {
        if (line.rfind("points ", 0) == 0) points += std::stoull(line.substr(7));
        else if (line.rfind("byte ", 0) == 0 || line.rfind("clock ", 0) == 0) {
            groups.push_back({points, line});
            points = 0;
        } else {
            header.push_back(line);
        }
    }
    // The points after the last key: the program runs them before it ends.
    if (points != 0) groups.push_back({points, ""});
    return groups;
}

std::string WriteRecording(const std::vector<std::string>& header, const std::vector<Recorded>& groups) {
    std::string text;
    for (const std::string& line : header) text += line + "\n";
    uint64_t carried = 0;
    for (const Recorded& group : groups) {
        carried += group.points;
        if (group.line == "byte") continue;   // emptied: its points go to the next group
        text += "points " + std::to_string(carried) + "\n" + (group.line.empty() ? "" : group.line + "\n");
        carried = 0;
    }
    return text;
}

// Where a make code sits in the recording: its group and the code's text in it.
struct KeyAt {
    size_t group = 0;
    std::string code;   // "20", "E0 48"
};

// The presses of these make codes, in order.
std::vector<KeyAt> FindPresses(const std::vector<Recorded>& groups, const std::vector<std::string>& codes) {
    std::vector<KeyAt> presses;
    for (size_t g = 0; g < groups.size(); ++g) {
        if (groups[g].line.rfind("byte ", 0) != 0) continue;
        std::istringstream bytes(groups[g].line.substr(5));
        std::vector<std::string> b;
        for (std::string x; bytes >> x;) b.push_back(x);
        for (size_t i = 0; i < b.size(); ++i) {
            const bool prefixed = b[i] == "E0" && i + 1 < b.size();
            const std::string code = prefixed ? "E0 " + b[i + 1] : b[i];
            if (std::find(codes.begin(), codes.end(), code) != codes.end()) presses.push_back({g, code});
            if (prefixed) ++i;
        }
    }
    return presses;
}

// The recording without one press (its release stays: a release of a key up does nothing).
std::vector<Recorded> WithoutPress(std::vector<Recorded> groups, const KeyAt& press) {
    std::string& line = groups[press.group].line;
    const size_t at = line.find(" " + press.code, 4);
    line.erase(at, press.code.size() + 1);
    return groups;
}

// The frame log of a recording played back headless in a copy of the host's game.
std::string Replay(const std::string& recording) {
    support::TempDir game, files;
    support::CopyHostGame(game);
    const support::RunResult run =
        support::RunHeadless(game.path(), recording, {{"KORVELT_FRAMES", files.path() + "/replay.log"}});
    return run.exit_code == 0 ? files.Read("replay.log") : "";
}

struct SideFigures {
    std::vector<double> key_ms;   // each own key to the frame shown with it
    double frame_ms = 0;          // the median time between the match's frames
};

unsigned long Hex(const std::string& text) { return std::stoul(text, nullptr, 16); }
// The CRC of a frame log's line ("N crc") and of a latency log's frame.
unsigned long CrcOf(const std::string& line) { return Hex(line.substr(line.find(' ') + 1)); }
unsigned long CrcOf(const support::LatencyEvent& frame) { return Hex(frame.value); }

// One side's keys: the times from its latency log, the frames from the replays.
bool MeasureSide(const std::vector<support::LatencyEvent>& events, const std::vector<std::string>& confirmed,
                 const std::vector<std::string>& header, const std::vector<Recorded>& groups,
                 const std::vector<std::string>& codes, SideFigures& figures, std::string& why) {
    std::vector<const support::LatencyEvent*> frames, keys;
    for (const auto& e : events) {
        if (e.what == "frame") frames.push_back(&e);
        else if (e.what == "key") keys.push_back(&e);
    }
    const std::vector<KeyAt> presses = FindPresses(groups, codes);
    if (keys.size() < 4 || presses.size() < keys.size()) {
        why = std::to_string(keys.size()) + " keys pressed, " + std::to_string(presses.size()) +
              " in the host's recording";
        return false;
    }
    std::vector<double> gaps;
    for (size_t i = 0; i < keys.size(); ++i) {
        // The window logs a make code without its E0h prefix.
        if (Hex(keys[i]->value) != Hex(presses[i].code.substr(presses[i].code.size() - 2))) {
            why = "key " + std::to_string(i + 1) + " is not the recording's press " + presses[i].code;
            return false;
        }
        const std::vector<std::string> without =
            Lines(Replay(WriteRecording(header, WithoutPress(groups, presses[i]))));
        size_t frame = 0;
        while (frame < confirmed.size() && frame < without.size() && confirmed[frame] == without[frame]) ++frame;
        if (frame >= confirmed.size()) {
            why = "key " + std::to_string(i + 1) + " changed no frame";
            return false;
        }
        // The first frame the window presented after the key that is the key's frame of
        // the confirmed game or a later one (the window may present a frame twice, at a
        // wait). A side's own key is never a guess, so it should be the key's very frame.
        std::map<unsigned long, size_t> ahead;   // the CRCs of the confirmed frames from the key's
        for (size_t f = frame; f < confirmed.size() && f < frame + 50; ++f) ahead.emplace(CrcOf(confirmed[f]), f);
        size_t presented = 0;
        while (presented < frames.size() && (frames[presented]->us < keys[i]->us ||
                                             ahead.count(CrcOf(*frames[presented])) == 0))
            ++presented;
        if (presented >= frames.size()) {
            why = "no frame presented the picture of key " + std::to_string(i + 1);
            return false;
        }
        figures.key_ms.push_back(double(frames[presented]->us - keys[i]->us) * 1e-3);
        for (size_t f = presented > 20 ? presented - 20 : 1; f < presented; ++f)
            gaps.push_back(double(frames[f]->us - frames[f - 1]->us) * 1e-3);
    }
    figures.frame_ms = bench::Median(gaps);
    return true;
}

// Waits for a child for up to seconds, then ends it; its exit code (-1 when it was ended).
int AwaitChild(pid_t child, int seconds) {
    const auto until = Clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (Clock::now() > until) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

constexpr int kOwnKeys = 10;

// One match in two windows through the relay, delay_ms each way: "" when it played whole
// and both sides' keys were measured, else what went wrong. done is false when the match
// did not end at the host's Esc (a player killed by an insect ends it sooner, and the
// host's script then waits for frames that never come).
std::string PlayInWindows(uint32_t delay_ms, int attempt, SideFigures& host_side, SideFigures& guest_side,
                          bool& done) {
    done = false;
    support::TempDir host_game, guest_game, files;
    support::CopyHostGame(host_game);
    support::CopyBuiltGame(guest_game);
    const std::map<std::string, std::string> window = {
        {"KORVELT_VIDEO", "window"}, {"KORVELT_AUDIO", "none"}, {"SDL_AUDIODRIVER", "dummy"}};
    // The host's keys first, then the guest's, each side's well clear of the other's and
    // of the match's start.
    std::map<std::string, std::string> host_env = window;
    host_env["KORVELT_LATENCY_LOG"] = files.path() + "/host.lat";
    host_env["KORVELT_FRAMES"] = files.path() + "/host.log";
    host_env["KORVELT_RECORD"] = files.path() + "/host.rec";
    host_env["KORVELT_WINDOW_KEYS"] = WindowTaps(2500, "D", "A", kOwnKeys);
    const std::string host_script = HostScript(500, "12:00:" + std::to_string(11 + attempt) + ".12");
    const support::HostProcess host = support::StartHost(host_game.path(), host_script.c_str(), files, host_env);
    if (host.port.empty()) {
        if (host.pid > 0) AwaitChild(host.pid, 0);
        return "the host did not listen: " + files.Read("host.err");
    }
    const support::LinkFaults link{delay_ms, 0, 0, 0, 0};
    support::UdpRelay relay(uint16_t(std::stoi(host.port)), link, link, delay_ms);
    std::map<std::string, std::string> guest_env = window;
    guest_env["KORVELT_DIR"] = guest_game.path();
    guest_env["KORVELT_NET"] = "join:127.0.0.1:" + std::to_string(relay.port());
    guest_env["KORVELT_LATENCY_LOG"] = files.path() + "/guest.lat";
    guest_env["KORVELT_FRAMES"] = files.path() + "/guest.log";
    guest_env["KORVELT_WINDOW_KEYS"] = WindowTaps(6500, "Up", "Down", kOwnKeys);
    const pid_t guest =
        support::StartBinary(guest_game.path(), guest_env, files.path() + "/guest.out", files.path() + "/guest.err");
    const int guest_code = AwaitChild(guest, 30);
    const int host_code = AwaitChild(host.pid, 10);
    if (host_code != 0 || guest_code != 0)
        return "the match did not end at the host's Esc: host " + std::to_string(host_code) + " " +
               files.Read("host.err") + ", guest " + std::to_string(guest_code) + " " + files.Read("guest.err");
    done = true;
    const std::string host_log = files.Read("host.log");
    if (host_log != files.Read("guest.log")) return "the two sides' frame logs differ";
    std::vector<std::string> header;
    const std::string recording = files.Read("host.rec");
    const std::vector<Recorded> groups = ParseRecording(recording, header);
    const std::vector<std::string> confirmed = Lines(host_log);
    if (Lines(Replay(recording)) != confirmed) return "the host's recording played back is another game";
    std::string why;
    if (!MeasureSide(support::ReadLatencyLog(files.path() + "/host.lat"), confirmed, header, groups, {"20", "1E"},
                     host_side, why) ||
        !MeasureSide(support::ReadLatencyLog(files.path() + "/guest.lat"), confirmed, header, groups,
                     {"E0 48", "E0 50"}, guest_side, why))
        return why;
    return "";
}

void BM_OwnKey(benchmark::State& state, uint32_t delay_ms) {
    if (bench::LeaveOutWindow(state)) return;
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("no display: the two windows need one (xvfb-run gives one)");
        return;
    }
    for (auto _ : state) {
        SideFigures host_side, guest_side;
        std::string why;
        bool done = false;
        // Another match, insects seeded otherwise, when one ended early.
        for (int attempt = 0; attempt < 3 && !done; ++attempt) {
            host_side = guest_side = {};
            why = PlayInWindows(delay_ms, attempt, host_side, guest_side, done);
        }
        if (!why.empty()) {
            state.SkipWithError(why.c_str());
            break;
        }
        state.counters["host_ms"] = bench::Median(host_side.key_ms);
        state.counters["host_max_ms"] = *std::max_element(host_side.key_ms.begin(), host_side.key_ms.end());
        state.counters["guest_ms"] = bench::Median(guest_side.key_ms);
        state.counters["guest_max_ms"] = *std::max_element(guest_side.key_ms.begin(), guest_side.key_ms.end());
        state.counters["frame_ms"] = (host_side.frame_ms + guest_side.frame_ms) / 2;
        state.counters["keys"] = double(host_side.key_ms.size() + guest_side.key_ms.size());
    }
}
BENCHMARK_CAPTURE(BM_OwnKey, delay0, 0)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_OwnKey, delay50, 50)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_OwnKey, delay100, 100)->Iterations(1)->Unit(benchmark::kSecond);

// What one headless match through the relay came to.
struct Match {
    bool ended = false;   // both sides ended as they should
    bool desync = false;  // the frame logs differ, or a side found the games differ
    int guest_keys = 0;   // the guest's presses in the host's recording
    std::string host_stats, guest_stats, why;
};

// Both sides headless on the real clock; the guest's script of its own.
Match PlayHeadless(const support::LinkFaults& faults, uint32_t seed, const std::string& host_script,
                   const std::string& guest_script) {
    Match match;
    support::TempDir host_game, guest_game, files;
    support::CopyHostGame(host_game);
    support::CopyBuiltGame(guest_game);
    const support::HostProcess host = support::StartHost(
        host_game.path(), host_script.c_str(), files,
        {{"KORVELT_REALTIME", "1"},
         {"KORVELT_FRAMES", files.path() + "/host.log"},
         {"KORVELT_RECORD", files.path() + "/host.rec"},
         {"KORVELT_NET_STATS", files.path() + "/host.stats"}});
    if (host.port.empty()) {
        if (host.pid > 0) AwaitChild(host.pid, 0);
        match.why = "the host did not listen";
        return match;
    }
    support::UdpRelay relay(uint16_t(std::stoi(host.port)), faults, faults, seed);
    files.Write("guest.txt", guest_script);
    const pid_t guest = support::StartBinary(guest_game.path(),
                                             {{"KORVELT_VIDEO", "none"},
                                              {"KORVELT_REALTIME", "1"},
                                              {"KORVELT_DIR", guest_game.path()},
                                              {"KORVELT_INPUT", files.path() + "/guest.txt"},
                                              {"KORVELT_NET", "join:127.0.0.1:" + std::to_string(relay.port())},
                                              {"KORVELT_FRAMES", files.path() + "/guest.log"},
                                              {"KORVELT_NET_STATS", files.path() + "/guest.stats"}},
                                             files.path() + "/guest.out", files.path() + "/guest.err");
    const int guest_code = AwaitChild(guest, 90);
    const int host_code = AwaitChild(host.pid, 30);
    const std::string host_err = files.Read("host.err"), guest_err = files.Read("guest.err");
    match.ended = host_code == 0 && guest_code == 0 &&
                  support::WithoutWaits(guest_err) == "korvelt: the host ended the game\n";
    if (!match.ended)
        match.why = "host " + std::to_string(host_code) + " " + host_err + "guest " + std::to_string(guest_code) +
                    " " + guest_err;
    const std::string host_log = files.Read("host.log");
    match.desync = host_log.empty() || host_log != files.Read("guest.log") ||
                   (host_err + guest_err + files.Read("host.out") + files.Read("guest.out")).find("games differ") !=
                       std::string::npos;
    std::vector<std::string> header;
    match.guest_keys = int(FindPresses(ParseRecording(files.Read("host.rec"), header), {"E0 48", "E0 4B"}).size());
    match.host_stats = files.Read("host.stats");
    match.guest_stats = files.Read("guest.stats");
    return match;
}

// A figure of a stats file ("frames N", "rollbacks N", "longest N"); -1 when absent.
double Stat(const std::string& stats, const std::string& name) {
    const size_t at = stats.find(name + " ");
    return at == std::string::npos ? -1 : std::stod(stats.substr(at + name.size() + 1));
}

// Blue walks a square again and again, red up, left, down and right: each side's keys
// keep changing, so the other side's guesses keep going wrong.
std::string Walks(const char* const keys[4], int rounds, int hold) {
    std::string script;
    for (int r = 0; r < rounds; ++r)
        for (int k = 0; k < 4; ++k)
            script += std::string("press ") + keys[k] + "\nframes " + std::to_string(hold) + "\nrelease " + keys[k] +
                      "\nframes " + std::to_string(hold / 2 + r % 3) + "\n";
    return script;
}

void BM_RollbackAt50(benchmark::State& state) {
    static const char* const kBlue[4] = {"D", "S", "A", "W"};
    static const char* const kRed[4] = {"Up", "Left", "Down", "Right"};
    for (auto _ : state) {
        // Red's walks end before blue's, and the host's Esc after both.
        const std::string guest_script = "frames 20\n" + Walks(kRed, 8, 7);
        Match match;
        // Another match, insects seeded otherwise, when one ended early (a player killed).
        for (int attempt = 0; attempt < 3 && (attempt == 0 || !match.ended); ++attempt) {
            const std::string host_script = "tap Space\nframes 1\nclock 12:00:0" + std::to_string(attempt) +
                                            ".12\ntap Enter\nframes 10\n" + Walks(kBlue, 8, 8) +
                                            "press Esc\npoints 2\nrelease Esc\ntap Enter\nwait 50\n"
                                            "tap Down\ntap Down\ntap Down\ntap Enter\nframes 100000\n";
            match = PlayHeadless({50, 20, 0, 0, 0}, 50 + attempt, host_script, guest_script);
        }
        const double host_frames = Stat(match.host_stats, "frames"), guest_frames = Stat(match.guest_stats, "frames");
        if (!match.ended || match.desync || host_frames <= 0 || guest_frames <= 0) {
            state.SkipWithError(("the match did not play whole: " + match.why +
                                 (match.desync ? " (the sides differ)" : ""))
                                    .c_str());
            break;
        }
        const double host_rate = Stat(match.host_stats, "rollbacks") / (host_frames * kFrameMs * 1e-3);
        const double guest_rate = Stat(match.guest_stats, "rollbacks") / (guest_frames * kFrameMs * 1e-3);
        state.counters["per_second"] = (host_rate + guest_rate) / 2;
        state.counters["host_per_second"] = host_rate;
        state.counters["guest_per_second"] = guest_rate;
        state.counters["longest"] = std::max(Stat(match.host_stats, "longest"), Stat(match.guest_stats, "longest"));
        state.counters["frames"] = host_frames;
    }
}
BENCHMARK(BM_RollbackAt50)->Iterations(1)->Unit(benchmark::kSecond);

constexpr int kMatches = 100;
constexpr int kAtOnce = 4;   // pairs of programs at a time
constexpr int kGuestPresses = 4;

void BM_RollbackManyMatches(benchmark::State& state) {
    // Short matches on the insects' seed of the relay's tests, ended by the host's Esc;
    // red's four presses come well before it.
    const std::string host_script = HostScript(200, "12:00:00.12");
    std::string guest_script;
    for (int i = 0; i < kGuestPresses; ++i)
        guest_script += std::string("frames ") + (i == 0 ? "30" : "20") + "\npress " + (i % 2 == 0 ? "Up" : "Left") +
                        "\nframes 8\nrelease " + (i % 2 == 0 ? "Up" : "Left") + "\n";
    const support::LinkFaults bad{80, 20, 0.05, 0.10, 0.02};
    for (auto _ : state) {
        const auto start = Clock::now();
        std::atomic<int> next{0}, desyncs{0}, lost{0}, failed{0};
        std::mutex mutex;
        std::string first_failure;
        std::vector<std::thread> threads;
        for (int t = 0; t < kAtOnce; ++t) {
            threads.emplace_back([&] {
                for (int i = next++; i < kMatches; i = next++) {
                    const Match match = PlayHeadless(bad, uint32_t(5000 + i), host_script, guest_script);
                    if (match.desync) ++desyncs;
                    lost += std::max(0, kGuestPresses - match.guest_keys);
                    if (!match.ended) {
                        ++failed;
                        std::lock_guard lock(mutex);
                        if (first_failure.empty()) first_failure = match.why;
                    }
                }
            });
        }
        for (auto& thread : threads) thread.join();
        if (!first_failure.empty()) std::fprintf(stderr, "a match that did not end well: %s\n", first_failure.c_str());
        state.counters["desyncs"] = double(desyncs.load());
        state.counters["lost_keys"] = double(lost.load());
        state.counters["failed"] = double(failed.load());
        state.counters["wall_s"] = std::chrono::duration<double>(Clock::now() - start).count();
    }
}
BENCHMARK(BM_RollbackManyMatches)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
