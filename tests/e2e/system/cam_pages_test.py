#!/usr/bin/python3
"""The whole system on one machine, as its users meet it.

A player signs in with the real build/kestrava to the real kestrava-service
on a loopback port, picks the stand-in game from the service's game list,
types a message and broadcasts; a second account uploads from a client of
its own with markup in its texts. Then headless Chromium, as a viewer,
opens the home page and the cam pages: the picture has the size that was
uploaded, user text shows as the characters that were sent, and the cam page
takes up the next upload without being reloaded.

Runs on the X display in DISPLAY (scripts/with-display makes a private one):
  cam_pages_test.py --program build/kestrava --service build/kestrava-service \
      --standin build/tests/e2e/kestrava_standin_game
"""

import argparse
import os
import shutil
import signal
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import system_kit as kit  # noqa: E402

# Every run must end on its own: a hang anywhere becomes a failure, and the
# class teardown still ends every process the test started.
WHOLE_RUN_SECONDS = int(os.environ.get("KESTRAVA_E2E_SECONDS", "240"))

PLAYER, PLAYER_PASSWORD = "player1", "secret1"
GAME = "Stand-in Game"
TYPED_MESSAGE = "<b>hi</b>"
# The program drops "<" and ">" from the message box before sending.
SENT_MESSAGE = "bhi/b"

# A client of its own (an older program, a script) can send any bytes.
OTHER, OTHER_PASSWORD = "other.player", "secret2"
OTHER_MESSAGE = "<b>hi</b> & <script>window.injected=1</script>"
OTHER_GAME = '<i>Siege</i> "&amp;"'

ARGS = None


def on_alarm(signum, frame):
    raise TimeoutError(f"the end-to-end run took longer than {WHOLE_RUN_SECONDS} s")


class CamPagesInBrowserTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        signal.signal(signal.SIGALRM, on_alarm)
        signal.alarm(WHOLE_RUN_SECONDS)
        cls.work = tempfile.mkdtemp(prefix="kestrava-system-")
        cls.browser = None
        try:
            cls.start_system()
            cls.broadcast_from_the_program()
            cls.upload_from_another_client()
            cls.browser = kit.start_chromium(cls.work)
        except BaseException:
            cls.report_and_stop()
            raise

    @classmethod
    def start_system(cls):
        data = os.path.join(cls.work, "data")
        os.mkdir(data)
        # The administrator's game list, in place before the first start.
        with open(os.path.join(data, "gamelist.txt"), "wb") as f:
            f.write(f"{GAME}\r\nKestravaStandin\r\nOther Game\r\nOtherWindow\r\n".encode())
        kit.add_user(ARGS.service, data, PLAYER, PLAYER_PASSWORD, cls.work)
        kit.add_user(ARGS.service, data, OTHER, OTHER_PASSWORD, cls.work)
        cls.service = kit.ServiceRun(ARGS.service, data, cls.work)

        cls.standin = kit.Process("standin", [ARGS.standin, "KestravaStandin", GAME], cls.work,
                                  stdin_pipe=True)
        cls.standin_window = kit.wait_until(
            "the stand-in game's window id", lambda: cls.standin.stdout().strip(), 10)
        cls.program = kit.Process("kestrava", [ARGS.program], cls.work, env={
            "XDG_CONFIG_HOME": os.path.join(cls.work, "config"),
            "KESTRAVA_SERVICE_HOST": f"127.0.0.1:{cls.service.port}",
            "KESTRAVA_TIMER_MS": ARGS.timer_ms,
        })
        cls.main_window = kit.wait_for_window("^Kestrava V", 60)
        kit.activate(cls.main_window)

    @classmethod
    def broadcast_from_the_program(cls):
        """With the keyboard, as a player: name and password, the game from
        the service's list, the message, Login; then the game in front."""
        kit.type_text(PLAYER)  # the user name box has the focus at start
        kit.keys("Tab")
        kit.type_text(PLAYER_PASSWORD)
        # Past Login to the game selector; its one item opens Add/Remove Games.
        kit.keys("Tab", "Tab", "Down")
        dialog = kit.wait_for_window("^Add/Remove Games$", 30)
        kit.activate(dialog)
        kit.keys("Home", "space", "Tab", "space")  # tick the first game, Save
        kit.activate(cls.main_window)
        kit.keys("Down")  # the selector now offers the game: pick it
        # Past the three check boxes to the message box.
        kit.keys("Tab", "Tab", "Tab", "Tab", "ctrl+a")
        kit.type_text(TYPED_MESSAGE)
        # Back over the check boxes and the selector to Login.
        kit.keys("shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "space")
        kit.wait_until("the login request in the service's log",
                       lambda: "/camlogin.php" in cls.service.stderr(), 30)
        kit.activate(cls.standin_window)
        kit.wait_until(f"a first picture of {PLAYER} at /cam/{PLAYER}.jpg",
                       lambda: cls.service.get(f"/cam/{PLAYER}.jpg")[0] == 200, 60, interval=0.3)

    @classmethod
    def upload_from_another_client(cls):
        _, _, jpeg = cls.service.get(f"/cam/{PLAYER}.jpg")
        boundary = b"-" * 27 + b"121224101010123"
        fields = [(b"resu", OTHER.encode()), (b"ssap", OTHER_PASSWORD.encode()),
                  (b"fn", b"1.jpg"), (b"fnum", b"1"), (b"msg", OTHER_MESSAGE.encode()),
                  (b"game", OTHER_GAME.encode()), (b"ver", b"1.2")]
        status, reply = cls.service.post(
            "/users/upload.php", kit.upload_body(boundary, fields, jpeg, b"1.jpg"),
            "multipart/form-data; boundary=" + boundary.decode())
        if (status, reply) != (200, b"OK"):
            raise kit.E2eFailure(f"the other client's upload got {status} {reply!r}")

    @classmethod
    def report_and_stop(cls):
        """Ends everything; on the way, what the processes printed."""
        if cls.browser is not None:
            cls.browser.quit()
            cls.browser = None
        for name in ("program", "standin", "service"):
            process = getattr(cls, name, None)
            if process is not None:
                sys.stderr.write(f"--- {process.name} standard error:\n{process.stderr()[-4000:]}\n")
        kit.stop_all()
        shutil.rmtree(cls.work, ignore_errors=True)
        signal.alarm(0)

    @classmethod
    def tearDownClass(cls):
        problems = []
        try:
            if cls.browser is not None:
                cls.browser.quit()
                cls.browser = None
            kit.activate(cls.main_window)
            kit.keys("alt+f", "x")  # File, Exit
            code = cls.program.wait_exit(30)
            if code != 0:
                problems.append(f"the program ended with {code} after File > Exit, not 0")
            code = cls.service.stop(timeout=5)
            if code != 0:
                problems.append(f"the service ended with {code} on SIGTERM, not 0 within 5 s")
        finally:
            if problems:
                cls.report_and_stop()
            else:
                kit.stop_all()
                shutil.rmtree(cls.work, ignore_errors=True)
                signal.alarm(0)
        if problems:
            raise AssertionError("; ".join(problems))

    # ---- helpers ------------------------------------------------------------

    def open_page(self, path):
        self.browser.get(self.service.base + path)
        kit.wait_until(f"{path} to finish loading", lambda: self.browser.execute_script(
            "return document.readyState") == "complete", 30)

    def element(self, element_id):
        from selenium.webdriver.common.by import By
        found = self.browser.find_elements(By.ID, element_id)
        self.assertTrue(found, f"no element #{element_id} on {self.browser.current_url}:\n"
                        + self.browser.page_source[:3000])
        return found[0]

    def loaded_picture(self, element_id="cam-picture"):
        """(naturalWidth, naturalHeight, src) once the picture has loaded."""
        script = ("const i = document.getElementById(arguments[0]);"
                  "return i && i.complete && i.naturalWidth > 0"
                  " ? [i.naturalWidth, i.naturalHeight, i.currentSrc || i.src] : null;")
        return kit.wait_until(f"#{element_id} to load",
                              lambda: self.browser.execute_script(script, element_id), 30)

    def text_of(self, element_id):
        return self.browser.execute_script(
            "return document.getElementById(arguments[0]).textContent.trim();", element_id)

    def child_elements(self, element_id):
        return self.browser.execute_script(
            "return Array.from(document.getElementById(arguments[0]).querySelectorAll('*'))"
            ".map(e => e.tagName);", element_id)

    def console(self):
        return "browser console:\n" + kit.browser_console(self.browser)

    # ---- what a viewer sees ---------------------------------------------------

    def test_home_page_lists_both_cams_and_leads_to_the_players_cam_page(self):
        from selenium.webdriver.common.by import By
        # The home page lists the cams of the last minutes only: a fresh one.
        self.upload_from_another_client()
        self.open_page("/")
        body = self.browser.find_element(By.TAG_NAME, "body").text
        for text in (PLAYER, GAME, SENT_MESSAGE, OTHER, OTHER_MESSAGE, OTHER_GAME):
            self.assertIn(text, body, "the home page shows every cam's texts as sent")
        self.assertIsNone(self.browser.execute_script("return window.injected;"),
                          "a script in a message never runs")
        self.assertEqual(self.browser.execute_script(
            "return Array.from(document.querySelectorAll('b,i')).map(e => e.textContent)"
            ".filter(t => t === 'hi' || t === 'Siege');"), [], "markup in user text stays text")

        links = self.browser.find_elements(By.CSS_SELECTOR, f"a[href$='/cam/{PLAYER}']")
        self.assertTrue(links, "a link to the player's cam page:\n" + self.browser.page_source[:3000])
        thumbnails = [a for a in links if a.find_elements(By.TAG_NAME, "img")]
        self.assertTrue(thumbnails, "the link carries the thumbnail")
        self.assertGreater(self.browser.execute_script(
            "return arguments[0].naturalWidth;", thumbnails[0].find_element(By.TAG_NAME, "img")), 0,
            "the thumbnail loaded\n" + self.console())
        thumbnails[0].click()
        kit.wait_until("the cam page after the click", lambda: self.browser.current_url.endswith(
            f"/cam/{PLAYER}"), 20)
        self.assertEqual(self.text_of("cam-game"), GAME)

    def test_cam_page_shows_the_picture_at_the_size_uploaded(self):
        status, _, jpeg = self.service.get(f"/cam/{PLAYER}.jpg")
        self.assertEqual(status, 200)
        uploaded = kit.jpeg_size(jpeg)
        # The stand-in's 320x240 client area with the caption bands above and below.
        self.assertEqual(uploaded, (320, 240 + 12 + 14))
        self.open_page(f"/cam/{PLAYER}")
        width, height, _ = self.loaded_picture()
        self.assertEqual((width, height), uploaded, self.console())

    def test_cam_pages_show_user_text_as_the_characters_sent(self):
        cases = [
            (PLAYER, SENT_MESSAGE, GAME),
            (OTHER, OTHER_MESSAGE, OTHER_GAME),
        ]
        for name, message, game in cases:
            with self.subTest(cam=name):
                self.open_page(f"/cam/{name}")
                self.assertEqual(self.text_of("cam-message"), message)
                self.assertEqual(self.text_of("cam-game"), game)
                self.assertEqual(self.child_elements("cam-message"), [])
                self.assertEqual(self.child_elements("cam-game"), [])
                self.assertIsNone(self.browser.execute_script("return window.injected;"))
                self.loaded_picture()

    def test_cam_page_takes_up_the_next_upload_without_a_reload(self):
        self.open_page(f"/cam/{PLAYER}")
        _, _, first_src = self.loaded_picture()
        _, headers, _ = self.service.get(f"/cam/{PLAYER}.jpg")
        first_etag = headers.get("ETag")
        self.assertTrue(first_etag, "the picture has an ETag")
        # Gone if the page reloads itself; a live update keeps it.
        self.browser.execute_script("window.kestravaTestMarker = 'still here';")

        def changed():
            src = self.browser.execute_script(
                "const i = document.getElementById('cam-picture');"
                "return i && i.complete && i.naturalWidth > 0 ? (i.currentSrc || i.src) : null;")
            return src if src and src != first_src else None

        try:
            kit.wait_until("the cam page to show a newer picture", changed, 90, interval=0.5)
        except kit.E2eFailure as error:
            self.fail(f"{error}\n{self.console()}")
        self.assertEqual(self.browser.execute_script("return window.kestravaTestMarker;"),
                         "still here", "the page was not reloaded")
        _, headers, jpeg = self.service.get(f"/cam/{PLAYER}.jpg")
        self.assertNotEqual(headers.get("ETag"), first_etag, "a new upload arrived meanwhile")
        width, height, _ = self.loaded_picture()
        self.assertEqual((width, height), kit.jpeg_size(jpeg))


def main():
    global ARGS
    parser = argparse.ArgumentParser(description="end-to-end test of the cam pages")
    parser.add_argument("--program", required=True)
    parser.add_argument("--service", required=True)
    parser.add_argument("--standin", required=True)
    parser.add_argument("--timer-ms", default="1000",
                        help="KESTRAVA_TIMER_MS for the program: time between grabs")
    ARGS, rest = parser.parse_known_args()
    # The programs run in a work folder of their own.
    for name in ("program", "service", "standin"):
        setattr(ARGS, name, os.path.abspath(getattr(ARGS, name)))
    if not os.environ.get("DISPLAY"):
        print("cam_pages_test: needs an X display (run under scripts/with-display)",
              file=sys.stderr)
        return 1
    for path in (ARGS.program, ARGS.service, ARGS.standin):
        if not os.access(path, os.X_OK):
            print(f"cam_pages_test: {path} is not built", file=sys.stderr)
            return 1
    result = unittest.main(argv=[sys.argv[0], "-v", *rest], exit=False).result
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
