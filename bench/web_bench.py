#!/usr/bin/env python3
"""The web page's figures, each with its target: MET or MISSED, and exit 1 when one is missed.

  web_bench.py --page build-web/korvelt.html --korvelt build-bench/korvelt --game-dir DIR

- the page's size, the game's data inside: at most 1 MB;
- a match frame in headless Chromium against the native program's, side by side: the same
  scripted sessions of 1 and of 41 matches in each, in turn, a frame's time the difference of
  the two over the difference of their frames (which leaves out the start-up); at most 8x;
- from loading the page to its first menu frame: under 1 s.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

PAGE_MOST_BYTES = 1000 * 1000
FRAME_MOST_RATIO = 8.0
LOAD_MOST_MS = 1000.0
ROUNDS = 5
# The longer session's matches: enough frames that the native one's time is well above the
# noise of starting a process.
LONG_MATCHES = 41
SESSION_SECONDS = 120


def matches_script(matches):
    """Past the report, `matches` matches of 150 frames each ended with Esc, then "exit"."""
    lines = ["tap Space"]
    for _ in range(matches):
        lines += ["tap Enter", "frames 150", "press Esc", "wait 50", "release Esc", "tap Enter", "wait 50"]
    lines += ["tap Down", "tap Down", "tap Down", "tap Enter", "frames 100000"]
    return "\n".join(lines) + "\n"


def native_seconds(args, script, work):
    """The native headless run's wall time and its frames (counted in a run of their own: the
    frame log's CRCs are no part of the time, as they are none of the page's)."""
    game = tempfile.mkdtemp(dir=work)
    shutil.copytree(args.game_dir, game, dirs_exist_ok=True)
    script_path = os.path.join(game, "script.txt")
    frames_path = os.path.join(work, "frames.log")
    with open(script_path, "w") as f:
        f.write(script)
    env = dict(os.environ, KORVELT_DIR=game, KORVELT_VIDEO="none", KORVELT_INPUT=script_path)
    seconds = None
    for counted in (False, True):
        if counted:
            env["KORVELT_FRAMES"] = frames_path
        start = time.perf_counter()
        run = subprocess.run([args.korvelt], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        seconds = seconds if seconds is not None else time.perf_counter() - start
        if run.returncode != 0:
            sys.exit("web_bench: the native session ended with %d" % run.returncode)
    with open(frames_path) as f:
        return seconds, len(f.read().splitlines())


class Page:
    def __init__(self, page):
        from selenium import webdriver
        from selenium.webdriver.chrome.options import Options
        from selenium.webdriver.chrome.service import Service
        self.profile = tempfile.mkdtemp(prefix="korvelt-bench-chromium-")
        options = Options()
        for flag in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--user-data-dir=" + self.profile]:
            options.add_argument(flag)
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        self.driver = webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
        self.url = "file://" + os.path.abspath(page)
        self.settings_id = None

    def close(self):
        self.driver.quit()
        shutil.rmtree(self.profile, ignore_errors=True)

    def session(self, script):
        """The page's scripted session: (ms from its first frame to its last, frames, ms to the
        first frame from the page's start)."""
        if self.settings_id is not None:
            self.driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument", {"identifier": self.settings_id})
        settings = {"script": script, "frameTimes": True}
        self.settings_id = self.driver.execute_cdp_cmd(
            "Page.addScriptToEvaluateOnNewDocument",
            {"source": "localStorage.clear(); window.korveltSettings = %s;" % json.dumps(settings)})["identifier"]
        self.driver.get(self.url)
        until = time.monotonic() + SESSION_SECONDS
        while self.driver.execute_script("return window.korvelt && korvelt.exitCode") is None:
            if time.monotonic() > until:
                sys.exit("web_bench: the page's session did not end")
            time.sleep(0.02)
        code, times, first = self.driver.execute_script("return [korvelt.exitCode, korvelt.frameTimes, korvelt.firstFrameMs]")
        if code != 0:
            sys.exit("web_bench: the page's session ended with %d" % code)
        return times[-1] - times[0], len(times), first


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--korvelt", required=True)
    parser.add_argument("--game-dir", required=True)
    args = parser.parse_args()

    missed = 0
    def line(what, value, target, met):
        nonlocal missed
        print("  %-50s %-24s %-20s %s" % (what, value, target, "met" if met else "MISSED"))
        missed += 0 if met else 1

    print("\nKORVELT web page figures")
    size = os.path.getsize(args.page)
    line("the page's size, the game's data inside", "%d KB" % (size // 1000), "at most 1 MB",
         size <= PAGE_MOST_BYTES)

    short, long_ = matches_script(1), matches_script(LONG_MATCHES)
    page = Page(args.page)
    work = tempfile.mkdtemp(prefix="korvelt-web-bench-")
    try:
        native_us, page_us, ratios, loads = [], [], [], []
        for _ in range(ROUNDS):
            (n1, nf1), (n11, nf11) = native_seconds(args, short, work), native_seconds(args, long_, work)
            (p1, pf1, load1), (p11, pf11, load11) = page.session(short), page.session(long_)
            if (nf1, nf11) != (pf1, pf11):
                sys.exit("web_bench: the page showed %d and %d frames, the native program %d and %d"
                         % (pf1, pf11, nf1, nf11))
            native = (n11 - n1) * 1e6 / (nf11 - nf1)
            web = (p11 - p1) * 1e3 / (pf11 - pf1)
            native_us.append(native)
            page_us.append(web)
            ratios.append(web / native)
            loads += [load1, load11]
    finally:
        page.close()
        shutil.rmtree(work, ignore_errors=True)
    ratio = statistics.median(ratios)
    line("a match frame in Chromium, against the native one",
         "%.1f us / %.1f us: %.1fx" % (statistics.median(page_us), statistics.median(native_us), ratio),
         "at most %.0fx" % FRAME_MOST_RATIO, ratio <= FRAME_MOST_RATIO)
    load = statistics.median(loads)
    line("loading the page to its first menu frame", "%.0f ms" % load, "under 1 s", load < LOAD_MOST_MS)
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
