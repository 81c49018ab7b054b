"""Program updates from the real page: `check_update` and `install_update` against a release server on
loopback that speaks HTTPS with a certificate authority trusted only by this automation build."""

import base64
import os
import shutil
import subprocess
import tempfile
import threading
import time
import unittest
import uuid

from lirva_driver import BINARY, DisplayTest, Profile, Session
from support_network import LoopbackServer, self_signed_certificate

PORT = int(os.environ.get("LIRVA_UPDATE_PORT", "47041"))
KEY = os.environ.get("LIRVA_UPDATE_KEY", "")
RUNNING = "2.12.1151"
PACKAGE = b"!<arch>\ndebian-binary   1700000000  0     0     100644  4         `\n2.0\n" + b"d" * 4096

# Records what the privilege helper was asked and a copy of the package, in place of pkexec.
STAND_IN = """#!/bin/sh
record="$(dirname "$0")/record"
mkdir -p "$record"
cp "$6" "$record/package"
printf '%s\\n' "$@" > "$record/args.part"
mv "$record/args.part" "$record/args"
"""

# Runs the program and keeps its exit status, so the test sees how the program ended.
WRAPPER = """#!/bin/sh
"{binary}" "$@"
echo $? > "$(dirname "$0")/status"
"""


def signed(folder, name, content, key=KEY):
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(content)
    subprocess.run(["minisign", "-S", "-s", key, "-m", path, "-x", path + ".minisig", "-t", "e2e release"],
                   check=True, capture_output=True, stdin=subprocess.DEVNULL)
    with open(path + ".minisig", "rb") as f:
        return base64.b64encode(f.read()).decode()


def manifest(version, platforms, notes=None):
    body = {"version": version, "platforms": platforms}
    if notes is not None:
        body["notes"] = notes
    return body


class ReleaseServer:
    """Serves /latest.json and the installers; `self.latest` is the manifest (None for 204)."""

    def __init__(self, folder):
        self.latest = None
        self.files = {}
        self.server = LoopbackServer(self.answer, self_signed_certificate(folder), port=PORT)
        self.ca = os.path.join(folder, "cert.pem")

    def answer(self, request):
        import json
        if request.path == "/latest.json":
            if self.latest is None:
                return 204, [], b""
            return 200, [("Content-Type", "application/json")], json.dumps(self.latest).encode()
        if request.path in self.files:
            return 200, [("Content-Type", "application/octet-stream")], self.files[request.path]
        return 404, [], b"no such file"

    def entry(self, path, signature):
        return {"linux-x86_64": {"url": self.server.url(path), "signature": signature}}


