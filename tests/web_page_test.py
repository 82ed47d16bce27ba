#!/usr/bin/env python3
"""The web page in a real browser: headless Chromium through chromedriver plays the page that
./web built (build-web/korvelt.html) and is held to the headless host's frames and files.

  web_page_test.py --page PAGE --korvelt BINARY --game-dir DIR [--skip REASON]

Exits 77 (skipped, with the reason on standard output) when there is no browser to test in.
"""
import argparse
import base64
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

SKIPPED = 77
ARGS = None
# One scripted session in the page takes well under a second; this is the most it may take.
SESSION_SECONDS = 60

# Past the start-up report into the options screen and out of it, then "exit": the options
# screen shows the game speed's bar, so its frames tell the settings the game read.
OPTIONS_LOOK = "tap Space\ntap Down\ntap Down\ntap Enter\ntap Esc\ntap Down\ntap Down\ntap Down\ntap Enter\nframes 100000\n"
# The game speed's bar moved three steps, saved when the game ends.
OPTIONS_CHANGE = ("tap Space\ntap Down\ntap Down\ntap Enter\ntap Down\ntap Down\ntap Down\n"
                  "tap Right\ntap Right\ntap Right\ntap Esc\ntap Down\ntap Down\ntap Down\ntap Enter\n"
                  "frames 100000\n")


def headless(script, game_dir):
    """The headless host's frame log and exit code for a script, on game_dir."""
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "script.txt")
        frames = os.path.join(work, "frames.log")
        with open(path, "w") as f:
            f.write(script)
        env = dict(os.environ, KORVELT_DIR=game_dir, KORVELT_VIDEO="none", KORVELT_INPUT=path,
                   KORVELT_FRAMES=frames)
        run = subprocess.run([ARGS.korvelt], env=env, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, timeout=SESSION_SECONDS)
        with open(frames) as f:
            return run.returncode, f.read().splitlines()


def read_png_rgb(path):
    """An 8-bit RGB PNG, as the headless host writes its shots: (width, height, bytes)."""
    import struct
    import zlib
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    at, idat, width, height = 8, b"", 0, 0
    while at < len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + size]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert (depth, colour, body[12]) == (8, 2, 0), "not 8-bit RGB without interlace"
        elif kind == b"IDAT":
            idat += body
        at += 12 + size
    raw, stride, out = zlib.decompress(idat), width * 3, bytearray()
    previous = bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - 3] if i >= 3 else 0
            up, corner = previous[i], previous[i - 3] if i >= 3 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        out += line
        previous = line
    return width, height, bytes(out)


def fresh_game_dir(work):
    game = os.path.join(work, "game")
    shutil.copytree(ARGS.game_dir, game)
    return game


