// Reading text back out of shots of the text screen, for the hosts' tests.
#pragma once
#include <string>
#include <vector>

#include "host/session/console_font.h"
#include "support/test_support.h"

namespace hosttest {

// The text rows of a 640x400 shot, read back through the font: one string per row.
inline std::vector<std::string> ReadTextShot(const support::Png& png) {
    const host::ConsoleFont& font = host::TextFont();
    std::vector<std::string> rows;
    for (int row = 0; row < 25; ++row) {
        std::string text;
        for (int column = 0; column < 80; ++column) {
            char found = '?';
            for (int ch = 32; ch < 127 && found == '?'; ++ch) {
                bool same = true;
                for (int y = 0; y < 16 && same; ++y) {
                    for (int x = 0; x < 8 && same; ++x) {
                        const bool on = (font.glyphs[size_t(ch)][size_t(y)] & (0x80 >> x)) != 0;
                        same = png.IndexAt(column * 8 + x, row * 16 + y) == (on ? 7 : 0);
                    }
                }
                if (same) found = char(ch);
            }
            text += found;
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        rows.push_back(text);
    }
    return rows;
}

}  // namespace hosttest
