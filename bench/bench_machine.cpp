#include "bench_machine.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "host/host_settings.h"
#include "host/script.h"

namespace bench {

namespace fs = std::filesystem;

GameCopy::GameCopy() {
    std::string pattern = (fs::temp_directory_path() / "korvelt-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    fs::copy(KORVELT_BUILT_GAME_DIR, path_, fs::copy_options::recursive);
}

GameCopy::~GameCopy() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

Machine::Machine(const MachineOptions& options) : host_(std::make_unique<host::HeadlessHost>()) {
    host::HostSettings settings;
    settings.video = host::VideoKind::None;
    settings.audio = host::AudioKind::None;
    settings.frame_ms = options.frame_ms;
    settings.dir = game_.path();
    settings.card.present = options.sound_card;
    settings.card.dsp_version = options.dsp_version;

    host::Script script;
    std::string error;
    if (!host::ParseScript(options.script, script, error)) throw std::runtime_error(error);
    if (!host_->Open(settings, std::move(script), error)) throw std::runtime_error(error);

    pc::MachineConfig config;
    config.game_dir = game_.path();
    config.card = settings.card;
    if (options.sound_card) config.environment.emplace_back("BLASTER", host::BlasterFor(settings.card));
    pc::Boot(config, host_.get());
}

Machine::~Machine() {
    host_->Finish(0);
    pc::Shutdown();
}

QuietOutput::QuietOutput() {
    std::fflush(stdout);
    std::fflush(stderr);
    saved_out_ = dup(STDOUT_FILENO);
    saved_err_ = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        close(null);
    }
}

QuietOutput::~QuietOutput() {
    std::fflush(stdout);
    std::fflush(stderr);
    if (saved_out_ >= 0) {
        dup2(saved_out_, STDOUT_FILENO);
        close(saved_out_);
    }
    if (saved_err_ >= 0) {
        dup2(saved_err_, STDERR_FILENO);
        close(saved_err_);
    }
}

}  // namespace bench
