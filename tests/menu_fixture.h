// A game directory for the menu's end-to-end tests: the built game with small fixture
// maps, sprites, pictures, settings and high scores in place of the installed ones, an
// input script builder that counts the frames each key value shows, and pixel checks on
// the shots.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace menu_test {

constexpr int kPanel = 21;
constexpr int kFrame = 14;
constexpr int kText = 7;
constexpr int kFloor = 145;
constexpr int kBlock = 25;
constexpr int kBlue = 9;       // the blue player's fixture sprite
constexpr int kRed = 4;        // the red player's
constexpr int kTitle = 40;     // the fixture pictures' colours
constexpr int kZelvo = 41;

struct Settings {
    std::string map = "ALPHA.MAP";
    int mode = 0;
    std::string red = "redman";
    std::string blue = "blueman";
    int speed = 40;
    int rate = 240;
};

inline std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Key values per key: a plain key shows one frame in the menu loop, an extended one two.
inline int ValuesOf(const std::string& key) {
    static const char* const extended[] = {"Up", "Down", "Left", "Right"};
    for (const char* e : extended) {
        if (key == e) return 2;
    }
    return 1;
}

class Script {
public:
    // The key at the "Press any key..." prompt; the first menu screen follows.
    Script() { text_ = "tap Enter\nframes 1\n"; }
    explicit Script(const std::string& prompt_key, int frames) {
        text_ = "tap " + prompt_key + "\nframes " + std::to_string(frames) + "\n";
    }
    // A key in the menu loop, waiting until each of its values has been shown.
    Script& Key(const std::string& key, int times = 1) {
        for (int i = 0; i < times; ++i) text_ += "tap " + key + "\nframes " + std::to_string(ValuesOf(key)) + "\n";
        return *this;
    }
    // A key whose values show this many frames (name entry, ignored keys: 0).
    Script& KeyShowing(const std::string& key, int frames) {
        text_ += "tap " + key + "\n";
        if (frames > 0) text_ += "frames " + std::to_string(frames) + "\n";
        return *this;
    }
    // Typed text (Shift around capitals), then a wait for this many frames.
    Script& Type(const std::string& text, int frames) {
        text_ += "type " + text + "\n";
        if (frames > 0) text_ += "frames " + std::to_string(frames) + "\n";
        return *this;
    }
    Script& Raw(const std::string& line) {
        text_ += line + "\n";
        return *this;
    }
    Script& Shot(const std::string& path) { return Raw("shot " + path); }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

class Game {
public:
    Game() {
        support::CopyBuiltGame(dir_);
        Replace("gfx", "blocco.imm", FullSprite(kBlock));
        Replace("gfx", "p1dex1.imm", FullSprite(kBlue));
        Replace("gfx", "p2sin1.imm", FullSprite(kRed));
        Replace("", "title.dat", "0 0 40\r\n10 5 40\r\n");
        Replace("", "zelvo.dat", "0 0 41\r\n20 3 41\r\n");
        SetMaps({{"ALPHA.MAP", "5 7\r\n"}, {"BRAVO.MAP", "6 8\r\n"}, {"CHARLIE.MAP", "7 9\r\n"}});
        WriteSettings(Settings());
        WriteHighScores({{"ace", 10}, {"bob", 5}, {"cid", 3}});
    }

    const support::TempDir& dir() const { return dir_; }
    std::string Path(const std::string& name) const { return dir_.path() + "/" + name; }

    void SetMaps(const std::vector<std::pair<std::string, std::string>>& maps) {
        std::filesystem::path maps_dir = std::filesystem::path(dir_.path()) / "maps";
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
            if (Lower(entry.path().filename().string()) == "maps") std::filesystem::remove_all(entry.path());
        }
        for (const auto& [name, content] : maps) dir_.Write("maps/" + name, content);
    }

