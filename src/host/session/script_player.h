// Runs an input script against the input points of a host. The player knows nothing of
// the virtual PC: what a command does reaches it through a ScriptSink.
//
// Commands run in order until one waits. Key bytes found before the first input point are
// held for it; a `frames` wait completes inside the ShowScreen that shows its last frame,
// a `points` wait at the point that makes up its count, a `wait` at the first point at or
// after its time.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/session/script.h"

namespace host {

class ScriptSink {
public:
    virtual ~ScriptSink() = default;
    virtual void FeedKeys(const std::vector<uint8_t>& bytes) = 0;
    virtual void PressClose() = 0;
    virtual void SetTimeOfDay(uint32_t hundredths) = 0;
    virtual void TakeShot(const std::string& path) = 0;
    // A replay's shot, not taken.
    virtual void SkipShot(const std::string&) {}
};

class ScriptPlayer {
public:
    // Starts the script at boot: commands up to the first wait or the first key event run.
    // A replay (the script's own mark, or replay set here) takes no shots.
    void Start(Script script, ScriptSink* sink, uint64_t now_us, bool replay = false);

    // A ShowScreen completed (its copy is done); this is also that frame's input point.
    void FrameCompleted(uint64_t now_us);
    // Any other input point: the end of a Delay, a console read.
    void InputPoint(uint64_t now_us);

    // True when every command has run and none waits.
    bool Exhausted() const;
    // The script waits for frames, or for points, which a program waiting for a key never
    // makes.
    bool WaitingForFrames() const { return state_ == State::Frames; }
    bool WaitingForPoints() const { return state_ == State::Points; }
    // The time a `wait` completes at, while one is pending.
    std::optional<uint64_t> WaitDeadline() const;
    // The `wait` in progress completes now (the clock was moved to its deadline).
    void CompleteWait(uint64_t now_us);

private:
    enum class State : uint8_t { FirstPoint, Running, Frames, Points, Wait, Done };
    void Run(uint64_t now_us);
    // The command to run next, read from the script's file when those in memory are done.
    const Command* Peek();

    Script script_;
    ScriptSink* sink_ = nullptr;
    size_t next_ = 0;
    Command current_;          // read from the file, not yet run
    bool have_current_ = false;
    bool replay_ = false;
    State state_ = State::Done;
    uint32_t remaining_ = 0;   // frames or points still to come
    uint64_t deadline_us_ = 0;
};

}  // namespace host
