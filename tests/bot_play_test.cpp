// The computer player in whole matches over the virtual PC: at each level against the
// scripted random walker, the levels against each other, and what it sees and believes
// held against the match's own state at every frame (the test reads the game's memory; the
// bot never does).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "host/session/bot_sight.h"
#include "match/options.h"
#include "match/state.h"
#include "support/bot_arena.h"
#include "support/test_support.h"

namespace {

using host::BotLevel;
using support::ArenaMatch;
using support::ArenaResult;

// The built game, copied once for all the matches of this file.
const std::string& GameDir() {
    // Made on the first call and held by the static until the program ends, so the reference
    // returned below stays good between tests and the game is copied once.
    static const auto dir = [] {
        auto d = std::make_unique<support::TempDir>();
        support::CopyBuiltGame(*d);
        return d;
    }();
    return dir->path();
}

// Counted from the side of the player given to Matches as `bot`, whichever colour it had in each
// match.
struct Tally {
    int won = 0, lost = 0, drawn = 0;
};

// The bot plays red in even matches and blue in odd ones.
std::vector<ArenaMatch> Matches(const std::vector<uint32_t>& seeds, support::ArenaPlayer bot,
                                support::ArenaPlayer other, uint8_t mode = VsMode) {
    std::vector<ArenaMatch> matches;
    // The place in the list settles the colours, and Count works the bot's side out again from the
    // same place, so the order of the matches must be kept.
    for (size_t i = 0; i < seeds.size(); ++i) {
        ArenaMatch m;
        m.seed = seeds[i];
        m.mode = mode;
        (i % 2 == 0 ? m.red : m.blue) = bot;
        (i % 2 == 0 ? m.blue : m.red) = other;
        matches.push_back(m);
    }
    return matches;
}

// Takes only results that come from Matches, in the same order: the colour is not stored with a
// result, it follows from the index being even or odd.
Tally Count(const std::vector<ArenaResult>& results) {
    Tally t;
    for (size_t i = 0; i < results.size(); ++i) {
        // Winner 1 is red and 0 is blue. Result 3 is odd, so the bot was blue: a winner of 0
        // counts as won, 1 as lost.
        const int bot_side = i % 2 == 0 ? 1 : 0;
        // A negative winner means nobody won. It must be tested first, or a draw would fall
        // through to the losses.
        if (results[i].winner < 0) ++t.drawn;
        else if (results[i].winner == bot_side) ++t.won;
        else ++t.lost;
    }
    return t;
}

std::string Describe(const Tally& t) {
    return std::to_string(t.won) + " won, " + std::to_string(t.lost) + " lost, " + std::to_string(t.drawn) +
           " drawn";
}

// Seeds as the clock a headless run is given: KORVELT_CLOCK=<ArenaClock(seed)> plays the
// same match with the binary.
const std::vector<uint32_t> kSeeds = {100,     8019,    15938,   123457,  777777,  1000003, 2222222,
                                      3141592, 4000037, 5555555, 6020202, 7777777, 8123456, 8639999};

struct LevelCase {
    BotLevel level;
    const char* name;
};
// GoogleTest finds this by the type of its argument and prints a failing case by its level's name
// instead of its raw bytes.
void PrintTo(const LevelCase& c, std::ostream* out) { *out << c.name; }

class BotAgainstWalker : public testing::TestWithParam<LevelCase> {};

TEST_P(BotAgainstWalker, WinsMoreDecidedVsMatchesThanItLoses) {
    const auto results = support::PlayArena(GameDir(), Matches(kSeeds, support::BotAt(GetParam().level), support::Walker()));
    // Count goes by position, so a result left out would turn round the sides of those after it;
    // the test stops here instead.
    ASSERT_EQ(results.size(), kSeeds.size());
    const Tally t = Count(results);
    std::cout << GetParam().name << " against the walker: " << Describe(t) << "\n";
    // Draws weigh on neither side: 5 won, 4 lost and 5 drawn would pass, 5 won and 5 lost would
    // not.
    EXPECT_GT(t.won, t.lost) << Describe(t);
    // Each match ended by a death, not by the length the arena gives it.
    for (const ArenaResult& r : results) EXPECT_TRUE(r.blue_dead || r.red_dead) << r.frames << " frames";
}

INSTANTIATE_TEST_SUITE_P(Levels, BotAgainstWalker,
                         testing::Values(LevelCase{BotLevel::Easy, "easy"}, LevelCase{BotLevel::Normal, "normal"},
                                         LevelCase{BotLevel::Hard, "hard"}),
                         [](const testing::TestParamInfo<LevelCase>& level) { return std::string(level.param.name); });

TEST(BotLevels, HardWinsMoreDecidedMatchesAgainstEasyThanItLoses) {
    // The first ten seeds give Hard five matches as red and five as blue, so an advantage of one
    // colour does not decide the outcome.
    const std::vector<uint32_t> seeds(kSeeds.begin(), kSeeds.begin() + 10);
    const Tally t =
        Count(support::PlayArena(GameDir(), Matches(seeds, support::BotAt(BotLevel::Hard), support::BotAt(BotLevel::Easy))));
    std::cout << "hard against easy: " << Describe(t) << "\n";
    EXPECT_GT(t.won, t.lost) << Describe(t);
}

TEST(BotLevels, InOneOpenArenaTheBotStillBeatsTheWalker) {
    const Tally t = Count(
        support::PlayArena(GameDir(), Matches(kSeeds, support::BotAt(BotLevel::Normal), support::Walker(), AgoniaMode)));
    std::cout << "normal against the walker in agonia: " << Describe(t) << "\n";
    EXPECT_GT(t.won, t.lost) << Describe(t);
}

TEST(BotArena, AMatchEndedByEscLeavesTheNextOneItsWholeLength) {
    // The same player is on both sides, so the swap of colours changes nothing; only the length of
    // each match matters here.
    std::vector<ArenaMatch> matches = Matches({1, 2, 3}, support::BotAt(BotLevel::Normal), support::BotAt(BotLevel::Normal));
    for (ArenaMatch& m : matches) m.most_frames = 60;
    const auto results = support::PlayArena(GameDir(), matches);
    ASSERT_EQ(results.size(), matches.size());
    // Esc goes down at the point after the 61st picture (the match's first and 60 frames)
    // and is read at that frame's end: 61 pictures, in each of the three.
    for (const ArenaResult& r : results) EXPECT_EQ(r.frames, 61);
}

// ---- what it sees, what it believes --------------------------------------------------

struct SightTally {
    // In each pair the first number is what the match held and the second what was seen rightly,
    // summed over frames: an insect alive for 100 frames counts 100 times.
    long players = 0, players_found = 0;
    long insects = 0, insects_found = 0;
    long squares = 0, squares_found = 0;
    long mines = 0, mines_found = 0;
    long shots = 0, shots_found = 0;
    long wrong = 0;            // anything seen where the match has no such thing
    std::string first_wrong;
};

// For things 10 pixels wide and high, placed by the same corner: 9 apart on both axes still share
// a pixel, 10 apart on either axis only touch.
bool Overlap(int ax, int ay, int bx, int by) { return std::abs(ax - bx) < 10 && std::abs(ay - by) < 10; }

// Holds one picture against the match's state of the same frame. The two ways to fail are kept
// apart: a thing missed only leaves its found count behind, a thing seen that is not there goes to
// `wrong`.
void CheckSight(const uint8_t* pixels, int frame, SightTally& t) {
    // One Sight serves every call, so whatever Look does not write anew would be carried over from
    // the frame before, even from another match.
    static host::bot::Sight sight;
    host::bot::Look(pixels, sight);
    auto wrong = [&](const std::string& what) {
        // Only the first mistake is put into words; later ones are just counted, so a long run of
        // errors still gives a short message.
        if (t.wrong++ == 0) t.first_wrong = "frame " + std::to_string(frame) + ": " + what;
    };
    if (!sight.match) wrong("a match's picture taken for the menus'");
    if (sight.split != (GameMode == VsMode)) wrong("the middle wall");
    // Index 0 is blue and 1 is red in these arrays, the order in which the sight's player arrays
    // are read below.
    const bool alive[2] = {Match.Players[Blue].Death == 0, Match.Players[Red].Death == 0};
    const int px[2] = {Match.Players[Blue].X, Match.Players[Red].X}, py[2] = {Match.Players[Blue].Y, Match.Players[Red].Y};
    for (int p = 0; p < 2; ++p) {
        if (!alive[p]) {
            if (sight.player_seen[p]) wrong("a dead player seen");
            continue;
        }
        // Red is drawn over blue: a blue player under red may be hidden.
        if (p == 0 && alive[1] && Overlap(px[0], py[0], px[1], py[1])) continue;
        // Counted only after the dead and the possibly hidden are passed over, which is why the
        // test can ask for every player counted here to be found.
        ++t.players;
        if (!sight.player_seen[p]) continue;
        if (sight.player_x[p] == px[p] && sight.player_y[p] == py[p]) ++t.players_found;
        else wrong("player " + std::to_string(p) + " seen at " + std::to_string(sight.player_x[p]) + "," +
                   std::to_string(sight.player_y[p]) + ", not " + std::to_string(px[p]) + "," + std::to_string(py[p]));
    }
    t.insects += Insects.InsectCount;
    for (int i = 0; i < sight.insect_count; ++i) {
        const auto& q = sight.insects[i];
        bool real = false;
        for (int k = 0; k < Insects.InsectCount; ++k) {
            // Its head hidden, its way is unknown and its place known to a pixel.
            if (q.way < 0 ? std::abs(Insects.InsectX[k] - q.x) <= 1 && std::abs(Insects.InsectY[k] - q.y) <= 1
                          : Insects.InsectX[k] == q.x && Insects.InsectY[k] == q.y && q.way == Insects.InsectDir[k])
                real = true;
        }
        if (real) {
            ++t.insects_found;
            continue;
        }
        // Gathers the true insects less than 12 pixels away on both axes, only to show in the
        // message how far off the sighting was.
        std::string near;
        for (int k = 0; k < Insects.InsectCount; ++k) {
            if (std::abs(Insects.InsectX[k] - q.x) < 12 && std::abs(Insects.InsectY[k] - q.y) < 12)
                near += " " + std::to_string(Insects.InsectX[k]) + "," + std::to_string(Insects.InsectY[k]) + " way " + std::to_string(Insects.InsectDir[k]);
        }
        wrong("an insect at " + std::to_string(q.x) + "," + std::to_string(q.y) + " way " + std::to_string(q.way) +
              "; nearby:" + near);
    }
    t.squares += Insects.SquareCount;
    for (int i = 0; i < sight.square_count; ++i) {
        const auto& q = sight.squares[i];
        bool real = false;
        for (int k = 0; k < Insects.SquareCount; ++k) {
            // A square shows a stage for five steps of its age: ages 1 to 5 give stage 1, 6 to 10
            // stage 2, so age 7 is (7 - 1) / 5 + 1 = 2.
            if (Insects.SquareX[k] == q.x && Insects.SquareY[k] == q.y && q.stage == (Insects.SquareAge[k] - 1) / 5 + 1) real = true;
        }
        if (real) {
            ++t.squares_found;
            continue;
        }
        std::string near;
        for (int k = 0; k < Insects.SquareCount; ++k) {
            if (std::abs(Insects.SquareX[k] - q.x) < 12 && std::abs(Insects.SquareY[k] - q.y) < 12)
                near += " " + std::to_string(Insects.SquareX[k]) + "," + std::to_string(Insects.SquareY[k]) + " age " +
                        std::to_string(Insects.SquareAge[k]);
        }
        wrong("a square at " + std::to_string(q.x) + "," + std::to_string(q.y) + " stage " +
              std::to_string(q.stage) + "; nearby:" + near);
    }
    t.mines += Match.Players[Blue].MineActive + Match.Players[Red].MineActive;
    for (int i = 0; i < sight.mine_count; ++i) {
        const auto& m = sight.mines[i];
        // Whose mine it is does not matter here, only that one lies on that very spot. The active
        // flag is asked as well, so that the coordinates of a mine no longer in play cannot
        // confirm a sighting.
        if ((Match.Players[Blue].MineActive && Match.Players[Blue].MineX == m.x && Match.Players[Blue].MineY == m.y) || (Match.Players[Red].MineActive && Match.Players[Red].MineX == m.x && Match.Players[Red].MineY == m.y))
            ++t.mines_found;
        else wrong("a mine at " + std::to_string(m.x) + "," + std::to_string(m.y));
    }
    t.shots += Shots.ShotCount;
    for (int i = 0; i < sight.shot_count; ++i) {
        const auto& q = sight.shots[i];
        bool real = false;
        for (int k = 0; k < Shots.ShotCount; ++k) {
            // The direction must agree too: two shots crossing on one spot are told apart only by
            // it.
            if (Shots.ShotX[k] == q.x && Shots.ShotY[k] == q.y && Shots.ShotDir[k] == q.way) real = true;
        }
        if (real) ++t.shots_found;
        else wrong("a shot at " + std::to_string(q.x) + "," + std::to_string(q.y));
    }
}

TEST(BotSight, FindsEachThingWhereTheMatchHasItAndNothingElse) {
    for (const uint8_t mode : {VsMode, AgoniaMode}) {
        // A new tally for each mode, so that good sight in one cannot make up for poor sight in
        // the other.
        SightTally t;
        const std::vector<uint32_t> seeds(kSeeds.begin(), kSeeds.begin() + 4);
        support::PlayArena(GameDir(), Matches(seeds, support::BotAt(BotLevel::Hard), support::BotAt(BotLevel::Normal), mode),
                           [&](const uint8_t* pixels, int frame, const host::Bot*, const host::Bot*) {
                               CheckSight(pixels, frame, t);
                           });
        SCOPED_TRACE(mode == VsMode ? "vs mode" : "agonia");
        // No false sighting is allowed at all, while the shares below leave room for things that
        // were hidden.
        EXPECT_EQ(t.wrong, 0) << t.first_wrong;
        std::cout << (mode == VsMode ? "vs mode" : "agonia") << ": players " << t.players_found << "/" << t.players
                  << ", insects " << t.insects_found << "/" << t.insects << ", squares " << t.squares_found << "/"
                  << t.squares << ", mines " << t.mines_found << "/" << t.mines << ", shots " << t.shots_found << "/"
                  << t.shots << "\n";
        // Things hide one another now and then: a player stands on its mine, a shot
        // crosses an insect; most of the time each shows.
        EXPECT_GT(t.insects, 1000);
        EXPECT_EQ(t.players_found, t.players);
        // Multiplied before dividing, as these are whole numbers: 2005 insects ask for 2005 * 95 /
        // 100 = 1904, while 95 / 100 first would ask for 0.
        EXPECT_GE(t.insects_found, t.insects * 95 / 100);
        EXPECT_GE(t.squares_found, t.squares * 95 / 100);
        EXPECT_GE(t.mines_found, t.mines * 50 / 100);
        EXPECT_GE(t.shots_found, t.shots * 80 / 100);
    }
}

TEST(BotBelief, KnowsWhereItsPlayerIsAndWhenItsMineBursts) {
    long acted = 0, placed = 0, mines = 0, mines_known = 0, wrong_mines = 0;
    support::PlayArena(GameDir(), Matches(kSeeds, support::BotAt(BotLevel::Normal), support::Walker()),
                       [&](const uint8_t*, int frame, const host::Bot* blue, const host::Bot* red) {
                           // One side is the bot and the other the walker, for which the pointer
                           // is null; the bot's colour changes from match to match, so it is found
                           // anew in each call.
                           const host::Bot* bot = blue != nullptr ? blue : red;
                           const bool is_red = bot == red;
                           const host::Bot::Belief b = bot->Believes();
                           // Frames in which the bot is not acting or its player is dead are left
                           // out of every count, so the shares below are of the frames that
                           // remain.
                           if (!b.acting || (is_red ? Match.Players[Red].Death : Match.Players[Blue].Death) != 0) return;
                           // The belief must be about this very frame, or the places compared
                           // below would be a step apart while the player walks.
                           EXPECT_EQ(b.frame, frame);
                           ++acted;
                           if (b.x == (is_red ? Match.Players[Red].X : Match.Players[Blue].X) && b.y == (is_red ? Match.Players[Red].Y : Match.Players[Blue].Y)) ++placed;
                           const bool active = (is_red ? Match.Players[Red].MineActive : Match.Players[Blue].MineActive) != 0;
                           // Counted before the bot's belief is asked, so an active mine it knows
                           // nothing of lowers the known share. A belief in a mine that is not
                           // active counts as wrong instead.
                           if (active) ++mines;
                           if (!b.mine) return;
                           // The burst is a frame number, not a time left: in frame 200 with the
                           // timer at 45 it is 200 + 60 - 45 = 215, and it stays 215 while frame
                           // and timer rise together.
                           const int burst = frame + 60 - (is_red ? Match.Players[Red].MineTimer : Match.Players[Blue].MineTimer);
                           // Place and burst frame must both be exact; a burst believed one frame
                           // early or late counts as wrong.
                           if (active && b.mine_x == (is_red ? Match.Players[Red].MineX : Match.Players[Blue].MineX) &&
                               b.mine_y == (is_red ? Match.Players[Red].MineY : Match.Players[Blue].MineY) && b.mine_burst == burst)
                               ++mines_known;
                           else
                               ++wrong_mines;
                       });
    std::cout << "in place " << placed << " of " << acted << " frames; its mine known in " << mines_known << " of "
              << mines << ", believed wrongly in " << wrong_mines << "\n";
    // Without enough frames the shares below would say little, and with none they would hold as 0
    // >= 0.
    ASSERT_GT(acted, 1000);
    // Only what blocks the player unseen (an insect in its way) misleads it, for a few
    // frames until the picture shows it.
    EXPECT_GE(placed, acted * 97 / 100);
    // Guards the next two checks in the same way, since with no mine laid both could pass without
    // testing anything.
    EXPECT_GT(mines, 0);
    // Of 1000 frames with a mine, at least 950 must be known and at most 50 believed wrongly. The
    // second limit is no repeat of the first, as wrong beliefs also arise in frames without an
    // active mine.
    EXPECT_GE(mines_known, mines * 95 / 100);
    EXPECT_LE(wrong_mines, mines / 20);
}

}  // namespace
