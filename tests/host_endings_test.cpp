// How a session ends when the world around it goes: the terminal closing around a running
// game (its shell passes a HUP on and the kernel sends another), and readers of its output
// that go away (a closed pipe). Each ends the game the normal way: the settings and the
// high scores are saved.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr struct timespec kLongAgo[2] = {{946684800, 0}, {946684800, 0}};

time_t ModifiedAt(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_mtime : 0;
}

// Sets the settings and high-score files' times far back, so that a save shows.
void AgeSavedFiles(const std::string& dir) {
    for (const char* file : {"options.dat", "highscr.dat"})
        ASSERT_EQ(utimensat(AT_FDCWD, (dir + "/" + file).c_str(), kLongAgo, 0), 0) << file;
}

void ExpectSaved(const std::string& dir) {
    for (const char* file : {"options.dat", "highscr.dat"})
        EXPECT_GT(ModifiedAt(dir + "/" + file), kLongAgo[0].tv_sec) << file << " not saved";
}

// Reads what is there on fd without waiting.
void Drain(int fd, std::string& into) {
    char chunk[4096];
    for (;;) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, 0) != 1 || (ready.revents & POLLIN) == 0) return;
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) return;
        into.append(chunk, size_t(n));
    }
}

// An interactive shell on a pseudo-terminal of its own, its session's leader, as a
// terminal window runs one. The test process takes the shell's orphans (the game, once
// the shell is gone), so that it can wait for the game.
class Terminal {
public:
    explicit Terminal(const std::string& dir) {
        prctl(PR_SET_CHILD_SUBREAPER, 1);
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        const std::string slave = ptsname(master_);
        std::vector<std::string> entries;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            if (entry.rfind("KORVELT_", 0) == 0 || entry.rfind("BLASTER=", 0) == 0) continue;
            entries.push_back(entry);
        }
        entries.push_back("HISTFILE=/dev/null");
        entries.push_back("PS1=$ ");
        std::vector<char*> envp;
        for (std::string& entry : entries) envp.push_back(entry.data());
        envp.push_back(nullptr);
        shell_ = fork();
        if (shell_ == 0) {
            setsid();
            const int fd = open(slave.c_str(), O_RDWR);   // the session's terminal
            if (fd < 0 || chdir(dir.c_str()) != 0) _exit(127);
            for (int target : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(fd, target);
            if (fd > STDERR_FILENO) close(fd);
            char* argv[] = {const_cast<char*>("bash"), const_cast<char*>("--norc"),
                            const_cast<char*>("--noprofile"), const_cast<char*>("-i"), nullptr};
            execvpe("bash", argv, envp.data());
            _exit(127);
        }
    }
    ~Terminal() {
        if (master_ >= 0) close(master_);
        if (shell_ > 0) {
            kill(shell_, SIGKILL);
            waitpid(shell_, nullptr, 0);
        }
    }
    bool ok() const { return master_ >= 0 && shell_ > 0; }
    void Type(const std::string& line) {
        ASSERT_EQ(write(master_, line.data(), line.size()), ssize_t(line.size()));
    }
    // What the terminal has shown so far.
    const std::string& Shown() {
        if (master_ >= 0) Drain(master_, shown_);
        return shown_;
    }
    // The terminal window goes: its side of the pseudo-terminal closes.
    void Close() {
        close(master_);
        master_ = -1;
    }
    pid_t shell() const { return shell_; }

private:
    int master_ = -1;
    pid_t shell_ = -1;
    std::string shown_;
};

// The pid a game holds the directory's lock with, 0 before it has written it.
pid_t LockHolder(const std::string& dir) {
    std::ifstream in(dir + "/.korvelt.lock");
    long pid = 0;
    return in >> pid ? pid_t(pid) : 0;
}

