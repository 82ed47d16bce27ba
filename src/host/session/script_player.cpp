/*
 * Steps through a script as a small state machine: Run carries out commands until one has to wait,
 * records the wait in state_ with remaining_ or deadline_us_, and returns. FrameCompleted,
 * InputPoint and CompleteWait are the ways back in; they check that state and, once the wait is
 * over, set Running and call Run again. Start has to come first, since it sets the sink that Run
 * calls without a check.
 */
#include "host/session/script_player.h"

#include <utility>

namespace host {

void ScriptPlayer::Start(Script script, ScriptSink* sink, uint64_t now_us, bool replay) {
    script_ = std::move(script);
    sink_ = sink;
    next_ = 0;
    have_current_ = false;
    replay_ = replay || script_.replay;
    state_ = State::FirstPoint;
    Run(now_us);
}

// Looking does not take: a command read from the file stays in current_ until Run moves it out and
// clears have_current_. At the end the file is let go, so later calls return null without reading
// it again.
const Command* ScriptPlayer::Peek() {
    if (next_ < script_.commands.size()) return &script_.commands[next_];
    if (!have_current_ && script_.file != nullptr) {
        have_current_ = script_.file->Next(current_);
        if (!have_current_) script_.file.reset();
    }
    return have_current_ ? &current_ : nullptr;
}

void ScriptPlayer::Run(uint64_t now_us) {
    while (const Command* next = Peek()) {
        const bool is_event = next->kind == CommandKind::Keys ||
                              next->kind == CommandKind::Close ||
                              next->kind == CommandKind::Shot;
        // Before the program's first input point, events wait for it.
        if (state_ == State::FirstPoint && is_event) return;
        Command command;
        if (next_ < script_.commands.size()) command = std::move(script_.commands[next_++]);
        else {
            command = std::move(current_);
            have_current_ = false;
        }
        switch (command.kind) {
            case CommandKind::Keys: sink_->FeedKeys(command.bytes); break;
            case CommandKind::Close: sink_->PressClose(); break;
            case CommandKind::Shot:
                if (replay_) sink_->SkipShot(command.path);
                else sink_->TakeShot(command.path);
                break;
            case CommandKind::Clock: sink_->SetTimeOfDay(command.count); break;
            case CommandKind::Frames:
            case CommandKind::Points:
                // A count of zero waits for nothing; as a wait, remaining_ would wrap round at its
                // first decrement.
                if (command.count == 0) break;
                state_ = command.kind == CommandKind::Frames ? State::Frames : State::Points;
                remaining_ = command.count;
                return;
            case CommandKind::Wait:
                if (command.count == 0) break;
                state_ = State::Wait;
                // Widened before multiplying: a full day, 86,400,000 ms, is 86,400,000,000 us,
                // more than 32 bits hold.
                deadline_us_ = now_us + uint64_t(command.count) * 1000;
                return;
        }
        // A clock command or a zero count before the first input point leaves FirstPoint standing,
        // so key events after it are still held.
        if (state_ != State::FirstPoint) state_ = State::Running;
    }
    state_ = State::Done;
}

void ScriptPlayer::FrameCompleted(uint64_t now_us) {
    if (state_ == State::Frames) {
        if (--remaining_ == 0) {
            state_ = State::Running;
            Run(now_us);
        }
        // A frame that was waited for does not also count as a point: after `frames 1`, a `points
        // 1` needs a later one.
        return;
    }
    InputPoint(now_us);
}

void ScriptPlayer::InputPoint(uint64_t now_us) {
    switch (state_) {
        case State::Points:
            if (--remaining_ != 0) return;
            break;
        case State::Wait:
            if (now_us < deadline_us_) return;
            break;
        case State::FirstPoint:
        case State::Running:
            break;
        case State::Frames:
        case State::Done:
            return;
    }
    state_ = State::Running;
    Run(now_us);
}

bool ScriptPlayer::Exhausted() const { return state_ == State::Done; }

std::optional<uint64_t> ScriptPlayer::WaitDeadline() const {
    if (state_ != State::Wait) return std::nullopt;
    return deadline_us_;
}

void ScriptPlayer::CompleteWait(uint64_t now_us) {
    if (state_ != State::Wait) return;
    state_ = State::Running;
    // Waits in a row add up from the deadline: with 5000 us due and now_us at 4000, a following
    // `wait 2` ends at 7000.
    Run(now_us < deadline_us_ ? deadline_us_ : now_us);
}

}  // namespace host
