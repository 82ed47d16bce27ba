/*
 * Settles a session's directories in one pass: a replay header, if the input file has one, decides
 * between a restored temporary directory and the locked game directory. That choice fills
 * writable_ and read_only_, which together form the layers described for comparison with the
 * replay and for a new recording's header. The caller's settings are changed on the way.
 */
#include "host/session/session_dir.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "host/session/capture.h"
#include "platform/machine.h"

namespace host {

bool SessionDir::Prepare(const GameDir& game_dir, HostSettings& settings, std::string& error) {
    std::optional<ReplayHeader> replay;
    if (!settings.input_path.empty() && !ReadReplayHeader(settings.input_path, game_dir.files, replay, error)) {
        error = "KORVELT_INPUT: " + error;
        return false;
    }
    read_only_.clear();
    files_ = game_dir.files;
    if (replay) {
        if (!replay_dir_.Make("replay", error)) return false;
        if (!RestoreFiles(*replay, replay_dir_.path(), error)) return false;
        writable_ = replay_dir_.path();
        read_only_.push_back(game_dir.dir);
        settings.machine = replay->machine;
    } else {
        // The lock comes before the clearing, which takes its time from it and must not touch the
        // files of another running session.
        if (!lock_.Take(game_dir.dir, error)) return false;
        pc::ClearStaleTemporaries(game_dir.dir, lock_.taken_at());
        ClearStaleShots(game_dir.dir, lock_.taken_at());
        writable_ = game_dir.dir;
    }
    read_only_.insert(read_only_.end(), game_dir.read_only.begin(), game_dir.read_only.end());

    std::vector<std::string> layers = {writable_};
    layers.insert(layers.end(), read_only_.begin(), read_only_.end());
    // Captures by reference, so it has to be called after a replay has put its machine into
    // settings.
    auto describe = [&] {
        return DescribeSession(layers, settings.machine, game_dir.files);
    };
    if (replay) {
        // A difference is only reported; the replay still goes on.
        const std::string differs = Differences(*replay, describe());
        if (!differs.empty()) std::fprintf(stderr, "korvelt: %s\n", differs.c_str());
    }
    if (settings.record_path == kRecordAuto) settings.record_path = ReplayFile(game_dir.dir, std::time(nullptr));
    if (!settings.record_path.empty()) {
        const ReplayHeader session = describe();
        if (const std::string too_large = TooLargeToRecord(session); !too_large.empty()) {
            error = "KORVELT_RECORD: " + too_large;
            return false;
        }
        settings.record_header = FormatReplayHeader(session);
    }
    return true;
}

}  // namespace host