class Browser:
    """Headless Chromium with a profile of its own (its local storage with it)."""

    def __init__(self, settings_script=None):
        from selenium import webdriver
        from selenium.webdriver.chrome.options import Options
        from selenium.webdriver.chrome.service import Service
        self.profile = tempfile.mkdtemp(prefix="korvelt-chromium-")
        options = Options()
        for flag in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--window-size=800,600", "--user-data-dir=" + self.profile]:
            options.add_argument(flag)
        # Chromium's sandbox cannot start as root; as anyone else it stays.
        if os.geteuid() == 0:
            options.add_argument("--no-sandbox")
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        self.driver = webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
        self.url = "file://" + os.path.abspath(ARGS.page)
        self.settings_script = None

    def close(self):
        self.driver.quit()
        shutil.rmtree(self.profile, ignore_errors=True)

    def before_load(self, source):
        """JavaScript run in every page from now on, before the page's own; its identifier."""
        return self.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": source})["identifier"]

    def settings(self, settings):
        """The page's settings for the loads to come, in place of those before."""
        if self.settings_script is not None:
            self.driver.execute_cdp_cmd("Page.removeScriptToEvaluateOnNewDocument",
                                        {"identifier": self.settings_script})
        self.settings_script = self.before_load("window.korveltSettings = %s;" % json.dumps(settings))

    def js(self, code, *args):
        return self.driver.execute_script(code, *args)

    def wait_for(self, code, seconds=SESSION_SECONDS):
        until = time.monotonic() + seconds
        while time.monotonic() < until:
            value = self.js("return " + code)
            if value:
                return value
            time.sleep(0.02)
        raise AssertionError("the page never came to: " + code)

    def session(self, script):
        """Plays a script in the page; its exit code and frame log."""
        self.settings({"script": script, "frameLog": True})
        self.driver.get(self.url)
        self.wait_for("window.korvelt && korvelt.exitCode !== null")
        return self.js("return korvelt.exitCode"), self.js("return korvelt.frames")

    def open(self):
        """The page as a player opens it: no script, the keyboard plays."""
        self.settings({})
        self.driver.get(self.url)
        self.wait_for("window.korvelt && korvelt.framesShown === 0 && korvelt.note === ''")

    def keys(self, *keys, hold=None):
        from selenium.webdriver.common.action_chains import ActionChains
        actions = ActionChains(self.driver)
        if hold is None:
            actions.send_keys(*keys).perform()
            return
        actions.key_down(keys[0]).perform()
        time.sleep(hold)
        ActionChains(self.driver).key_up(keys[0]).perform()

    def colour_centre(self, rgb):
        """The middle of the canvas's pixels of one colour, (x, y), or None."""
        return self.js("""
            const c = document.getElementById('screen');
            const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
            let n = 0, sx = 0, sy = 0;
            for (let i = 0; i < d.length; i += 4) {
                if (d[i] === arguments[0] && d[i + 1] === arguments[1] && d[i + 2] === arguments[2]) {
                    const p = i / 4; sx += p % c.width; sy += Math.floor(p / c.width); ++n;
                }
            }
            return n === 0 ? null : [sx / n, sy / n];""", *rgb)

    def frames_advance(self, seconds=0.5):
        before = self.js("return korvelt.framesShown")
        time.sleep(seconds)
        return self.js("return korvelt.framesShown") - before


BLUE = (0, 0, 255)
RED = (255, 0, 0)


class ScriptedSessions(unittest.TestCase):
    def setUp(self):
        self.browser = Browser()
        self.work = tempfile.mkdtemp()

    def tearDown(self):
        self.browser.close()
        shutil.rmtree(self.work, ignore_errors=True)

    def test_the_pages_frame_log_is_the_headless_hosts(self):
        with open(os.path.join(os.path.dirname(__file__), "..", "examples", "demo.txt")) as f:
            demo = f.read()
        for name, script in [("demo", demo), ("options", OPTIONS_LOOK)]:
            code, frames = headless(script, fresh_game_dir(tempfile.mkdtemp(dir=self.work)))
            self.assertGreater(len(frames), 5, name)
            self.browser.js("localStorage.clear()")
            page_code, page_frames = self.browser.session(script)
            self.assertEqual(page_code, code, name)
            self.assertEqual(page_frames, frames, name)

    def test_settings_survive_a_reload_and_a_corrupt_stored_file_is_a_corrupt_file(self):
        game = fresh_game_dir(self.work)
        _, untouched = headless(OPTIONS_LOOK, game)
        headless(OPTIONS_CHANGE, game)
        code, changed = headless(OPTIONS_LOOK, game)
        # The changed bar shows: a page that lost its settings would show the first.
        self.assertNotEqual(changed, untouched)

        self.assertEqual(self.browser.session(OPTIONS_CHANGE)[0], 0)
        # The reload reads what the browser kept.
        self.assertEqual(self.browser.session(OPTIONS_LOOK), (code, changed))
        self.assertIsNone(self.browser.js("return korvelt.saves.error"))

        # The stored options.dat spoiled as a file on disk can be: the game meets it as the
        # headless game meets the same bytes.
        self.assertEqual(self.browser.js("return Object.keys(localStorage).sort()"),
                         ["korvelt/saves/korvelt/highscr.dat", "korvelt/saves/korvelt/options.dat"])
        spoiled = b"garbage\x01\x02\r\n"
        with open(os.path.join(game, "options.dat"), "wb") as f:
            f.write(spoiled)
        code, frames = headless(OPTIONS_LOOK, game)
        self.browser.js("localStorage.setItem('korvelt/saves/korvelt/options.dat', arguments[0]);",
                        base64.b64encode(spoiled).decode("ascii"))
        self.assertEqual(self.browser.session(OPTIONS_LOOK), (code, frames))


