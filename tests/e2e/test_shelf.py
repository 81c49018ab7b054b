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
# The screen holding the focus, and what holds it.
FOCUS_WHERE = ("const e = document.activeElement, screen = e && e.closest('.screen'); "
               "return [screen && screen.id, e && e.tagName, e && e.textContent.trim()]")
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

    def test_books_handed_over_at_start_arrive_in_order_and_an_empty_file_is_named(self):
        given = [self.book("Pride.epub"), self.book("Saga.epub"), self.book("Blank.epub", b""), self.book("Art.epub")]
        s = self.start(given)
        # Watched from the first moment the test can look until the books are in.
        saw_empty = s.execute("""
            const empty = document.getElementById('lib-empty');
            window.__sawEmpty = !empty.hidden;
            new MutationObserver(() => { window.__sawEmpty = window.__sawEmpty || !empty.hidden; })
              .observe(empty, { attributes: true });
            return window.__sawEmpty""")
        self.assertFalse(saw_empty)
        self.shelf_becomes(s, ["Pride.epub", "Saga.epub", "Art.epub"])
        self.assertFalse(s.execute("return window.__sawEmpty"))
        self.assertEqual(s.execute(COUNT), "3 books")
        notice = s.wait_for("return document.getElementById('lib-notice').textContent")
        self.assertIn("\u201cBlank.epub\u201d could not be added: the file is empty", notice)

    def test_a_connected_folders_books_are_counted_sorted_and_opened_from_the_keyboard(self):
        day = 86400
        self.book("Reading Pile/Older.epub", modified=time.time() - 3 * day)
        self.book("Reading Pile/deep/Newest.fb2", modified=time.time() - day)
        self.book("Reading Pile/Middle.epub", b"x" * 3000, modified=time.time() - 2 * day)
        s = self.start()
        # A first start with nothing handed over tells the reader the shelf is empty.
        s.wait_for(EMPTY_SHOWN)
        head = s.execute("""
            const box = e => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.bottom]; };
            return [box(document.querySelector('.lib-head h1')), box(document.getElementById('folder-connect'))]""")
        (_, h1_top, h1_bottom), (button_left, button_top, button_bottom) = head
        self.assertGreaterEqual(button_left, 48)
        self.assertTrue(h1_top <= (button_top + button_bottom) / 2 <= h1_bottom, head)

        folder = os.path.join(self.books, "Reading Pile")
        s.execute("""
            const [root] = arguments, real = window.__GANTRY__.core.invoke;
            window.__GANTRY__.core.invoke = (cmd, args, options) =>
              cmd === 'folder_pick' ? Promise.resolve(root) : real(cmd, args, options);
            document.getElementById('folder-connect').click()""", folder)
        self.shelf_becomes(s, ["Newest.fb2", "Middle.epub", "Older.epub"], "#folder-shelf")
        self.assertEqual(s.execute("return document.getElementById('folder-head').textContent"), "Reading Pile")
        self.assertEqual(s.execute(COUNT), "3 books")
        self.assertFalse(s.execute(EMPTY_SHOWN))

        s.execute("document.getElementById('folder-connect').focus()")
        for _ in range(4):
            press(s, TAB)
            if s.execute("return document.activeElement.matches('.lib-book')"):
                break
        self.assertEqual(s.execute(FOCUSED), "Newest.fb2")
        press(s, ENTER)
        self.assertEqual(s.wait_for(READING), "Newest.fb2")
        press(s, ESCAPE)
        s.wait_for(ON_SHELF)
        self.assertEqual(s.execute(FOCUSED), "Newest.fb2")

        press(s, TAB, SPACE)
        self.assertEqual(s.wait_for(READING), "Middle.epub")
        self.assertIn("2.9 KB", s.execute("return document.getElementById('reader-leaf').textContent"))
        press(s, ESCAPE)
        s.wait_for(ON_SHELF)
        self.assertEqual(s.execute(FOCUSED), "Middle.epub")

    def test_space_opens_a_row_and_escape_leaves_the_book_and_settings_where_the_reader_was(self):
        s = self.start([self.book(f"Volume {n:02}.epub") for n in range(40)])
        s.wait_for(NAMES + ".length === 40", 30.0, "#lib-shelf")
        # A row far down the list, and the one after it.
        row, following = s.execute("""
            const rows = [...document.querySelectorAll('#lib-shelf .lib-book')];
            rows[33].focus();
            return [33, 34].map(i => rows[i].querySelector('.lib-book-name').textContent)""")
        press(s, SPACE)
        self.assertEqual(s.wait_for(READING), row)
        press(s, ESCAPE)
        s.wait_for(ON_SHELF)
        self.assertEqual(s.execute(FOCUSED), row)
        self.assertTrue(s.execute(FOCUSED_IN_VIEW))

        press(s, TAB, ENTER)
        self.assertEqual(s.wait_for(READING), following)
        press(s, ESCAPE)
        s.wait_for(ON_SHELF)
        self.assertEqual(s.execute(FOCUSED), following)

        s.execute("document.querySelector('.lib-head [data-act=openSettings]').focus()")
        press(s, ENTER)
        s.wait_for("return document.getElementById('screen-settings').classList.contains('active')")
        press(s, ESCAPE)
        s.wait_for(ON_SHELF)
        self.assertEqual(s.execute(FOCUSED), "Settings")

    def test_a_screen_opened_from_the_keyboard_takes_the_focus_and_tab_goes_on_inside_it(self):
        s = self.start([self.book("Emma.epub")])
        s.wait_for(NAMES + ".length === 1", 30.0, "#lib-shelf")
        cases = [
            ("#lib-shelf .lib-book", "screen-reader", "Emma.epub", "BUTTON"),
            (".lib-head [data-act=openSettings]", "screen-settings", "Settings", "SELECT"),
        ]
        for opener, screen, heading, next_control in cases:
            with self.subTest(screen=screen):
                s.execute("document.querySelector(arguments[0]).focus()", opener)
                press(s, ENTER)
                try:
                    s.wait_for("return document.getElementById(arguments[0]).classList.contains('active')",
                               10.0, screen)
                    self.assertEqual(s.execute(FOCUS_WHERE), [screen, "H2", heading])
                    press(s, TAB)
                    self.assertEqual(s.execute(FOCUS_WHERE)[:2], [screen, next_control])
                finally:
                    press(s, ESCAPE)
                    s.wait_for(ON_SHELF)


if __name__ == "__main__":
    unittest.main()
