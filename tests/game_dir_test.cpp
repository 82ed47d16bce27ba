// The game directory end to end: the user's folder over the data folder, one program per
// directory, saves that survive kills and links, files that are not regular files, and
// replays that play on a copy of what they were recorded with.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kStartAndExit =
    "tap Space\ntap Down\ntap Down\ntap Down\ntap Enter\nframes 100000\n";

std::string FirstLine(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }

// An installation of its own: the binary with the built data beside it (where it looks
// for its data), and a home with nothing in it yet.
struct Installation : ::testing::Test {
    support::TempDir root;
    std::string data, user;
    std::map<std::string, std::string> env;
    void SetUp() override {
        fs::create_directories(root.path() + "/bin");
        fs::copy_file(KORVELT_BINARY, root.path() + "/bin/korvelt");
        data = root.path() + "/bin/game";
        fs::copy(support::BuiltGameDir(), data, fs::copy_options::recursive);
        user = root.path() + "/home/.local/share/korvelt";
        root.Write("script.txt", kStartAndExit);
        env = {{"HOME", root.path() + "/home"},
               {"KORVELT_VIDEO", "none"},
               {"KORVELT_INPUT", root.path() + "/script.txt"}};
    }
    support::RunResult Run() {
        return support::RunCommand(root.path(), "bin/korvelt", env, support::kRunTimeoutSeconds);
    }
};

TEST_F(Installation, TheUserFolderHoldsWhatTheGameWritesAndSeesMapsAddedLater) {
    const auto shipped = support::FilesUnder(data);
    support::RunResult run = Run();
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(support::FilesUnder(user), (std::map<std::string, std::string>{
                                  {".korvelt.lock", support::FilesUnder(user)[".korvelt.lock"]},
                                  {"highscr.dat", support::FilesUnder(user)["highscr.dat"]},
                                  {"options.dat", support::FilesUnder(user)["options.dat"]}}));
    EXPECT_EQ(support::FilesUnder(data), shipped) << "the data folder is never written";

    // A map installed after the first run is in the game's map list: options.dat naming
    // it keeps it (a stored map the search does not find gives way to the first one).
    const std::string options = root.Read("home/.local/share/korvelt/options.dat");
    fs::copy_file(data + "/maps/garden.map", data + "/maps/later.map");
    root.Write("home/.local/share/korvelt/options.dat",
               "LATER.MAP" + options.substr(FirstLine(options).size()));
    run = Run();
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(FirstLine(root.Read("home/.local/share/korvelt/options.dat")), "LATER.MAP");

    // A map of the user's own is listed too, and a name in both folders once: the user's
    // copy of a shipped map hides the shipped one.
    root.Write("home/.local/share/korvelt/maps/mine.map", root.Read("bin/game/maps/open.map"));
    root.Write("home/.local/share/korvelt/options.dat",
               "MINE.MAP" + options.substr(FirstLine(options).size()));
    run = Run();
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(FirstLine(root.Read("home/.local/share/korvelt/options.dat")), "MINE.MAP");

    // Deleting the settings files starts afresh from the shipped ones.
    fs::remove(user + "/options.dat");
    fs::remove(user + "/highscr.dat");
    run = Run();
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(root.Read("home/.local/share/korvelt/highscr.dat"), shipped.at("highscr.dat"));
    EXPECT_TRUE(root.Exists("home/.local/share/korvelt/options.dat"));
}

// Waits for a started child at most seconds; -2 when it had to be killed.
int WaitAtMost(pid_t child, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Five first starts at once on a new user's folder: each plays, or finds the folder in use
// by one that does; none fails to make the folder, round after round.
TEST_F(Installation, FirstStartsAtOnceEachPlayOrFindTheFolderInUse) {
    constexpr int kRounds = 20, kCopies = 5;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        std::map<std::string, std::string> round_env = env;
        round_env["HOME"] = root.path() + "/home" + std::to_string(round);
        std::vector<pid_t> copies;
        for (int i = 0; i < kCopies; ++i)
            copies.push_back(support::StartProgram(root.path(), {root.path() + "/bin/korvelt"},
                                                   round_env, "/dev/null",
                                                   root.path() + "/err" + std::to_string(i) + ".txt"));
        int played = 0;
        for (int i = 0; i < kCopies; ++i) {
            const int code = WaitAtMost(copies[size_t(i)], 60);
            const std::string err = root.Read("err" + std::to_string(i) + ".txt");
            if (code == 0) {
                ++played;
                EXPECT_EQ(err, "");
            } else {
                EXPECT_EQ(code, 2) << err;
                EXPECT_NE(err.find(" is in use by another KORVELT"), std::string::npos) << err;
            }
        }
        EXPECT_GE(played, 1);
        // One folder, no half-made one beside it.
        std::vector<std::string> beside;
        for (const auto& entry : fs::directory_iterator(round_env["HOME"] + "/.local/share"))
            beside.push_back(entry.path().filename().string());
        EXPECT_EQ(beside, std::vector<std::string>{"korvelt"});
    }
}

