// The page's keyboard: keys by the physical place the browser reports them at
// (KeyboardEvent.code), so both players' keys sit where they do on a PC whatever the
// layout, turned into the PC keyboard's set-1 bytes. The window's own keys keep their
// meaning here: F11 and Alt+Enter for full screen, Pause to freeze the game; they never
// reach the game.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/settings/keys.h"

namespace host {

enum class PageAction : uint8_t { FullScreen, Pause };

// The PC key at a KeyboardEvent.code ("KeyW", "ArrowUp", "ControlRight"), or none.
std::optional<KeyCode> PageKey(std::string_view code);

class PageKeyboard {
public:
    // A key went down or up. A host key answers its action and nothing reaches the PC,
    // its release neither; while paused only host keys count. Repeats are the browser's
    // and are left out: the PC keyboard makes its own.
    std::optional<PageAction> Event(std::string_view code, bool down, bool repeat, bool alt,
                                    bool paused);
    // Every key held goes up (the page lost the keyboard: another tab, another window).
    void ReleaseAll();
    // The bytes gathered since the last call.
    std::vector<uint8_t> TakeBytes();

private:
    struct Held {
        std::string code;
        KeyCode key;
    };
    std::vector<Held> held_;
    std::vector<std::string> swallowed_;   // host keys down, whose release is theirs too
    std::vector<uint8_t> pending_;
};

}  // namespace host
