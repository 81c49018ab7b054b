"""Drives the real program through WebKitWebDriver, each run in its own HOME and XDG folders."""

import base64
import json
import os
import shutil
import socket
import subprocess
import tempfile
import time
import unittest
import urllib.error
import urllib.request

BINARY = os.environ.get("LIRVA_BINARY", "")
DRIVER = shutil.which("WebKitWebDriver") or "/usr/bin/WebKitWebDriver"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port, timeout=15.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                return
        except OSError:
            time.sleep(0.05)
    raise TimeoutError(f"nothing listens on port {port}")


class Display:
    """The display the tests use: the caller's, or a virtual one started here."""

    def __init__(self):
        self.proc = None
        self.name = os.environ.get("DISPLAY")

    def __enter__(self):
        if self.name:
            return self
        for number in range(90, 140):
            if os.path.exists(f"/tmp/.X11-unix/X{number}") or os.path.exists(f"/tmp/.X{number}-lock"):
                continue
            self.proc = subprocess.Popen(["Xvfb", f":{number}", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and not os.path.exists(f"/tmp/.X11-unix/X{number}"):
                time.sleep(0.05)
            self.name = f":{number}"
            return self
        raise RuntimeError("no free display number")

    def __exit__(self, *exc):
        if self.proc:
            self.proc.terminate()
            self.proc.wait(10)


class Profile:
    """A throw-away home: the program never sees the real user's folders."""

    def __init__(self, display):
        self.root = tempfile.mkdtemp(prefix="lirva-e2e-")
        self.home = os.path.join(self.root, "home")
        self.runtime = os.path.join(self.root, "run")
        for d in (self.home, self.runtime):
            os.makedirs(d, mode=0o700)
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "XDG_RUNTIME_DIR": self.runtime,
            "DISPLAY": display.name,
            "NO_AT_BRIDGE": "1",
            "GTK_A11Y": "none",
            "LANG": "C.UTF-8",
        }

    @property
    def data_dir(self):
        return os.path.join(self.env["XDG_DATA_HOME"], "com.quillwrent.lirva")

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)


class WebDriverError(RuntimeError):
    pass


class Session:
    """One WebDriver session: the program (`binary`, else the one under test) started with `args`,
    driven through its real page."""

    def __init__(self, profile, args=(), cwd=None, binary=None):
        self.profile = profile
        self.port = free_port()
        self.log = open(os.path.join(profile.root, f"webdriver-{self.port}.log"), "wb")
        self.driver = subprocess.Popen([DRIVER, f"--port={self.port}"], env=profile.env, cwd=cwd,
                                       stdout=self.log, stderr=subprocess.STDOUT)
        wait_for_port(self.port)
        caps = {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": {
            "binary": binary or BINARY, "args": ["--automation", *args]}}}}
        started = time.monotonic()
        self.id = self._call("POST", "/session", caps)["sessionId"]
        self.startup_seconds = time.monotonic() - started

    def _call(self, method, path, body=None, timeout=60):
        data = None if body is None else json.dumps(body).encode()
        req = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as resp:
                return json.loads(resp.read() or b"{}").get("value")
        except urllib.error.HTTPError as e:
            raise WebDriverError(e.read().decode(errors="replace")) from None

    def cmd(self, method, path, body=None, timeout=60):
        return self._call(method, f"/session/{self.id}{path}", body, timeout)

    def execute(self, script, *args):
        return self.cmd("POST", "/execute/sync", {"script": script, "args": list(args)})

    def execute_async(self, script, *args, timeout=60):
        return self.cmd("POST", "/execute/async", {"script": script, "args": list(args)}, timeout=timeout)

    def invoke(self, name, args=None, via="core", timeout=60):
        """Calls a command the way the page does; answers ("ok", value) or ("err", error)."""
        script = """
            const [name, args, via, done] = arguments;
            const invoke = via === 'core' ? window.__GANTRY__.core.invoke : window.__GANTRY_INTERNALS__.invoke;
            (args === null ? invoke(name) : invoke(name, args))
              .then(v => done(['ok', v === undefined ? null : v]), e => done(['err', e]));
        """
        outcome = self.execute_async(script, name, args, via, timeout=timeout)
        return outcome[0], outcome[1]

    def wait_for(self, script, timeout=20.0, *args):
        deadline = time.monotonic() + timeout
        value = None
        while time.monotonic() < deadline:
            value = self.execute(script, *args)
            if value:
                return value
            time.sleep(0.1)
        raise TimeoutError(f"never true: {script} (last {value!r})")

    def wait_loaded(self):
        self.wait_for("return document.readyState === 'complete'")

    def screenshot(self, path):
        png = base64.b64decode(self.cmd("GET", "/screenshot"))
        with open(path, "wb") as f:
            f.write(png)
        return path

    def close(self):
        try:
            self._call("DELETE", f"/session/{self.id}", timeout=20)
        except Exception:
            pass
        self.driver.terminate()
        try:
            self.driver.wait(10)
        except subprocess.TimeoutExpired:
            self.driver.kill()
        self.log.close()
        wait_until_gone()


def wait_until_gone(timeout=15.0):
    """The next program must find the file server's port free again."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        with socket.socket() as s:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            try:
                s.bind(("127.0.0.1", 47018))
                return
            except OSError:
                time.sleep(0.1)


def x11(display, *command):
    """An X client's output, run against the test's display."""
    return subprocess.run(command, env={**os.environ, "DISPLAY": display.name}, check=True,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout


def run_program(profile, args=(), cwd=None, timeout=30):
    """Starts the program directly (as the desktop would) and waits for it to end."""
    return subprocess.run([BINARY, *args], env=profile.env, cwd=cwd, timeout=timeout,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)


class DisplayTest(unittest.TestCase):
    """A virtual display shared by the tests of a class."""

    @classmethod
    def setUpClass(cls):
        cls.display = Display().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.display.__exit__(None, None, None)


class ProgramTest(DisplayTest):
    """For each test a fresh profile, and the sessions started on it closed at its end."""

    def setUp(self):
        self.profile = Profile(self.display)
        self.sessions = []

    def tearDown(self):
        for s in self.sessions:
            s.close()
        self.profile.cleanup()

    def start(self, args=(), cwd=None):
        s = Session(self.profile, args, cwd=cwd)
        self.sessions.append(s)
        s.wait_loaded()
        return s


class SharedSessionTest(DisplayTest):
    """One profile and one running program for all the tests of a class; `prepare` fills the profile first."""

    @classmethod
    def prepare(cls):
        pass

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.profile = Profile(cls.display)
        cls.prepare()
        cls.s = Session(cls.profile)
        cls.s.wait_loaded()

    @classmethod
    def tearDownClass(cls):
        cls.s.close()
        cls.profile.cleanup()
        super().tearDownClass()
