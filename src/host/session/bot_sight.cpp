#include "host/session/bot_sight.h"

#include <array>

namespace host::bot {

namespace {

// Colours that only one kind of sprite shows, and where they sit in its pictures.
constexpr uint8_t kBlueShine = 78;    // the blue helmet's shine: (2,1) (3,1) (2,2), facing left (6,1) (7,1) (7,2)
constexpr uint8_t kRedShine = 64;     // the red helmet's, at the same places
constexpr uint8_t kInsectShine = 43;  // two pixels of the shell's middle, laid by the way it heads
constexpr uint8_t kInsectHead = 6;
constexpr uint8_t kNest = 106;        // a young square's four corners
constexpr uint8_t kNestInside = 107;
constexpr uint8_t kRipeCorners[3] = {34, 35, 36};   // the corners of the last three pictures
constexpr uint8_t kMineGlint = 12;    // the mine's lamp glint at (2,2)
constexpr uint8_t kMineRim = 30;      // the lit rim: (1,0) to (4,0) and (0,1) to (0,4)
constexpr uint8_t kShotSmoke = 112;   // one pixel of a shot's tail (also the red suit's shadow)
constexpr uint8_t kShotTail = 40;     // two pixels beside the smoke, towards the flame
constexpr uint8_t kPanel = 21;        // the menus' panel
constexpr uint8_t kBlockEdge = 25;
constexpr uint8_t kBlockColours[] = {20, 21, 23, 25, 26, 27, 28, 29};

enum Mark : uint8_t { kNothing, kBlue, kRed, kShine, kCorner, kGlint, kRim, kSmoke };

constexpr std::array<uint8_t, 256> MakeMarks() {
    std::array<uint8_t, 256> marks{};
    marks[kBlueShine] = kBlue;
    marks[kRedShine] = kRed;
    marks[kInsectShine] = kShine;
    marks[kNest] = kCorner;
    for (uint8_t c : kRipeCorners) marks[c] = kCorner;
    marks[kMineGlint] = kGlint;
    marks[kMineRim] = kRim;
    marks[kShotSmoke] = kSmoke;
    return marks;
}
constexpr std::array<uint8_t, 256> kMarks = MakeMarks();

struct Picture {
    const uint8_t* pixels;
    // A pixel, or 0 (no sprite colour) outside the screen.
    uint8_t At(int x, int y) const {
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return 0;
        return pixels[y * kWidth + x];
    }
};

bool IsBlock(uint8_t colour) {
    for (uint8_t c : kBlockColours) {
        if (c == colour) return true;
    }
    return false;
}

// A player's helmet shine at (x, y), its first pixel in reading order: the box's corner.
bool PlayerAt(const Picture& p, int x, int y, uint8_t shine, int16_t& px, int16_t& py) {
    if (p.At(x + 1, y) != shine) return false;
    if (p.At(x, y + 1) == shine) {
        px = int16_t(x - 2);
    } else if (p.At(x + 1, y + 1) == shine) {
        px = int16_t(x - 6);
    } else {
        return false;
    }
    py = int16_t(y - 1);
    return true;
}

void AddInsect(const Picture& p, int x, int y, Sight& s) {
    if (p.At(x - 1, y) == kInsectShine || p.At(x, y - 1) == kInsectShine) return;
    if (s.insect_count >= kMaxInsects) return;
    SeenThing& t = s.insects[s.insect_count];
    // Two of the head's pixels for each way: another insect may hide one, or show a head
    // where this one's would be; the way with more of them is taken.
    auto head = [&](int ax, int ay, int bx, int by) {
        return int(p.At(x + ax, y + ay) == kInsectHead) + int(p.At(x + bx, y + by) == kInsectHead);
    };
    if (p.At(x + 1, y) == kInsectShine) {
        // Across: heading right, the shine at (4,4); heading left, at (4,5).
        const int right = head(4, 0, 5, 1), left = head(-4, -1, -3, 0);
        if (right > left) {
            t = {int16_t(x - 4), int16_t(y - 4), kRight, 0};
        } else if (left > right) {
            t = {int16_t(x - 4), int16_t(y - 5), kLeft, 0};
        } else {
            t = {int16_t(x - 4), int16_t(y - 4), kNoWay, 0};   // to a pixel
        }
    } else if (p.At(x, y + 1) == kInsectShine) {
        // Along: heading up, the shine at (4,4); heading down, at (5,4).
        const int up = head(0, -4, 1, -3), down = head(0, 4, -1, 5);
        if (up > down) {
            t = {int16_t(x - 4), int16_t(y - 4), kUp, 0};
        } else if (down > up) {
            t = {int16_t(x - 5), int16_t(y - 4), kDown, 0};
        } else {
            t = {int16_t(x - 4), int16_t(y - 4), kNoWay, 0};   // to a pixel
        }
    } else {
        return;   // half hidden: the pair is not whole
    }
    ++s.insect_count;
}

void AddSquare(const Picture& p, int x, int y, uint8_t colour, Sight& s) {
    if (p.At(x + 9, y) != colour || p.At(x, y + 9) != colour || p.At(x + 9, y + 9) != colour) return;
    if (s.square_count >= kMaxSquares) return;
    uint8_t stage = 1;
    if (colour == kNest) {
        // The second picture's nest reaches the edges beside the corners.
        const bool grown = p.At(x + 1, y) == kNestInside || p.At(x + 8, y) == kNestInside ||
                           p.At(x, y + 1) == kNestInside || p.At(x + 9, y + 1) == kNestInside;
        stage = grown ? 2 : 1;
    }
    else {
        stage = uint8_t(3 + (colour - kRipeCorners[0]));
    }
    s.squares[s.square_count++] = {int16_t(x), int16_t(y), kNoWay, stage};
}

void AddMine(int16_t x, int16_t y, Sight& s) {
    for (int i = 0; i < s.mine_count; ++i) {
        if (s.mines[i].x == x && s.mines[i].y == y) return;
    }
    if (s.mine_count < kMaxMines) s.mines[s.mine_count++] = {x, y, kNoWay, 0};
}

// The smoke pixel's place and its tail's two pixels tell the shot's way.
void AddShot(const Picture& p, int x, int y, Sight& s) {
    if (s.player_seen[1] && x >= s.player_x[1] && x < s.player_x[1] + kBox && y >= s.player_y[1] &&
        y < s.player_y[1] + kBox)
        return;   // the red suit's shadow
    if (s.shot_count >= kMaxShots) return;
    SeenThing& t = s.shots[s.shot_count];
    if (p.At(x, y - 1) == kShotTail && p.At(x + 1, y - 1) == kShotTail) {
        t = {int16_t(x - 2), int16_t(y - 5), kUp, 0};
    } else if (p.At(x, y + 1) == kShotTail && p.At(x - 1, y + 1) == kShotTail) {
        t = {int16_t(x - 3), int16_t(y), kDown, 0};
    } else if (p.At(x + 1, y) == kShotTail && p.At(x + 1, y + 1) == kShotTail) {
        t = {int16_t(x), int16_t(y - 2), kRight, 0};
    } else if (p.At(x - 1, y) == kShotTail && p.At(x - 1, y - 1) == kShotTail) {
        t = {int16_t(x - 5), int16_t(y - 3), kLeft, 0};
    } else {
        return;
    }
    ++s.shot_count;
}

}  // namespace

bool MatchPicture(const uint8_t* pixels) {
    const Picture p{pixels};
    return !(p.At(125, 1) == kPanel && p.At(160, 1) == kPanel && p.At(195, 1) == kPanel);
}

void Look(const uint8_t* pixels, Sight& s) {
    const Picture p{pixels};
    s.match = MatchPicture(pixels);
    s.split = true;
    for (int y = 15; y < 190; y += 10) {
        if (!IsBlock(p.At(150, y)) || !IsBlock(p.At(169, y))) s.split = false;
    }
    s.player_seen[0] = s.player_seen[1] = false;
    s.insect_count = s.square_count = s.mine_count = s.shot_count = 0;
    // Smoke pixels wait for the red player's place, which a later row may give.
    constexpr int kMaxSmoke = 96;
    int smoke_x[kMaxSmoke], smoke_y[kMaxSmoke];
    int smoke = 0;
    for (int y = 0; y < kHeight; ++y) {
        const uint8_t* row = pixels + y * kWidth;
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t mark = kMarks[row[x]];
            if (mark == kNothing) continue;
            switch (mark) {
                case kBlue:
                case kRed: {
                    const int who = mark == kBlue ? 0 : 1;
                    if (!s.player_seen[who] &&
                        PlayerAt(p, x, y, row[x], s.player_x[who], s.player_y[who]))
                        s.player_seen[who] = true;
                    break;
                }
                case kShine: AddInsect(p, x, y, s); break;
                case kCorner: AddSquare(p, x, y, row[x], s); break;
                case kGlint: AddMine(int16_t(x - 2), int16_t(y - 2), s); break;
                case kRim:
                    if (p.At(x - 1, y) != kMineRim && p.At(x - 1, y + 1) == kMineRim && p.At(x + 3, y) == kMineRim)
                        AddMine(int16_t(x - 1), int16_t(y), s);
                    break;
                case kSmoke:
                    if (smoke < kMaxSmoke) {
                        smoke_x[smoke] = x;
                        smoke_y[smoke++] = y;
                    }
                    break;
                default: break;
            }
        }
    }
    for (int i = 0; i < smoke; ++i) AddShot(p, smoke_x[i], smoke_y[i], s);
}

void LookAtBlocks(const uint8_t* pixels, uint8_t* passages) {
    for (int i = 0; i < kPixels; ++i) {
        const uint8_t c = pixels[i];
        passages[i] = c == kBlockEdge ? kEdge : IsBlock(c) ? kSolid : kFloor;
    }
}

}  // namespace host::bot
