"""The watched library folder after the page's own refresh, which asks the shell to watch it again: a
folder made later joins the watch that stands. The watch is seen from outside, through the program's
inotify instance in /proc."""

import os
import re
import shutil
import tempfile
import time
import unittest

from lirva_driver import BINARY, DisplayTest, Profile, Session

# The folder chooser answers with the test's folder; answered watches and the shell's callbacks are
# counted.
INSTRUMENT = """
const [root] = arguments;
const real = window.__GANTRY__.core.invoke;
const t = window.__watchTest = { watches: 0, changed: 0 };
window.__GANTRY__.core.invoke = function (cmd, args, options) {
  if (cmd === 'folder_pick') return Promise.resolve(root);
  const answer = real(cmd, args, options);
  if (cmd === 'folder_watch') answer.then(function () { t.watches++; });
  return answer;
};
const pageCallback = window.__lirvaFolderChanged;
window.__lirvaFolderChanged = function () { t.changed++; pageCallback(); };
"""
FOLDER_NAMES = ("return [...document.querySelectorAll('#folder-shelf .lib-book-name')]"
                ".map(e => e.textContent).sort().join(',')")
WATCH_LINE = re.compile(r"^inotify wd:(\d+) ino:([0-9a-f]+) ", re.MULTILINE)


def program_pid(driver_pid):
    """The program the driver started, found among its descendants by its executable."""
    binary = os.path.realpath(BINARY)
    parents = {}
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
            parents[int(entry)] = int(stat[stat.rindex(")") + 2:].split()[1])
        except (OSError, ValueError):
            continue
    for pid in parents:
        ancestor = parents.get(pid)
        while ancestor and ancestor != driver_pid:
            ancestor = parents.get(ancestor)
        try:
            if ancestor == driver_pid and os.readlink(f"/proc/{pid}/exe") == binary:
                return pid
        except OSError:
            continue
    raise RuntimeError("the program is not running under the driver")


def inotify_instances(pid):
    """Each inotify instance the process holds, by its descriptor: its watches, {watch: inode}."""
    found = {}
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            if os.readlink(f"/proc/{pid}/fd/{fd}") != "anon_inode:inotify":
                continue
            with open(f"/proc/{pid}/fdinfo/{fd}") as f:
                found[int(fd)] = {int(wd): int(ino, 16) for wd, ino in WATCH_LINE.findall(f.read())}
        except OSError:
            continue
    return found


class WatchedFolder(DisplayTest):
    def setUp(self):
        self.profile = Profile(self.display)
        self.scratch = tempfile.mkdtemp(prefix="lirva-watched-")
        self.folder = os.path.join(self.scratch, "Library")
        self.write("Library/Shelf A/First.epub")
        os.makedirs(os.path.join(self.folder, "Shelf B"))
        self.session = Session(self.profile)
        self.session.wait_loaded()
        self.session.wait_for("return typeof window.__lirvaFolderChanged === 'function'")
        self.session.execute(INSTRUMENT, self.folder)
        self.pid = program_pid(self.session.driver.pid)

    def tearDown(self):
        self.session.close()
        self.profile.cleanup()
        shutil.rmtree(self.scratch, ignore_errors=True)

    def write(self, relative):
        path = os.path.join(self.scratch, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(b"book")

    def inode(self, relative):
        return os.stat(os.path.join(self.folder, relative)).st_ino

    def watch_of(self, *folders, timeout=30.0):
        """The descriptor and watches of the instance that watches every one of the folders, once one
        does."""
        wanted = {self.inode(f) for f in folders}
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for fd, watches in inotify_instances(self.pid).items():
                if wanted <= set(watches.values()):
                    return fd, watches
            time.sleep(0.1)
        raise TimeoutError(f"no inotify instance watches {folders}")

    def settled(self, names, watches, changed):
        s = self.session
        s.wait_for(FOLDER_NAMES + " === arguments[0]", 30.0, ",".join(sorted(names)))
        s.wait_for("return window.__watchTest.watches === arguments[0]", 30.0, watches)
        self.assertEqual(s.execute("return window.__watchTest.changed"), changed)

    def test_a_folder_made_after_the_pages_refresh_joins_the_watch_that_stands(self):
        s = self.session
        s.execute("document.getElementById('folder-connect').click()")
        self.settled(["First.epub"], watches=1, changed=0)
        fd, earlier = self.watch_of("", "Shelf A", "Shelf B")
        self.assertEqual(len(earlier), 3)

        # The callback's refresh lists the folder and asks for its watch again.
        self.write("Library/Second.epub")
        self.settled(["First.epub", "Second.epub"], watches=2, changed=1)
        self.write("Library/New/Third.epub")
        self.settled(["First.epub", "Second.epub", "Third.epub"], watches=3, changed=2)

        now_fd, now = self.watch_of("New")
        self.assertEqual(now_fd, fd, "the watch was rebuilt in a new inotify instance")
        self.assertLessEqual(earlier.items(), now.items())
        self.assertEqual(set(now.values()) - set(earlier.values()), {self.inode("New")})
        time.sleep(3)  # past the quiet period and the page's settling: no further callback comes
        self.assertEqual(s.execute("return window.__watchTest.changed"), 2)


if __name__ == "__main__":
    unittest.main()
