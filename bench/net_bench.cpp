// The latency a network adds to the guest's key. The host passes a point every 10 ms, as a
// match at 10 ms frames does; at the same moment a key goes down on the host's keyboard and
// on the guest's. The host's own key is taken at its next point; the guest's travels to the
// host, is taken at a point there and comes back in the stream, and counts once the guest
// plays the interval that holds it. The figure is how much later the guest's key comes
// than the host's, on loopback with the test delay added to every message each way.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/net/net_session.h"

namespace {

using namespace host::net;
using Clock = std::chrono::steady_clock;

constexpr auto kPointEvery = std::chrono::milliseconds(10);
constexpr int kKeys = 40;

std::string TemporaryDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvelt-net-bench-XXXXXX").string();
    return mkdtemp(pattern.data()) != nullptr ? pattern : "";
}

void BM_NetGuestKey(benchmark::State& state, uint32_t delay_ms) {
    SessionTimings timings;
    timings.added_delay_ms = delay_ms;
    NetHost host("bench", timings);
    std::string error;
    if (!host.Listen("127.0.0.1", 0, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::string dir = TemporaryDir();
    GameOffer offer;
    offer.files = {{"options.dat", "bench"}};

    // The host's game: a point every 10 ms; what the guest sent goes into the stream at it.
    std::atomic<bool> stop{false};
    std::atomic<int64_t> local_pressed{0}, local_taken{0};   // steady-clock ns; 0: none
    std::thread host_thread([&] {
        if (!host.AwaitGuest(offer, [&](const std::string&) { return !stop; })) return;
        auto next = Clock::now();
        while (!stop && host.GuestPlaying()) {
            std::this_thread::sleep_until(next);
            next += kPointEvery;
            host.PointPassed();
            const int64_t pressed = local_pressed.load();
            if (pressed != 0 && local_taken.load() == 0)
                local_taken = Clock::now().time_since_epoch().count();
            host.Keys(host.TakeGuestKeys());
        }
        host.Finish();
    });

    NetGuest guest("bench", timings);
    if (!guest.Join("127.0.0.1", host.Port(), dir, nullptr)) {
        stop = true;
        host_thread.join();
        state.SkipWithError(guest.End().line.c_str());
        return;
    }
    std::mt19937 random(7);
    uint64_t count = 0;
    bool down = false;
    double added_total = 0, guest_total = 0;
    for (auto _ : state) {
        // Keys come at any moment, not in step with the points.
        const auto pause = std::chrono::microseconds(random() % 20000);
        for (const auto until = Clock::now() + pause; Clock::now() < until;)
            if (!guest.AwaitInterval(count++, nullptr)) break;
        down = !down;
        const std::vector<uint8_t> key = {0xE0, uint8_t(down ? 0x48 : 0xC8)};
        local_taken = 0;
        const auto pressed = Clock::now();
        local_pressed = pressed.time_since_epoch().count();
        guest.SendKeys(key);
        Clock::time_point arrived;
        for (;;) {
            const auto interval = guest.AwaitInterval(count++, nullptr);
            if (!interval) {
                state.SkipWithError(guest.End().line.c_str());
                break;
            }
            if (interval->keys == key) {
                arrived = Clock::now();
                break;
            }
        }
        while (local_taken.load() == 0) std::this_thread::yield();
        const double local = double(local_taken.load() - local_pressed.load()) * 1e-9;
        const double remote = std::chrono::duration<double>(arrived - pressed).count();
        local_pressed = 0;
        added_total += remote - local;
        guest_total += remote;
        state.SetIterationTime(std::max(0.0, remote - local));
    }
    state.counters["guest_key_ms"] = guest_total / double(state.iterations()) * 1e3;
    state.counters["added_ms"] = added_total / double(state.iterations()) * 1e3;
    state.counters["round_trip_ms"] = guest.RoundTripMs();
    guest.Finish();
    stop = true;
    host_thread.join();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK_CAPTURE(BM_NetGuestKey, delay0, 0)->Iterations(kKeys)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_NetGuestKey, delay50, 50)->Iterations(kKeys)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
