// pause_on_focus_loss under Xvfb: the test takes the keyboard's focus from the program's
// window and gives it back, as a desktop does when the player clicks elsewhere. It runs
// alone: every window opened beside it would take the focus too.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/latency_events.h"
#include "support/test_support.h"
// Last: Xlib's macros (None, Status, Bool) would stand in the way of the other headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using support::LatencyEvent;

// The top-level window of the program with that pid on the display (SDL names its pid on
// its windows), 0 until it has one.
::Window WindowOfProgram(Display* display, pid_t pid) {
    const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
    ::Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned count = 0;
    ::Window found = 0;
    if (XQueryTree(display, root, &root, &parent, &children, &count) == 0) return 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                               &after, &data) == Success && data != nullptr) {
            if (items == 1 && format == 32 && *reinterpret_cast<const unsigned long*>(data) == static_cast<unsigned long>(pid))
                found = children[i];
            XFree(data);
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

// The window losing the keyboard's focus to the desktop pauses the game only when
// pause_on_focus_loss asks for it; the focus back goes on.
TEST(WindowFocus, PauseOnFocusLossFreezesTheGameWhileTheWindowIsNotInFront) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display (./check uses Xvfb)";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    for (const bool pauses : {true, false}) {
        SCOPED_TRACE(pauses ? "pause_on_focus_loss yes" : "pause_on_focus_loss no");
        support::TempDir dir;
        support::CopyBuiltGame(dir);
        const pid_t child = support::StartBinary(
            dir.path(), {{"KORVELT_DIR", dir.path()},
                         {"KORVELT_AUDIO", "none"},
                         {"KORVELT_CARD", "none"},
                         {"KORVELT_PAUSE_ON_FOCUS_LOSS", pauses ? "yes" : "no"},
                         {"KORVELT_LATENCY_LOG", dir.path() + "/latency.log"},
                         {"KORVELT_WINDOW_KEYS", "Space frame Enter"}});
        ASSERT_GT(child, 0);
        auto frames = [&] {
            size_t n = 0;
            for (const LatencyEvent& event : support::ReadLatencyLog(dir.path() + "/latency.log"))
                n += event.what == "frame";
            return n;
        };
        auto focus = [&](::Window to) {
            XSetInputFocus(display, to, RevertToPointerRoot, CurrentTime);
            XSync(display, False);
        };
        // The match under way, with the window in front.
        ::Window window = 0;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while ((window == 0 || frames() < 10) && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (window == 0) window = WindowOfProgram(display, child);
        }
        if (window != 0) {
            focus(window);
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        // The desktop takes the focus for a second and a half, then gives it back.
        const size_t before_away = frames();
        focus(PointerRoot);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const size_t before_back = frames();
        if (window != 0) focus(window);
        while (window != 0 && frames() < before_back + 10 && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const support::PauseSpan span = support::SplitAtPause(support::ReadLatencyLog(dir.path() + "/latency.log"));
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        ASSERT_NE(window, 0u) << "no window of the program";
        EXPECT_GE(frames(), before_back + 10) << "no frames after the focus came back";
        if (pauses) {
            ASSERT_NE(span.paused_at, 0u) << "the focus lost did not pause";
            EXPECT_EQ(span.during, 0u);
            EXPECT_GE(span.resumed_at - span.paused_at, 1000000u);
            EXPECT_GE(span.after, 10u);
        } else {
            EXPECT_EQ(span.paused_at, 0u) << "paused without being asked to";
            EXPECT_GE(before_back, before_away + 10) << "the game stood still while away";
        }
    }
    XCloseDisplay(display);
}

}  // namespace