class ProgramUpdates(DisplayTest):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="lirva-update-e2e-")
        self.releases = ReleaseServer(self.folder)
        self.profile = Profile(self.display)
        self.helper = os.path.join(self.folder, "helper", "pkexec")
        os.makedirs(os.path.dirname(self.helper))
        with open(self.helper, "w") as f:
            f.write(STAND_IN)
        os.chmod(self.helper, 0o700)
        self.profile.env.update({"LIRVA_TEST_TRUST_ANCHORS": self.releases.ca,
                                 "LIRVA_TEST_PRIVILEGED_INSTALLER": self.helper,
                                 "TMPDIR": os.path.join(self.folder, "tmp")})
        os.makedirs(self.profile.env["TMPDIR"])
        self.session = None

    def tearDown(self):
        if self.session:
            self.session.close()
        self.releases.server.close()
        self.profile.cleanup()
        shutil.rmtree(self.folder, ignore_errors=True)

    def start(self, binary=None, args=()):
        self.session = Session(self.profile, args=args, binary=binary)
        self.session.wait_loaded()

    def call_text(self, name):
        """The command's answer as the page gets it: its JSON text, or the rejection."""
        script = """
            const [name, done] = arguments;
            window.__GANTRY__.core.invoke(name).then(v => done(['ok', JSON.stringify(v)]), e => done(['err', e]));
        """
        return tuple(self.session.execute_async(script, name))

    def test_checks_and_refused_installs(self):
        self.start()
        newer = self.releases.entry("/lirva_2.13.0_amd64.deb", "unused")
        for version in (RUNNING, "2.12.1150", "1.0.0"):
            self.releases.latest = manifest(version, newer, notes="n")
            self.assertEqual(self.call_text("check_update"), ("ok", "null"), version)
        self.releases.latest = None
        self.assertEqual(self.call_text("check_update"), ("ok", "null"))
        self.releases.latest = manifest("2.13.0", newer)
        self.assertEqual(self.call_text("check_update"), ("ok", '{"version":"2.13.0","notes":""}'))
        self.releases.latest = manifest("2.13.0", newer, notes="Faster paging")
        self.assertEqual(self.call_text("check_update"), ("ok", '{"version":"2.13.0","notes":"Faster paging"}'))

        no_entry = "None of the fallback platforms `[\"linux-x86_64\"]` were found in the response `platforms` object"
        for version in ("3.0.0", "1.0.0"):
            self.releases.latest = manifest(version, {"windows-x86_64": newer["linux-x86_64"]})
            self.assertEqual(self.call_text("check_update"), ("err", no_entry))

        self.releases.latest = manifest("2.13.0", newer)
        before = len(self.releases.server.received("/latest.json"))
        both = self.session.execute_async("""
            const done = arguments[0], invoke = window.__GANTRY__.core.invoke;
            Promise.all([invoke('check_update'), invoke('check_update')]).then(v => done(JSON.stringify(v)));
        """)
        self.assertEqual(both, '[{"version":"2.13.0","notes":""},{"version":"2.13.0","notes":""}]')
        self.assertGreaterEqual(len(self.releases.server.received("/latest.json")) - before, 2)

        # The endpoint went back to the running version after the page's check found 2.13.0.
        self.releases.latest = manifest(RUNNING, newer)
        self.assertEqual(self.call_text("install_update"), ("err", "no update to install"))

        other_key = os.path.join(self.folder, "other")
        subprocess.run(["minisign", "-G", "-W", "-f", "-p", other_key + ".pub", "-s", other_key + ".sec"],
                       check=True, capture_output=True)
        cases = [
            ("/gone.deb", signed(self.folder, "gone.deb", PACKAGE),
             "`Download request failed with status: 404 Not Found`"),
            ("/stranger.deb", signed(self.folder, "stranger.deb", PACKAGE, key=other_key + ".sec"),
             "The signature was created with a different key than the one provided"),
            ("/notes.txt", signed(self.folder, "notes.txt", b"signed, but no installer\n"),
             "invalid updater binary format"),
        ]
        for path, signature, text in cases:
            if path != "/gone.deb":
                with open(os.path.join(self.folder, path.lstrip("/")), "rb") as f:
                    self.releases.files[path] = f.read()
            self.releases.latest = manifest("2.13.0", self.releases.entry(path, signature))
            self.assertEqual(self.call_text("install_update"), ("err", text), path)
            self.assertEqual(os.listdir(self.profile.env["TMPDIR"]), [], path)
        self.assertFalse(os.path.exists(os.path.join(os.path.dirname(self.helper), "record")))
        self.assertEqual(self.call_text("check_update")[0], "ok")  # still running
        # The module's own commands are not the page's to call.
        self.assertEqual(self.call_text("plugin:updater|check"),
                         ("err", "Command plugin:updater|check not allowed by ACL"))

    def test_page_names_the_found_version_and_recovers_from_a_refused_install(self):
        self.releases.latest = manifest("2.13.0", self.releases.entry("/gone.deb", signed(self.folder, "g.deb", PACKAGE)))
        self.start()
        text = "return document.getElementById('update-text').textContent"
        self.assertEqual(self.session.wait_for(text + " === 'Lirva 2.13.0 is available.' && 'found'", 10), "found")
        self.assertTrue(self.session.execute("return document.getElementById('update-check').hidden"))
        self.session.execute("""
            window.__updateErrors = [];
            const original = console.error;
            console.error = function () { window.__updateErrors.push(Array.from(arguments).join(' ')); original.apply(console, arguments); };
            document.getElementById('update-install').click();
            window.__disabledWhileOpen = document.getElementById('update-install').disabled;
        """)
        self.assertTrue(self.session.execute("return window.__disabledWhileOpen"))
        self.session.wait_for("return window.__updateErrors.length > 0")
        self.assertEqual(self.session.execute("return window.__updateErrors"),
                         ["[update] `Download request failed with status: 404 Not Found`"])
        self.assertFalse(self.session.execute("return document.getElementById('update-install').disabled"))
        self.assertNotIn("404", self.session.execute(text))

    CHECKING = "Checking for updates\u2026"
    FAILED = "Couldn't check for updates. Check your connection and try again."

    def click_check(self):
        """Clicks "Check for updates" as the reader does; answers what the page says at once."""
        return self.session.execute("""
            document.getElementById('update-check').click();
            const bar = document.getElementById('update-bar');
            return bar.hidden ? null : document.getElementById('update-text').textContent;
        """)

    def answer_after(self, text, timeout):
        return self.session.wait_for(f"""
            const shown = document.getElementById('update-text').textContent;
            return shown !== {text!r} && !document.getElementById('update-bar').hidden && shown;
        """, timeout)

    def test_a_check_without_network_says_so_and_can_be_tried_again(self):
        self.releases.server.close()
        self.start()
        for _ in range(2):
            self.assertEqual(self.click_check(), self.CHECKING)
            self.assertEqual(self.answer_after(self.CHECKING, 5), self.FAILED)
            self.assertFalse(self.session.execute("return document.getElementById('update-check').hidden"))
        self.releases = ReleaseServer(self.folder)
        self.assertEqual(self.click_check(), self.CHECKING)
        self.assertEqual(self.answer_after(self.CHECKING, 5), "Lirva is up to date.")

    def test_a_click_during_a_stalled_automatic_check_is_answered(self):
        released = threading.Event()
        self.addCleanup(released.set)
        stall = {"count": 1}
        answer = self.releases.server.answer

        def stalling(request):
            with self.releases.server.lock:
                stalled = stall["count"] > 0
                stall["count"] -= 1
            if stalled:
                released.wait(60)
            return answer(request)

        self.releases.server.answer = stalling
        self.start()
        # The automatic check, a few seconds after the page has loaded, gets no answer.
        self.wait_until(lambda: self.releases.server.received("/latest.json"), "no automatic check")
        self.assertEqual(self.click_check(), self.CHECKING)
        self.assertEqual(self.answer_after(self.CHECKING, 5), "Lirva is up to date.")
        # A check that never ends gives way to an answer, and the button still works.
        stall["count"] = 1000
        self.assertEqual(self.click_check(), self.CHECKING)
        self.assertEqual(self.click_check(), self.CHECKING)
        self.assertEqual(self.answer_after(self.CHECKING, 15), self.FAILED)
        self.assertEqual(self.click_check(), self.CHECKING)

    def test_install_hands_over_and_starts_the_program_again(self):
        wrapper = os.path.join(self.folder, "run-lirva")
        with open(wrapper, "w") as f:
            f.write(WRAPPER.format(binary=BINARY))
        os.chmod(wrapper, 0o700)
        marker = f"--update-e2e-{uuid.uuid4().hex}"
        self.releases.files["/lirva_2.13.0_amd64.deb"] = PACKAGE
        self.releases.latest = manifest(
            "2.13.0", self.releases.entry("/lirva_2.13.0_amd64.deb", signed(self.folder, "p.deb", PACKAGE)))
        self.start(binary=wrapper, args=[marker])
        first = self.program_pids(marker)
        self.assertEqual(len(first), 1)
        self.session.execute("window.__GANTRY__.core.invoke('install_update').then(v => window.__answered = v)")

        status = os.path.join(self.folder, "status")
        self.wait_until(lambda: os.path.exists(status), "the program never ended")
        with open(status) as f:
            self.assertEqual(f.read().strip(), "0")
        record = os.path.join(os.path.dirname(self.helper), "record")
        self.wait_until(lambda: os.path.exists(os.path.join(record, "args")), "the package installer never ran")
        with open(os.path.join(record, "args")) as f:
            args = f.read().splitlines()
        self.assertEqual(args[:5], ["dpkg", "-i", "--force-confdef", "--force-confold", "--"])
        self.assertTrue(args[5].endswith("/lirva_2.13.0_amd64.deb"), args)
        with open(os.path.join(record, "package"), "rb") as f:
            self.assertEqual(f.read(), PACKAGE)

        self.wait_until(lambda: set(self.program_pids(marker)) - set(first), "the program was not started again")
        again = (set(self.program_pids(marker)) - set(first)).pop()
        with open(f"/proc/{again}/cmdline", "rb") as f:
            self.assertIn(marker.encode(), f.read().split(b"\0")[1:])
        os.kill(again, 15)

    @staticmethod
    def program_pids(marker):
        pids = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/cmdline", "rb") as f:
                    words = f.read().split(b"\0")
                if words and os.path.basename(words[0]) == os.path.basename(BINARY).encode() and \
                        marker.encode() in words:
                    pids.append(int(entry))
            except OSError:
                pass
        return pids

    def wait_until(self, condition, message, timeout=20.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if condition():
                return
            time.sleep(0.05)
        self.fail(message)


if __name__ == "__main__":
    unittest.main()
