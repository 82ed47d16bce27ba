/*
 * Sets up what a benchmark runs against: a virtual PC inside this process, or the built binary as
 * a child process. Machine works on its own GameCopy, opens a host session with a parsed script,
 * then boots the PC on that host; with take_sound, the card's blocks wait in QueueHost's queue
 * until TakeSound takes them out. BinaryStarter prepares the environment and redirections once and
 * reuses them at each start. QuietOutput swaps this process's own output descriptors, so nested
 * objects must end in reverse order.
 */
#include "bench_machine.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "host/settings/host_settings.h"
#include "host/session/script.h"
#include "host/window/audio_device.h"
#include "host/window/sound_queue.h"

extern char** environ;

namespace bench {

namespace fs = std::filesystem;

GameCopy::GameCopy() {
    std::string pattern = (fs::temp_directory_path() / "korvelt-bench-XXXXXX").string();
    // mkdtemp writes the unique name over the X's in place, so pattern holds the real path
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    fs::copy(KORVELT_BUILT_GAME_DIR, path_, fs::copy_options::recursive);
}

GameCopy::~GameCopy() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

// The headless part that takes the card's output as the window's audio device does: every
// block the card hands over goes into a sound queue under a lock (audio_device.cpp).
class Machine::QueueHost final : public host::HeadlessPart {
public:
    QueueHost() {
        // The window's queue at the card's rate, as the audio device sets it: a device
        // buffer and a wait of 10 ms to start with, shortened while steady, at most its limit.
        using host::AudioDevice;
        constexpr uint32_t kRateHz = 22025;
        // Whole samples, rounded down: 10 ms gives 22025 * 10 / 1000 = 220.
        const auto samples_of = [](uint32_t ms) { return kRateHz * ms / 1000; };
        // The extra sample makes up for the rounding down, so the buffer is not shorter than
        // kBufferMs.
        const uint32_t buffer = samples_of(AudioDevice::kBufferMs) + 1;
        host::SoundQueue::LeadRule rule;
        rule.least = buffer + samples_of(AudioDevice::kMarginMs);
        rule.margin = samples_of(AudioDevice::kMarginMs);
        rule.step = samples_of(AudioDevice::kStepMs);
        rule.window = samples_of(AudioDevice::kWindowMs);
        queue_.Reset(buffer + samples_of(10), samples_of(AudioDevice::kLimitMs), rule);
    }
    bool TakesAudio() override { return true; }
    void AudioOut(const pc::AudioBlock& block) override {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.Put(block.samples, block.count);
    }
    void Take() {
        std::lock_guard<std::mutex> lock(mutex_);
        int16_t buffer[256];
        // At most 64 rounds of 256, 16384 samples, with the lock held throughout, so AudioOut
        // waits meanwhile.
        for (int i = 0; i < 64 && queue_.Waiting() > 0; ++i) queue_.Take(buffer, 256);
    }

private:
    std::mutex mutex_;
    host::SoundQueue queue_;
};

Machine::Machine(const MachineOptions& options) {
    if (options.take_sound) {
        auto queue_host = std::make_unique<QueueHost>();
        // Kept before the move empties the local pointer; the session owns the part from then on.
        queue_host_ = queue_host.get();
        host_ = std::make_unique<host::HostSession>(std::move(queue_host));
    } else {
        host_ = host::MakeHeadlessSession();
    }
    host::HostSettings settings;
    settings.video = host::VideoKind::None;
    settings.audio = host::AudioKind::None;
    settings.frame_ms = options.frame_ms;
    settings.dir = game_.path();
    settings.machine.card.present = options.sound_card;
    settings.machine.card.dsp_version = options.dsp_version;

    host::Script script;
    std::string error;
    // A throw here or from Open comes before pc::Boot, and the destructor's body does not run for
    // a half-built object, so no Shutdown happens without a boot.
    if (!host::ParseScript(options.script, script, error)) throw std::runtime_error(error);
    if (!host_->Open(settings, std::move(script), error)) throw std::runtime_error(error);

    pc::MachineConfig config;
    config.game_dir = game_.path();
    config.card = settings.machine.card;
    if (options.sound_card) config.environment.emplace_back("BLASTER", host::BlasterFor(settings.machine.card));
    pc::Boot(config, host_.get());
}

Machine::~Machine() {
    // The members outlive this body, so the host and the game's directory still exist during the
    // shutdown; host_ then goes before game_.
    host_->Finish(0);
    pc::Shutdown();
}

void Machine::TakeSound() {
    if (queue_host_ != nullptr) queue_host_->Take();
}

QuietOutput::QuietOutput() {
    // Text buffered so far must reach the real output before the descriptors change.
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
    // Flushed while still redirected, or the buffered text would appear after the restore.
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

BinaryStarter::BinaryStarter(std::vector<std::string> settings, std::string binary)
    : variables_(std::move(settings)), binary_(std::move(binary)) {
    const size_t own = variables_.size();
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = name.rfind("KORVELT_", 0) == 0;
        // The = ends the name: an inherited SDL does not match SDL_AUDIODRIVER=dummy, while an
        // inherited SDL_AUDIODRIVER does and is dropped.
        for (size_t i = 0; i < own && !replaced; ++i)
            replaced = variables_[i].rfind(name + "=", 0) == 0;
        if (!replaced) variables_.push_back(entry);
    }
    // Pointers are taken only once the list is complete, since growing it could move the strings.
    for (std::string& v : variables_) envp_.push_back(v.data());
    envp_.push_back(nullptr);
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0);
}

BinaryStarter::~BinaryStarter() { posix_spawn_file_actions_destroy(&actions_); }

pid_t BinaryStarter::Start() {
    char* argv[] = {binary_.data(), nullptr};
    pid_t child = -1;
    // posix_spawn returns an error number and does not search PATH; a started child is the
    // caller's to wait for.
    if (posix_spawn(&child, binary_.c_str(), &actions_, nullptr, argv, envp_.data()) != 0) return -1;
    return child;
}

}  // namespace bench
