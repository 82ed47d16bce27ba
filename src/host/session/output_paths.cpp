/*
 * Turns the paths a session will use into identity strings and compares each output with the other
 * entries, returning a message for the first clash. Inputs are not compared with each other, and
 * nothing is opened or created.
 */
#include "host/session/output_paths.h"

#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "host/session/audio_outputs.h"
#include "host/session/script.h"

namespace host {
namespace {

struct NamedFile {
    const char* setting;
    std::string path;
    bool output;
};

// What makes two paths one file: its device and inode, or for a file not made yet its
// absolute path; "" for what is not a regular file (a device, a pipe), which outputs share.
std::string Identity(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode)) return "";
        // The prefixes keep an inode identity from ever equalling a path identity.
        return "inode " + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
    }
    std::error_code ec;
    // Links in the part of the path that exists are resolved, so two spellings of one new file can
    // match.
    const std::filesystem::path absolute = std::filesystem::weakly_canonical(path, ec);
    return ec ? "path " + path : "path " + absolute.string();
}

}  // namespace

std::string OutputOverInput(const HostSettings& settings) {
    std::vector<NamedFile> files = {
        {"KORVELT_INPUT", settings.input_path, false},
        {"the config file", settings.config_path, false},
        {"KORVELT_RECORD", settings.record_path, true},
        {"KORVELT_FRAMES", settings.frames_path, true},
        {"KORVELT_LATENCY_LOG", settings.latency_path, true},
    };
    if (AudioOutputsFor(settings.video, settings.audio).wav)
        files.push_back({"KORVELT_AUDIO", settings.audio_path, true});
    std::vector<std::string> identities;
    for (const NamedFile& file : files) identities.push_back(file.path.empty() ? "" : Identity(file.path));
    for (size_t i = 0; i < files.size(); ++i) {
        // An empty identity is an unset path or a shared device, which clashes with nothing.
        if (!files[i].output || identities[i].empty()) continue;
        for (size_t j = 0; j < files.size(); ++j) {
            // Two outputs are reported once, from the later entry: record and frames on one file
            // pass at i = 2, j = 3 and are caught at i = 3, j = 2.
            if (j == i || identities[j] != identities[i] || (files[j].output && j > i)) continue;
            return std::string(files[i].setting) + ": " + QuoteValue(files[i].path) +
                   " is the same file as " + files[j].setting + " (" + QuoteValue(files[j].path) +
                   "); an output never goes over another file of the session";
        }
    }
    return "";
}

}  // namespace host
