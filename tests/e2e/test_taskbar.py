"""The taskbar from the real page: progress through the launcher-entry signal on a bus of the test's own,
auto-hide and its marker, and the jump list's task in the user's desktop entry."""

import configparser
import os
import re
import shlex
import shutil
import stat
import subprocess
import tempfile
import time
import unittest

from lirva_driver import ProgramTest, Session, run_program

READING = ("return document.getElementById('screen-reader').classList.contains('active') && "
           "document.getElementById('reader-title').textContent")
ENTRY = os.path.join("applications", "com.quillwrent.lirva.desktop")
# The page's own first call, which clears the task of an empty library; a test's task comes after it.
PAGE_CLEARED_ITS_TASK = "return _jumpListSent === null"


class SessionBus:
    """A D-Bus session bus for one test, and a monitor of the launcher-entry signals on it."""

    def __init__(self):
        self.daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                       stdout=subprocess.PIPE, text=True)
        self.address = self.daemon.stdout.readline().strip()
        self.uris = set()
        self.log = tempfile.NamedTemporaryFile(prefix="lirva-dbus-", suffix=".log")
        self.monitor = subprocess.Popen(
            ["dbus-monitor", "--address", self.address,
             "type='signal',interface='com.canonical.Unity.LauncherEntry'"],
            stdout=self.log, stderr=subprocess.DEVNULL)

    def updates(self):
        """Each Update signal's properties, as {name: text of the value}."""
        with open(self.log.name) as f:
            text = f.read()
        found = []
        for signal in text.split("signal time=")[1:]:
            if "member=Update" not in signal:
                continue
            self.uris.add(re.search(r'string "(application://[^"]+)"', signal).group(1))
            props = dict(re.findall(r'string "([a-z-]+)"\s+variant\s+\w+ ([^\s)]+)', signal))
            found.append(props)
        return found

    def wait_for_updates(self, count, timeout=20.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.updates()
            if len(found) >= count:
                return found
            time.sleep(0.1)
        raise TimeoutError(f"{count} launcher updates never came (got {self.updates()})")

    def close(self):
        for proc in (self.monitor, self.daemon):
            proc.terminate()
            proc.wait(10)
        self.daemon.stdout.close()
        self.log.close()


class Taskbar(ProgramTest):
    def setUp(self):
        super().setUp()
        self.books = tempfile.mkdtemp(prefix="lirva-books-")

    def book(self, name):
        path = os.path.join(self.books, name)
        with open(path, "wb") as f:
            f.write(f"the text of {name}".encode())
        return path

    def test_progress_reaches_the_launcher_entry_clamped_and_an_import_is_mirrored(self):
        bus = SessionBus()
        self.addCleanup(bus.close)
        self.profile.env["DBUS_SESSION_BUS_ADDRESS"] = bus.address
        s = self.start()
        self.assertEqual(s.invoke("set_taskbar_progress", {"progress": 250}), ("ok", None))
        self.assertEqual(s.invoke("set_taskbar_progress", {"progress": 0, "state": "Paused"}), ("ok", None))
        self.assertEqual(s.invoke("set_taskbar_progress", {"progress": None, "state": "none"}), ("ok", None))
        self.assertEqual(bus.wait_for_updates(3), [
            {"progress-visible": "true", "progress": "1", "urgent": "false"},
            {"progress-visible": "true", "progress": "0", "urgent": "false"},
            {"progress-visible": "false", "urgent": "false"}])
        self.assertEqual(bus.uris, {"application://com.quillwrent.lirva.desktop"})
        ok, text = s.invoke("set_taskbar_progress", {"progress": -1})
        self.assertEqual(ok, "err")
        self.assertIn("progress", text)

        # Two books from a second start: the bar rises as the books are stored (one by one, or both in
        # one go), then goes.
        result = run_program(self.profile, [self.book("Emma.epub"), self.book("Kim.epub")])
        self.assertEqual(result.returncode, 0, result.stderr)
        s.wait_for("return document.querySelectorAll('.lib-book').length === 2")
        updates = bus.wait_for_updates(6)[3:]
        while updates[-1]["progress-visible"] != "false":
            updates = bus.wait_for_updates(len(updates) + 4)[3:]
        self.assertIn([u.get("progress") for u in updates], (["0", "0.5", "1", None], ["0", "1", None]))

    def test_auto_hide_is_never_held_here_and_a_left_marker_is_cleared_at_start(self):
        s = self.start()
        marker = os.path.join(self.profile.data_dir, "taskbar-autohide.marker")
        self.assertEqual(s.invoke("taskbar_autohide", {"on": True}), ("ok", False))
        self.assertFalse(os.path.exists(marker))
        s.close()
        self.sessions.remove(s)

        with open(marker, "w") as f:
            f.write("Lirva turned on taskbar auto-hide; remove it on the next launch.")
        self.start()
        self.assertFalse(os.path.exists(marker))

    def entry(self):
        """The user's own desktop entry, as a desktop reads it."""
        parser = configparser.ConfigParser(interpolation=None, strict=False)
        parser.optionxform = str
        parser.read(os.path.join(self.profile.env["XDG_DATA_HOME"], ENTRY), encoding="utf-8")
        return parser

    def test_the_continue_task_lives_in_the_users_entry_and_its_command_reaches_the_page(self):
        s = self.start([self.book("Persuasion.epub")])
        s.wait_for("return document.querySelectorAll('.lib-book').length === 1")
        s.execute("document.querySelector('.lib-book').click()")
        self.assertEqual(s.wait_for(READING), "Persuasion.epub")
        s.execute("document.querySelector('[data-act=closeBook]').click()")
        s.wait_for("return !document.getElementById('screen-reader').classList.contains('active')")

        path = os.path.join(self.profile.env["XDG_DATA_HOME"], ENTRY)
        deadline = time.monotonic() + 20
        while time.monotonic() < deadline and not self.entry().has_section("Desktop Action continue"):
            time.sleep(0.1)
        entry = self.entry()
        self.assertIn("continue", entry["Desktop Entry"]["Actions"].split(";"))
        self.assertEqual(entry["Desktop Entry"]["Name"], "Lirva")
        action = entry["Desktop Action continue"]
        self.assertEqual(action["Name"], "Continue reading \u2014 Persuasion.epub")
        command = shlex.split(action["Exec"])
        self.assertEqual(command, [os.path.realpath(os.environ["LIRVA_BINARY"]), "--continue"])

        # The action's command line, as the desktop starts it, reaches the running page.
        s.execute("window.__reopened = 0; const open = openBook; "
                  "openBook = function (id) { window.__reopened++; return open(id); };")
        result = subprocess.run(command, env=self.profile.env, timeout=30, capture_output=True)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(s.wait_for(READING), "Persuasion.epub")
        self.assertEqual(s.execute("return window.__reopened"), 1)

        self.assertEqual(s.invoke("set_jump_list", {"title": " \t\u3000 "}), ("ok", None))
        self.assertFalse(os.path.exists(path))

    def test_fifos_at_the_users_files_hold_neither_command_nor_the_window(self):
        mimeapps = os.path.join(self.profile.env["XDG_CONFIG_HOME"], "mimeapps.list")
        entry = os.path.join(self.profile.env["XDG_DATA_HOME"], ENTRY)
        for fifo in (mimeapps, entry):
            os.makedirs(os.path.dirname(fifo), exist_ok=True)
            os.mkfifo(fifo)
        s = self.start()
        s.wait_for(PAGE_CLEARED_ITS_TASK)
        ok, state = s.invoke("default_handler_state")
        self.assertEqual(ok, "ok", state)
        self.assertEqual(state["ours"], [])
        # With nothing to remove the FIFO stays; a task takes its place with the program's own entry.
        self.assertEqual(s.invoke("set_jump_list", {"title": None}), ("ok", None))
        self.assertTrue(stat.S_ISFIFO(os.stat(entry).st_mode))
        self.assertEqual(s.invoke("set_jump_list", {"title": "Continue reading \u2014 Emma"}), ("ok", None))
        self.assertEqual(self.entry()["Desktop Action continue"]["Name"], "Continue reading \u2014 Emma")
        self.assertEqual(s.invoke("data_dir"), ("ok", self.profile.data_dir))
        self.assertEqual(s.execute("return document.readyState"), "complete")

    def test_after_an_upgrade_the_task_names_the_program_that_is_installed_now(self):
        program = os.path.join(self.profile.root, "lirva")
        shutil.copy2(os.environ["LIRVA_BINARY"], program)
        s = Session(self.profile, binary=program)
        self.sessions.append(s)
        s.wait_loaded()
        s.wait_for(PAGE_CLEARED_ITS_TASK)
        # A package upgrade replaces the file the running program was started from.
        shutil.copy2(os.environ["LIRVA_BINARY"], program + ".new")
        os.replace(program + ".new", program)
        self.assertEqual(s.invoke("set_jump_list", {"title": "Continue reading \u2014 Emma"}), ("ok", None))
        command = shlex.split(self.entry()["Desktop Action continue"]["Exec"])
        self.assertEqual(command, [program, "--continue"])


if __name__ == "__main__":
    unittest.main()
