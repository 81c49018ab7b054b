"""Every screen fits the window, down to its smallest size, in both themes: each control and each line of
text inside it, no sideways scrolling, a control's label on one line and the reader's page left room.
Run on the build that has a cloud provider, so the library's header holds every control it can."""

import os
import shutil
import tempfile
import unittest

from lirva_driver import DisplayTest, Profile, Session

FAKE_CLOUD_BINARY = os.environ.get("LIRVA_FAKE_CLOUD_BINARY", "")

# Names without a place to break, as book files often have.
LONG_TITLE = "The_Complete_and_Unabridged_Letters_of_a_Very_Prolific_Writer_Volumes_One_to_Seventeen.epub"
LONG_FOLDER = "Books_Kept_on_the_Second_Drive_Sorted_by_Author_and_Year_of_First_Publication"

# Whatever of the shown screen lies outside the window, scrolls sideways or breaks a control's label.
MISFITS = r"""
const width = innerWidth, screen = document.querySelector('.screen.active'), misfits = [];
const name = el => (el.id ? '#' + el.id : el.tagName.toLowerCase() + '.' + el.className) + ' ' +
  JSON.stringify(el.textContent.trim().slice(0, 24));
const outside = r => r.width > 0 && (r.left < 0 || r.right > width);
for (const el of [document.documentElement, document.body, screen])
  if (el.scrollWidth > el.clientWidth) misfits.push('scrolls sideways: ' + name(el));
for (const el of screen.querySelectorAll('*')) {
  const box = el.getBoundingClientRect();
  if (el.getClientRects().length && outside(box))
    misfits.push('outside: ' + name(el) + ' ' + box.left + '..' + box.right);
}
const texts = document.createTreeWalker(screen, NodeFilter.SHOW_TEXT);
for (let node = texts.nextNode(); node; node = texts.nextNode()) {
  const range = document.createRange();
  range.selectNodeContents(node);
  if (Array.from(range.getClientRects()).some(outside)) misfits.push('text outside: ' + name(node.parentElement));
}
for (const button of screen.querySelectorAll('button')) {
  const range = document.createRange();
  range.selectNodeContents(button);
  const lines = new Set(Array.from(range.getClientRects()).map(r => Math.round(r.top)));
  if (lines.size > 1) misfits.push('label on ' + lines.size + ' lines: ' + name(button));
}
const bar = screen.querySelector('.reader-bar');
if (screen.id === 'screen-reader' && bar.getBoundingClientRect().height > innerHeight / 4)
  misfits.push('the reader\'s bar takes ' + bar.getBoundingClientRect().height + ' px of ' + innerHeight);
return misfits;
"""


class ScreensFit(DisplayTest):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.profile = Profile(cls.display)
        cls.scratch = tempfile.mkdtemp(prefix="lirva-fit-")
        handed = []
        for name, data in ((LONG_TITLE, b"letters"), ("Emma.epub", b"emma"), ("Unfinished_" + LONG_TITLE, b"")):
            handed.append(os.path.join(cls.scratch, name))
            with open(handed[-1], "wb") as f:
                f.write(data)
        cls.folder = os.path.join(cls.scratch, LONG_FOLDER)
        os.makedirs(cls.folder)
        with open(os.path.join(cls.folder, "Short_" + LONG_TITLE), "wb") as f:
            f.write(b"book")
        cls.s = Session(cls.profile, handed, binary=FAKE_CLOUD_BINARY)
        cls.s.wait_loaded()
        # The shelf holds the books handed over and the empty one's notice, the connected folder its book.
        cls.s.wait_for("return document.querySelectorAll('#lib-shelf .lib-book').length === 2 && "
                       "document.getElementById('lib-notice').textContent", 30.0)
        cls.s.execute("""
            const [root] = arguments, real = window.__GANTRY__.core.invoke;
            window.__GANTRY__.core.invoke = (cmd, args, options) =>
              cmd === 'folder_pick' ? Promise.resolve(root) : real(cmd, args, options);
            document.getElementById('folder-connect').click()""", cls.folder)
        cls.s.wait_for("return document.querySelectorAll('#folder-shelf .lib-book').length === 1", 30.0)
        # The update bar with its button, and the cloud sign-in's status, as long as they get.
        cls.s.execute("""
            _renderUpdate("Couldn't check for updates. Check your connection and try again.");
            document.getElementById('update-install').hidden = false;
            _showCloudStatus('Waiting for the sign-in in your browser\u2026', 'waiting')""")
        # The Settings screen shows its default-apps row once the shell has answered.
        cls.s.execute_async("const done = arguments[0]; shellCall('default_handler_state').then(done, done)")

    @classmethod
    def tearDownClass(cls):
        cls.s.close()
        cls.profile.cleanup()
        shutil.rmtree(cls.scratch, ignore_errors=True)
        super().tearDownClass()

    def resize(self, width, height):
        self.s.cmd("POST", "/window/rect", {"width": width, "height": height})
        inner = self.s.wait_for("return innerWidth === arguments[0] && innerHeight === arguments[1] && "
                                "[innerWidth, innerHeight]", 10.0, width, height)
        self.assertEqual(inner, [width, height])

    def test_every_screen_fits_the_smallest_window_and_the_default_one(self):
        # Each screen is reached as the reader reaches it, so the focus it leaves behind counts too.
        screens = {
            "library": "closeSettings()",
            "reader": f"openBook(library.find(b => b.title === '{LONG_TITLE}').id)",
            "library after the book": "closeBook()",
            "settings": "openSettings()",
        }
        try:
            for width, height in ((480, 360), (1200, 800)):
                self.resize(width, height)
                for theme in ("light", "dark"):
                    self.s.execute("applyTheme(arguments[0])", theme)
                    for screen, show in screens.items():
                        with self.subTest(size=(width, height), theme=theme, screen=screen):
                            self.s.execute(show)
                            self.assertEqual(self.s.execute(MISFITS), [])
        finally:
            self.s.execute("closeSettings(); applyTheme('light')")
            self.resize(1200, 800)


if __name__ == "__main__":
    unittest.main()
