"""Parts for tests of the whole system: the real service on a loopback port,
the real desktop program on the X display the test runs on, the person at
the keyboard (xdotool), and headless Chromium from Debian driven through
Selenium. Every wait has a time limit and ends in a message that says what
was awaited; every process started here is ended by `stop_all`.
"""

import http.client
import os
import re
import signal
import subprocess
import tempfile
import time

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"

_started = []


class E2eFailure(Exception):
    """Something the system under test did not do in time, or at all."""


def wait_until(what, condition, timeout, interval=0.1):
    """Returns the first true value of `condition`; raises naming `what`."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise E2eFailure(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(interval)


class Process:
    """A program of the build run as a person starts it, its output in files
    of the work folder."""

    def __init__(self, name, argv, cwd, env=None, stdin_pipe=False):
        self.name = name
        self.out_path = os.path.join(cwd, f".{name}.out")
        self.err_path = os.path.join(cwd, f".{name}.err")
        full_env = dict(os.environ)
        for key, value in (env or {}).items():
            if value is None:
                full_env.pop(key, None)
            else:
                full_env[key] = value
        with open(self.out_path, "wb") as out, open(self.err_path, "wb") as err:
            self.popen = subprocess.Popen(
                argv, cwd=cwd, env=full_env, stdout=out, stderr=err,
                stdin=subprocess.PIPE if stdin_pipe else subprocess.DEVNULL)
        _started.append(self)

    def stdout(self):
        return _read(self.out_path)

    def stderr(self):
        return _read(self.err_path)

    def running(self):
        return self.popen.poll() is None

    def first_line_matching(self, pattern, stream="stderr", timeout=20):
        read = self.stderr if stream == "stderr" else self.stdout

        def found():
            match = re.search(pattern, read())
            if match is None and not self.running():
                raise E2eFailure(f"{self.name} ended with {self.popen.returncode} before "
                                   f"printing /{pattern}/; it printed:\n{read()}")
            return match

        return wait_until(f"{self.name} to print /{pattern}/", found, timeout)

    def wait_exit(self, timeout):
        try:
            return self.popen.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def stop(self, timeout=5):
        """SIGTERM, then SIGKILL after `timeout`; the exit code (negative for
        a signal), or None if it had to be killed."""
        if self.popen.poll() is not None:
            return self.popen.returncode
        self.popen.send_signal(signal.SIGTERM)
        code = self.wait_exit(timeout)
        if code is None:
            self.popen.kill()
            self.popen.wait()
        return code


def stop_all():
    for process in reversed(_started):
        process.stop()
        if process.popen.stdin:
            process.popen.stdin.close()
    _started.clear()


def _read(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode(errors="replace")
    except OSError:
        return ""


# ---- the service -----------------------------------------------------------

def add_user(service_program, data, name, password, cwd):
    done = subprocess.run([service_program, "add-user", name, "--data", data], cwd=cwd,
                          input=(password + "\n").encode(), capture_output=True, timeout=60)
    if done.returncode != 0:
        raise E2eFailure(f"add-user {name} exited {done.returncode}: "
                           + done.stderr.decode(errors="replace"))


class ServiceRun(Process):
    """kestrava-service on 127.0.0.1 with a port the kernel picks."""

    def __init__(self, program, data, cwd, extra_args=()):
        super().__init__("kestrava-service",
                         [program, "--listen", "127.0.0.1:0", "--data", data, *extra_args], cwd)
        match = self.first_line_matching(r"listening on http://127\.0\.0\.1:(\d+)")
        self.port = int(match.group(1))
        self.base = f"http://127.0.0.1:{self.port}"

    def get(self, path, headers=None):
        """(status, headers, body) of one GET."""
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        try:
            conn.request("GET", path, headers=headers or {})
            reply = conn.getresponse()
            return reply.status, dict(reply.getheaders()), reply.read()
        finally:
            conn.close()

    def post(self, path, body, content_type):
        conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        try:
            conn.request("POST", path, body=body, headers={"Content-Type": content_type})
            reply = conn.getresponse()
            return reply.status, reply.read()
        finally:
            conn.close()


def upload_body(boundary, fields, jpeg, file_name):
    """A multipart body shaped as the desktop program builds it: no line
    break before the first delimiter, one before every later one, the file
    part with content type "file"."""
    out = b""
    for i, (name, value) in enumerate(fields):
        out += (b"" if i == 0 else b"\r\n") + b"--" + boundary + b"\r\n"
        out += b'Content-Disposition: form-data; name="' + name + b'"\r\n\r\n' + value
    out += b"\r\n--" + boundary + b"\r\n"
    out += (b'Content-Disposition: form-data; name="userfile"; filename="' + file_name
            + b'"\r\nContent-Type: file\r\n\r\n' + jpeg)
    out += b"\r\n--" + boundary + b"--\r\n"
    return out


def jpeg_size(data):
    """(width, height) from a JPEG's frame header."""
    if data[:2] != b"\xff\xd8":
        raise ValueError("not a JPEG")
    at = 2
    while at + 4 <= len(data):
        if data[at] != 0xFF:
            raise ValueError(f"no marker at byte {at}")
        marker = data[at + 1]
        length = int.from_bytes(data[at + 2:at + 4], "big")
        if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            height = int.from_bytes(data[at + 5:at + 7], "big")
            width = int.from_bytes(data[at + 7:at + 9], "big")
            return width, height
        at += 2 + length
    raise ValueError("no frame header")


