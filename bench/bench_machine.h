// A virtual PC for the benchmarks: booted on the headless host (virtual clock, frames
// shown in no time) over a private copy of the built game's data.
#pragma once
#include <spawn.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/session/headless_host.h"
#include "platform/machine.h"

namespace bench {

// A copy of the built game directory, removed with everything in it when the object goes.
class GameCopy {
public:
    GameCopy();
    ~GameCopy();
    GameCopy(const GameCopy&) = delete;
    GameCopy& operator=(const GameCopy&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct MachineOptions {
    bool sound_card = false;
    uint16_t dsp_version = 0x0405;   // 4.00 and later play 16-bit on channel 5
    // The virtual time each ShowScreen lets pass (the sound card plays meanwhile).
    uint32_t frame_ms = 0;
    // The card's output is taken as the window takes it: each block into the window's own
    // sound queue, under a lock, for an audio device that TakeSound stands in for. Without
    // it the headless host takes none, and the card hands over nothing.
    bool take_sound = false;
    // The script never runs out, so a Delay or a key read does not end the program.
    std::string script = "frames 10000000\n";
};

class Machine {
public:
    explicit Machine(const MachineOptions& options = {});
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;
    const std::string& dir() const { return game_.path(); }
    // What the audio device does on its thread: takes the queued output (between timed
    // calls, so that the queue never fills).
    void TakeSound();

private:
    class QueueHost;
    GameCopy game_;
    std::unique_ptr<host::HostSession> host_;
    QueueHost* queue_host_ = nullptr;   // host_'s part, when the output is taken
};

// Starts the built binary (or another), again and again, with settings ("NAME=value") over this
// process's environment, from which every KORVELT_ variable and every variable settings
// names is left out; its standard output and error go nowhere. Everything is made once,
// so a start costs only the spawn.
class BinaryStarter {
public:
    explicit BinaryStarter(std::vector<std::string> settings, std::string binary = KORVELT_BINARY);
    ~BinaryStarter();
    BinaryStarter(const BinaryStarter&) = delete;
    BinaryStarter& operator=(const BinaryStarter&) = delete;
    // The child's pid, or -1 when it cannot be started.
    pid_t Start();

private:
    std::vector<std::string> variables_;
    std::vector<char*> envp_;
    std::string binary_;
    posix_spawn_file_actions_t actions_;
};

// Standard output and standard error go nowhere while one lives (the console mirrors
// every line to standard output), so the benchmark report stays readable.
class QuietOutput {
public:
    QuietOutput();
    ~QuietOutput();
    QuietOutput(const QuietOutput&) = delete;
    QuietOutput& operator=(const QuietOutput&) = delete;

private:
    int saved_out_ = -1;
    int saved_err_ = -1;
};

}  // namespace bench