// What writes killed on the way leave (the file a save or a shot is written to first) goes
// at the next start from every folder the game writes to: the user's folder, its capture/
// and the config file's folder (the folder of the file it leads to, when it is a link).
// Beside the config file only its own go; there and in capture/ only those old enough that
// no other copy of the program (one that takes no lock) can be writing them still.
TEST_F(Installation, WhatKilledWritesLeftGoesFromEveryFolderTheGameWritesTo) {
    const std::string config = root.path() + "/home/.config/korvelt";
    env["XDG_CONFIG_HOME"] = root.path() + "/home/.config";
    support::RunResult run = Run();   // makes the user's folder and the config file
    ASSERT_EQ(run.exit_code, 0) << run.err;
    ASSERT_TRUE(fs::is_regular_file(config + "/korvelt.cfg"));
    struct Left {
        std::string path;
        bool old;    // last changed an hour ago, else just now
        bool goes;
    };
    const Left cases[] = {
        {user + "/options.dat.Ab12Cd.~tmp", true, true},
        {user + "/capture/.korvelt-0001.png.Ab12Cd.~tmp", true, true},
        {user + "/capture/korvelt-0002.png", true, false},
        {user + "/capture/.korvelt-0003.png.Qw34Er.~tmp", false, false},   // a replay's shot now
        {config + "/korvelt.cfg.Ab12Cd.~tmp", true, true},
        {config + "/korvelt.cfg.~tmp", true, true},
        {config + "/korvelt.cfg.Qw34Er.~tmp", false, false},   // another copy writing it now
        {config + "/other.cfg.Ab12Cd.~tmp", true, false},
        {config + "/korvelt.cfgx.Ab12C.~tmp", true, false},
        {config + "/notes.~tmp", true, false},
    };
    const auto an_hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (const Left& left : cases) {
        fs::create_directories(fs::path(left.path).parent_path());
        std::ofstream(left.path) << "half";
        if (left.old) fs::last_write_time(left.path, an_hour_ago);
    }
    run = Run();
    ASSERT_EQ(run.exit_code, 0) << run.err;
    for (const Left& left : cases) EXPECT_EQ(fs::exists(left.path), !left.goes) << left.path;

    // A config file that is a link is saved beside the file it leads to: what a killed save
    // left goes from there.
    const std::string kept = root.path() + "/dotfiles/korvelt.cfg";
    fs::create_directories(root.path() + "/dotfiles");
    fs::rename(config + "/korvelt.cfg", kept);
    fs::create_symlink(kept, config + "/korvelt.cfg");
    std::ofstream(kept + ".Zx98Yv.~tmp") << "half";
    fs::last_write_time(kept + ".Zx98Yv.~tmp", an_hour_ago);
    run = Run();
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_FALSE(fs::exists(kept + ".Zx98Yv.~tmp"));
    EXPECT_TRUE(fs::is_symlink(config + "/korvelt.cfg"));
}

