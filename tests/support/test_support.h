// Shared test fixtures: a booted virtual PC with a fake host and a temporary game
// directory, and a runner for the real binary in headless mode.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "game_files.h"
#include "platform/host.h"
#include "platform/machine.h"

namespace support {

// The game's files as main.cpp hands them to the host.
inline host::GameFiles KorveltFiles() { return ::KorveltFiles(); }

// A UDP port on the loopback address held by a socket of the test's own for as long as the
// object lives: a port in use, for the network's faults.
class TakenUdpPort {
public:
    TakenUdpPort();
    ~TakenUdpPort();
    TakenUdpPort(const TakenUdpPort&) = delete;
    TakenUdpPort& operator=(const TakenUdpPort&) = delete;
    uint16_t port() const { return port_; }   // 0 when no socket could be bound

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// A temporary directory, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    // Writes a file (relative path with '/' separators; directories are made).
    void Write(const std::string& relative, const std::string& bytes) const;
    std::string Read(const std::string& relative) const;
    bool Exists(const std::string& relative) const;

private:
    std::string path_;
};

// A host with a virtual clock. Key bytes queued with Queue() go to the keyboard
// controller at the next input point; a key wait with nothing queued ends the program as
// an exhausted script does (exit 255).
class FakeHost : public pc::Host {
public:
    uint64_t now_us = 0;                   // advanced by Delay
    uint32_t time_of_day_hundredths = 0;   // the time of day at now_us = 0
    uint32_t delays_ms = 0;                // total of every Delay
    std::deque<uint8_t> pending_keys;
    std::vector<uint32_t> frame_crcs;      // CRC-32 of each frame shown
    std::vector<int16_t> audio;            // every sample the card produced
    uint32_t audio_rate_hz = 0;
    bool takes_audio = true;               // the answer to TakesAudio
    int input_points = 0;
    std::vector<pc::InputPointKind> point_kinds;   // of every input point, in order
    pc::DisplayView display;               // the last view the PC gave
    int display_changes = 0;
    int ended_with = -1;

    void Queue(std::initializer_list<uint8_t> bytes);
    void QueueKey(uint8_t make_code);      // make then break (make | 80h)

    uint64_t NowMicros() override;
    uint32_t TimeOfDayHundredths() override;
    void Delay(uint32_t ms) override;
    void InputPoint(pc::InputPointKind kind) override;
    void FrameShown(const pc::DisplayView& view, uint32_t frame_number) override;
    void DisplayChanged(const pc::DisplayView& view) override;
    void AudioOut(const pc::AudioBlock& block) override;
    bool TakesAudio() override { return takes_audio; }
    void ProgramEnding(int code) override { ended_with = code; }
};

// Boots a PC on a FakeHost over a fresh temporary game directory; shuts it down after.
// The default config has no sound card and no XMS driver; tests that want them set it.
class Machine {
public:
    explicit Machine(pc::MachineConfig config = Quiet());
    ~Machine();
    static pc::MachineConfig Quiet();

    TempDir dir;
    FakeHost host;
};

// Runs body (a call into game code) and returns the exit code it ended with, or -1 when
// it returned normally. Standard error text of a run-time error is kept in last_stderr.
int ExitCodeOf(void (*body)());
extern std::string last_stderr;

// Every regular file under dir (names relative to it) with its bytes: a folder's state, to
// compare before and after.
std::map<std::string, std::string> FilesUnder(const std::string& dir);

// The built game's data directory (sprites, pictures, maps, sound, settings) and a copy
// of it into dir, for end-to-end tests.
std::string BuiltGameDir();
void CopyBuiltGame(const TempDir& dir);

// Starts the real binary in the game directory. Its environment is this one without the
// KORVELT_ settings and BLASTER, with env on top; its standard output and error go to the
// two files. KORVELT_CONFIG is none unless env names a config file. Returns the child's pid,
// or -1 when it cannot fork; the caller waits for it.
pid_t StartBinary(const std::string& game_dir, const std::map<std::string, std::string>& env,
                  const std::string& out_path = "/dev/null",
                  const std::string& err_path = "/dev/null");

// Starts any program (looked up on PATH) in dir, its environment made as StartBinary's.
pid_t StartProgram(const std::string& dir, const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& env,
                   const std::string& out_path = "/dev/null",
                   const std::string& err_path = "/dev/null");

// The real binary, headless, with a script (written to a temporary file). The settings
// KORVELT_VIDEO=none, KORVELT_DIR and KORVELT_INPUT are set, every other KORVELT_ variable
// and BLASTER are removed, then env is applied on top. A run that outlives
// kRunTimeoutSeconds is killed and fails the test.
constexpr int kRunTimeoutSeconds = 120;
struct RunResult {
    int exit_code = -1;
    std::string out;   // standard output
    std::string err;   // standard error
    long max_rss_kb = 0;   // the child's peak resident set size
};
RunResult RunHeadless(const std::string& game_dir, const std::string& script,
                      const std::map<std::string, std::string>& env = {});

// The peak memory a plain headless session stays under: about 15 MB; under the address
// sanitizer, its shadow memory and quarantine take about three times that.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kPlainSessionKb = 120 * 1024;
#else
constexpr long kPlainSessionKb = 40 * 1024;
#endif

// Waits for a child started by StartBinary or StartProgram and reads the two files it wrote
// to; one that outlives timeout_seconds is killed and fails the test. A child ended by a
// signal has 128 + its number as exit code.
RunResult WaitForRun(pid_t child, const std::string& out_path, const std::string& err_path,
                     int timeout_seconds);

// A shell command (bash -c) run in dir with env over StartBinary's environment; a run that
// outlives timeout_seconds is killed and fails the test.
RunResult RunCommand(const std::string& dir, const std::string& command,
                     const std::map<std::string, std::string>& env, int timeout_seconds);

// The little-endian 32-bit number at byte offset at of a file's bytes (WAV headers).
inline uint32_t Le32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 |
           uint32_t(uint8_t(s[at + 2])) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}

// Pixel of a PNG (palette index reconstructed through the default palette), for shots.
struct Png {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;   // width * height * 3
    bool Load(const std::string& path);
    // The palette index whose colour this pixel has, the lowest one when several share
    // it (-1 if none matches).
    int IndexAt(int x, int y) const;
};

}  // namespace support
