"""A batch of books handed over at once streams into the library: in the order given, each once, with the
page answering and the web process's memory bounded whatever the batch; a close part-way keeps every book
the shelf showed, and the next start names the books that never arrived."""

import hashlib
import os
import shutil
import signal
import tempfile
import time
import unittest

from lirva_driver import Profile, ProgramTest, run_program
from support_books import MIB, book_batch
from support_network import PAGE_STALLS, child_pids, memory_mib, restart_peak, shell_pid, web_process_pid

NAMES = "return [...document.querySelectorAll('#lib-shelf .lib-book-name')].map(e => e.textContent)"
# Every record of the books store as [title, digest or null], and the number of contents stored.
STORED = """
    const done = arguments[arguments.length - 1];
    openDb().then(db => {
      const tx = db.transaction(['books', 'content']);
      const books = tx.objectStore('books').getAll(), contents = tx.objectStore('content').count();
      tx.oncomplete = () => done([books.result.map(b => [b.title, b.digest || null]).sort(), contents.result]);
    });
"""
# From now on: the page's stalls, and what the library screen says each time it changes, as [notice,
# empty-shelf text shown, rows, name of the last row].
WATCH = PAGE_STALLS + """
    const notice = document.getElementById('lib-notice'), empty = document.getElementById('lib-empty');
    window.__said = [];
    new MutationObserver(() => {
      const rows = document.querySelectorAll('#lib-shelf .lib-book-name');
      const now = [notice.textContent, !empty.hidden, rows.length, rows.length ? rows[rows.length - 1].textContent : null];
      const before = __said[__said.length - 1];
      if (!before || before.some((v, i) => v !== now[i])) __said.push(now);
    }).observe(document.getElementById('screen-lib'), { subtree: true, childList: true, characterData: true,
                                                         attributes: true, attributeFilter: ['hidden'] });
"""