class TextScreen(unittest.TestCase):
    def test_the_text_screen_is_the_windows_in_the_same_font_with_its_cursor(self):
        # The headless host's shot of the start-up report, where the game waits for a key:
        # drawn in the console font, as the window draws it, without the cursor.
        work = tempfile.mkdtemp()
        browser = Browser()
        try:
            shot = os.path.join(work, "report.png")
            script = "wait 60000\nshot %s\ntap Space\ntap Down\ntap Down\ntap Down\ntap Enter\nframes 100000\n" % shot
            headless(script, fresh_game_dir(work))
            width, height, native = read_png_rgb(shot)
            self.assertEqual((width, height), (640, 400))
            browser.open()
            until = time.monotonic() + 10
            while True:
                page = browser.js("""
                    const c = document.getElementById('screen');
                    if (c.width !== 640) return null;
                    const d = c.getContext('2d').getImageData(0, 0, 640, 400).data;
                    const rgb = [];
                    for (let i = 0; i < d.length; i += 4) rgb.push(d[i], d[i + 1], d[i + 2]);
                    return rgb;""")
                differ = [] if page is None else [i // 3 for i in range(0, len(native), 3)
                                                  if tuple(page[i:i + 3]) != tuple(native[i:i + 3])]
                # What differs is the cursor alone: one cell's two bottom rows, in grey.
                cells = {(p % 640 // 8, p // 640 // 16) for p in differ}
                if page is not None and len(cells) == 1 and len(differ) == 16:
                    break
                self.assertLess(time.monotonic(), until, "the page's text screen differs from the shot "
                                "in %d pixels" % len(differ) if page is not None else "no text screen")
                time.sleep(0.1)
            for p in differ:
                self.assertIn(p // 640 % 16, (14, 15))
                self.assertEqual(tuple(page[p * 3:p * 3 + 3]), (170, 170, 170))
        finally:
            browser.close()
            shutil.rmtree(work, ignore_errors=True)


class PlayedByHand(unittest.TestCase):
    def setUp(self):
        self.browser = Browser()

    def tearDown(self):
        self.browser.close()

    def into_a_match(self):
        self.browser.open()
        self.browser.keys(" ")
        self.browser.wait_for("korvelt.framesShown > 0", 10)
        from selenium.webdriver.common.keys import Keys
        self.browser.keys(Keys.ENTER)
        self.browser.wait_for("korvelt.framesShown > 30", 10)

    def test_keys_typed_into_the_page_move_blue_and_the_sound_reaches_the_worklet(self):
        from selenium.webdriver.common.keys import Keys
        self.into_a_match()
        blue, red = self.browser.colour_centre(BLUE), self.browser.colour_centre(RED)
        self.assertIsNotNone(blue)
        self.assertIsNotNone(red)
        # Red's left moves red, not blue.
        self.browser.keys(Keys.ARROW_LEFT, hold=0.4)
        self.assertEqual(self.browser.colour_centre(BLUE), blue)
        self.assertLess(self.browser.colour_centre(RED)[0], red[0] - 4)
        # Blue's right (D, by its place on the board).
        self.browser.keys("d", hold=0.4)
        self.assertGreater(self.browser.colour_centre(BLUE)[0], blue[0] + 4)
        # The first key started the sound: the card's samples reached the worklet and play.
        self.assertEqual(self.browser.js("return korvelt.sound.state"), "on")
        sent, received, consumed = self.browser.wait_for(
            "korvelt.sound.consumed > 4000 && [korvelt.sound.sent, korvelt.sound.received, korvelt.sound.consumed]", 10)
        self.assertGreaterEqual(sent, received)
        self.assertGreaterEqual(received, consumed)

    def test_pause_and_a_hidden_page_stop_the_game_and_full_screen_plays_on(self):
        from selenium.webdriver.common.keys import Keys
        self.into_a_match()
        self.assertGreater(self.browser.frames_advance(), 10)
        self.browser.keys(Keys.PAUSE)
        self.browser.wait_for("korvelt.note.startsWith('paused')", 5)
        self.assertEqual(self.browser.frames_advance(), 0)
        self.browser.keys(Keys.PAUSE)
        self.browser.wait_for("korvelt.note === ''", 5)
        self.assertGreater(self.browser.frames_advance(), 10)
        # The page hidden (another tab): it stands still until it shows again.
        self.browser.js("Object.defineProperty(document, 'hidden', {configurable: true, get: () => true});")
        self.browser.wait_for("korvelt.note === 'paused while the page is hidden'", 5)
        self.assertEqual(self.browser.frames_advance(), 0)
        self.browser.js("delete document.hidden;")
        self.browser.wait_for("korvelt.note === ''", 5)
        self.assertGreater(self.browser.frames_advance(), 10)
        # F11 is the window's full screen, and the game plays on in it.
        self.browser.keys(Keys.F11)
        self.browser.wait_for("document.fullscreenElement !== null", 5)
        self.assertGreater(self.browser.frames_advance(), 10)
        self.browser.keys(Keys.F11)
        self.browser.wait_for("document.fullscreenElement === null", 5)

    def test_leaving_the_page_saves_the_settings_as_closing_the_window_does(self):
        from selenium.webdriver.common.keys import Keys
        work = tempfile.mkdtemp()
        try:
            game = fresh_game_dir(work)
            headless(OPTIONS_CHANGE, game)
            code, changed = headless(OPTIONS_LOOK, game)
        finally:
            shutil.rmtree(work, ignore_errors=True)
        # The game speed's bar moved by hand in the options screen; then the page is left
        # (reloaded), the game still in its menu.
        self.browser.open()
        self.browser.keys(" ")
        self.browser.wait_for("korvelt.framesShown > 0", 10)
        for key in [Keys.DOWN, Keys.DOWN, Keys.ENTER, Keys.DOWN, Keys.DOWN, Keys.DOWN,
                    Keys.RIGHT, Keys.RIGHT, Keys.RIGHT, Keys.ESCAPE]:
            shown = self.browser.js("return korvelt.framesShown")
            self.browser.keys(key)
            self.browser.wait_for("korvelt.framesShown > %d" % shown, 10)
            # The game reads its keys at its own pace: each after the last has been drawn.
            time.sleep(0.1)
        self.assertEqual(self.browser.session(OPTIONS_LOOK), (code, changed))

    def test_a_gamepad_plays_blue(self):
        # A pad as the Gamepad API shows it, its d-pad pressed by the test.
        self.browser.before_load("""
            window.testPad = {connected: true, axes: [0, 0, 0, 0],
                              buttons: Array.from({length: 17}, () => ({pressed: false, value: 0}))};
            navigator.getGamepads = () => [window.testPad];""")
        self.into_a_match()
        blue = self.browser.colour_centre(BLUE)
        self.browser.js("testPad.buttons[15].pressed = true;")   # right on the d-pad
        time.sleep(0.4)
        self.browser.js("testPad.buttons[15].pressed = false;")
        time.sleep(0.1)
        # (Which player each pad plays is the unit tests' part: red's colour is also the
        # splatter's, so red cannot be told from the screen here.)
        self.assertGreater(self.browser.colour_centre(BLUE)[0], blue[0] + 4)
        # The stick past its dead zone is the d-pad too.
        blue = self.browser.colour_centre(BLUE)
        self.browser.js("testPad.axes[1] = 0.9;")   # down
        time.sleep(0.4)
        self.browser.js("testPad.axes[1] = 0;")
        time.sleep(0.1)
        self.assertGreater(self.browser.colour_centre(BLUE)[1], blue[1] + 4)

    def test_a_page_without_a_sound_device_plays_on_silently(self):
        from selenium.webdriver.common.keys import Keys
        self.browser.before_load("delete window.AudioContext; delete window.webkitAudioContext;")
        self.into_a_match()
        self.assertEqual(self.browser.js("return korvelt.sound.state"), "none")
        blue = self.browser.colour_centre(BLUE)
        self.browser.keys("d", hold=0.4)
        self.assertGreater(self.browser.colour_centre(BLUE)[0], blue[0] + 4)
        self.assertGreater(self.browser.frames_advance(), 10)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    parser.add_argument("--korvelt", required=True)
    parser.add_argument("--game-dir", required=True)
    parser.add_argument("--skip", default="")
    ARGS, rest = parser.parse_known_args()
    if ARGS.skip:
        print("skipped: " + ARGS.skip)
        return SKIPPED
    missing = [tool for tool in ("chromium", "chromedriver") if shutil.which(tool) is None]
    try:
        import selenium  # noqa: F401
    except ImportError:
        missing.append("python3-selenium")
    if missing:
        print("skipped: no browser to test the page in (%s not installed)" % ", ".join(missing))
        return SKIPPED
    if not os.path.exists(ARGS.page):
        print("skipped: no page at %s (./web --build-only builds it; ./check does)" % ARGS.page)
        return SKIPPED
    result = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
