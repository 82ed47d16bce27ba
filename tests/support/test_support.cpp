// Shared test fixtures.
#include "support/test_support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/keyboard.h"
#include "platform/runtime.h"
#include "platform/video.h"

// Support code for two kinds of tests. In-process tests boot a Machine on a FakeHost, which
// supplies keys and a simulated clock and records frames, sound and input points. Tests of real
// programs go through StartProgram, which builds the environment and redirects the streams to
// files, and WaitForRun, which collects the exit code, memory use and both outputs. TempDir gives
// either kind a directory that disappears with the object, and Png turns a stored picture back
// into palette indices.
extern char** environ;

namespace support {

namespace fs = std::filesystem;

// Holds what the latest ExitCodeOf call captured; the next call replaces it.
std::string last_stderr;

namespace {

constexpr uint32_t kHundredthsPerDay = 24u * 60 * 60 * 100;
constexpr uint64_t kMicrosPerHundredth = 10000;

// A file that cannot be opened gives an empty string, just like an empty file.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace

// ---- TempDir ---------------------------------------------------------------------------

TempDir::TempDir() {
    // mkdtemp writes the final name over the X characters, so it needs a buffer it may change.
    std::string pattern = (fs::temp_directory_path() / "korvelt-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp failed: " << std::strerror(errno);
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error_code the file functions report failures instead of throwing, which a
    // destructor must not do.
    std::error_code ignored;
    // Read-only files and directories made by a test must not stop the removal.
    for (auto it = fs::recursive_directory_iterator(path_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // A directory gets its rights when the iterator reaches it, before the next increment
        // steps into it.
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(path_, ignored);
}

void TempDir::Write(const std::string& relative, const std::string& bytes) const {
    const fs::path target = fs::path(path_) / relative;
    // Allows a relative path with subdirectories that do not exist yet.
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) ADD_FAILURE() << "cannot write " << target;
}

std::string TempDir::Read(const std::string& relative) const {
    return ReadWholeFile((fs::path(path_) / relative).string());
}

bool TempDir::Exists(const std::string& relative) const {
    return fs::exists(fs::path(path_) / relative);
}

// ---- FakeHost --------------------------------------------------------------------------

void FakeHost::Queue(std::initializer_list<uint8_t> bytes) {
    for (const uint8_t b : bytes) pending_keys.push_back(b);
}

// Queues a press and its release; the release code is the make code with bit 7 set, so 0x1C is
// followed by 0x9C.
void FakeHost::QueueKey(uint8_t make_code) {
    pending_keys.push_back(make_code);
    pending_keys.push_back(uint8_t(make_code | 0x80));
}

uint64_t FakeHost::NowMicros() { return now_us; }

uint32_t FakeHost::TimeOfDayHundredths() {
    // Wraps at midnight: a start of 8639999 hundredths plus 10000 microseconds gives 0.
    return uint32_t((time_of_day_hundredths + now_us / kMicrosPerHundredth) % kHundredthsPerDay);
}

// Only the simulated clock moves, so a delay costs no real time and gives the same result on every
// run.
void FakeHost::Delay(uint32_t ms) {
    now_us += uint64_t(ms) * 1000;
    delays_ms += ms;
}

void FakeHost::InputPoint(pc::InputPointKind kind) {
    // With no key left, a wait for one would never end, so the program is halted with 255. This
    // comes before the counting below.
    if (kind == pc::InputPointKind::KeyWait && pending_keys.empty()) pc::Halt(255);
    ++input_points;
    point_kinds.push_back(kind);
    // One input point delivers the whole queue, so keys meant for different points must be queued
    // at different times.
    while (!pending_keys.empty()) {
        pc::KeyboardFeed(pending_keys.front());
        pending_keys.pop_front();
    }
}

void FakeHost::DisplayChanged(const pc::DisplayView& view) {
    display = view;
    ++display_changes;
}

void FakeHost::FrameShown(const pc::DisplayView& view, uint32_t) {
    display = view;
    // Stores a checksum for each frame instead of its pixels, enough to compare frames.
    frame_crcs.push_back(uint32_t(crc32(0L, view.pixels, pc::kScreenBytes)));
}

void FakeHost::AudioOut(const pc::AudioBlock& block) {
    // Blocks are joined into one run of samples, while the rate is that of the latest block.
    audio.insert(audio.end(), block.samples, block.samples + block.count);
    audio_rate_hz = block.rate_hz;
}

// ---- Machine ---------------------------------------------------------------------------

Machine::Machine(pc::MachineConfig config) {
    // Replaces any game_dir the caller set, so the machine works in its own temporary directory.
    config.game_dir = dir.path();
    pc::Boot(config, &host);
}

// The body runs before the members are destroyed, so the host and the directory still exist during
// the shutdown.
Machine::~Machine() { pc::Shutdown(); }

// A machine without sound card and XMS driver, for tests that need neither.
pc::MachineConfig Machine::Quiet() {
    pc::MachineConfig config;
    config.card.present = false;
    config.xms_present = false;
    return config;
}

// ---- ExitCodeOf ------------------------------------------------------------------------

int ExitCodeOf(void (*body)()) {
    // Text still in the buffer belongs to the real stderr and must leave before the descriptor is
    // switched.
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    std::FILE* capture = std::tmpfile();
    dup2(fileno(capture), STDERR_FILENO);
    // Stays -1 if the body returns without a ProgramExit.
    int code = -1;
    try {
        body();
    } catch (const pc::ProgramExit& exit) {
        code = exit.code;
    }
    // Flushed once more while the descriptor still points to the capture file, or the last text
    // would end up on the real stderr.
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    // The duplicated descriptor shares the file position, which now stands behind the captured
    // text.
    std::rewind(capture);
    last_stderr.clear();
    char chunk[512];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, capture)) > 0) last_stderr.append(chunk, n);
    std::fclose(capture);
    return code;
}

// ---- the built game --------------------------------------------------------------------

std::string BuiltGameDir() { return KORVELT_BUILT_GAME_DIR; }

void CopyBuiltGame(const TempDir& dir) {
    std::error_code error;
    fs::copy(BuiltGameDir(), dir.path(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    if (error) ADD_FAILURE() << "cannot copy the built game: " << error.message();
}

std::map<std::string, std::string> FilesUnder(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        // Keys are paths relative to dir, so the maps of two directories can be compared directly.
        files[fs::relative(entry.path(), dir).string()] = ReadWholeFile(entry.path().string());
    }
    return files;
}

// ---- TakenUdpPort -----------------------------------------------------------------------

TakenUdpPort::TakenUdpPort() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd_ < 0) return;
    sockaddr_in address{};
    // The port stays 0, which lets the system choose a free one; getsockname then tells which. The
    // socket remains open until the destructor, and that keeps the port taken.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port_ = ntohs(address.sin_port);
}

