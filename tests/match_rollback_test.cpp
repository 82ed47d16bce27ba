// Whole matches of the real game, with the sound card playing, run plainly and then with the
// machine restored to earlier frames and run forward again, as online play's rollbacks do:
// every frame and every sample of the re-runs is that of the plain run, in every mode.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "match/game_state.h"
#include "platform/machine.h"
#include "platform/program_state.h"
#include "support/menu_match.h"
#include "support/rollback_host.h"
#include "support/test_support.h"

// Every allocation of this test program, counted. (GCC takes the replaced operators' malloc
// and free for a mismatch with the new and delete they stand for.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
std::atomic<uint64_t> Allocations{0};

void* operator new(std::size_t size) {
    ++Allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr uint8_t ScanEsc = 0x01;
constexpr uint8_t Prefix = 0xE0, Release = 0x80;
// Blue's W, S, A, D and R; red's grey cursor keys (E0-prefixed) and Ctrl.
constexpr uint8_t BlueWays[4] = {0x11, 0x1F, 0x1E, 0x20};
constexpr uint8_t BlueMine = 0x13;
constexpr uint8_t RedWays[4] = {0x48, 0x50, 0x4B, 0x4D};
constexpr uint8_t RedMine = 0x1D;

// The keys of match frame k: each player turns every so often and lays a mine now and then;
// Esc ends the match at frame end.
std::vector<uint8_t> MatchKeys(uint32_t k, uint32_t end) {
    std::vector<uint8_t> bytes;
    if (k == end) return {ScanEsc};
    const uint32_t mix = k * 2654435761u;
    if (k % 13 == 0) {
        const uint8_t way = BlueWays[(mix >> 8) % 4];
        bytes.insert(bytes.end(), {way, uint8_t(way | Release)});
        bytes.push_back(BlueWays[(mix >> 12) % 4]);
    }
    if (k % 17 == 5) {
        const uint8_t way = RedWays[(mix >> 16) % 4];
        bytes.insert(bytes.end(), {Prefix, way, Prefix, uint8_t(way | Release)});
        bytes.insert(bytes.end(), {Prefix, RedWays[(mix >> 20) % 4]});
    }
    if (k % 41 == 7) bytes.push_back(BlueMine);
    if (k % 41 == 9) bytes.push_back(uint8_t(BlueMine | Release));
    if (k % 37 == 20) bytes.push_back(RedMine);
    if (k % 37 == 23) bytes.push_back(uint8_t(RedMine | Release));
    return bytes;
}

struct MatchCase {
    const char* name;
    int mode;
    int insect_rate;
    uint32_t end;   // the match frame at which Esc is pressed
};

// A game with the card and extended memory that plays one match from the menu and leaves.
void PlayGame(support::RollbackHost& host, const MatchCase& c) {
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    dir.Write("options.dat", support::OpenMapOptions(c.mode, 5, c.insect_rate));
    host.keys = [end = c.end](uint32_t k) { return MatchKeys(k, end); };
    host.console_keys.assign(std::begin(support::kOneMatchMenuKeys), std::end(support::kOneMatchMenuKeys));
    EXPECT_EQ(support::RunGameWithCard(dir.path(), host), 0);
}

void ExpectSameGame(const support::RollbackHost& host) {
    EXPECT_EQ(host.restore_failures, 0);
    EXPECT_EQ(host.frame_mismatches, 0u);
    EXPECT_EQ(host.sample_mismatches, 0u);
    EXPECT_EQ(host.crcs, host.plain_crcs);
    EXPECT_EQ(host.audio, host.plain_audio);
}

TEST(MatchRollback, EveryDepthFromOneToSixteenAtEveryFrameOfAMatch) {
    support::RollbackHost host;
    const MatchCase c{"vs", 0, 40, 260};
    PlayGame(host, c);
    ASSERT_GT(host.plain_crcs.size(), 200u);
    ASSERT_GT(host.plain_audio.size(), 20000u);
    host.depths = [](uint32_t) {
        std::vector<int> all;
        for (int d = 1; d <= 16; ++d) all.push_back(d);
        return all;
    };
    host.StartRollbackRun();
    PlayGame(host, c);
    ExpectSameGame(host);
    EXPECT_GT(host.rollbacks, 200 * 15);
    EXPECT_GT(host.checked_samples, 20 * host.plain_audio.size());
}

class EveryMode : public ::testing::TestWithParam<MatchCase> {};

// Each new frame is run first with wrong keys, then corrected by going back 1 to 16 frames.
TEST_P(EveryMode, WrongKeysCorrectedByRollbacksGiveThePlainGame) {
    support::RollbackHost host;
    PlayGame(host, GetParam());
    const size_t plain_frames = host.plain_crcs.size();
    ASSERT_GT(plain_frames, 150u);
    host.depths = [](uint32_t frame) { return std::vector<int>{int(1 + frame * 7 % 16)}; };
    host.wrong_guesses = true;
    host.StartRollbackRun();
    PlayGame(host, GetParam());
    ExpectSameGame(host);
    EXPECT_GT(host.checked_frames, int(plain_frames));
}

INSTANTIATE_TEST_SUITE_P(Modes, EveryMode,
                         ::testing::Values(MatchCase{"vs", 0, 20, 700}, MatchCase{"agonia", 1, 30, 500},
                                           MatchCase{"onePlayer", 2, 25, 500}),
                         [](const ::testing::TestParamInfo<MatchCase>& param) { return std::string(param.param.name); });

// Nothing allocates during a match, rollbacks included: not the game, not the PC, not a save
// or a restore. The host here takes the frames and the sound into room it has beforehand.
class CountingHost : public pc::Host {
public:
    uint64_t in_match = 0, in_saves = 0, saves = 0, restores = 0;
    std::vector<pc::SavedMachine> ring = std::vector<pc::SavedMachine>(8);

    uint64_t NowMicros() override { return now_us_; }
    uint32_t TimeOfDayHundredths() override { return uint32_t(now_us_ / 10000); }
    void Delay(uint32_t ms) override { now_us_ += uint64_t(ms) * 1000; }
    void DisplayChanged(const pc::DisplayView&) override {}
    void ProgramEnding(int) override {}
    void AudioOut(const pc::AudioBlock&) override {}
    void FrameShown(const pc::DisplayView&, uint32_t frame_number) override { frame_ = frame_number; }

    void InputPoint(pc::InputPointKind kind) override {
        if (kind == pc::InputPointKind::KeyWait) return support::AnswerConsoleRead(support::kOneMatchMenuKeys, console_);
        if (kind != pc::InputPointKind::Frame || !pc::CanSaveState()) {
            running_ = false;
            return;
        }
        if (running_) in_match += Allocations - left_at_;
        running_ = true;
        if (first_ == 0) first_ = frame_;
        const uint32_t k = frame_ - first_;
        const uint64_t before = Allocations;
        pc::SaveState(ring[frame_ % 8]);
        ++saves;
        const bool fresh = k > frontier_;
        if (fresh) frontier_ = k;
        if (fresh && k % 5 == 4) {
            // Three frames back, and on again to here.
            pc::RestoreState(ring[(frame_ - 3) % 8]);
            now_us_ = ring[(frame_ - 3) % 8].NowMicros();
            frame_ -= 3;
            ++restores;
        }
        in_saves += Allocations - before;
        const uint32_t now_k = frame_ - first_;
        const uint8_t* bytes = now_k < keys_.size() ? keys_[now_k].data() : nullptr;
        for (size_t i = 0; bytes != nullptr && i < keys_[now_k].size(); ++i) pc::FeedKeyboard(bytes[i]);
        left_at_ = Allocations;
    }

    explicit CountingHost(uint32_t end) {
        for (uint32_t k = 0; k <= end; ++k) keys_.push_back(MatchKeys(k, end));
    }

private:
    std::vector<std::vector<uint8_t>> keys_;
    uint64_t now_us_ = 0, left_at_ = 0;
    uint32_t frame_ = 0, first_ = 0, frontier_ = 0;
    size_t console_ = 0;
    bool running_ = false;
};

TEST(MatchRollback, NothingAllocatesDuringAMatchNorInItsSavesAndRestores) {
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    dir.Write("options.dat", support::OpenMapOptions(0, 5, 20));
    CountingHost host(300);
    EXPECT_EQ(support::RunGameWithCard(dir.path(), host), 0);
    EXPECT_GT(host.saves, 150u);
    EXPECT_GT(host.restores, 30u);
    EXPECT_EQ(host.in_saves, 0u);
    EXPECT_EQ(host.in_match, 0u);
}

// The list is what the match needs: with any one of its objects left out of the saves, the
// re-runs no longer give the plain game.
TEST(MatchRollback, EveryListedObjectIsNeeded) {
    const MatchCase c{"vs", 0, 20, 400};
    support::RollbackHost plain;
    PlayGame(plain, c);
    for (int left_out = 0; left_out < GameStatePartCount; ++left_out) {
        static pc::StatePart fewer[32];
        int count = 0;
        for (int i = 0; i < GameStatePartCount; ++i) {
            if (i != left_out) fewer[count++] = GameStateParts[i];
        }
        support::RollbackHost host;
        host.plain_crcs = plain.plain_crcs;
        host.plain_audio = plain.plain_audio;
        host.depths = [](uint32_t frame) { return std::vector<int>{int(1 + frame % 16)}; };
        host.at_first_savable = [count] { pc::SetProgramState(fewer, count); };
        host.StartRollbackRun();
        PlayGame(host, c);
        EXPECT_GT(host.frame_mismatches + host.sample_mismatches, 0u) << GameStateParts[left_out].name;
    }
}

}  // namespace
