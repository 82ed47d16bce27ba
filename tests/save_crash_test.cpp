// The settings and high-score files survive the game being killed while it saves them.
// The real binary runs headless from the prompt to "exit" and is killed with SIGKILL:
//
// - at every system call boundary from the creation of the first file to the end of the
//   process, found by tracing the child (ptrace). The tracer also shrinks every write to
//   the files being saved to one byte, so the game's write loop goes byte by byte and a
//   kill can land with the new file half written: a slowed write path made from outside,
//   with nothing in the game that knows of it;
// - at random moments of an untraced run.
//
// After each kill options.dat and highscr.dat are each the old file or the new one, whole;
// highscr.dat, written second, is never newer than options.dat; nothing is left beside
// them but the temporary names the game writes to, which fit no DOS name and so are never
// read; and the next run starts, saves and leaves no temporary file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kStartAndExit =
    "tap Space\ntap Down\ntap Down\ntap Down\ntap Enter\nframes 100000\n";

// Old files that the game reads and writes back in a different form (a long name cut to
// its declared length, blanks after a number dropped), so old and new differ.
constexpr const char* kOldOptions =
    "PILLARS.MAP\r\n0   \r\nscarlet and a long tail\r\nindigo\r\n10\r\n160\r\n";
constexpr const char* kOldHighScores = "vespa-the-first\r\n42\r\nmarek\r\n27\r\nlucia\r\n15\r\n";
constexpr const char* kTempSuffix = ".~tmp";
constexpr const char* kLockFile = ".korvelt.lock";

// Whether name is a temporary file of a save of file: "<file>.XXXXXX.~tmp".
bool IsTempOf(const std::string& name, const std::string& file) {
    const std::string suffix = kTempSuffix;
    return name.size() > file.size() + suffix.size() && name.rfind(file + ".", 0) == 0 &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A game directory with the old files.
struct Game {
    support::TempDir dir;
    std::set<std::string> entries;   // what the directory held before the run
    Game() {
        support::CopyBuiltGame(dir);
        dir.Write("options.dat", kOldOptions);
        dir.Write("highscr.dat", kOldHighScores);
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            entries.insert(entry.path().filename().string());
        }
        entries.insert(kLockFile);   // each run locks the directory
    }
    // The temporary file a save of file left, "" when there is none.
    std::string TempOf(const std::string& file) const {
        for (const std::string& name : NewEntries()) {
            if (IsTempOf(name, file)) return name;
        }
        return {};
    }
    std::vector<std::string> NewEntries() const {
        std::vector<std::string> added;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            const std::string name = entry.path().filename().string();
            if (entries.count(name) == 0) added.push_back(name);
        }
        return added;
    }
};

