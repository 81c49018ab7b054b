"""The watched library folder from the real page: books copied in appear without a reload, bursts during
a rescan give exactly one more, a folder made after a refresh joins the watch that stands (seen from outside,
through the program's inotify instance in /proc), and disconnecting stops the watch but keeps the folder
served."""

import os
import re
import shutil
import tempfile
import time
import unittest
import urllib.parse
import urllib.request

from lirva_driver import DisplayTest, Profile, Session
from support_network import shell_pid

# The folder chooser answers with `pick` (at first the test's folder); every command is logged with its
# root; answered watches are counted; folder listings are counted, refused with `refuse` while it is set,
# and, while `hold` is set, kept back until the test lets them go; the shell's callbacks are counted on
# their way in.
INSTRUMENT = """
const [root] = arguments;
const real = window.__GANTRY__.core.invoke;
const t = window.__folderTest = { pick: root, calls: [], lists: 0, watches: 0, changed: 0, hold: false, held: [],
                                  refuse: null };
window.__GANTRY__.core.invoke = function (cmd, args, options) {
  t.calls.push([cmd, args && args.root]);
  if (cmd === 'folder_pick') return Promise.resolve(t.pick);
  const answer = cmd === 'folder_list' && t.refuse ? Promise.reject(t.refuse) : real(cmd, args, options);
  if (cmd === 'folder_watch') answer.then(function () { t.watches++; });
  if (cmd !== 'folder_list') return answer;
  t.lists++;
  if (!t.hold) return answer;
  return new Promise(function (resolve) { t.held.push(function () { resolve(answer); }); });
};
const pageCallback = window.__lirvaFolderChanged;
window.__lirvaFolderChanged = function () { t.changed++; pageCallback(); };
"""
FOLDER_NAMES = ("return [...document.querySelectorAll('#folder-shelf .lib-book-name')]"
                ".map(e => e.textContent).sort().join(',')")
# What the library says of the folder: its button, the count, the notice line and whether it is still kept.
FOLDER_STATE = ("return [document.getElementById('folder-connect').textContent, "
                "document.getElementById('lib-count').textContent, document.getElementById('lib-notice').textContent, "
                "localStorage.getItem('lirva_folder') !== null]")
WATCH_LINE = re.compile(r"^inotify wd:(\d+) ino:([0-9a-f]+) ", re.MULTILINE)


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