# ---- the desktop and the person at it -------------------------------------

def xdotool(*args, timeout=20):
    done = subprocess.run(["xdotool", *args], capture_output=True, timeout=timeout)
    return done.stdout.decode(errors="replace")


def wait_for_window(name_regex, timeout=30):
    def found():
        ids = xdotool("search", "--onlyvisible", "--name", name_regex).split()
        return ids[0] if ids else None
    return wait_until(f"a window named /{name_regex}/", found, timeout, interval=0.2)


def activate(window):
    xdotool("windowactivate", "--sync", window)
    time.sleep(0.3)


def keys(*names):
    xdotool("key", "--delay", "120", *names)
    time.sleep(0.2)


def type_text(text):
    xdotool("type", "--delay", "30", text)


def screenshot_window(window, path):
    """The window with its frame, as the screen shows it."""
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, timeout=10,
                          check=True).stdout.decode()

    def field(label):
        return int(re.search(rf"{label}:\s*(-?\d+)", info).group(1))

    extents = subprocess.run(["xprop", "-id", window, "_NET_FRAME_EXTENTS"], capture_output=True,
                             timeout=10).stdout.decode()
    found = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", extents)
    left, right, top, bottom = (int(v) for v in found.groups()) if found else (0, 0, 0, 0)
    x, y = field("Absolute upper-left X"), field("Absolute upper-left Y")
    w, h = field("Width"), field("Height")
    geometry = f"{w + left + right}x{h + top + bottom}+{x - left}+{y - top}"
    subprocess.run(["import", "-window", "root", "-crop", geometry, "+repage", "-strip", path],
                   check=True, timeout=30)


# ---- the browser ------------------------------------------------------------

def start_chromium(profile_parent, width=1280, height=900):
    """Headless Chromium with a fresh profile and nothing that reaches out to
    the network on its own (the machine may have none)."""
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
    except ImportError as error:
        raise E2eFailure("Selenium is missing (Debian's python3-selenium, from "
                           f"scripts/install-deps; run with /usr/bin/python3): {error}")
    for tool in (CHROMIUM, CHROMEDRIVER):
        if not os.access(tool, os.X_OK):
            raise E2eFailure(f"{tool} is missing (chromium and chromium-driver, from "
                               "scripts/install-deps)")
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    profile = tempfile.mkdtemp(prefix="chromium-profile-", dir=profile_parent)
    for arg in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage",
                f"--user-data-dir={profile}", f"--window-size={width},{height}"):
        options.add_argument(arg)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
    driver.set_page_load_timeout(30)
    driver.set_script_timeout(30)
    return driver


def browser_console(driver):
    """The page's console messages (CSP refusals and script errors show here)."""
    try:
        return "\n".join(f"{e['level']}: {e['message']}" for e in driver.get_log("browser"))
    except Exception as error:  # the log is diagnostics only
        return f"(console not readable: {error})"