// The child's side: the game with the headless settings, its output discarded.
[[noreturn]] void ExecGame(const Game& game, const std::string& script_path, bool traced) {
    std::vector<std::string> variables;
    std::string sanitizer = "ASAN_OPTIONS=";
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        if (entry.rfind("KORVELT_", 0) == 0 || entry.rfind("BLASTER=", 0) == 0) continue;
        if (entry.rfind(sanitizer, 0) == 0) {
            sanitizer = entry + ":";
            continue;
        }
        variables.push_back(entry);
    }
    // The leak checker stops the program's threads with ptrace as it ends, which a traced
    // program cannot do: a traced game runs without it.
    variables.push_back(traced ? sanitizer + "detect_leaks=0" : sanitizer);
    variables.push_back("KORVELT_VIDEO=none");
    variables.push_back("KORVELT_DIR=" + game.dir.path());
    variables.push_back("KORVELT_INPUT=" + script_path);
    std::vector<char*> envp;
    for (std::string& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string binary = KORVELT_BINARY;
    char* argv[] = {binary.data(), nullptr};
    const int null = open("/dev/null", O_RDWR);
    if (null < 0 || chdir(game.dir.path().c_str()) != 0) _exit(127);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    if (traced && ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
    execve(argv[0], argv, envp.data());
    _exit(127);
}

std::string ScriptFile(const support::TempDir& work) {
    work.Write("input.txt", kStartAndExit);
    return work.path() + "/input.txt";
}

#if defined(__x86_64__)

// A string from the traced child's memory.
std::string PeekString(pid_t child, unsigned long long address) {
    std::string text;
    for (;;) {
        errno = 0;
        const long word = ptrace(PTRACE_PEEKDATA, child, reinterpret_cast<void*>(address), nullptr);
        if (errno != 0) return text;
        for (size_t i = 0; i < sizeof word; ++i) {
            const char c = char((static_cast<unsigned long>(word) >> (8 * i)) & 0xFF);
            if (c == '\0') return text;
            text += c;
        }
        address += sizeof word;
    }
}

struct TracedRun {
    bool traced = false;      // the tracer could follow the child
    bool killed = false;      // stopped by the kill, not by its own end
    int exit_code = -1;
    int stops = 0;            // system call stops from the first file's creation on
    int byte_writes = 0;      // writes to the files the game creates
};

constexpr long kSysWrite = 1;
constexpr long kSysOpenat = 257;
constexpr long kSysClose = 3;

// Runs the game under the tracer and kills it at the kill_at-th system call stop (entry or
// exit) counted from the creation of options.dat's new content; -1 lets it finish.
TracedRun RunTraced(const Game& game, const std::string& script_path, int kill_at) {
    TracedRun run;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0) ExecGame(game, script_path, true);
    int status = 0;
    if (child < 0) return run;
    if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return run;
    }
    run.traced = true;
    ptrace(PTRACE_SETOPTIONS, child, nullptr,
           reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));

    bool in_call = false;
    bool saving = false;
    bool creating = false;
    std::set<unsigned long long> created_fds;
    int pass_signal = 0;
    for (;;) {
        ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void*>(long(pass_signal)));
        pass_signal = 0;
        if (waitpid(child, &status, 0) != child) break;
        if (WIFEXITED(status)) {
            run.exit_code = WEXITSTATUS(status);
            break;
        }
        if (WIFSIGNALED(status)) {
            run.exit_code = 128 + WTERMSIG(status);
            break;
        }
        if (!WIFSTOPPED(status)) continue;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            pass_signal = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);
            continue;
        }
        in_call = !in_call;
        user_regs_struct regs {};
        ptrace(PTRACE_GETREGS, child, nullptr, &regs);
        const long call = long(regs.orig_rax);
        // The save starts where options.dat (or the file that becomes it) is created.
        if (in_call && call == kSysOpenat && (regs.rdx & O_CREAT) != 0) {
            const std::string path = PeekString(child, regs.rsi);
            creating = true;
            if (path.find("options.dat") != std::string::npos) saving = true;
        }
        if (!in_call && call == kSysOpenat && creating) {
            if (int64_t(regs.rax) >= 0) created_fds.insert(regs.rax);
            creating = false;
        }
        // A closed file's number may come back for something else (the sanitizer's own
        // pipe): only writes to files still open are cut short.
        if (in_call && call == kSysClose) created_fds.erase(regs.rdi);
        if (in_call && call == kSysWrite && created_fds.count(regs.rdi) != 0) {
            ++run.byte_writes;
            if (regs.rdx > 1) {
                regs.rdx = 1;
                ptrace(PTRACE_SETREGS, child, nullptr, &regs);
            }
        }
        if (!saving) continue;
        if (run.stops++ == kill_at) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            run.killed = true;
            break;
        }
    }
    return run;
}

#endif  // __x86_64__

// What a kill left: each file old or new, whole, the second never ahead of the first, and
// nothing else but the temporary names.
struct Outcome {
    bool options_new = false;
    bool scores_new = false;
    bool temp_left = false;
};

Outcome CheckAfterKill(const Game& game, const std::string& new_options,
                       const std::string& new_scores, const std::string& where) {
    Outcome outcome;
    const std::string options = game.dir.Read("options.dat");
    const std::string scores = game.dir.Read("highscr.dat");
    EXPECT_TRUE(options == kOldOptions || options == new_options) << where << ": options.dat is\n" << options;
    EXPECT_TRUE(scores == kOldHighScores || scores == new_scores) << where << ": highscr.dat is\n" << scores;
    outcome.options_new = options == new_options;
    outcome.scores_new = scores == new_scores;
    EXPECT_FALSE(outcome.scores_new && !outcome.options_new)
        << where << ": highscr.dat was saved before options.dat";
    for (const std::string& name : game.NewEntries()) {
        const bool temp = IsTempOf(name, "options.dat") || IsTempOf(name, "highscr.dat");
        EXPECT_TRUE(temp) << where << ": left behind " << name;
        outcome.temp_left = outcome.temp_left || temp;
    }
    return outcome;
}

// The next run after a kill starts from what is there, saves, and leaves no temporary file.
void CheckNextRun(const Game& game, const std::string& new_options, const std::string& new_scores,
                  const std::string& where) {
    const support::RunResult run = support::RunHeadless(game.dir.path(), kStartAndExit);
    EXPECT_EQ(run.exit_code, 0) << where << ": " << run.err;
    EXPECT_EQ(game.dir.Read("options.dat"), new_options) << where;
    EXPECT_EQ(game.dir.Read("highscr.dat"), new_scores) << where;
    EXPECT_TRUE(game.NewEntries().empty()) << where << ": " << game.NewEntries().front();
}

