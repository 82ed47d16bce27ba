/*
 * Carries calls between the C++ host and the page's JavaScript. Each host::page function wraps one
 * EM_JS function, where pointers arrive as byte addresses into the program's memory, texts as
 * UTF-8 and flags as integers. Key events and the script's text come back through buffers the C++
 * side provides.
 */
#include "host/web/page_bridge.h"

#include <emscripten.h>

// Each function is a few lines of JavaScript over the page's `korvelt` object (page.js).
// NOLINTBEGIN
EM_JS(double, korvelt_now_ms, (), { return performance.now(); });
// The page gets a view of the program's own memory, not a copy, four bytes to a pixel.
EM_JS(void, korvelt_present, (const uint8_t* rgba, int width, int height),
      { korvelt.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height); });
EM_JS(void, korvelt_show_note, (const char* text), { korvelt.showNote(UTF8ToString(text)); });
EM_JS(void, korvelt_frame, (uint32_t number, const char* line), { korvelt.frame(number, UTF8ToString(line)); });
// HEAP16 is indexed in 16-bit units, so the byte address is halved: 100 samples at address 1000
// are elements 500 to 599.
EM_JS(void, korvelt_sound, (const int16_t* samples, uint32_t count, uint32_t rate, int sixteen), {
    korvelt.sound.play(HEAP16.subarray(samples >> 1, (samples >> 1) + count), rate, sixteen != 0);
});
EM_JS(void, korvelt_hold_sound, (int held), { korvelt.sound.hold(held != 0); });
EM_JS(void, korvelt_toggle_full_screen, (), { korvelt.toggleFullScreen(); });
EM_JS(int, korvelt_hidden, (), { return document.hidden ? 1 : 0; });
// Reading clears the mark, so one loss of focus is told once.
EM_JS(int, korvelt_lost_focus, (), {
    const lost = korvelt.lostFocus;
    korvelt.lostFocus = false;
    return lost ? 1 : 0;
});
// Takes the oldest event off the page's queue. The flags are bits: 1 down, 2 repeat, 4 alt, so a
// first press with Alt held gives 5. NextKey unpacks the same bits.
EM_JS(int, korvelt_next_key, (char* code, int size, int* flags), {
    const event = korvelt.keys.shift();
    if (event === undefined) return 0;
    stringToUTF8(event.code, code, size);
    HEAP32[flags >> 2] = (event.down ? 1 : 0) | (event.repeat ? 2 : 0) | (event.alt ? 4 : 0);
    return 1;
});
EM_JS(int, korvelt_pad_count, (), { return korvelt.pads().length; });
// Buttons are one byte each and axes 8-byte doubles, hence the shift by 3. Inputs the pad lacks
// read as 0. A pad that is gone leaves both buffers untouched, so the caller clears them first.
EM_JS(int, korvelt_read_pad, (int index, uint8_t* buttons, double* axes), {
    const pad = korvelt.pads()[index];
    if (!pad || !pad.connected) return 0;
    for (let i = 0; i < 17; ++i) HEAPU8[buttons + i] = pad.buttons[i] && pad.buttons[i].pressed ? 1 : 0;
    HEAPF64[axes >> 3] = pad.axes.length > 0 ? pad.axes[0] : 0;
    HEAPF64[(axes >> 3) + 1] = pad.axes.length > 1 ? pad.axes[1] : 0;
    HEAPF64[(axes >> 3) + 2] = pad.buttons[7] ? pad.buttons[7].value : 0;
    return 1;
});
EM_JS(void, korvelt_mount_saves, (const char* dir), { korvelt.saves.mount(UTF8ToString(dir)); });
EM_JS(void, korvelt_sync_saves, (int load), { korvelt.saves.sync(load != 0); });
EM_JS(int, korvelt_saves_synced, (), { return korvelt.saves.busy ? 0 : 1; });
// The size counts the closing zero: "abc" gives 4, an empty script 1, and no script 0.
EM_JS(int, korvelt_script_size, (), {
    const script = (window.korveltSettings || {}).script;
    return typeof script === "string" ? lengthBytesUTF8(script) + 1 : 0;
});
EM_JS(void, korvelt_script_text, (char* text, int size),
      { stringToUTF8(window.korveltSettings.script, text, size); });
EM_JS(int, korvelt_keep_frame_log, (), { return (window.korveltSettings || {}).frameLog ? 1 : 0; });
EM_JS(void, korvelt_ended, (int code), { korvelt.ended(code); });
// NOLINTEND

namespace host::page {

double NowMs() { return korvelt_now_ms(); }
// emscripten_sleep suspends the C++ stack and returns to the browser's event loop, so page state
// such as the key queue can change across this call.
void Sleep(uint32_t ms) { emscripten_sleep(ms); }
void Present(const uint8_t* rgba, int width, int height) { korvelt_present(rgba, width, height); }
void ShowNote(const char* text) { korvelt_show_note(text); }
void Frame(uint32_t number, const char* line) { korvelt_frame(number, line); }
void Sound(const int16_t* samples, uint32_t count, uint32_t rate_hz, bool sixteen_bit) {
    korvelt_sound(samples, count, rate_hz, sixteen_bit ? 1 : 0);
}
void HoldSound(bool held) { korvelt_hold_sound(held ? 1 : 0); }
void ToggleFullScreen() { korvelt_toggle_full_screen(); }
bool Hidden() { return korvelt_hidden() != 0; }
bool LostFocus() { return korvelt_lost_focus() != 0; }

bool NextKey(KeyEvent& event) {
    // A code is cut to 63 bytes and a closing zero. With no event waiting, the caller's event
    // stays as it was.
    char code[64];
    int flags = 0;
    if (korvelt_next_key(code, sizeof code, &flags) == 0) return false;
    event.code = code;
    event.down = (flags & 1) != 0;
    event.repeat = (flags & 2) != 0;
    event.alt = (flags & 4) != 0;
    return true;
}

int PadCount() { return korvelt_pad_count(); }
bool ReadPad(int index, uint8_t* buttons, double* axes) { return korvelt_read_pad(index, buttons, axes) != 0; }

void MountSaves(const char* dir) { korvelt_mount_saves(dir); }
void SyncSaves(bool load) { korvelt_sync_saves(load ? 1 : 0); }
// The page's scripts cannot run while C++ code does, so a loop waiting for this has to call Sleep
// between looks.
bool SavesSynced() { return korvelt_saves_synced() != 0; }

std::string ScriptText() {
    const int size = korvelt_script_size();
    if (size <= 0) return {};
    std::string text(size_t(size), '\0');
    korvelt_script_text(text.data(), size);
    // stringToUTF8 needed room for its closing zero; the string drops it again, 4 bytes becoming
    // the 3 of "abc".
    text.resize(size_t(size - 1));
    return text;
}
bool KeepFrameLog() { return korvelt_keep_frame_log() != 0; }
void Ended(int code) { korvelt_ended(code); }

}  // namespace host::page
