// What the web host asks of its page (page.js): the picture, the sound, the keys and pads,
// the clock, the saves. The page keeps its state in the `korvelt` object on the window,
// where a person's browser tools and the tests read it too.
#pragma once
#include <cstdint>
#include <string>

namespace host::page {

// Milliseconds since the page began loading (performance.now()).
double NowMs();
// Hands the browser its turn for ms milliseconds (0: just a turn): it draws, runs its
// events and timers, and the program carries on from here.
void Sleep(uint32_t ms);
// The picture: width x height RGBA pixels.
void Present(const uint8_t* rgba, int width, int height);
// A message over the picture ("paused"), "" for none.
void ShowNote(const char* text);
// A frame was shown: its number, and its frame log line when the page keeps the log ("").
void Frame(uint32_t number, const char* line);
// The card's output: mono 16-bit samples at rate_hz, dropped while no sound plays (not
// started yet, or no sound device at all).
void Sound(const int16_t* samples, uint32_t count, uint32_t rate_hz, bool sixteen_bit);
// The sound stands still (pause) or goes on.
void HoldSound(bool held);
void ToggleFullScreen();
// The page is hidden (another tab, a minimised window).
bool Hidden();
// The page lost the keyboard since the last call.
bool LostFocus();

// The next key event the page holds: false when there is none.
struct KeyEvent {
    std::string code;
    bool down = false, repeat = false, alt = false;
};
bool NextKey(KeyEvent& event);

// Pads: how many the page reads; each reading fills `buttons` (17 entries, 0/1) and
// axes (stick x, stick y, trigger); false when pad `index` is not connected.
int PadCount();
bool ReadPad(int index, uint8_t* buttons, double* axes);

// The saves: the browser's store (page.js) is laid under dir and read, or written back
// from dir; Synced tells that the last one is done.
void MountSaves(const char* dir);
void SyncSaves(bool load);
bool SavesSynced();

// The settings the page was opened with (window.korveltSettings): the input script's text,
// "" for none; whether to keep the frame log.
std::string ScriptText();
bool KeepFrameLog();

// The program ended with this code.
void Ended(int code);

}  // namespace host::page
