"""The crash note from the page's side: hostile files where the note should be, the page's collection, and
the folder the note lives in."""

import os
import signal
import unittest

from lirva_driver import ProgramTest, run_program

# Reports the page makes while the test watches; its collection runs a few seconds after the start.
WATCH_REPORTS = """
    window.__reports = [];
    window.reportError = function (text, detail) { window.__reports.push([text, detail]); };
"""


class CrashNote(ProgramTest):
    def setUp(self):
        super().setUp()
        os.makedirs(self.profile.data_dir)
        self.note = os.path.join(self.profile.data_dir, "crash.log")

    def stop(self, s):
        s.close()
        self.sessions.remove(s)

    def test_no_notes_from_a_folder_a_fifo_or_a_link_to_a_device(self):
        for name, put in (("folder", lambda: os.mkdir(self.note)), ("fifo", lambda: os.mkfifo(self.note)),
                          ("device", lambda: os.symlink("/dev/zero", self.note))):
            with self.subTest(name):
                put()
                s = self.start()
                self.assertEqual(s.invoke("take_crash_report"), ("ok", []))
                self.stop(s)
                os.rmdir(self.note) if name == "folder" else os.unlink(self.note)

    def test_the_page_reports_every_line_of_the_batch(self):
        with open(self.note, "w") as f:
            f.write("99999999999999999\t2.12.1151\tfar.cpp:1\tfrom far ahead\n"
                    "5\t2.12.1151\tempty.cpp:2\t\t\n"
                    "1765000000123\t2.12.1151\tsplit.cpp:3\ta\tb\n")
        s = self.start()
        s.execute(WATCH_REPORTS)
        reports = s.wait_for("return window.__reports.length === 3 && window.__reports", 15.0)
        self.assertEqual(reports, [
            ["from far ahead @ far.cpp:1", "native \u00b7 shell 2.12.1151 \u00b7 99999999999999999"],
            ["panic @ empty.cpp:2", "native \u00b7 shell 2.12.1151 \u00b7 1970-01-01T00:00:00.005Z"],
            ["a b @ split.cpp:3", "native \u00b7 shell 2.12.1151 \u00b7 2025-12-06T05:46:40.123Z"],
        ])
        self.assertFalse(os.path.exists(self.note))

    def test_a_fatal_signal_leaves_a_note_for_the_next_start(self):
        result = run_program(self.profile, ["--test-fault=fatal-signal"])
        self.assertEqual(result.returncode, -signal.SIGSEGV, result.stderr)
        s = self.start()
        ok, lines = s.invoke("take_crash_report")
        self.assertEqual(ok, "ok")
        self.assertEqual(len(lines), 1, lines)
        self.assertRegex(lines[0], r"^[1-9][0-9]{12}\t2\.12\.1151\t<signal>:11\tfatal signal SIGSEGV$")

    def test_a_relative_data_home_is_ignored(self):
        self.profile.env["XDG_DATA_HOME"] = "relative/data"
        self.profile.env["XDG_CONFIG_HOME"] = "relative/config"
        s = self.start(cwd=self.profile.root)
        home = self.profile.home
        self.assertEqual(s.invoke("data_dir"), ("ok", os.path.join(home, ".local/share/com.quillwrent.lirva")))
        self.assertEqual(s.invoke("plugin:path|resolve_directory", {"directory": 13}),
                         ("ok", os.path.join(home, ".config/com.quillwrent.lirva")))
        self.assertFalse(os.path.exists(os.path.join(self.profile.root, "relative")))


if __name__ == "__main__":
    unittest.main()
