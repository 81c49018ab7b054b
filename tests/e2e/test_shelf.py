"""The library screen as a reader meets it: one row per book, a connected folder's books that act as
books, the keyboard, and what the desktop hands over at start."""

import os
import shutil
import tempfile
import time
import unittest

from lirva_driver import ProgramTest, run_program

TAB, ENTER, ESCAPE, SPACE = "\ue004", "\ue007", "\ue00c", " "

NAMES = "return [...document.querySelectorAll(arguments[0] + ' .lib-book-name')].map(e => e.textContent)"
COUNT = "return document.getElementById('lib-count').textContent"
EMPTY_SHOWN = "return !document.getElementById('lib-empty').hidden"
READING = ("return document.getElementById('screen-reader').classList.contains('active') && "
           "document.getElementById('reader-title').textContent")
ON_SHELF = "return document.getElementById('screen-lib').classList.contains('active')"
FOCUSED = ("const e = document.activeElement; "
           "return e && e.matches('.lib-book') ? e.querySelector('.lib-book-name').textContent : e && e.textContent")
# Whether the focused row lies wholly inside the window.
FOCUSED_IN_VIEW = ("const r = document.activeElement.getBoundingClientRect(); "
                   "return r.top >= 0 && r.bottom <= window.innerHeight")


def press(session, *keys):
    """Keys typed as the reader types them, through WebDriver's input source."""
    typed = []
    for key in keys:
        typed += [{"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}]
    session.cmd("POST", "/actions", {"actions": [{"type": "key", "id": "keyboard", "actions": typed}]})


class Shelf(ProgramTest):
    def setUp(self):
        super().setUp()
        self.books = tempfile.mkdtemp(prefix="lirva-shelf-")

    def tearDown(self):
        super().tearDown()
        shutil.rmtree(self.books, ignore_errors=True)

    def book(self, name, data=None, modified=None):
        path = os.path.join(self.books, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data if data is not None else f"the text of {name}".encode())
        if modified is not None:
            os.utime(path, (modified, modified))
        return path

    def shelf_becomes(self, s, names, where="#lib-shelf"):
        return s.wait_for(NAMES.replace("return ", "const n = ", 1) + "; return n.join('|') === arguments[1] && n",
                          30.0, where, "|".join(names))

    def test_a_file_opened_again_keeps_its_one_row_and_moves_to_the_top(self):
        emma, pride = self.book("Emma.epub"), self.book("Pride and Prejudice.epub")
        s = self.start([emma, pride])
        s.wait_for(NAMES + ".length === 2", 30.0, "#lib-shelf")

        self.assertEqual(run_program(self.profile, [pride, self.book("Persuasion.epub")]).returncode, 0)
        self.shelf_becomes(s, ["Pride and Prejudice.epub", "Persuasion.epub", "Emma.epub"])
        self.assertEqual(s.execute(COUNT), "3 books")

        # The shelf read back from the database still knows the file.
        s.execute("location.reload()")
        s.wait_for("return typeof window.__lirvaTakeOpened === 'function' && document.readyState === 'complete'")
        self.assertEqual(run_program(self.profile, [emma]).returncode, 0)
        self.shelf_becomes(s, ["Emma.epub", "Pride and Prejudice.epub", "Persuasion.epub"])
        self.assertEqual(s.execute(COUNT), "3 books")


if __name__ == "__main__":
    unittest.main()
