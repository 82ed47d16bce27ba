#include "host/session/bot.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace host {

namespace bot {

namespace {

// How each level plays: how late it sees, how far ahead it plans, how it judges a mine.
struct Level {
    int delay;            // frames between a picture and the first key it leads to
    int horizon;          // frames a plan looks ahead
    int rollouts;         // random futures of each insect when a mine is weighed
    float mine_value;     // expected kills (or the other player's) a mine must promise
    float mine_risk;      // what a mine may add to the best plan's risk
    float margin_growth;  // how fast an insect's place grows unsure, pixels per frame
    int splits[8];        // frames after which a plan may change its way
    int split_count;
};
constexpr Level kLevels[] = {
    {20, 20, 3, 1.2f, 150, 0.10f, {4, 10}, 2},
    {8, 40, 6, 0.5f, 100, 0.15f, {1, 3, 6, 10, 15, 21, 28}, 7},
    {4, 44, 10, 0.5f, 100, 0.15f, {1, 3, 6, 10, 15, 21, 28, 36}, 8},
};

constexpr int kRing = 64;                  // frames of sight and of keys kept
constexpr int kMaxHorizon = 56;
constexpr int kMaxSteps = kRing + kMaxHorizon + 2;
constexpr int kMaxTracks = 320;
constexpr int kMostNear = 40;              // dangers a plan weighs at most
constexpr int kMaxBursts = 48;
constexpr int kMaxPlans = 5 + 5 * 4 * 8;
constexpr int kMaxTrackedSquares = 160;
constexpr int kMaxTrackedMines = 8;
constexpr int kStand = -1;

// The set-1 codes of each player's keys: up, down, left, right, then the mine.
constexpr uint8_t kKeys[2][5] = {{0x11, 0x1F, 0x1E, 0x20, 0x13}, {0x48, 0x50, 0x4B, 0x4D, 0x1D}};
constexpr uint8_t kEscMake = 0x01;
constexpr uint8_t kEscBreak = 0x81;
constexpr uint8_t kBreak = 0x80;

constexpr int kMineLife = 59;    // a mine laid in frame L bursts in frame L + 59
constexpr int kSquareLife = 25;  // a square placed in frame P hatches in frame P + 25
constexpr int kShotStep = 3;     // pixels a shot flies per frame
constexpr float kDeath = 1000;
// One frame beside an insect: it turns to a given way with a chance of 1 in 80.
constexpr float kTurnRisk = kDeath / 80;
constexpr float kHunt = 6;
// Insects further than this from both lines of a mine's cross seldom walk into them in time.
constexpr int kFarthestTarget = 60;

struct Rng {
    uint32_t state = 0x9E3779B9u;
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    int Below(int n) { return int(Next() % uint32_t(n)); }
};

// The three pixels a 10x10 box samples ahead of it, as players and insects do: first,
// middle, last.
struct Samples {
    int x[3], y[3];
};
Samples Ahead(int way, int x, int y) {
    switch (way) {
        case kUp: return {{x, x + 4, x + 9}, {y - 1, y - 1, y - 1}};
        case kDown: return {{x, x + 4, x + 9}, {y + 10, y + 10, y + 10}};
        case kLeft: return {{x - 1, x - 1, x - 1}, {y, y + 5, y + 9}};
        default: return {{x + 10, x + 10, x + 10}, {y, y + 5, y + 9}};
    }
}
constexpr int kDx[4] = {0, 0, -1, 1};
constexpr int kDy[4] = {-1, 1, 0, 0};

uint8_t PassageAt(const uint8_t* map, int x, int y) {
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return kSolid;
    return map[y * kWidth + x];
}

// One movement attempt of a player by the game's rule: three floor samples move it, a
// block's edge at one end with floor at the other slides it past the corner.
void MovePlayer(const uint8_t* map, int way, int& x, int& y) {
    const Samples s = Ahead(way, x, y);
    const uint8_t first = PassageAt(map, s.x[0], s.y[0]);
    const uint8_t middle = PassageAt(map, s.x[1], s.y[1]);
    const uint8_t last = PassageAt(map, s.x[2], s.y[2]);
    const bool across = way == kUp || way == kDown;
    if (first == kFloor && middle == kFloor && last == kFloor) {
        x += kDx[way];
        y += kDy[way];
    } else if (first == kFloor && last == kEdge) {
        (across ? x : y) -= 1;
    } else if (last == kFloor && first == kEdge) {
        (across ? x : y) += 1;
    }
}

bool InsectFree(const uint8_t* map, int way, int x, int y) {
    const Samples s = Ahead(way, x, y);
    for (int i = 0; i < 3; ++i) {
        if (PassageAt(map, s.x[i], s.y[i]) != kFloor) return false;
    }
    return true;
}

// The first distance from d_lo to d_hi pixels out of (ox, oy) at which a shot of this way
// hits a 10x10 box at (tx, ty) by the game's hit windows widened by slack, or -1.
int ShotHitsAt(int way, int ox, int oy, int d_lo, int d_hi, int tx, int ty, int slack) {
    const int w = 8 + slack;
    int centre, lateral;
    switch (way) {
        case kUp: centre = oy - ty - 3; lateral = ox - tx - 2; break;
        case kDown: centre = ty + 1 - oy; lateral = ox - tx - 2; break;
        case kLeft: centre = ox - tx - 3; lateral = oy - ty - 2; break;
        default: centre = tx + 1 - ox; lateral = oy - ty - 2; break;
    }
    if (lateral <= -w || lateral >= w) return -1;
    const int first = std::max(d_lo, centre - w + 1);
    return first <= std::min(d_hi, centre + w - 1) ? first : -1;
}
bool ShotHits(int way, int ox, int oy, int d_lo, int d_hi, int tx, int ty, int slack) {
    return ShotHitsAt(way, ox, oy, d_lo, d_hi, tx, ty, slack) >= 0;
}

// How far a shot of this way from (ox, oy) flies before a block stops it.
int ShotReach(const uint8_t* map, int way, int ox, int oy) {
    for (int d = 0; d < kWidth; ++d) {
        int ax, ay, bx, by;
        switch (way) {
            case kUp: ax = ox, ay = oy - d - 1, bx = ox + 5, by = ay; break;
            case kDown: ax = ox, ay = oy + d + 6, bx = ox + 5, by = ay; break;
            case kLeft: ax = ox - d - 1, ay = oy, bx = ax, by = oy + 5; break;
            default: ax = ox + d + 6, ay = oy, bx = ax, by = oy + 5; break;
        }
        if (PassageAt(map, ax, ay) != kFloor || PassageAt(map, bx, by) != kFloor) return d;
    }
    return kWidth;
}

}  // namespace

// Something that may kill the player: an insect's likely way, or the shots of a mine.
struct Tracks {
    int count = 0;
    int16_t x[kMaxTracks][kMaxSteps];   // its place after each frame from the picture's on
    int16_t y[kMaxTracks][kMaxSteps];
    int8_t way[kMaxTracks];
    int16_t from[kMaxTracks];      // the first step at which it is there (a hatchling's)
    int16_t stopped[kMaxTracks];   // the step from which it stands blocked, its way unknown
    float weight[kMaxTracks];
    bool near[kMaxTracks];         // it can reach the player within the plan
};

struct Burst {
    int16_t x, y;
    int b_lo, b_hi;    // the frames it may burst in (the first of its shots' steps)
    int16_t reach[4];  // per way, how far its shot flies; -1 for no shot that way
    float weight;
};

struct TrackedSquare {
    int16_t x, y;
    int hatch;      // the frame its insect appears in
    int last_seen;
};

struct TrackedMine {
    int16_t x, y;
    int first_seen, last_seen;
};

struct Mind {
    Mind(int player, BotLevel chosen) : me(player), level(kLevels[int(chosen)]) {}

