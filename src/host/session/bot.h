// The computer player: it plays one colour from the pictures the session shows, each seen
// some frames late as a person's eyes would, and presses and releases that player's keys
// through the session's input, so that recordings, frame logs and replays hold them as they
// would a person's. It never reads the game's memory: what it knows of the game is what the
// picture shows and which keys it pressed itself.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/session/bot_sight.h"
#include "host/settings/bot_choice.h"

namespace host {

namespace bot {
struct Mind;
}

class Bot {
public:
    Bot(int player, BotLevel level);
    ~Bot();
    Bot(const Bot&) = delete;
    Bot& operator=(const Bot&) = delete;

    // A frame was shown (pixels: kPixels palette indices), or a text screen (nullptr).
    void See(const uint8_t* pixels);
    // Key bytes that reached the keyboard from elsewhere (the person, a script): while Esc is
    // held the bot presses nothing, so that the match sees the Esc and ends.
    void Heard(const std::vector<uint8_t>& bytes);
    // The input point after a frame: the bytes to hand to the keyboard now (appended).
    void Act(std::vector<uint8_t>& bytes);

    // The frames a picture waits before the bot acts on it.
    int Delay() const;

    // What the bot made of the last point it acted at, for tests: where it takes its player
    // to be after that frame, its mine as it knows it, and the plan it chose.
    struct Belief {
        bool acting = false;
        int frame = -1;         // the match's frame, from 0 at its first picture
        int x = 0, y = 0;
        bool mine = false;
        int mine_x = 0, mine_y = 0, mine_burst = 0;
        float cost = 0;
        int way = -1;           // the way it holds: 0 up, 1 down, 2 left, 3 right, -1 none
    };
    Belief Believes() const;

private:
    std::unique_ptr<bot::Mind> mind_;
};

}  // namespace host