TakenUdpPort::~TakenUdpPort() {
    if (fd_ >= 0) close(fd_);
}

// ---- StartBinary and RunHeadless ---------------------------------------------------------

pid_t StartProgram(const std::string& dir, const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& env, const std::string& out_path,
                   const std::string& err_path) {
    // The child's environment, made before the fork.
    std::map<std::string, std::string> variables;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const size_t eq = entry.find('=');
        if (eq == std::string::npos) continue;
        const std::string name = entry.substr(0, eq);
        // Settings from the shell that runs the tests would change the results, so the child sees
        // these names only if env gives them.
        if (name.rfind("KORVELT_", 0) == 0 || name == "BLASTER") continue;
        variables[name] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : env) variables[name] = value;
    // A window's system libraries (D-Bus, the X client libraries) are unloaded as SDL quits,
    // and the blocks they still held look like leaks the leak checker cannot even name: a
    // child with a window runs without it.
    if (variables["KORVELT_VIDEO"] == "window") {
        // Options already set are kept; the new one is added behind a colon.
        std::string& options = variables["ASAN_OPTIONS"];
        options += std::string(options.empty() ? "" : ":") + "detect_leaks=0";
    }
    std::vector<std::string> entries;
    for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    // envp points into the strings of entries, so that vector must be complete by now and must
    // live until the exec.
    for (std::string& entry : entries) envp.push_back(entry.data());
    envp.push_back(nullptr);
    // exec takes pointers to changeable characters, which the const args cannot give.
    std::vector<std::string> arg_copies = args;
    std::vector<char*> argv;
    for (std::string& arg : arg_copies) argv.push_back(arg.data());
    argv.push_back(nullptr);

    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
        // A program that reads standard input gets its end at once instead of waiting for a
        // terminal.
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The files are opened before chdir, so relative output paths count from the parent's
        // directory. _exit leaves without running the exit handlers or flushing the buffers copied
        // from the parent.
        if (in < 0 || out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(127);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // Searches PATH, which is how plain "bash" is found, and returns only if it fails.
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    return child;
}