    const int me;
    const Level level;
    Rng rng;

    Sight sights[kRing];
    uint8_t blocks[kPixels];     // the arena's blocks, from the match's first picture
    uint8_t map[kPixels];        // the blocks and what else stands still in the picture acted on
    bool in_match = false;
    int frame = -1;              // the match's frames shown, from 0
    int seen_up_to = -1;         // the last picture taken into the trackers
    bool esc_held = false;

    int8_t held_way[kRing];      // the way held during each frame's movement
    int8_t held = kStand;        // the way held now
    bool mine_key = false;       // the mine key is down
    // The player's own mine, known from the key that laid it.
    // The last two mines, newest first: the older one's shots may still fly.
    struct OwnMine {
        int16_t x = 0, y = 0;
        int burst = -1000;       // the frame it bursts in
    } own[2];
    bool MineDown(int now) const { return now < own[0].burst; }
    // The last picture that showed the player, and where.
    int anchor_frame = -1;
    int16_t anchor_x = 0, anchor_y = 0;

    TrackedSquare squares[kMaxTrackedSquares];
    int square_count = 0;
    TrackedMine mines[kMaxTrackedMines];
    int mine_count = 0;

    Bot::Belief belief;
    Tracks tracks;
    int16_t near_order[kMaxTracks];
    float plan_cost[kMaxPlans];
    Burst bursts[kMaxBursts];
    int burst_count = 0;
    float gain[kMaxHorizon + 1];