class FolderLibrary(DisplayTest):
    def setUp(self):
        self.profile = Profile(self.display)
        self.scratch = tempfile.mkdtemp(prefix="lirva-folder-")
        self.folder = os.path.join(self.scratch, "Library")
        os.makedirs(self.folder)
        self.write("Library/First.epub")
        self.session = Session(self.profile)
        self.session.wait_loaded()
        self.session.wait_for("return typeof window.__lirvaFolderChanged === 'function'")
        self.session.execute(INSTRUMENT, self.folder)

    def tearDown(self):
        self.session.close()
        self.profile.cleanup()
        shutil.rmtree(self.scratch, ignore_errors=True)

    def write(self, relative, data=b"book"):
        path = os.path.join(self.scratch, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def connect(self, names=("First.epub",)):
        self.session.execute("document.getElementById('folder-connect').click()")
        self.names_become(names)
        self.session.wait_for("return window.__folderTest.watches === 1")

    def names_become(self, names):
        want = ",".join(sorted(names))
        return self.session.wait_for(FOLDER_NAMES + " === arguments[0]", 30.0, want)

    def test_books_copied_in_appear_without_a_reload_and_disconnecting_stops(self):
        s = self.session
        self.connect()
        self.assertEqual(s.execute("return document.getElementById('folder-connect').textContent"), "Disconnect folder")

        for i in range(5):
            self.write(f"outside/Series/Part {i}.epub")
        self.write("outside/Series/cover.jpg")
        shutil.copytree(os.path.join(self.scratch, "outside/Series"), os.path.join(self.folder, "Series"))
        self.names_become(["First.epub"] + [f"Part {i}.epub" for i in range(5)])
        self.assertEqual(s.execute("return window.__folderTest.changed"), 1)

        s.execute("document.getElementById('folder-connect').click()")
        self.names_become([])
        self.assertEqual(s.execute("return document.getElementById('folder-connect').textContent"), "Connect folder")
        lists = s.execute("return window.__folderTest.lists")
        self.write("Library/Later.epub")
        # The folder stays served after the watch ends.
        base = s.invoke("folder_serve_base")[1]
        with urllib.request.urlopen(base + urllib.parse.quote(os.path.join(self.folder, "First.epub"), safe="")) as r:
            self.assertEqual((r.status, r.read()), (200, b"book"))
        time.sleep(3)  # a callback would have come by now; none may rescan a forgotten folder
        self.assertEqual(s.execute("return window.__folderTest.lists"), lists)
        self.assertEqual(s.execute(FOLDER_NAMES), "")

    def watch_of(self, *folders, timeout=30.0):
        """The descriptor and watches of the program's inotify instance that watches every one of the
        folders, once one does."""
        pid = shell_pid(self.session.driver.pid)
        wanted = {os.stat(os.path.join(self.folder, f)).st_ino for f in folders}
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for fd, watches in inotify_instances(pid).items():
                if wanted <= set(watches.values()):
                    return fd, watches
            time.sleep(0.1)
        raise TimeoutError(f"no inotify instance watches {folders}")

    def settled(self, names, watches, changed):
        self.names_become(names)
        self.session.wait_for("return window.__folderTest.watches === arguments[0]", 30.0, watches)
        self.assertEqual(self.session.execute("return window.__folderTest.changed"), changed)

    def test_a_folder_made_after_the_pages_refresh_joins_the_watch_that_stands(self):
        s = self.session
        self.write("Library/Shelf A/Early.epub")
        os.makedirs(os.path.join(self.folder, "Shelf B"))
        self.connect(["First.epub", "Early.epub"])
        fd, earlier = self.watch_of("", "Shelf A", "Shelf B")
        self.assertEqual(len(earlier), 3)

        # The callback's refresh lists the folder and asks for its watch again.
        self.write("Library/Second.epub")
        self.settled(["First.epub", "Early.epub", "Second.epub"], watches=2, changed=1)
        self.write("Library/New/Third.epub")
        self.settled(["First.epub", "Early.epub", "Second.epub", "Third.epub"], watches=3, changed=2)

        now_fd, now = self.watch_of("New")
        self.assertEqual(now_fd, fd, "the watch was rebuilt in a new inotify instance")
        self.assertLessEqual(earlier.items(), now.items())
        new_folder = os.stat(os.path.join(self.folder, "New")).st_ino
        self.assertEqual(set(now.values()) - set(earlier.values()), {new_folder})
        time.sleep(3)  # past the quiet period and the page's settling: no further callback comes
        self.assertEqual(s.execute("return window.__folderTest.changed"), 2)

    def test_bursts_during_a_rescan_give_exactly_one_more(self):
        s = self.session
        self.connect()
        s.execute("window.__folderTest.hold = true")
        self.write("Library/A.epub")
        s.wait_for("return window.__folderTest.lists === 2", 30.0)
        # A rescan is under way; two more bursts each end in a callback while it lasts.
        for n, name in ((2, "B"), (3, "C")):
            self.write(f"Library/{name}.epub")
            s.wait_for("return window.__folderTest.changed === arguments[0]", 30.0, n)
        time.sleep(1.5)  # past the settle timer of the last callback
        self.assertEqual(s.execute("return window.__folderTest.lists"), 2)
        s.execute("const t = window.__folderTest; t.hold = false; t.held.splice(0).forEach(f => f())")
        self.names_become(["First.epub", "A.epub", "B.epub", "C.epub"])
        time.sleep(3)
        self.assertEqual(s.execute("return window.__folderTest.lists"), 3)

    def disconnect_during_a_rescan(self):
        """Keeps a rescan's listing back while the reader disconnects the folder; answers how many
        commands the page had sent by then."""
        s = self.session
        self.connect()
        s.execute("window.__folderTest.hold = true")
        self.write("Library/Late.epub")
        s.wait_for("return window.__folderTest.lists === 2", 30.0)
        s.execute("document.getElementById('folder-connect').click()")
        self.names_become([])
        return s.execute("return window.__folderTest.calls.length")

    def release_listings(self, since):
        """Lets the held listings go, waits for the page's refreshes to end and answers the commands
        sent from `since` on."""
        s = self.session
        s.execute("const t = window.__folderTest; t.hold = false; t.held.splice(0).forEach(f => f())")
        s.wait_for("return !_folderRefreshing")
        return s.execute("return window.__folderTest.calls.slice(arguments[0])", since)

    def test_a_disconnect_during_a_rescan_drops_its_listing_and_arms_no_watch(self):
        after = self.release_listings(self.disconnect_during_a_rescan())
        self.assertEqual(self.session.execute(FOLDER_NAMES), "")
        self.assertNotIn("folder_watch", [cmd for cmd, _ in after])

    def test_a_folder_changed_during_a_rescan_shows_and_watches_only_the_new_one(self):
        other = os.path.dirname(self.write("Other/Elsewhere.epub"))
        since = self.disconnect_during_a_rescan()
        self.session.execute("window.__folderTest.pick = arguments[0]; "
                             "document.getElementById('folder-connect').click()", other)
        after = self.release_listings(since)
        self.names_become(["Elsewhere.epub"])
        self.assertEqual([root for cmd, root in after if cmd == "folder_watch"], [other])

    def test_a_deleted_folder_leaves_the_shelf_keeps_its_connection_and_its_books_return_with_it(self):
        s = self.session
        books = ["First.epub", "Second.epub", "Third.epub"]
        for name in books[1:]:
            self.write(f"Library/{name}")
        self.connect(books)
        gone = f"The folder \u201c{self.folder}\u201d cannot be found."

        # A refusal that does not say the folder is gone (here: no permission) leaves the rows as they were.
        s.execute("window.__folderTest.refuse = arguments[0]; refreshFolder()",
                  "cannot read that folder: Permission denied (os error 13)")
        s.wait_for("return window.__folderTest.lists === 2 && !_folderRefreshing")
        self.assertEqual(s.execute(FOLDER_NAMES), ",".join(sorted(books)))
        self.assertEqual(s.execute(FOLDER_STATE), ["Disconnect folder", "3 books", "", True])
        s.execute("window.__folderTest.refuse = null")

        # Removed, or replaced by a file: the shell's own callback, and the rows go while the folder is kept.
        for replace_with_file in (False, True):
            shutil.rmtree(self.folder)
            if replace_with_file:
                self.write("Library")
            self.names_become([])
            s.wait_for("return document.getElementById('lib-notice').textContent", 20.0)
            self.assertEqual(s.execute(FOLDER_STATE), ["Disconnect folder", "", gone, True])

            # Made again: the page's next refresh brings the books back and clears the notice.
            if replace_with_file:
                os.remove(self.folder)
            for name in books:
                self.write(f"Library/{name}")
            watches = s.execute("return window.__folderTest.watches")
            s.execute("window.__lirvaFolderChanged()")
            self.names_become(books)
            s.wait_for("return window.__folderTest.watches > arguments[0]", 20.0, watches)
            self.assertEqual(s.execute(FOLDER_STATE), ["Disconnect folder", "3 books", "", True])

        # Gone once more: disconnecting clears the notice, and connecting again brings the books back.
        shutil.rmtree(self.folder)
        s.wait_for("return document.getElementById('lib-notice').textContent === arguments[0]", 20.0, gone)
        s.execute("document.getElementById('folder-connect').click()")
        self.assertEqual(s.execute(FOLDER_STATE), ["Connect folder", "", "", False])
        self.write("Library/First.epub")
        s.execute("document.getElementById('folder-connect').click()")
        self.names_become(["First.epub"])
        self.assertEqual(s.execute(FOLDER_STATE), ["Disconnect folder", "1 book", "", True])

    def test_watching_forty_thousand_folders_leaves_the_window_answering_and_reports_a_book_made_meanwhile(self):
        # A library kept one folder per author and title; in memory where the system has it, since
        # removing 40,000 folders from a disk can take minutes.
        big = tempfile.mkdtemp(prefix="lirva-folder-", dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
        self.addCleanup(shutil.rmtree, big, True)
        root = os.path.join(big, "Library")
        for a in range(200):
            for t in range(200):
                os.makedirs(os.path.join(root, f"Author {a}", f"Title {t}"))
        s = self.session
        # The watch's set-up starts, then another page call goes in behind it; the page's first call
        # is made before, so that nothing but the set-up could hold the second.
        waited_ms = s.execute_async("""
            const [root, done] = arguments;
            const invoke = window.__GANTRY__.core.invoke;
            invoke('data_dir').then(function () {
                invoke('folder_watch', { root: root });
                const asked = performance.now();
                invoke('data_dir').then(function () { done(performance.now() - asked); });
            });
        """, root)
        self.assertLess(waited_ms, 50)
        with open(os.path.join(root, "Author 199", "Title 199", "Made meanwhile.epub"), "wb") as f:
            f.write(b"book")
        s.wait_for("return window.__folderTest.changed === 1", 30.0)

if __name__ == "__main__":
    unittest.main()