pid_t StartBinary(const std::string& game_dir, const std::map<std::string, std::string>& env,
                  const std::string& out_path, const std::string& err_path) {
    // The user's config file stays out of tests that do not name one.
    std::map<std::string, std::string> with = env;
    // emplace adds the entry only if the caller has not set one.
    with.emplace("KORVELT_CONFIG", "none");
    return StartProgram(game_dir, {KORVELT_BINARY}, with, out_path, err_path);
}

RunResult WaitForRun(pid_t child, const std::string& out_path, const std::string& err_path,
                     int timeout_seconds) {
    RunResult result;
    if (child < 0) {
        ADD_FAILURE() << "fork failed: " << std::strerror(errno);
        return result;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
    int status = 0;
    struct rusage usage {};
    for (;;) {
        // WNOHANG returns 0 while the child runs, so the loop can watch the deadline. wait4 also
        // delivers the resource use of this one child.
        const pid_t done = wait4(child, &status, WNOHANG, &usage);
        if (done == child) break;
        if (done < 0 && errno != EINTR) {
            ADD_FAILURE() << "waitpid failed: " << std::strerror(errno);
            return result;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(child, SIGKILL);
            // The killed child must still be waited for, or it would remain as a zombie.
            wait4(child, &status, 0, &usage);
            ADD_FAILURE() << "the program did not end within " << timeout_seconds << " s";
            // Marks the timeout, so the decoding below is skipped and exit_code keeps its initial
            // value.
            status = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (status != -1) {
        if (WIFEXITED(status)) {
            result.exit_code = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            // The shell's convention: a child ended by signal 11 gives 139.
            result.exit_code = 128 + WTERMSIG(status);
        }
    }
    result.max_rss_kb = usage.ru_maxrss;
    // Read only after the child has ended, so the files are complete; after a timeout they hold
    // what was written until then.
    result.out = ReadWholeFile(out_path);
    result.err = ReadWholeFile(err_path);
    return result;
}

RunResult RunCommand(const std::string& dir, const std::string& command,
                     const std::map<std::string, std::string>& env, int timeout_seconds) {
    // Keeps the output files out of the directory the command works in, and lives until WaitForRun
    // has read them.
    TempDir work;
    const std::string out_path = work.path() + "/stdout.txt";
    const std::string err_path = work.path() + "/stderr.txt";
    const pid_t child = StartProgram(dir, {"bash", "-c", command}, env, out_path, err_path);
    return WaitForRun(child, out_path, err_path, timeout_seconds);
}

RunResult RunHeadless(const std::string& game_dir, const std::string& script,
                      const std::map<std::string, std::string>& env) {
    TempDir work;
    work.Write("input.txt", script);
    const std::string out_path = work.path() + "/stdout.txt";
    const std::string err_path = work.path() + "/stderr.txt";
    std::map<std::string, std::string> variables = {{"KORVELT_VIDEO", "none"},
                                                    {"KORVELT_DIR", game_dir},
                                                    {"KORVELT_INPUT", work.path() + "/input.txt"}};
    // The caller's values come last and can replace the three defaults above.
    for (const auto& [name, value] : env) variables[name] = value;
    const pid_t child = StartBinary(game_dir, variables, out_path, err_path);
    return WaitForRun(child, out_path, err_path, kRunTimeoutSeconds);
}

// ---- Png -------------------------------------------------------------------------------

bool Png::Load(const std::string& path) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    // libpng checks the version field before it reads, so it must be set after the clearing.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Chosen after the header is read and before PNG_IMAGE_SIZE, which depends on it; libpng then
    // converts whatever the file holds to three bytes per pixel.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    // The members change only after a complete read, so a failed Load leaves the previous picture
    // in place.
    width = int(image.width);
    height = int(image.height);
    rgb = std::move(pixels);
    return true;
}

// Returns the lowest index whose colour matches, so of two equal palette entries the second is
// never reported. A point outside the picture and a colour not in the palette both give -1.
int Png::IndexAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return -1;
    const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
    for (int index = 0; index < 256; ++index) {
        bool same = true;
        for (int c = 0; c < 3; ++c) {
            const uint8_t v = pc::kDefaultPalette[index][c];
            // Widens a 6-bit colour value to 8 bits by repeating its top bits at the bottom: 63
            // becomes 255 and 32 becomes 130. The match must be exact.
            if (uint8_t((v << 2) | (v >> 4)) != p[c]) same = false;
        }
        if (same) return index;
    }
    return -1;
}

}  // namespace support