    // The map files in the order the directory lists them.
    std::vector<std::string> MapsInDirectoryOrder() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(dir_.path()) / "maps")) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    void WriteSettings(const Settings& s) {
        Replace("", "options.dat",
                s.map + "\r\n" + std::to_string(s.mode) + "\r\n" + s.red + "\r\n" + s.blue + "\r\n" +
                    std::to_string(s.speed) + "\r\n" + std::to_string(s.rate) + "\r\n");
    }

    void WriteHighScores(const std::vector<std::pair<std::string, int>>& rows) {
        std::string text;
        for (const auto& [name, kills] : rows) text += name + "\r\n" + std::to_string(kills) + "\r\n";
        Replace("", "highscr.dat", text);
    }

    std::vector<std::string> SettingsLines() const { return Lines(dir_.Read("options.dat")); }

    support::RunResult Run(const Script& script) const {
        return support::RunHeadless(dir_.path(), script.Text(), {{"KORVELT_CARD", "none"}});
    }

    support::Png LoadShot(const std::string& name) const {
        support::Png png;
        EXPECT_TRUE(png.Load(Path(name))) << "no shot " << name;
        return png;
    }

    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        size_t start = 0;
        for (;;) {
            const size_t end = text.find("\r\n", start);
            if (end == std::string::npos) break;
            lines.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        return lines;
    }

private:
    // Writes dir/sub/name in place of any file of that name in another case.
    void Replace(const std::string& sub, const std::string& name, const std::string& content) {
        const std::filesystem::path where = sub.empty() ? std::filesystem::path(dir_.path())
                                                        : std::filesystem::path(dir_.path()) / sub;
        if (std::filesystem::exists(where)) {
            for (const auto& entry : std::filesystem::directory_iterator(where)) {
                if (Lower(entry.path().filename().string()) == name) std::filesystem::remove(entry.path());
            }
        }
        dir_.Write(sub.empty() ? name : sub + "/" + name, content);
    }

    static std::string FullSprite(int colour) {
        std::string text;
        for (int x = 0; x < 10; ++x) {
            for (int y = 0; y < 10; ++y) text += std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(colour) + "\r\n";
        }
        return text;
    }

    support::TempDir dir_;
};

// A run that ended through the menu's exit.
inline void ExpectCleanExit(const support::RunResult& run) { EXPECT_EQ(run.exit_code, 0) << run.err; }

// Checks of what a shot shows.
inline int At(const support::Png& png, int x, int y) { return png.IndexAt(x, y); }

// One row of a glyph, "#" text and "." background, as in the font's table.
inline void ExpectGlyphRow(const support::Png& png, int x, int y, const std::string& row, int background = kPanel) {
    for (size_t i = 0; i < row.size(); ++i) {
        EXPECT_EQ(At(png, x + int(i), y), row[i] == '#' ? kText : background)
            << "glyph row \"" << row << "\" at (" << x << ", " << y << "), column " << i;
    }
}

inline bool FrameAt(const support::Png& png, int y) {
    for (int x = 129; x <= 190; ++x) {
        if (At(png, x, y) != kFrame || At(png, x, y + 10) != kFrame) return false;
    }
    for (int row = y; row < y + 10; ++row) {
        if (At(png, 129, row) != kFrame || At(png, 190, row) != kFrame) return false;
    }
    return true;
}

// The row of the frame's top edge among the candidates, or -1 when none or several.
inline int FrameRow(const support::Png& png, std::initializer_list<int> rows) {
    int found = -1;
    for (int y : rows) {
        if (FrameAt(png, y)) {
            if (found != -1) return -1;
            found = y;
        }
    }
    return found;
}

inline int MenuFrameRow(const support::Png& png) { return FrameRow(png, {58, 68, 78, 88}); }
inline int OptionsFrameRow(const support::Png& png) { return FrameRow(png, {58, 78, 98, 118, 138}); }

// True when the band x1..x2, y..y+4 holds only the panel colour.
inline bool BandEmpty(const support::Png& png, int x1, int x2, int y) {
    for (int row = y; row < y + 5; ++row) {
        for (int x = x1; x <= x2; ++x) {
            if (At(png, x, row) != kPanel) return false;
        }
    }
    return true;
}

}  // namespace menu_test
