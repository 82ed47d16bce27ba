#include "shell/results.h"

#include "graphics/font.h"
#include "graphics/video.h"
#include "match/options.h"
#include "match/state.h"
#include "platform/console.h"
#include "shell/menu.h"
#include "shell/settings.h"
#include "sound/cues.h"

namespace {

constexpr int16_t ResultsX = 132;

void DrawKills(int16_t y, int16_t kills) {
    TextX = ResultsX;
    TextY = y;
    DrawNumber(kills);
    DrawText(" kills");
}

void DrawOutcome() {
    // A match that ends with both players alive (Esc) or both dead is drawn.
    if (Match.Players[Blue].Death != 0 && Match.Players[Red].Death == 0) {
        DrawText(RedName.View());
        DrawText(" wins");
    } else if (Match.Players[Blue].Death == 0 && Match.Players[Red].Death != 0) {
        DrawText(BlueName.View());
        DrawText(" wins");
    } else {
        DrawText("drawn match");
    }
}

// The high-score step at the current text position.
void EnterHighScore(std::string_view name, int16_t kills, bool may_take_third) {
    if (UpdateHighScores(name, kills, may_take_third)) DrawText("highscore!");
}

void WaitForEnter() {
    for (;;) {
        const uint8_t key = pc::ReadKey();
        if (key == KeyEnter || pc::CloseRequested()) return;
    }
}

}  // namespace

bool UpdateHighScores(std::string_view name, int16_t kills, bool may_take_third) {
    HighScoreEntry entered;
    entered.Name = name;
    entered.Kills = kills;
    if (kills > HighScores[0].Kills) {
        HighScores[2] = HighScores[1];
        HighScores[1] = HighScores[0];
        HighScores[0] = entered;
        return true;
    }
    if (kills > HighScores[1].Kills) {
        HighScores[2] = HighScores[1];
        HighScores[1] = entered;
        return true;
    }
    if (kills > HighScores[2].Kills && may_take_third) {
        HighScores[2] = entered;
        return true;
    }
    return false;
}

void ShowResults() {
    FillBox(PanelLeft, 0, PanelRight, ScreenHeight - 1, PanelColour);
    DrawTitlePictures();
    DrawTextAt(ResultsX, 58, "game results");
    TextX = ResultsX;
    TextY = 68;
    if (GameMode != OnePlayerMode) DrawOutcome();

    DrawTextAt(ResultsX, 88, RedName.View());
    DrawKills(98, Match.Players[Red].Kills);
    TextX = ResultsX;
    TextY = 108;
    // The red player goes first, on the table as it was before the match. A third place
    // he would lose to the blue player's step anyway is not marked.
    EnterHighScore(RedName.View(), Match.Players[Red].Kills, Match.Players[Red].Kills >= Match.Players[Blue].Kills);

    if (GameMode != OnePlayerMode) {
        DrawTextAt(ResultsX, 128, BlueName.View());
        DrawKills(138, Match.Players[Blue].Kills);
        TextX = ResultsX;
        TextY = 148;
        EnterHighScore(BlueName.View(), Match.Players[Blue].Kills, true);
    }
    ShowScreen();

    // A closed window ends the wait; the results are in the table already.
    WaitForEnter();
    PlayCue(MenuSound, MenuTag);
    DrawMenuScreen();
    ShowScreen();
}