    // Plans: a way for `split` frames, then another for the rest.
    int plan_count = 0;
    int8_t plan_first[kMaxPlans], plan_then[kMaxPlans];
    int16_t plan_split[kMaxPlans];
    int16_t path_x[kMaxPlans][kMaxHorizon + 1], path_y[kMaxPlans][kMaxHorizon + 1];

    void StartMatch(const uint8_t* pixels);
    void See(const uint8_t* pixels);
    void Act(std::vector<uint8_t>& out);
    void MarkNear(int x, int y, int t0, int now);
    bool WeighMine(int x, int y, int t0, int now, int& best, float best_cost);
    void Release(std::vector<uint8_t>& out);
    void TakeIn(int t);
    void BuildMap(const Sight& s);
    void BuildTracks(int t0, int now);
    void AddInsectTrack(int t0, int x, int y, int way, float weight, int from);
    void BuildBursts(int t0, int now);
    void MakePlans(int x, int y);
    float PlanCost(int p, int now, int extra_burst) const;
    float HuntGain(int p, int now) const;
    float MineValue(int t0, const Burst& b) const;
    int SetOff(int mx, int my, int skip) const;
    float Margin(int s) const { return 1.0f + float(s) * level.margin_growth; }
    // An insect that turns towards the player this near reaches it before a reaction.
    int TurnReach() const { return 10 + level.delay + 8; }
};

void Mind::StartMatch(const uint8_t* pixels) {
    LookAtBlocks(pixels, blocks);
    in_match = true;
    frame = -1;
    seen_up_to = -1;
    held = kStand;
    mine_key = false;
    own[0] = own[1] = OwnMine{};
    anchor_frame = -1;
    square_count = 0;
    mine_count = 0;
    std::fill(std::begin(held_way), std::end(held_way), int8_t(kStand));
    for (int t = 0; t <= kMaxHorizon; ++t) gain[t] = std::pow(0.97f, float(t));
}

void Mind::See(const uint8_t* pixels) {
    if (pixels == nullptr || !MatchPicture(pixels)) {
        in_match = false;
        return;
    }
    if (!in_match) StartMatch(pixels);
    ++frame;
    Look(pixels, sights[frame % kRing]);
}

void Mind::Release(std::vector<uint8_t>& out) {
    if (held != kStand) out.push_back(uint8_t(kKeys[me][held] | kBreak));
    if (mine_key) out.push_back(uint8_t(kKeys[me][4] | kBreak));
    held = kStand;
    mine_key = false;
}

// A picture comes of age: the squares and mines it shows are remembered.
void Mind::TakeIn(int t) {
    const Sight& s = sights[t % kRing];
    if (s.player_seen[me]) {
        anchor_frame = t;
        anchor_x = s.player_x[me];
        anchor_y = s.player_y[me];
    }
    for (int i = 0; i < s.square_count; ++i) {
        const SeenThing& q = s.squares[i];
        int k = 0;
        while (k < square_count && (squares[k].x != q.x || squares[k].y != q.y)) ++k;
        if (k < square_count) {
            squares[k].last_seen = t;
        } else if (square_count < kMaxTrackedSquares) {
            // A young square first seen was most likely placed in this frame.
            const int age = q.stage == 1 && t > 0 ? 1 : 5 * q.stage - 4;
            squares[square_count++] = {q.x, q.y, t + kSquareLife + 1 - age, t};
        }
    }
    int kept = 0;
    for (int k = 0; k < square_count; ++k) {
        const TrackedSquare& q = squares[k];
        if (q.last_seen == t || (t < q.hatch - 1 && t - q.last_seen < 8)) squares[kept++] = q;
    }
    square_count = kept;

    for (int i = 0; i < s.mine_count; ++i) {
        const SeenThing& m = s.mines[i];
        bool mine = false;
        for (OwnMine& o : own) {
            if (t <= o.burst && std::abs(m.x - o.x) <= 4 && std::abs(m.y - o.y) <= 4) {
                o.x = m.x;
                o.y = m.y;
                mine = true;
            }
        }
        if (mine) continue;
        int k = 0;
        while (k < mine_count && (mines[k].x != m.x || mines[k].y != m.y)) ++k;
        if (k < mine_count) {
            mines[k].last_seen = t;
        } else if (mine_count < kMaxTrackedMines) {
            mines[mine_count++] = {m.x, m.y, t, t};
        }
    }
    kept = 0;
    for (int k = 0; k < mine_count; ++k) {
        if (t - mines[k].last_seen < 3 && t - mines[k].first_seen <= kMineLife + 1) mines[kept++] = mines[k];
    }
    mine_count = kept;
}

void Mind::BuildMap(const Sight& s) {
    std::memcpy(map, blocks, sizeof map);
    auto paint = [this](int x0, int y0, int size) {
        for (int y = std::max(0, y0); y < std::min(kHeight, y0 + size); ++y) {
            for (int x = std::max(0, x0); x < std::min(kWidth, x0 + size); ++x) {
                if (map[y * kWidth + x] == kFloor) map[y * kWidth + x] = kSolid;
            }
        }
    };
    for (int i = 0; i < square_count; ++i) paint(squares[i].x, squares[i].y, kBox);
    for (int i = 0; i < s.mine_count; ++i) paint(s.mines[i].x, s.mines[i].y, kSmallBox);
    const int other = 1 - me;
    if (s.player_seen[other]) paint(s.player_x[other], s.player_y[other], kBox);
}

// An insect from a place and a way (kNoWay: each of the four, a quarter each) on: it goes
// straight on the blocks until they stop it, and from there its way is unknown.
void Mind::AddInsectTrack(int t0, int x, int y, int way, float weight, int from) {
    if (way == kNoWay) {
        for (int w = 0; w < 4; ++w) AddInsectTrack(t0, x, y, w, weight * 0.25f, from);
        return;
    }
    if (tracks.count >= kMaxTracks) return;
    const int i = tracks.count++;
    const int steps = frame - t0 + level.horizon + 1;
    tracks.way[i] = int8_t(way);
    tracks.weight[i] = weight;
    tracks.from[i] = int16_t(from);
    tracks.stopped[i] = int16_t(kMaxSteps);
    for (int s = 0; s <= std::min(from, steps); ++s) {
        tracks.x[i][s] = int16_t(x);
        tracks.y[i][s] = int16_t(y);
    }
    for (int s = from + 1; s <= steps; ++s) {
        if (tracks.stopped[i] == kMaxSteps && InsectFree(blocks, way, x, y)) {
            x += kDx[way];
            y += kDy[way];
        } else if (tracks.stopped[i] == kMaxSteps) {
            tracks.stopped[i] = int16_t(s);
        }
        tracks.x[i][s] = int16_t(x);
        tracks.y[i][s] = int16_t(y);
    }
}

void Mind::BuildTracks(int t0, int now) {
    const Sight& s = sights[t0 % kRing];
    tracks.count = 0;
    for (int i = 0; i < s.insect_count; ++i)
        AddInsectTrack(t0, s.insects[i].x, s.insects[i].y, s.insects[i].way, 1.0f, 0);
    // Each square's insect comes out at the square, heading any way.
    for (int i = 0; i < square_count; ++i) {
        const int from = squares[i].hatch - t0;
        if (from < 0 || from > now - t0 + level.horizon) continue;
        AddInsectTrack(t0, squares[i].x, squares[i].y, kNoWay, 1.0f, std::max(from, 0));
    }
    // In one open arena the other player walks into a player as an insect would not, but it
    // blocks; it is no danger of its own but its mines.
}

void Mind::BuildBursts(int t0, int now) {
    const Sight& s = sights[t0 % kRing];
    burst_count = 0;
    auto add = [&](int x, int y, int b_lo, int b_hi, int only_way, float weight) {
        if (burst_count >= kMaxBursts) return;
        Burst& b = bursts[burst_count++];
        b.x = int16_t(x);
        b.y = int16_t(y);
        b.b_lo = b_lo;
        b.b_hi = b_hi;
        b.weight = weight;
        for (int w = 0; w < 4; ++w)
            b.reach[w] = int16_t(only_way == kNoWay || only_way == w ? ShotReach(blocks, w, x, y) : -1);
    };
    // The player's own mines until their shots have flown: the picture shows them too late.
    // A shot that meets the newer one sets it off in the next frame.
    int newest = -1;
    for (int k = 1; k >= 0; --k) {
        if (now <= own[k].burst + kWidth / kShotStep) {
            add(own[k].x, own[k].y, own[k].burst - 1, own[k].burst + 1, kNoWay, 1.0f);
            if (k == 0) newest = burst_count - 1;
        }
    }
    for (int i = 0; i < mine_count; ++i) {
        const TrackedMine& m = mines[i];
        const int b_hi = std::max(m.first_seen + kMineLife, now + 1);
        add(m.x, m.y, std::max(now + 1, std::min(b_hi, m.first_seen + 30)), b_hi, kNoWay, 1.0f);
    }
    for (int i = 0; i < s.shot_count; ++i) add(s.shots[i].x, s.shots[i].y, t0 + 1, t0 + 1, s.shots[i].way, 1.0f);
    if (now < own[0].burst && newest >= 0) {
        Burst& b = bursts[newest];
        const int set_off = SetOff(b.x, b.y, newest);
        if (set_off < own[0].burst) {
            own[0].burst = set_off;
            b.b_lo = set_off - 1;
            b.b_hi = set_off + 1;
        }
    }
}

// The frame a mine at (mx, my) bursts in when a shot of the bursts meets it first (the
// frame after the shot touches it), or a frame far off. skip: a burst that is the mine's own.
int Mind::SetOff(int mx, int my, int skip) const {
    int first = 1 << 30;
    for (int k = 0; k < burst_count; ++k) {
        if (k == skip) continue;
        const Burst& b = bursts[k];
        for (int w = 0; w < 4; ++w) {
            if (b.reach[w] < 0) continue;
            int d, lateral;
            switch (w) {
                case kUp: d = b.y - my - 6; lateral = b.x - mx; break;
                case kDown: d = my - b.y - 6; lateral = b.x - mx; break;
                case kLeft: d = b.x - mx - 6; lateral = b.y - my; break;
                default: d = mx - b.x - 6; lateral = b.y - my; break;
            }
            if (d < 0 || d > b.reach[w] || std::abs(lateral) >= kSmallBox) continue;
            first = std::min(first, b.b_lo + d / kShotStep + 1);
        }
    }
    return first;
}

void Mind::MakePlans(int x0, int y0) {
    plan_count = 0;
    const int h = level.horizon;
    auto walk = [&](int p, int from_t, int x, int y) {
        for (int t = from_t + 1; t <= h; ++t) {
            const int way = t <= plan_split[p] ? plan_first[p] : plan_then[p];
            if (way != kStand) MovePlayer(map, way, x, y);
            path_x[p][t] = int16_t(x);
            path_y[p][t] = int16_t(y);
        }
    };
    // Whole plans of one way first: the others start from their steps.
    for (int a = kStand; a < 4; ++a) {
        const int p = plan_count++;
        plan_first[p] = plan_then[p] = int8_t(a);
        plan_split[p] = int16_t(h);
        path_x[p][0] = int16_t(x0);
        path_y[p][0] = int16_t(y0);
        walk(p, 0, x0, y0);
    }
    for (int a = kStand; a < 4; ++a) {
        const int whole = a + 1;
        for (int k = 0; k < level.split_count; ++k) {
            const int split = level.splits[k];
            if (split >= h) continue;
            for (int b = kStand; b < 4; ++b) {
                if (b == a) continue;
                const int p = plan_count++;
                plan_first[p] = int8_t(a);
                plan_then[p] = int8_t(b);
                plan_split[p] = int16_t(split);
                for (int t = 0; t <= split; ++t) {
                    path_x[p][t] = path_x[whole][t];
                    path_y[p][t] = path_y[whole][t];
                }
                walk(p, split, path_x[p][split], path_y[p][split]);
            }
        }
    }
}

// With a mine to lay, ending in line with insects a little way off is worth something:
// from there a mine will promise more.
float Mind::HuntGain(int p, int now) const {
    const int h = level.horizon;
    const int t0 = now - level.delay;
    float hunt = 0;
    const int s = now - t0 + h;
    for (int i = 0; i < tracks.count; ++i) {
        const int dx = std::abs(path_x[p][h] - tracks.x[i][s]), dy = std::abs(path_y[p][h] - tracks.y[i][s]);
        if ((dy < 8 && dx >= 16 && dx <= 100) || (dx < 8 && dy >= 16 && dy <= 100)) hunt += tracks.weight[i];
    }
    return kHunt * std::min(hunt, 5.0f);
}

// What a plan risks: for each danger the worst moment, the sooner the more certain; and at
// its end, how close the insects are and whether a mine still to burst has the player in
// its cross.
float Mind::PlanCost(int p, int now, int extra_burst) const {
    const int h = level.horizon;
    const int t0 = now - level.delay;
    const int reach = TurnReach();
    float cost = 0;
    if (!MineDown(now + h)) cost -= HuntGain(p, now);
    for (int i = 0; i < tracks.count; ++i) {
        if (!tracks.near[i]) continue;
        float worst = 0;
        float nearby = 0;   // frames close enough that a turn would come too fast to dodge
        for (int t = 1; t <= h; ++t) {
            const int s = now - t0 + t;      // the frame's step; the insect tests from s - 1
            if (s - 1 < tracks.from[i]) continue;
            const int qx = tracks.x[i][s - 1], qy = tracks.y[i][s - 1];
            const int dx = path_x[p][t] - qx, dy = path_y[p][t] - qy;
            const int d = std::max(std::abs(dx), std::abs(dy));
            if (d < reach) nearby += gain[t] * float(reach - d) / float(reach - 10);
            const float m = Margin(s);
            if (float(d) > 10 + m) continue;
            float close = d <= 10 ? 1.0f : 1.0f - (float(d) - 10) / (m + 1);
            float heading = 0.5f;
            if (s - 1 < tracks.stopped[i]) {
                bool ahead;
                switch (tracks.way[i]) {
                    case kUp: ahead = dy < 0 && float(std::abs(dx)) < 10 + m; break;
                    case kDown: ahead = dy > 0 && float(std::abs(dx)) < 10 + m; break;
                    case kLeft: ahead = dx < 0 && float(std::abs(dy)) < 10 + m; break;
                    default: ahead = dx > 0 && float(std::abs(dy)) < 10 + m; break;
                }
                heading = ahead ? 1.0f : 0.3f;
            }
            worst = std::max(worst, close * heading * gain[t]);
        }
        cost += kDeath * tracks.weight[i] * worst + kTurnRisk * tracks.weight[i] * nearby;
        // At the plan's end: room from each insect.
        const int s = now - t0 + h;
        const int d = std::max(std::abs(path_x[p][h] - tracks.x[i][s]), std::abs(path_y[p][h] - tracks.y[i][s]));
        cost += 60.0f * tracks.weight[i] * std::exp(-float(d) / 15.0f);
    }
    for (int k = 0; k < burst_count + (extra_burst >= 0 ? 1 : 0); ++k) {
        const Burst& b = k < burst_count ? bursts[k] : bursts[extra_burst];
        float worst = 0;
        int exposed = 0;   // frames in the lines of shots still to come
        for (int t = 1; t <= h; ++t) {
            const int f = now + t;
            for (int w = 0; w < 4; ++w) {
                if (b.reach[w] < 0) continue;
                const int d = ShotHitsAt(w, b.x, b.y, 0, b.reach[w], path_x[p][t], path_y[p][t], 2);
                if (d >= 0 && b.b_lo + d / kShotStep >= f) {
                    ++exposed;
                    break;
                }
            }
            if (f < b.b_lo) continue;
            const int d_lo = std::max(0, kShotStep * (f - b.b_hi - 1));
            const int d_hi = kShotStep * (f - b.b_lo + 1) + 2;
            bool hit = false;
            for (int w = 0; w < 4 && !hit; ++w) {
                if (b.reach[w] < 0 || d_lo > b.reach[w]) continue;
                hit = ShotHits(w, b.x, b.y, d_lo, std::min<int>(d_hi, b.reach[w]), path_x[p][t], path_y[p][t], 2);
            }
            if (hit) worst = std::max(worst, gain[t]);
        }
        cost += kDeath * b.weight * worst + 3.0f * b.weight * float(exposed);
        // Shots that reach the plan's end only after it: no place to end in, the less so
        // the sooner they come.
        float after = 0;
        for (int w = 0; w < 4; ++w) {
            if (b.reach[w] < 0) continue;
            const int d = ShotHitsAt(w, b.x, b.y, 0, b.reach[w], path_x[p][h], path_y[p][h], 2);
            if (d < 0) continue;
            const int comes = b.b_lo + d / kShotStep - (now + h);
            if (comes >= 0) after = std::max(after, 200.0f + 600.0f * std::max(0.0f, 1.0f - float(comes) / 40.0f));
        }
        cost += b.weight * after;
    }
    return cost;
}

// The kills a mine promises: each insect (and the insect of each square, and in one open
// arena the other player) played forward at random by the insects' own rule, counted where
// a shot meets it.
float Mind::MineValue(int t0, const Burst& b) const {
    const Sight& s = sights[t0 % kRing];
    Rng r = rng;
    float value = 0;
    int last_reach = 0;
    for (int w = 0; w < 4; ++w) last_reach = std::max<int>(last_reach, b.reach[w]);
    const int end = b.b_hi + last_reach / kShotStep + 1;
    auto play = [&](int x, int y, int way, int start) {
        int hits = 0;
        for (int n = 0; n < level.rollouts; ++n) {
            int ix = x, iy = y, iw = way == kNoWay ? r.Below(4) : way;
            for (int f = start + 1; f <= end; ++f) {
                if (r.Below(20) == 5) iw = r.Below(4);
                if (InsectFree(blocks, iw, ix, iy)) {
                    ix += kDx[iw];
                    iy += kDy[iw];
                } else {
                    iw = iw == kLeft || iw == kRight ? r.Below(3) : r.Below(4);
                }
                if (f < b.b_lo) continue;
                const int k = f - b.b_lo;
                bool hit = false;
                for (int w = 0; w < 4 && !hit; ++w) {
                    const int d_lo = kShotStep * k, d_hi = std::min<int>(kShotStep * k + 2, b.reach[w]);
                    if (d_lo <= d_hi) hit = ShotHits(w, b.x, b.y, d_lo, d_hi, ix, iy, 0);
                }
                if (hit) {
                    ++hits;
                    break;
                }
            }
        }
        return float(hits) / float(level.rollouts);
    };
    for (int i = 0; i < s.insect_count; ++i) {
        const SeenThing& q = s.insects[i];
        // Too far from every line of the cross to reach it in time.
        const int far = std::min(std::abs(q.x - (b.x - 2)), std::abs(q.y - (b.y - 2)));
        if (far > std::min(end - t0 + 10, kFarthestTarget)) continue;
        value += play(q.x, q.y, q.way, t0);
    }
    for (int i = 0; i < square_count; ++i) {
        if (squares[i].hatch >= b.b_lo) continue;
        value += play(squares[i].x, squares[i].y, kNoWay, std::max(t0, squares[i].hatch));
    }
    const int other = 1 - me;
    if (!s.split && s.player_seen[other]) value += 2.0f * play(s.player_x[other], s.player_y[other], kNoWay, t0);
    return value;
}

// The dangers the plans weigh: those that can come near enough within the plan, the
// nearest of them when there are many.
void Mind::MarkNear(int x, int y, int t0, int now) {
    const int reach = TurnReach();
    int near_count = 0;
    for (int i = 0; i < tracks.count; ++i) {
        bool near = false;
        for (int t = 1; t <= level.horizon && !near; ++t) {
            const int step = now - t0 + t - 1;
            const int d = std::max(std::abs(x - tracks.x[i][step]), std::abs(y - tracks.y[i][step]));
            near = float(d) <= std::max(10 + Margin(step + 1), float(reach)) + float(t);
        }
        tracks.near[i] = near;
        if (near) near_order[near_count++] = int16_t(i);
    }
    if (near_count > kMostNear) {
        const int step = now - t0;
        auto away = [&](int i) { return std::max(std::abs(x - tracks.x[i][step]), std::abs(y - tracks.y[i][step])); };
        std::nth_element(near_order, near_order + kMostNear, near_order + near_count,
                         [&](int16_t a, int16_t b) { return away(a) < away(b); });
        for (int k = kMostNear; k < near_count; ++k) tracks.near[near_order[k]] = false;
    }
}

// Whether to lay a mine now, best changed to the plan that goes with it.
bool Mind::WeighMine(int x, int y, int t0, int now, int& best, float best_cost) {
    bool lay = false;
    auto place = [&](Burst& b, int lay_x, int lay_y) {
        const int burst = std::min(now + 1 + kMineLife, SetOff(lay_x, lay_y, -1));
        b.x = int16_t(lay_x);
        b.y = int16_t(lay_y);
        b.b_lo = burst - 1;
        b.b_hi = burst + 1;
        b.weight = 1.0f;
        for (int w = 0; w < 4; ++w) b.reach[w] = int16_t(ShotReach(blocks, w, lay_x, lay_y));
    };
    Burst& b = bursts[burst_count];
    place(b, x + 2, y + 2);
    if (MineValue(t0, b) >= level.mine_value) {
        int with = -1;
        float with_cost = 0;
        for (int p = 0; p < plan_count; ++p) {
            // A mine only adds to a plan's cost.
            if (plan_cost[p] >= best_cost + level.mine_risk) continue;
            place(b, path_x[p][1] + 2, path_y[p][1] + 2);
            float c = PlanCost(p, now, burst_count);
            if (plan_first[p] != held) c += 3;
            if (with < 0 || c < with_cost) {
                with = p;
                with_cost = c;
            }
        }
        if (with >= 0 && with_cost < best_cost + level.mine_risk && with_cost < 300) {
            lay = true;
            best = with;
            place(b, path_x[best][1] + 2, path_y[best][1] + 2);
            own[1] = own[0];
            own[0] = {b.x, b.y, b.b_lo + 1};
        }
    }
    rng.Next();   // the next weighing draws other futures
    return lay;
}

void Mind::Act(std::vector<uint8_t>& out) {
    if (!in_match) {
        Release(out);
        return;
    }
    const int now = frame;
    belief.acting = false;
    auto keep = [&] { held_way[(now + 1) % kRing] = held; };
    // The mine key goes up at the point after it went down: the frame between laid it.
    if (mine_key) {
        out.push_back(uint8_t(kKeys[me][4] | kBreak));
        mine_key = false;
    }
    if (esc_held) return keep();
    const int t0 = now - level.delay;
    if (t0 < 0) return keep();
    for (int t = seen_up_to + 1; t <= t0; ++t) TakeIn(t);
    seen_up_to = std::max(seen_up_to, t0);
    // Not seen for a while: dead, or not in this match (blue in 1p mode).
    if (anchor_frame < 0 || t0 - anchor_frame > 12 || now - anchor_frame >= kRing - 1) {
        Release(out);
        return keep();
    }
    const Sight& s = sights[t0 % kRing];
    BuildMap(s);
    // Where the player is now: the last place seen, moved on by the keys held since.
    int x = anchor_x, y = anchor_y;
    for (int f = anchor_frame + 1; f <= now; ++f) {
        const int way = held_way[f % kRing];
        if (way != kStand) MovePlayer(map, way, x, y);
    }
    BuildTracks(t0, now);
    BuildBursts(t0, now);
    MarkNear(x, y, t0, now);
    MakePlans(x, y);
    int best = 0;
    float best_cost = 0;
    for (int p = 0; p < plan_count; ++p) {
        float c = PlanCost(p, now, -1);
        if (plan_first[p] != held) c += 3;
        plan_cost[p] = c;
        if (p == 0 || c < best_cost) {
            best = p;
            best_cost = c;
        }
    }
    // A mine where the plan's first step leaves the player, if the mine promises enough
    // (weighed once, where the player stands) and some plan still gets away from it.
    const bool lay = !MineDown(now) && burst_count + 1 < kMaxBursts && WeighMine(x, y, t0, now, best, best_cost);
    const int way = plan_first[best];
    belief = {true, now, x, y, MineDown(now), own[0].x, own[0].y, own[0].burst, best_cost, way};
    if (way != held) {
        if (held != kStand) out.push_back(uint8_t(kKeys[me][held] | kBreak));
        if (way != kStand) out.push_back(kKeys[me][way]);
        held = int8_t(way);
    }
    if (lay) {
        out.push_back(kKeys[me][4]);
        mine_key = true;
    }
    keep();
}

}  // namespace bot

Bot::Bot(int player, BotLevel level) : mind_(std::make_unique<bot::Mind>(player, level)) {}
Bot::~Bot() = default;

void Bot::See(const uint8_t* pixels) { mind_->See(pixels); }

void Bot::Heard(const std::vector<uint8_t>& bytes) {
    for (uint8_t b : bytes) {
        if (b == bot::kEscMake) mind_->esc_held = true;
        else if (b == bot::kEscBreak) mind_->esc_held = false;
    }
}

void Bot::Act(std::vector<uint8_t>& bytes) { mind_->Act(bytes); }

int Bot::Delay() const { return mind_->level.delay; }

Bot::Belief Bot::Believes() const { return mind_->belief; }

}  // namespace host
