// A rollback as online play makes it: in a busy match of the real game with the sound card
// playing, the machine restored to the frame 12 frames back and those 12 frames run again to
// the present, each saved again at its input point.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench_machine.h"
#include "paired.h"
#include "match/state.h"
#include "platform/machine.h"
#include "support/menu_match.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kDepth = 12;
constexpr int kRing = 17;
constexpr uint32_t kWarmFrames = 150;   // into the match before the rollbacks start
constexpr int kRollbacks = 400;

constexpr uint8_t ScanEsc = 0x01;

// Plays the menu into a match, goes kWarmFrames frames in, and there rolls back again and
// again, timing each from the restore to the present's frame again; then Esc and out.
class RollbackHost final : public pc::Host {
public:
    std::vector<double> seconds;   // of each rollback
    int insects = 0, squares = 0, splatter = 0;   // at the present

    RollbackHost() : ring_(kRing) {}

    uint64_t NowMicros() override { return now_us_; }
    uint32_t TimeOfDayHundredths() override { return 12 * 360000 + uint32_t(now_us_ / 10000); }
    void Delay(uint32_t ms) override { now_us_ += uint64_t(ms) * 1000; }
    void DisplayChanged(const pc::DisplayView&) override {}
    void AudioOut(const pc::AudioBlock&) override {}
    void ProgramEnding(int) override {}
    void FrameShown(const pc::DisplayView&, uint32_t frame_number) override { frame_ = frame_number; }

    void InputPoint(pc::InputPointKind kind) override {
        if (kind == pc::InputPointKind::KeyWait) return support::AnswerConsoleRead(support::kOneMatchMenuKeys, console_);
        if (kind != pc::InputPointKind::Frame || !pc::CanSaveState()) return;
        if (first_ == 0) first_ = frame_;
        pc::SavedMachine& slot = ring_[frame_ % kRing];
        pc::SaveState(slot);
        const uint32_t present = first_ + kWarmFrames;
        if (frame_ != present) return;
        insects = Insects.InsectCount;
        squares = Insects.SquareCount;
        splatter = Splatter.SplatterCount;
        if (rolled_ > 0) seconds.push_back(std::chrono::duration<double>(Clock::now() - started_).count());
        if (rolled_ == kRollbacks) {
            pc::FeedKeyboard(ScanEsc);
            return;
        }
        ++rolled_;
        started_ = Clock::now();
        const pc::SavedMachine& back = ring_[(present - kDepth) % kRing];
        pc::RestoreState(back);
        now_us_ = back.NowMicros();
        frame_ = back.FrameNumber();
    }

private:
    std::vector<pc::SavedMachine> ring_;
    uint64_t now_us_ = 0;
    uint32_t frame_ = 0, first_ = 0;
    size_t console_ = 0;
    int rolled_ = 0;
    Clock::time_point started_{};
};

void BM_Rollback12(benchmark::State& state) {
    bench::GameCopy game;
    // " agonia" at 10 ms a frame, with squares drawn often: insects everywhere by then.
    std::ofstream(game.path() + "/options.dat", std::ios::binary) << support::OpenMapOptions(1, 10, 4);
    for (auto _ : state) {
        bench::QuietOutput quiet;
        RollbackHost host;
        const int code = support::RunGameWithCard(game.path(), host);
        if (code != 0 || host.seconds.size() != size_t(kRollbacks)) {
            state.SkipWithError("the match did not reach its rollbacks");
            return;
        }
        const double median = bench::Median(host.seconds);
        state.SetIterationTime(median);
        state.counters["share_pct"] = median / 0.010 * 100.0;
        state.counters["insects"] = host.insects;
        state.counters["squares"] = host.squares;
        state.counters["splatter"] = host.splatter;
        state.counters["longest_us"] = *std::max_element(host.seconds.begin(), host.seconds.end()) * 1e6;
    }
}

}  // namespace

BENCHMARK(BM_Rollback12)->Iterations(1)->UseManualTime();