// The files an uninterrupted run writes.
struct Saved {
    std::string options, scores;
};
Saved UninterruptedSave() {
    Game game;
    const support::RunResult run = support::RunHeadless(game.dir.path(), kStartAndExit);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    Saved saved{game.dir.Read("options.dat"), game.dir.Read("highscr.dat")};
    EXPECT_NE(saved.options, kOldOptions);
    EXPECT_NE(saved.scores, kOldHighScores);
    EXPECT_TRUE(game.NewEntries().empty());
    return saved;
}

// How many of the traced run's last stops may not come in another run.
constexpr int kStopsThatVary = 8;

TEST(SaveCrash, AKillAtAnySystemCallOfTheSaveLeavesEachFileOldOrNew) {
#if !defined(__x86_64__)
    GTEST_SKIP() << "the tracer reads x86-64 registers";
#else
    const Saved saved = UninterruptedSave();
    support::TempDir work;
    const std::string script = ScriptFile(work);

    // The whole save, traced: how many stops it makes, one byte per write.
    Game calibration;
    const TracedRun whole = RunTraced(calibration, script, -1);
    if (!whole.traced) GTEST_SKIP() << "this machine does not let a test trace its child";
    ASSERT_EQ(whole.exit_code, 0);
    ASSERT_FALSE(whole.killed);
    EXPECT_EQ(calibration.dir.Read("options.dat"), saved.options) << "byte-by-byte writes";
    EXPECT_EQ(calibration.dir.Read("highscr.dat"), saved.scores);
    EXPECT_EQ(size_t(whole.byte_writes), saved.options.size() + saved.scores.size());
    ASSERT_GT(whole.stops, 0);

    // Every outcome a save can be cut at must have come up.
    int old_with_partial_temp = 0, options_only = 0, both = 0;
    for (int kill_at = 0; kill_at < whole.stops; ++kill_at) {
        Game game;
        const TracedRun run = RunTraced(game, script, kill_at);
        const std::string where = "killed at stop " + std::to_string(kill_at) + " of " +
                                  std::to_string(whole.stops);
        // The program's last stops, after the save, vary by a few from run to run: a run
        // that ends before the stop it was to be killed at has saved whole.
        if (!run.killed) {
            ASSERT_GE(kill_at, whole.stops - kStopsThatVary) << where << ": the run ended early";
            EXPECT_EQ(run.exit_code, 0) << where;
        }
        const Outcome outcome = CheckAfterKill(game, saved.options, saved.scores, where);
        if (!outcome.options_new && outcome.temp_left) {
            const std::string temp = game.TempOf("options.dat");
            const std::string partial = temp.empty() ? "" : game.dir.Read(temp);
            if (!partial.empty() && partial.size() < saved.options.size()) ++old_with_partial_temp;
        }
        options_only += outcome.options_new && !outcome.scores_new;
        both += outcome.options_new && outcome.scores_new;
        // A run after a kill that left a temporary file, and after every tenth kill.
        if (outcome.temp_left || kill_at % 10 == 0) CheckNextRun(game, saved.options, saved.scores, where);
        if (HasFailure()) return;
    }
    EXPECT_GT(old_with_partial_temp, 0) << "no kill landed inside the write of options.dat";
    EXPECT_GT(options_only, 0) << "no kill landed between the two files";
    EXPECT_GT(both, 0) << "no kill landed after both files were saved";
#endif
}

TEST(SaveCrash, AKillAtARandomMomentLeavesEachFileOldOrNew) {
    const Saved saved = UninterruptedSave();
    support::TempDir work;
    const std::string script = ScriptFile(work);

    // How long a whole run takes here: the kills are spread over it and a little beyond.
    Game timing;
    const auto start = std::chrono::steady_clock::now();
    support::RunHeadless(timing.dir.path(), kStartAndExit);
    const auto length_us = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count();

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> delay_us(0, long(length_us * 3 / 2) + 1);
    constexpr int kTrials = 24;
    for (int trial = 0; trial < kTrials; ++trial) {
        Game game;
        const long delay = delay_us(random);
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t child = fork();
        if (child == 0) ExecGame(game, script, false);
        ASSERT_GT(child, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        const std::string where = "seed " + std::to_string(seed) + ", kill after " +
                                  std::to_string(delay) + " us";
        const Outcome outcome = CheckAfterKill(game, saved.options, saved.scores, where);
        if (outcome.temp_left) CheckNextRun(game, saved.options, saved.scores, where);
        if (HasFailure()) return;
    }
}

}  // namespace