TEST(GameLock, ASecondCopyOnTheSameDirectoryIsRefusedUntilTheFirstEndsOrDies) {
    support::TempDir dir, work;
    support::CopyBuiltGame(dir);
    const auto before = support::FilesUnder(dir.path());
    // The first copy waits in the menu on the real clock.
    work.Write("slow.txt", "tap Space\nwait 60000\n");
    const pid_t first = support::StartBinary(
        dir.path(), {{"KORVELT_VIDEO", "none"}, {"KORVELT_DIR", dir.path()},
                     {"KORVELT_INPUT", work.path() + "/slow.txt"}, {"KORVELT_REALTIME", "1"}});
    ASSERT_GT(first, 0);
    // Until it has the lock, a second copy may still start: wait for the lock file's pid.
    for (int i = 0; i < 500 && FirstLine(dir.Exists(".korvelt.lock") ? dir.Read(".korvelt.lock") : "") !=
                                   std::to_string(first);
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    const support::RunResult second = support::RunHeadless(dir.path(), kStartAndExit);
    EXPECT_EQ(second.exit_code, 2);
    EXPECT_EQ(second.err, "korvelt: " + dir.path() + " is in use by another KORVELT (pid " +
                              std::to_string(first) + ")\n");
    // The refused copy saved nothing: the files are as the first copy found them.
    auto now = support::FilesUnder(dir.path());
    now.erase(".korvelt.lock");
    EXPECT_EQ(now.at("options.dat"), before.at("options.dat"));
    EXPECT_EQ(now.at("highscr.dat"), before.at("highscr.dat"));

    // A killed holder leaves no lock behind.
    kill(first, SIGKILL);
    EXPECT_EQ(WaitAtMost(first, 10), 128 + SIGKILL);
    const support::RunResult third = support::RunHeadless(dir.path(), kStartAndExit);
    EXPECT_EQ(third.exit_code, 0) << third.err;
}

// A lock path that is not a regular file is never played through: one line, exit code 2,
// and nothing of the directory's is touched.
TEST(GameLock, ALockPathThatIsNotARegularFileIsRefused) {
    struct Case {
        const char* what;
        void (*make)(const std::string& path);
    } const cases[] = {
        {"a directory", [](const std::string& path) { fs::create_directory(path); }},
        {"a dangling link", [](const std::string& path) { fs::create_symlink("nowhere", path); }},
        {"a link to a file", [](const std::string& path) {
             std::ofstream(path + ".real") << "1\n";
             fs::create_symlink(path + ".real", path);
         }},
        {"a FIFO", [](const std::string& path) { mkfifo(path.c_str(), 0644); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        support::TempDir dir;
        support::CopyBuiltGame(dir);
        const std::string lock = dir.path() + "/.korvelt.lock";
        c.make(lock);
        dir.Write("stale.dat.abcdef.~tmp", "left over");
        const auto before = support::FilesUnder(dir.path());
        const support::RunResult run = support::RunHeadless(dir.path(), kStartAndExit);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_EQ(run.err, "korvelt: " + lock +
                               " is not a regular file: the game directory cannot be locked (remove it)\n");
        EXPECT_EQ(run.out, "") << "the game did not start";
        EXPECT_TRUE(support::FilesUnder(dir.path()) == before) << "the directory was changed";
    }
}

// A temporary folder another user can reach: made under /tmp itself, as the TMPDIR a test
// runs with may be a folder of its own that no one else may enter.
std::unique_ptr<support::TempDir> FolderOthersReach() {
    const char* tmp = std::getenv("TMPDIR");
    const std::string saved = tmp != nullptr ? tmp : "";
    setenv("TMPDIR", "/tmp", 1);
    auto dir = std::make_unique<support::TempDir>();
    if (tmp != nullptr) setenv("TMPDIR", saved.c_str(), 1);
    else unsetenv("TMPDIR");
    chmod(dir->path().c_str(), 0777);
    return dir;
}

// In a folder shared by a group, the lock file one user made cannot be opened for writing by
// the other; it locks all the same. (Root writes any file: the second copy runs as nobody.)
TEST(GameLock, ALockFileThatCannotBeWrittenStillLocks) {
    const auto shared = FolderOthersReach();
    const support::TempDir& dir = *shared;
    support::CopyBuiltGame(dir);
    const std::string d = dir.path();
    dir.Write("slow.txt", "tap Space\nwait 60000\n");
    dir.Write("exit.txt", kStartAndExit);
    const pid_t first = support::StartBinary(
        d, {{"KORVELT_VIDEO", "none"}, {"KORVELT_DIR", d}, {"KORVELT_INPUT", d + "/slow.txt"},
            {"KORVELT_REALTIME", "1"}});
    ASSERT_GT(first, 0);
    for (int i = 0; i < 500 && FirstLine(dir.Exists(".korvelt.lock") ? dir.Read(".korvelt.lock") : "") !=
                                   std::to_string(first);
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(FirstLine(dir.Read(".korvelt.lock")), std::to_string(first));
    // The folder open to others, the lock file the first user's alone to write.
    ASSERT_EQ(chmod(d.c_str(), 0777), 0);
    ASSERT_EQ(chmod((d + "/.korvelt.lock").c_str(), 0444), 0);
    const std::string as_other = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    const support::RunResult second = support::RunCommand(
        d, as_other + "'" + KORVELT_BINARY + "'",
        {{"KORVELT_VIDEO", "none"}, {"KORVELT_DIR", d}, {"KORVELT_INPUT", d + "/exit.txt"},
         {"KORVELT_CONFIG", "none"}},
        support::kRunTimeoutSeconds);
    EXPECT_EQ(second.exit_code, 2);
    EXPECT_EQ(second.err, "korvelt: " + d + " is in use by another KORVELT (pid " +
                              std::to_string(first) + ")\n");
    kill(first, SIGKILL);
    EXPECT_EQ(WaitAtMost(first, 10), 128 + SIGKILL);
}

// A game directory named that holds no game (neither options.dat nor gfx) is said to be
// so before anything is made or removed in it.
TEST(GameLock, AFolderThatHoldsNoGameIsNamedAndLeftAsItWas) {
    support::TempDir dir;
    dir.Write("notes.txt", "mine");
    dir.Write("draft.txt.abcdef.~tmp", "someone else's");
    support::TempDir elsewhere;
    elsewhere.Write("exit.txt", "tap Esc\n");
    const support::RunResult run = support::RunCommand(
        dir.path(), std::string("'") + KORVELT_BINARY + "' --headless --play '" + elsewhere.path() +
                        "/exit.txt' --dir '" + dir.path() + "'",
        {{"KORVELT_CONFIG", "none"}}, support::kRunTimeoutSeconds);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.err, "korvelt: KORVELT_DIR: '" + dir.path() +
                           "' holds no game (neither options.dat nor gfx in it)\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(support::FilesUnder(dir.path()),
              (std::map<std::string, std::string>{{"notes.txt", "mine"},
                                                  {"draft.txt.abcdef.~tmp", "someone else's"}}));
}

TEST(Saves, TwoCopiesStartedAtOnceNeverMixOrLoseASave) {
    // Old files that a save writes back in another form, so a save shows.
    const std::string old_options = "PILLARS.MAP\r\n0   \r\nscarlet\r\nindigo\r\n10\r\n160\r\n";
    const std::string saved_options = "PILLARS.MAP\r\n0\r\nscarlet\r\nindigo\r\n10\r\n160\r\n";
    support::TempDir work;
    work.Write("script.txt", kStartAndExit);
    constexpr int kPairs = 10;
    for (int pair = 0; pair < kPairs; ++pair) {
        support::TempDir dir;
        support::CopyBuiltGame(dir);
        dir.Write("options.dat", old_options);
        const std::map<std::string, std::string> env = {
            {"KORVELT_VIDEO", "none"}, {"KORVELT_DIR", dir.path()}, {"KORVELT_INPUT", work.path() + "/script.txt"}};
        const pid_t a = support::StartBinary(dir.path(), env);
        const pid_t b = support::StartBinary(dir.path(), env);
        ASSERT_GT(a, 0);
        ASSERT_GT(b, 0);
        const int code_a = WaitAtMost(a, 60), code_b = WaitAtMost(b, 60);
        const std::string where = "pair " + std::to_string(pair);
        // Each one either played and saved, or was refused at the start; one always played.
        EXPECT_TRUE(code_a == 0 || code_a == 2) << where << ": " << code_a;
        EXPECT_TRUE(code_b == 0 || code_b == 2) << where << ": " << code_b;
        EXPECT_TRUE(code_a == 0 || code_b == 0) << where;
        EXPECT_EQ(dir.Read("options.dat"), saved_options) << where;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            EXPECT_NE(entry.path().extension(), ".~tmp") << where << ": left " << entry.path();
        }
    }
}

TEST(Saves, StaleTemporariesGoAndASymlinkedFileIsUpdatedThroughTheLink) {
    support::TempDir dir, elsewhere;
    support::CopyBuiltGame(dir);
    // What killed saves left: the names this version makes and the older fixed one.
    dir.Write("options.dat.Ab12Cd.~tmp", "half a fi");
    dir.Write("highscr.dat.~tmp", "half");
    dir.Write("notes.~tmpx", "not ours");
    const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(dir.path() + "/options.dat.Ab12Cd.~tmp", old_time);
    fs::last_write_time(dir.path() + "/highscr.dat.~tmp", old_time);
    // options.dat is a link to a file in another folder.
    // Content the game reads and writes back in another form (blanks after a number go).
    const std::string options = "PILLARS.MAP\r\n0   \r\nscarlet\r\nindigo\r\n10\r\n160\r\n";
    elsewhere.Write("kept/options.dat", options);
    fs::remove(dir.path() + "/options.dat");
    fs::create_symlink(elsewhere.path() + "/kept/options.dat", dir.path() + "/options.dat");
    fs::permissions(elsewhere.path() + "/kept/options.dat", fs::perms(0640));
    const support::RunResult run = support::RunHeadless(dir.path(), kStartAndExit);
    ASSERT_EQ(run.exit_code, 0) << run.err;

    EXPECT_FALSE(dir.Exists("options.dat.Ab12Cd.~tmp"));
    EXPECT_FALSE(dir.Exists("highscr.dat.~tmp"));
    EXPECT_TRUE(dir.Exists("notes.~tmpx"));
    EXPECT_TRUE(fs::is_symlink(dir.path() + "/options.dat")) << "the link was replaced";
    EXPECT_EQ(fs::read_symlink(dir.path() + "/options.dat"), elsewhere.path() + "/kept/options.dat");
    EXPECT_EQ(fs::status(elsewhere.path() + "/kept/options.dat").permissions() & fs::perms::all,
              fs::perms(0640));
    // Only the target was written, in its own folder, and nothing was left beside it.
    EXPECT_EQ(support::FilesUnder(elsewhere.path()).size(), 1u);
    EXPECT_EQ(elsewhere.Read("kept/options.dat"), "PILLARS.MAP\r\n0\r\nscarlet\r\nindigo\r\n10\r\n160\r\n");
}

// options.dat naming this map, the rest of the built one kept.
std::string OptionsNaming(const std::string& options, const std::string& map) {
    return map + options.substr(FirstLine(options).size());
}

// An entry of maps\ no map can be read from (a directory, a FIFO, a file that may not be
// read) is never offered: stored in options.dat it gives way to the first map, and "map:"
// pressed round the whole cycle passes over it.
TEST(MapCycle, OffersOnlyMapsThatCanBeRead) {
    const bool root = geteuid() == 0;
    for (const std::string kind : {"directory", "fifo", "unreadable"}) {
        SCOPED_TRACE(kind);
        const auto shared = FolderOthersReach();
        const support::TempDir& dir = *shared;
        support::CopyBuiltGame(dir);
        const std::string d = dir.path();
        const std::string bad = d + "/maps/aaa.map";
        if (kind == "directory") fs::create_directory(bad);
        if (kind == "fifo") {
            ASSERT_EQ(mkfifo(bad.c_str(), 0644), 0);
        }
        if (kind == "unreadable") {
            dir.Write("maps/aaa.map", "5 7\r\n");
            ASSERT_EQ(chmod(bad.c_str(), 0), 0);
        }
        dir.Write("options.dat", OptionsNaming(dir.Read("options.dat"), "AAA.MAP"));
        std::string script = "tap Space\ntap Down\n";
        for (int i = 0; i < 30; ++i) script += "tap Enter\nwait 1\n";   // "map:", round the cycle twice
        script += "tap Down\ntap Down\ntap Enter\nframes 100000\n";
        dir.Write("script.txt", script);
        // Root reads any file: the game then runs as nobody, in a folder open to it.
        ASSERT_EQ(system(("chmod -R a+rwX '" + d + "'").c_str()), 0);
        if (kind == "unreadable") {
            ASSERT_EQ(chmod(bad.c_str(), 0), 0);
        }
        const std::string as_other = root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
        const support::RunResult run = support::RunCommand(
            d, as_other + "'" + KORVELT_BINARY + "'",
            {{"KORVELT_VIDEO", "none"}, {"KORVELT_DIR", d}, {"KORVELT_INPUT", d + "/script.txt"},
             {"KORVELT_CONFIG", "none"}},
            support::kRunTimeoutSeconds);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_NE(FirstLine(dir.Read("options.dat")), "AAA.MAP");
    }
}

// The selected map goes away while the menu shows it: "play" says so in one line, takes
// the next map and plays; the session's settings are saved at the end as ever.
TEST(MapCycle, AMapThatGoesAwayBeforeItIsPlayedIsOneLineAndTheNext) {
    support::TempDir dir;
    support::CopyBuiltGame(dir);
    const std::string d = dir.path();
    dir.Write("maps/zzz.map", dir.Read("maps/open.map"));
    dir.Write("options.dat", OptionsNaming(dir.Read("options.dat"), "ZZZ.MAP"));
    // On the real clock, so that the map can go while the menu waits.
    dir.Write("script.txt", "tap Space\nwait 300\nshot " + d + "/menu.png\nwait 3000\ntap Enter\nframes 20\n"
                            "press Esc\nwait 50\nrelease Esc\ntap Enter\nwait 50\n"
                            "tap Down\ntap Down\ntap Down\ntap Enter\nframes 100000\n");
    support::TempDir work;
    const pid_t child = support::StartBinary(
        d, {{"KORVELT_VIDEO", "none"}, {"KORVELT_DIR", d}, {"KORVELT_INPUT", d + "/script.txt"},
            {"KORVELT_REALTIME", "1"}},
        work.path() + "/out.txt", work.path() + "/err.txt");
    ASSERT_GT(child, 0);
    for (int i = 0; i < 1000 && !fs::exists(d + "/menu.png"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(d + "/menu.png"));
    fs::remove(d + "/maps/zzz.map");
    const support::RunResult run = support::WaitForRun(child, work.path() + "/out.txt", work.path() + "/err.txt", 60);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "korvelt: maps\\ZZZ.MAP can no longer be read; on to the next map\n");
    const std::string saved = FirstLine(dir.Read("options.dat"));
    EXPECT_NE(saved, "ZZZ.MAP");
    EXPECT_TRUE(fs::exists(d + "/maps/" + [&] {
        std::string lower = saved;
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        return lower;
    }())) << saved << " is not a map of the folder";
}

// Each file the game reads, and what the game does when it cannot open it.
struct ReadCase {
    std::string file;
    int exit_code;
    std::string err;   // "" for a game that plays on (without sound)
};

TEST(OddFiles, AFifoOrADeviceInPlaceOfAnyFileTheGameReadsIsRefusedAtOnce) {
    support::TempDir built;
    support::CopyBuiltGame(built);
    // The stored map (DOS names ignore case).
    const std::string map_name = FirstLine(built.Read("options.dat"));
    std::string map_on_disk;
    for (const auto& entry : fs::directory_iterator(built.path() + "/maps")) {
        std::string upper = entry.path().filename().string();
        for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        if (upper == map_name) map_on_disk = "maps/" + entry.path().filename().string();
    }
    ASSERT_FALSE(map_on_disk.empty()) << map_name;
    const ReadCase cases[] = {
        {"options.dat", 5, "Runtime error 5: File access denied (options.dat)\n"},
        {"highscr.dat", 5, "Runtime error 5: File access denied (highscr.dat)\n"},
        {"title.dat", 5, "Runtime error 5: File access denied (title.dat)\n"},
        {"gfx/bomba.imm", 5, "Runtime error 5: File access denied (gfx\\bomba.imm)\n"},
        // The map search passes over what no map can be read from: the first map plays.
        {map_on_disk, 0, ""},
        {"frandel.SND", 0, ""},
    };
    for (const ReadCase& c : cases) {
        for (const std::string kind : {"fifo", "/dev/zero", "directory"}) {
            support::TempDir dir, work;
            support::CopyBuiltGame(dir);
            const std::string path = dir.path() + "/" + c.file;
            fs::remove(path);
            if (kind == "fifo") ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
            else if (kind == "directory") fs::create_directory(path);
            else fs::create_symlink(kind, path);
            work.Write("script.txt", kStartAndExit);
            const pid_t child = support::StartBinary(
                dir.path(),
                {{"KORVELT_VIDEO", "none"}, {"KORVELT_DIR", dir.path()}, {"KORVELT_INPUT", work.path() + "/script.txt"}},
                "/dev/null", work.path() + "/err.txt");
            ASSERT_GT(child, 0);
            const std::string where = c.file + " as a " + kind;
            EXPECT_EQ(WaitAtMost(child, 10), c.exit_code) << where;
            EXPECT_EQ(work.Read("err.txt"), c.err) << where;
        }
    }
}

TEST(Replays, AReplayPlaysOnACopyOfItsFilesAndLeavesTheUsersUntouched) {
    support::TempDir dir, work, temp;
    support::CopyBuiltGame(dir);
    const std::string session = kStartAndExit;
    const std::string recording = work.path() + "/replay.txt";
    const support::RunResult recorded = support::RunHeadless(
        dir.path(), session, {{"KORVELT_RECORD", recording}, {"KORVELT_FRAMES", work.path() + "/recorded.log"},
                              {"KORVELT_CLOCK", "13:14:15.16"}, {"KORVELT_XMS_KB", "none"}});
    ASSERT_EQ(recorded.exit_code, 0) << recorded.err;
    const std::string header = work.Read("replay.txt");
    EXPECT_EQ(header.rfind("# KORVELT recording\n", 0), 0u) << header;
    EXPECT_NE(header.find("#: clock 13:14:15.16\n"), std::string::npos) << header;
    EXPECT_NE(header.find("#: xms none\n"), std::string::npos) << header;

    // The user's files since then: their own settings and scores, in place of those the
    // recording started with. Played back without the recorded settings named.
    // (Blanks after a number, which a save of the game drops.)
    dir.Write("options.dat", "OPEN.MAP\r\n1   \r\nmine\r\nalso mine\r\n3\r\n40\r\n");
    dir.Write("highscr.dat", "me\r\n99\r\nyou\r\n98\r\nthem\r\n97\r\n");
    const auto before = support::FilesUnder(dir.path());
    const support::RunResult played = support::RunHeadless(
        dir.path(), header, {{"KORVELT_FRAMES", work.path() + "/played.log"}, {"TMPDIR", temp.path()}});
    EXPECT_EQ(played.exit_code, recorded.exit_code) << played.err;
    EXPECT_EQ(played.err, "");
    EXPECT_EQ(work.Read("played.log"), work.Read("recorded.log"));
    EXPECT_EQ(support::FilesUnder(dir.path()), before) << "watching a replay changed the user's files";
    EXPECT_TRUE(fs::is_empty(temp.path())) << "the replay's directory was left behind";

    // The same recording without its header (as older versions wrote them) plays as it
    // always did: on the game directory itself, with the settings found there.
    std::string old_style;
    for (size_t at = 0; at < header.size();) {
        const size_t end = header.find('\n', at) + 1;
        if (header.compare(at, 1, "#") != 0) old_style += header.substr(at, end - at);
        at = end;
    }
    const support::RunResult old = support::RunHeadless(
        dir.path(), old_style, {{"KORVELT_FRAMES", work.path() + "/old.log"}, {"TMPDIR", temp.path()}});
    EXPECT_EQ(old.exit_code, recorded.exit_code) << old.err;
    EXPECT_EQ(dir.Read("options.dat"), "OPEN.MAP\r\n1\r\nmine\r\nalso mine\r\n3\r\n40\r\n")
        << "an old recording plays on the user's own files, as it did";

    // A map changed since the recording is named in one line; the replay plays on.
    std::string map = "maps/" + FirstLine(header.substr(header.find("#: map ") + 16));
    for (const auto& entry : fs::directory_iterator(dir.path() + "/maps")) {
        std::string name = entry.path().filename().string();
        std::string upper = name;
        for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
        if ("maps/" + upper == map) map = "maps/" + name;
    }
    dir.Write(map, dir.Read(map) + "\n");
    const support::RunResult changed = support::RunHeadless(dir.path(), header, {{"TMPDIR", temp.path()}});
    EXPECT_EQ(changed.exit_code, recorded.exit_code);
    EXPECT_NE(changed.err.find("korvelt: replay: the map "), std::string::npos) << changed.err;
    EXPECT_NE(changed.err.find(" is not the one it was recorded on; it may play differently\n"), std::string::npos) << changed.err;
    EXPECT_EQ(std::count(changed.err.begin(), changed.err.end(), '\n'), 1) << changed.err;
}

}  // namespace
