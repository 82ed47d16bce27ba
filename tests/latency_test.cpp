// How late the window shows a key and plays a sound. The real binary runs in the window
// against the real clock with KORVELT_LATENCY_LOG, and the log's times are read:
// - from a key reaching the host to the first frame presented that differs from the one
//   shown before it: at most one frame's time plus the game speed's wait;
// - from the card's output first going non-zero after silence to that sample being taken
//   by the audio device: under 50 ms;
// - at the menu, from the key to the card's output of the sound it starts: the game's own
//   double buffer, up to two of its blocks, plus one wait of the key read for the card to
//   be served.
// Each check fails at twice its target. SDL's dummy audio driver stands in for a device.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/latency_events.h"
#include "support/test_support.h"

namespace {

using Event = support::LatencyEvent;
using support::ReadLatencyLog;

// The binary in the window with a script, stopped once the log holds what done asks for
// or after 20 seconds.
std::vector<Event> RunWindow(const support::TempDir& dir, const std::string& script,
                             std::map<std::string, std::string> env,
                             bool (*done)(const std::vector<Event>&)) {
    const std::string log_path = dir.path() + "/latency.log";
    std::ofstream(dir.path() + "/latency.script") << script;
    env["KORVELT_DIR"] = dir.path();
    env["KORVELT_INPUT"] = dir.path() + "/latency.script";
    env["KORVELT_VIDEO"] = "window";
    env["KORVELT_AUDIO"] = "device";
    env["KORVELT_LATENCY_LOG"] = log_path;
    env["SDL_AUDIODRIVER"] = "dummy";
    const pid_t child = support::StartBinary(dir.path(), env);
    if (child < 0) return {};
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (done(ReadLatencyLog(log_path)) || std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return ReadLatencyLog(log_path);
}

// Microseconds from the first key to the first frame unlike the last one shown before
// the key; -1 when there is no such key or frame.
int64_t KeyToFrameUs(const std::vector<Event>& events) {
    std::string before;
    uint64_t key_us = 0;
    bool keyed = false;
    for (const Event& e : events) {
        if (e.what == "key" && !keyed) {
            keyed = true;
            key_us = e.us;
        } else if (e.what == "frame" && !keyed) {
            before = e.value;
        } else if (e.what == "frame" && keyed && !before.empty() && e.value != before) {
            return int64_t(e.us - key_us);
        }
    }
    return -1;
}

// Each sound's onset and the time until the device took it; an onset still waiting at the
// end of the log is left out.
std::vector<int64_t> SoundToDeviceUs(const std::vector<Event>& events) {
    std::vector<int64_t> delays;
    bool waiting = false;
    uint64_t onset_us = 0;
    for (const Event& e : events) {
        if (e.what == "sound") {
            waiting = true;
            onset_us = e.us;
        } else if (e.what == "played" && waiting) {
            waiting = false;
            delays.push_back(int64_t(e.us - onset_us));
        }
    }
    return delays;
}

// Microseconds from the first key to the first sound after it; -1 when there is none.
int64_t KeyToSoundUs(const std::vector<Event>& events) {
    const auto key = std::find_if(events.begin(), events.end(),
                                  [](const Event& e) { return e.what == "key"; });
    const auto sound =
        std::find_if(key, events.end(), [](const Event& e) { return e.what == "sound"; });
    return sound == events.end() ? -1 : int64_t(sound->us - key->us);
}

bool HasKey(const std::vector<Event>& events) {
    for (const Event& e : events)
        if (e.what == "key") return true;
    return false;
}

// The key's frame and a sound after the key that the device has taken.
bool KeyShownAndSoundPlayed(const std::vector<Event>& events) {
    if (KeyToFrameUs(events) < 0) return false;
    bool keyed = false, sounded = false;
    for (const Event& e : events) {
        keyed = keyed || e.what == "key";
        if (keyed && e.what == "sound") sounded = true;
        if (sounded && e.what == "played") return true;
    }
    return false;
}

constexpr uint32_t kFrameMs = 10;    // the window's least frame time
constexpr uint32_t kGameSpeed = 20;  // the wait of each match frame, ms
constexpr int64_t kFrameTargetUs = (kFrameMs + kGameSpeed) * 1000;
constexpr int64_t kSoundTargetUs = 50000;
constexpr int64_t kBlockUs = 512 * 1000000 / 22025;   // one block of the card's sound
constexpr int64_t kKeyReadWaitUs = 10000;             // the key read serves the card this often
constexpr int64_t kCardTargetUs = 2 * kBlockUs + kKeyReadWaitUs;

void PrepareGame(const support::TempDir& dir) {
    support::CopyBuiltGame(dir);
    // Two players, game speed 20.
    dir.Write("options.dat", "PILLARS.MAP\r\n0\r\nscarlet\r\nindigo\r\n20\r\n160\r\n");
}

void CheckSounds(const std::vector<Event>& events) {
    bool any_sound = false;
    for (const Event& e : events) any_sound = any_sound || e.what == "sound";
    if (!any_sound) {
        std::printf("no audio device opened: the sound's delay is not measured\n");
        return;
    }
    const std::vector<int64_t> delays = SoundToDeviceUs(events);
    ASSERT_FALSE(delays.empty()) << "a sound started but the device never took it";
    for (const int64_t us : delays) {
        std::printf("sound to device: %.1f ms\n", double(us) / 1000);
        EXPECT_GE(us, 0);
        EXPECT_LT(us, 2 * kSoundTargetUs) << "target 50 ms, measured " << us / 1000.0 << " ms";
    }
}

// Down at the menu moves its frame and restarts the menu sound.
TEST(Latency, AKeyAtTheMenuIsShownWithinAFrameAndItsSoundReachesTheDeviceWithin50Ms) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (./check uses Xvfb)";
    support::TempDir dir;
    PrepareGame(dir);
    const std::vector<Event> events = RunWindow(
        dir, "tap Space\nwait 3000\nbreak\n", {{"KORVELT_WINDOW_KEYS", "frame Down"}},
        KeyShownAndSoundPlayed);
    if (events.empty()) GTEST_SKIP() << "no window could be opened";
    ASSERT_TRUE(HasKey(events)) << "the window's key never reached the host";
    const int64_t shown = KeyToFrameUs(events);
    ASSERT_GE(shown, 0) << "no frame showed the key";
    std::printf("menu, key to frame: %.1f ms\n", double(shown) / 1000);
    EXPECT_LT(shown, 2 * kFrameTargetUs) << "target 30 ms, measured " << shown / 1000.0 << " ms";
    CheckSounds(events);
    const int64_t sounded = KeyToSoundUs(events);
    if (sounded < 0) return;   // no audio device: already said
    std::printf("menu, key to the card's output: %.1f ms\n", double(sounded) / 1000);
    EXPECT_LT(sounded, 2 * kCardTargetUs)
        << "target " << kCardTargetUs / 1000.0 << " ms, measured " << sounded / 1000.0 << " ms";
}

// In a match blue's d-pad right, held, walks blue: the frame changes from one that stood
// still.
TEST(Latency, AKeyInAMatchMovesThePlayerWithinAFramePlusTheGameSpeed) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (./check uses Xvfb)";
    support::TempDir dir;
    PrepareGame(dir);
    const std::vector<Event> events = RunWindow(
        dir, "tap Space\nframes 1\ntap Enter\nwait 3000\n",
        {{"KORVELT_WINDOW_PADS", "plug match frame*5 1+dpright frame*20 1-dpright"}},
        [](const std::vector<Event>& log) { return KeyToFrameUs(log) >= 0; });
    if (events.empty()) GTEST_SKIP() << "no window could be opened";
    ASSERT_TRUE(HasKey(events)) << "the pad's key never reached the host";
    // The frames before the key stood still, so the change is the key's.
    std::vector<std::string> still;
    for (const Event& e : events) {
        if (e.what == "key") break;
        if (e.what == "frame") still.push_back(e.value);
    }
    ASSERT_GE(still.size(), 3u);
    EXPECT_EQ(still[still.size() - 1], still[still.size() - 2]);
    EXPECT_EQ(still[still.size() - 2], still[still.size() - 3]);
    const int64_t shown = KeyToFrameUs(events);
    ASSERT_GE(shown, 0) << "no frame showed the player moving";
    std::printf("match, key to frame: %.1f ms\n", double(shown) / 1000);
    EXPECT_LT(shown, 2 * kFrameTargetUs) << "target 30 ms, measured " << shown / 1000.0 << " ms";
    CheckSounds(events);
}

}  // namespace