def ended(pid):
    """Whether a process is gone or only waits to be reaped."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
    except FileNotFoundError:
        return True
    return stat[stat.rindex(")") + 2] == "Z"


class Import(ProgramTest):
    def setUp(self):
        super().setUp()
        self.books = tempfile.mkdtemp(prefix="lirva-import-")
        self.addCleanup(shutil.rmtree, self.books, True)

    def book(self, name, data):
        path = os.path.join(self.books, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def test_a_gigabyte_batch_streams_in_order_while_the_page_answers_and_memory_stays_bounded(self):
        paths = book_batch(self.books, 300, 1 * MIB, 8 * MIB)
        names = [os.path.basename(p) for p in paths]
        s = self.start()
        s.wait_for("return handedOverTaken")
        web = web_process_pid(shell_pid(s.driver.pid))
        before = memory_mib(web, "VmRSS")
        restart_peak(web)
        s.execute(WATCH)

        self.assertEqual(run_program(self.profile, paths).returncode, 0)
        s.wait_for(NAMES + ".length === 300 && !document.getElementById('lib-notice').textContent", 600.0)
        growth = memory_mib(web, "VmHWM") - before
        said = s.execute("return __said")

        self.assertLess(s.execute("return __gap"), 1500)
        self.assertLess(growth, 512)
        self.assertEqual(s.execute(NAMES), names)
        # From the hand-over on the screen says how far the import is, the books show a few at a time as
        # they are stored, in the order given, and the empty-shelf text never shows.
        self.assertEqual(said[-1], ["", False, 300, names[-1]])
        for notice, empty, rows, last in said[:-1]:
            self.assertEqual((notice, empty), (f"Adding books: {rows} of 300", False))
            self.assertEqual(last, names[rows - 1] if rows else None)
        shown = [rows for _, _, rows, _ in said[:-1]]
        self.assertEqual((shown[:1], shown[-1:]), ([0], [300]))
        self.assertTrue(all(0 <= b - a <= 10 for a, b in zip(shown, shown[1:])), shown)
        stored, contents = s.execute_async(STORED)
        self.assertEqual((sorted(title for title, _ in stored), contents), (sorted(names), 300))

    def test_each_book_is_kept_with_its_digest_and_one_stored_without_is_found_by_its_bytes_once(self):
        def content(text, size):
            return text.encode().ljust(size, b".")

        def digest(data):
            return hashlib.sha256(data).hexdigest()

        old, other = content("an earlier build's book", 3000), content("one left alone", 5000)
        fresh, same_size = content("a new book", 7000), content("same size, other bytes", 3000)
        s = self.start()
        # Books as an earlier build stored them: no digest.
        s.execute_async("""
            const [books, done] = arguments;
            openDb().then(db => {
              const tx = db.transaction(['books', 'content'], 'readwrite');
              books.forEach(([title, text], i) => {
                tx.objectStore('books').put({ id: 'old' + i, title, fileName: title, format: 'epub',
                  size: text.length, addedAt: 1000 + i, lastReadAt: 0, private: false });
                tx.objectStore('content').put({ id: 'old' + i, blob: new Blob([text]) });
              });
              tx.oncomplete = () => done(true);
            });
        """, [["Old.epub", old.decode()], ["Other.epub", other.decode()]])
        s.execute("window.__before = true; location.reload()")
        s.wait_for("return !window.__before && typeof handedOverTaken !== 'undefined' && handedOverTaken")
        self.assertEqual(s.execute(NAMES), ["Other.epub", "Old.epub"])

        given = [self.book("New.epub", fresh), self.book("Old again.epub", old), self.book("New again.epub", fresh),
                 self.book("Same size.epub", same_size)]
        self.assertEqual(run_program(self.profile, given).returncode, 0)
        self.assertEqual(s.wait_for(NAMES + ".length === 4 && " + NAMES[len("return "):], 60.0),
                         ["New.epub", "Old.epub", "Same size.epub", "Other.epub"])
        self.assertEqual(s.execute_async(STORED), [
            [["New.epub", digest(fresh)], ["Old.epub", digest(old)], ["Other.epub", None],
             ["Same size.epub", digest(same_size)]], 4])

    def test_a_close_during_an_import_keeps_every_book_shown_and_names_the_rest(self):
        paths = book_batch(self.books, 120, 1 * MIB, 8 * MIB)
        names = [os.path.basename(p) for p in paths]

        def terminate(session):
            os.kill(shell_pid(session.driver.pid), signal.SIGTERM)

        def close_window(session):
            session.cmd("DELETE", "/window")

        for how, close in (("SIGTERM", terminate), ("window closed", close_window)):
            with self.subTest(how):
                self.profile.cleanup()
                self.profile = Profile(self.display)
                s = self.start()
                s.wait_for("return handedOverTaken")
                shell = shell_pid(s.driver.pid)
                processes = [shell] + child_pids(shell)
                self.assertEqual(run_program(self.profile, paths).returncode, 0)
                # A few books in, or a few seconds.
                deadline = time.monotonic() + 3.0
                while len(s.execute(NAMES)) < 10 and time.monotonic() < deadline:
                    time.sleep(0.05)
                shown = s.execute(NAMES)
                close(s)
                deadline = time.monotonic() + 30.0
                while not all(ended(pid) for pid in processes):
                    self.assertLess(time.monotonic(), deadline, "the program and its web engine did not end")
                    time.sleep(0.05)
                s.close()
                self.sessions.remove(s)

                s = self.start()
                s.wait_for("return handedOverTaken")
                kept = s.execute(NAMES)
                self.assertTrue(0 < len(shown) < 120, f"{len(shown)} books shown at the close")
                self.assertEqual(kept, names[:len(kept)])
                self.assertEqual(kept[:len(shown)], shown)
                # The books not kept are counted, and named from the first.
                notice = s.execute("return document.getElementById('lib-notice').textContent")
                self.assertEqual(notice, f"Lirva was closed before {120 - len(kept)} books were added: "
                                         f"\u201c{names[len(kept)]}\u201d, \u201c{names[len(kept) + 1]}\u201d, "
                                         f"\u201c{names[len(kept) + 2]}\u201d and {117 - len(kept)} more. "
                                         "Open them again to add them.")
                s.close()
                self.sessions.remove(s)


if __name__ == "__main__":
    unittest.main()