// Waits for a child of this process (the game, handed over as the shell went) to end;
// its exit code, 128 + the signal, -1 when it outlived the time, -2 when it ended before
// the shell handed it over.
int WaitForChild(pid_t pid, int seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // Not ours yet: the shell still has it, or had it and reaped it.
        if (done < 0 && errno == ECHILD && kill(pid, 0) != 0) return -2;
        if (Clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A game started from a shell in a terminal is in a match when the terminal closes; the
// game ends the normal way and saves both files. runs: how many times in a row.
void TerminalClosesAroundAMatch(const std::string& host_env, int runs) {
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        support::TempDir dir;
        support::CopyBuiltGame(dir);
        const std::string d = dir.path();
        AgeSavedFiles(d);
        dir.Write("match.txt", "tap Space\ntap Enter\nframes 10\nshot " + d +
                                   "/match.png\npress D\nwait 86400000\n");
        Terminal terminal(d);
        ASSERT_TRUE(terminal.ok()) << "no pseudo-terminal";
        terminal.Type(host_env + " KORVELT_DIR='" + d + "' KORVELT_INPUT='" + d +
                      "/match.txt' KORVELT_RECORD='" + d + "/rec.txt' KORVELT_CONFIG=none '" +
                      KORVELT_BINARY + "'; echo ended\n");
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (!fs::exists(d + "/match.png") && Clock::now() < deadline) {
            terminal.Shown();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(fs::exists(d + "/match.png")) << "no match within 60 s:\n" << terminal.Shown();
        const pid_t game = LockHolder(d);
        ASSERT_GT(game, 0);
        terminal.Close();
        const int code = WaitForChild(game, 30);
        EXPECT_NE(code, -1) << "the game did not end within 30 s";
        EXPECT_LT(code, 128) << "the game was ended by signal " << code - 128;
        ExpectSaved(d);
        EXPECT_NE(dir.Read("rec.txt").find("\nclose\n"), std::string::npos)
            << "the close button was not pressed";
    }
}

TEST(TerminalCloses, AroundAHeadlessMatchTheSettingsAreSaved) {
    TerminalClosesAroundAMatch("KORVELT_VIDEO=none KORVELT_AUDIO=none", 10);
}

TEST(TerminalCloses, AroundAMatchInTheWindowTheSettingsAreSaved) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (./check uses Xvfb)";
    // As for every game with a window under the sanitizers: the blocks the window's system
    // libraries still hold as SDL quits are no leaks of ours.
    TerminalClosesAroundAMatch("ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
                               "KORVELT_VIDEO=window KORVELT_AUDIO=none KORVELT_CARD=none", 10);
}

// A session at the menu that shows 10,000 frames (two for each Down) and ends by the
// close button: more output than a pipe holds.
std::string ManyFramesThenClose() {
    std::string script = "tap Space\n";
    for (int i = 0; i < 5000; ++i) script += "tap Down\nwait 1\n";
    return script + "close\nframes 100000\n";
}

// An output into a pipe whose reader goes away while the game writes: the game plays on,
// says so in one line naming the output, saves the settings and ends with exit code 2.
TEST(ClosedPipes, AnOutputWhoseReaderGoesIsOneLineAndExitCodeTwo) {
    struct Case {
        const char* setting;
        const char* prefix;   // of the setting's value before the path
    } const cases[] = {
        {"KORVELT_FRAMES", ""},
        {"KORVELT_RECORD", ""},
        {"KORVELT_AUDIO", "wav:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        support::TempDir dir;
        support::CopyBuiltGame(dir);
        const std::string d = dir.path();
        AgeSavedFiles(d);
        dir.Write("input.txt", ManyFramesThenClose());
        const std::string fifo = d + "/out.pipe";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // The reader is there when the game opens the pipe, and reads nothing.
        const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        const pid_t child = support::StartBinary(
            d,
            {{"KORVELT_VIDEO", "none"}, {"KORVELT_DIR", d}, {"KORVELT_INPUT", d + "/input.txt"},
             {c.setting, std::string(c.prefix) + fifo}},
            d + "/stdout.txt", d + "/stderr.txt");
        ASSERT_GT(child, 0);
        // Once the pipe is full the game waits in a write; then the reader goes.
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        int queued = 0;
        while (Clock::now() < deadline && waitpid(child, nullptr, WNOHANG) == 0) {
            if (ioctl(reader, FIONREAD, &queued) == 0 && queued >= 60000) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_GE(queued, 60000) << "the pipe was not filled";
        close(reader);
        const support::RunResult run = support::WaitForRun(child, d + "/stdout.txt", d + "/stderr.txt", 60);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(run.err, std::string(c.setting) + ": cannot write '" + fifo + "' (Broken pipe)\n");
        ExpectSaved(d);
        EXPECT_TRUE(fs::exists(fifo)) << "a pipe is left as it is";
    }
}

// Standard output into a pipe whose reader has gone before the game starts.
TEST(ClosedPipes, StandardOutputIsOneLineAndExitCodeTwo) {
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    const std::string d = dir.path();
    AgeSavedFiles(d);
    dir.Write("input.txt", "tap Space\ntap Down\ntap Down\ntap Down\ntap Enter\nframes 100000\n");
    const support::RunResult run = support::RunCommand(
        d, std::string("exec 1> >(exit 0); wait $!; exec '") + KORVELT_BINARY + "'",
        {{"KORVELT_VIDEO", "none"}, {"KORVELT_DIR", d}, {"KORVELT_INPUT", d + "/input.txt"},
         {"KORVELT_CONFIG", "none"}},
        60);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err, "korvelt: cannot write standard output (Broken pipe)\n");
    ExpectSaved(d);
}

}  // namespace
