"""What a reader sees of the real page on a screen without a compositing manager (Xvfb has none): every
text readable whatever backdrop was chosen, and a focus ring on every control, in both themes. Contrast
is read from the page's live colours, composited over black where the page leaves its background out,
as such a screen shows it."""

import time
import unittest

from lirva_driver import SharedSessionTest

# contrast(el): text colour against what lies behind the element. ring(el): the focus outline against
# what surrounds the control and against the control's own paint.
CONTRAST = r"""
const parse = function (text) {
  let m = text.match(/^rgba?\(([^)]*)\)$/);
  if (m) {
    const p = m[1].split(/[\s,\/]+/).filter(Boolean).map(Number);
    return [p[0] / 255, p[1] / 255, p[2] / 255, p.length > 3 ? p[3] : 1];
  }
  m = text.match(/^color\(srgb ([^)]*)\)$/);
  if (m) {
    const p = m[1].split(/[\s\/]+/).filter(Boolean).map(Number);
    return [p[0], p[1], p[2], p.length > 3 ? p[3] : 1];
  }
  throw new Error('unread colour ' + text);
};
const over = (top, under) => [0, 1, 2].map(i => top[i] * top[3] + under[i] * (1 - top[3])).concat(1);
const behind = function (el) {
  const layers = [];
  for (let e = el; e; e = e.parentElement) layers.push(parse(getComputedStyle(e).backgroundColor));
  return layers.reduceRight((under, layer) => over(layer, under), [0, 0, 0, 1]);
};
const luminance = c => c.slice(0, 3).map(v => v <= 0.04045 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4))
  .reduce((sum, v, i) => sum + v * [0.2126, 0.7152, 0.0722][i], 0);
const ratio = function (a, b) {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return Math.round((hi + 0.05) / (lo + 0.05) * 100) / 100;
};
const contrast = function (el) {
  const under = behind(el);
  return ratio(over(parse(getComputedStyle(el).color), under), under);
};
const ring = function (el) {
  const style = getComputedStyle(el);
  if (style.outlineStyle === 'none' || parseFloat(style.outlineWidth) < 2) return [style.outlineStyle + ' ' + style.outlineWidth];
  const surroundings = behind(el.parentElement), own = behind(el), colour = over(parse(style.outlineColor), surroundings);
  return [ratio(colour, surroundings), ratio(colour, own)];
};
"""

# Every element with text of its own that the reader can see, with its contrast.
TEXTS = CONTRAST + r"""
const seen = [];
for (const el of document.querySelectorAll('.screen.active *')) {
  const own = Array.from(el.childNodes).some(n => n.nodeType === Node.TEXT_NODE && n.textContent.trim());
  if (own && el.getClientRects().length) seen.push([el.textContent.trim().slice(0, 40), contrast(el)]);
}
return seen;
"""


class PageLegibility(SharedSessionTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.s.execute_async("""
            const done = arguments[arguments.length - 1];
            // Each its own bytes: the shelf keeps one row for books of the same content.
            const book = name => ({ name: name, bytes: new TextEncoder().encode(name.padEnd(1500)) });
            importFiles([book('Pride and Prejudice.epub'), book('Saga.cbz'), book('The Art of War.fb2')])
              .then(() => done(true), e => done(String(e)));
        """)
        # Records what the shell answers the page's backdrop requests.
        cls.s.execute("""
            window.__backdropAnswers = [];
            const core = window.__GANTRY__.core, invoke = core.invoke;
            core.invoke = function (cmd, args) {
              const answer = invoke.apply(this, arguments);
              if (cmd === 'set_window_backdrop')
                answer.then(v => __backdropAnswers.push([args.kind, v]), e => __backdropAnswers.push([args.kind, 'err ' + e]));
              return answer;
            };
        """)

    def choose(self, select, value):
        """Picks a value in Settings as the reader does and goes back to the library."""
        self.s.execute("""
            document.querySelector('[data-act=openSettings]').click();
            const select = document.getElementById(arguments[0]);
            select.value = arguments[1];
            select.dispatchEvent(new Event('change', { bubbles: true }));
            document.querySelector('#screen-settings [data-act=closeSettings]').click();
        """, select, value)

    def press_tab(self):
        key = "\ue004"
        self.s.cmd("POST", "/actions", {"actions": [{"type": "key", "id": "keyboard", "actions": [
            {"type": "keyDown", "value": key}, {"type": "keyUp", "value": key}]}]})

    def test_see_through_backdrops_paint_the_solid_page_where_nothing_shows_through(self):
        self.s.execute("_renderUpdate('Lirva is up to date.')")
        try:
            for theme in ("light", "dark"):
                self.choose("setting-theme", theme)
                for kind in ("clear", "mica", "acrylic"):
                    with self.subTest(theme=theme, kind=kind):
                        self.s.execute("window.__backdropAnswers = []")
                        self.choose("setting-backdrop", kind)
                        answers = self.s.wait_for("return __backdropAnswers.length && __backdropAnswers", 10)
                        texts = self.s.execute(TEXTS)
                        self.assertGreater(len(texts), 8, texts)
                        for text, ratio in texts:
                            self.assertGreaterEqual(ratio, 4.5, text)
                        painted = self.s.execute("""
                            return [document.documentElement.dataset.backdrop || null,
                                    getComputedStyle(document.body).backgroundColor,
                                    localStorage.getItem('lirva_backdrop')];
                        """)
                        paper = {"light": "rgb(247, 242, 232)", "dark": "rgb(31, 31, 35)"}[theme]
                        self.assertEqual(painted, [None, paper, kind])
                        self.assertEqual(answers, [[kind, "solid"]])
                # The choice is kept and offered as it was made.
                self.s.execute("document.querySelector('[data-act=openSettings]').click()")
                self.assertEqual(self.s.execute("return document.getElementById('setting-backdrop').value"), "acrylic")
                self.s.execute("closeSettings()")
        finally:
            self.choose("setting-backdrop", "solid")
            self.choose("setting-theme", "light")
            self.s.execute("document.getElementById('update-bar').hidden = true")

    def focus_rings(self):
        """Tabs through the shown screen once; answers each control reached with its ring's contrasts."""
        self.s.execute("document.activeElement && document.activeElement.blur()")
        rings = []
        for _ in range(60):
            self.press_tab()
            reached = self.s.execute(CONTRAST + """
                const el = document.activeElement;
                if (!el || el === document.body || !el.matches(':focus-visible')) return null;
                return [el.outerHTML.slice(0, 80), ring(el)];
            """)
            if reached is None or (rings and reached[0] == rings[0][0]):
                break
            rings.append(reached)
        return rings

    def test_every_control_shows_a_focus_ring(self):
        controls = """
            const tabStops = '.screen.active :is(button, select, [tabindex]:not([tabindex="-1"]))';
            return Array.from(document.querySelectorAll(tabStops))
              .filter(el => el.getClientRects().length).map(el => el.outerHTML.slice(0, 80));
        """
        screens = {
            "library": "closeSettings(); _renderUpdate('Lirva 9.0 is available.'); "
                       "document.getElementById('update-install').hidden = false",
            "reader": "openBook(library[0].id)",
            "settings": "closeBook(); openSettings()",
        }
        # The Settings screen shows its default-apps row once the shell has answered the page's question.
        settled = """
            const done = arguments[arguments.length - 1];
            shellCall('default_handler_state').then(() => done(true), () => done(true));
        """
        try:
            for theme in ("light", "dark"):
                self.choose("setting-theme", theme)
                for screen, show in screens.items():
                    with self.subTest(theme=theme, screen=screen):
                        self.s.execute(show)
                        self.s.execute_async(settled)
                        expected = self.s.execute(controls)
                        rings = self.focus_rings()
                        self.assertEqual(sorted(html for html, _ in rings), sorted(expected))
                        for html, contrasts in rings:
                            self.assertEqual(len(contrasts), 2, html)
                            self.assertGreaterEqual(min(contrasts), 3.0, html)
        finally:
            self.s.execute("closeSettings(); closeBook(); document.getElementById('update-bar').hidden = true; "
                           "document.getElementById('update-install').hidden = true")
            self.choose("setting-theme", "light")


if __name__ == "__main__":
    unittest.main()
