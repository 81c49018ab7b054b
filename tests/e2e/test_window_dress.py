"""The window and the desktop through the real page: the title, the caption's colours and dark variant,
the backdrop and the compositor's blur, and whether the user's default apps name Lirva."""

import ctypes
import os
import re
import time
import unittest

from lirva_driver import SharedSessionTest, x11

ENTRY = "com.quillwrent.lirva.desktop"
BLUR = "_KDE_NET_WM_BLUR_BEHIND_REGION"


class CompositingManager:
    """Holds the screen's compositing-manager selection, as a running compositor does, until closed."""

    def __init__(self, display):
        x = self.x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XCreateSimpleWindow.restype = ctypes.c_ulong
        x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + \
            [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
        x.XSetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]
        x.XFlush.argtypes = x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.connection = x.XOpenDisplay(display.name.encode())
        owner = x.XCreateSimpleWindow(self.connection, x.XDefaultRootWindow(self.connection), 0, 0, 1, 1, 0, 0, 0)
        x.XSetSelectionOwner(self.connection, x.XInternAtom(self.connection, b"_NET_WM_CM_S0", 0), owner, 0)
        x.XFlush(self.connection)

    def close(self):
        self.x.XCloseDisplay(self.connection)


class WindowProbes:
    """Commands answered as the page gets them, and the window as the X server sees it."""

    def ok(self, command, args=None):
        outcome = self.s.invoke(command, args)
        self.assertEqual(outcome[0], "ok", f"{command} {args}: {outcome}")
        return outcome[1]

    def window_id(self):
        title = "dress-" + str(time.monotonic_ns())
        self.ok("set_window_title", {"title": title})
        tree = x11(self.display, "xwininfo", "-root", "-tree")
        found = re.search(r"^\s*(0x[0-9a-f]+) \"" + re.escape(title) + "\"", tree, re.M)
        self.assertIsNotNone(found, tree)
        return found.group(1)

    def window_property(self, window, name):
        return x11(self.display, "xprop", "-id", window, name).strip()


class WindowDress(WindowProbes, SharedSessionTest):
    @classmethod
    def prepare(cls):
        config = cls.profile.env["XDG_CONFIG_HOME"]
        os.makedirs(config)
        with open(os.path.join(config, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n"
                    f"application/epub+zip={ENTRY};\n"
                    "application/vnd.comicbook+zip=COM.QUILLWRENT.Lirva.desktop\n"
                    "application/vnd.comicbook-rar=org.gnome.Evince.desktop\n"
                    f"application/x-cbt=com.quillwrent.lirva.desktop.old;{ENTRY}\n")
        # The desktop's settings program: a stand-in that notes its start.
        cls.bin = os.path.join(cls.profile.root, "bin")
        cls.settings_seen = os.path.join(cls.profile.root, "settings-started")
        os.makedirs(cls.bin)
        program = os.path.join(cls.bin, "xfce4-mime-settings")
        with open(program, "w") as f:
            f.write(f"#!/bin/sh\ntouch {cls.settings_seen}\n")
        os.chmod(program, 0o755)
        cls.profile.env["PATH"] = cls.bin + ":" + cls.profile.env["PATH"]
        cls.profile.env["XDG_CURRENT_DESKTOP"] = "XFCE"

    def title(self):
        return self.ok("plugin:window|title", {"label": "main"})

    def test_the_window_belongs_to_the_installed_desktop_entry(self):
        # Docks group the window under the entry whose StartupWMClass names its class.
        with open(os.path.join(os.path.dirname(__file__), "..", "..", "packaging", "linux",
                               "com.quillwrent.lirva.desktop.in")) as f:
            wm_class = re.search(r"^StartupWMClass=(.*)$", f.read(), re.M).group(1)
        self.assertIn(f'"{wm_class}"', self.window_property(self.window_id(), "WM_CLASS"))

    def test_titles_are_cleaned_limited_and_trimmed(self):
        cases = [
            ("\x01\x02\t\r\n\x7f\u0085\u009f", "Lirva"),
            (" \u00a0\u3000\u2028 ", "Lirva"),
            ("A\nB", "AB"),
            ("x" * 250, "x" * 200),
            ("\x01" * 150 + "y" * 200, "y" * 200),
            ("   " + "z" * 199, "z" * 197),
            ("\U0001F4D6" * 201, "\U0001F4D6" * 200),
            ("e\u0301" * 101, "e\u0301" * 100),
            ("Война и мир \u2014 Lirva", "Война и мир \u2014 Lirva"),
        ]
        for requested, shown in cases:
            self.assertIsNone(self.ok("set_window_title", {"title": requested}))
            self.assertEqual(self.title(), shown, repr(requested))

    def test_the_page_names_the_window_after_the_open_book(self):
        book_id = self.s.execute_async("""
            const done = arguments[arguments.length - 1];
            importFiles([{ name: 'Middlemarch.epub', bytes: new Uint8Array([1, 2, 3]) }])
              .then(added => done(added[0].id), e => done(String(e)));
        """)
        self.s.execute("openBook(arguments[0])", book_id)
        deadline = time.monotonic() + 10
        while self.title() != "Middlemarch.epub \u2014 Lirva" and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(self.title(), "Middlemarch.epub \u2014 Lirva")
        self.s.execute("closeBook()")
        deadline = time.monotonic() + 10
        while self.title() != "Lirva" and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(self.title(), "Lirva")

    def test_caption_colours_parse_or_are_refused_as_sent(self):
        for paper in ["#1f1f23", "1F1F23", "##1F1F23", "  #1F1F23 \t"]:
            self.assertEqual(self.s.invoke("set_titlebar", {"paper": paper, "ink": "#e8e6e3", "dark": True}),
                             ("ok", None), paper)
        for paper in ["#fff", "#1F1F2", "#1F1F234", "#GG0000", " #fff "]:
            self.assertEqual(self.s.invoke("set_titlebar", {"paper": paper, "ink": "#zzz", "dark": False}),
                             ("err", "bad paper color: " + paper))
        self.assertEqual(self.s.invoke("set_titlebar", {"paper": "#ffffff", "ink": "rgb(0,0,0)", "dark": False}),
                         ("err", "bad ink color: rgb(0,0,0)"))

    def test_the_dark_flag_becomes_the_windows_dark_variant(self):
        window = self.window_id()
        self.ok("set_titlebar", {"paper": "#1f1f23", "ink": "#e8e6e3", "dark": True})
        self.assertIn('"dark"', self.window_property(window, "_GTK_THEME_VARIANT"))
        # A refused colour changes nothing.
        self.s.invoke("set_titlebar", {"paper": "#fff", "ink": "#000000", "dark": False})
        self.assertIn('"dark"', self.window_property(window, "_GTK_THEME_VARIANT"))
        # The page's own theme: dark paper gives a dark caption, light paper a light one.
        self.s.execute("chooseTheme('dark')")
        self.assertEqual(self.s.execute("return captionColors()"),
                         {"paper": "#1f1f23", "ink": "#e8e6e3", "dark": True})
        self.s.execute("chooseTheme('light')")
        self.assertEqual(self.s.execute("return captionColors()"),
                         {"paper": "#f7f2e8", "ink": "#2a251f", "dark": False})
        deadline = time.monotonic() + 10
        while '"light"' not in self.window_property(window, "_GTK_THEME_VARIANT") and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertIn('"light"', self.window_property(window, "_GTK_THEME_VARIANT"))

    def test_backdrops_fall_back_to_solid_where_nothing_shows_through(self):
        window = self.window_id()
        self.assertEqual(self.s.invoke("set_window_backdrop", {"kind": "Mica", "dark": False}),
                         ("err", "unknown backdrop: Mica"))
        # Even with the blur announced, a screen without a compositing manager shows no material.
        x11(self.display, "xprop", "-root", "-f", BLUR, "32c", "-set", BLUR, "0")
        try:
            for kind in ["mica", "acrylic", "clear", "solid"]:
                self.assertEqual(self.ok("set_window_backdrop", {"kind": kind, "dark": True}), "solid", kind)
                self.assertIn("not found", self.window_property(window, BLUR), kind)
        finally:
            x11(self.display, "xprop", "-root", "-remove", BLUR)

    def test_default_apps_state_reads_the_users_choices(self):
        state = self.s.execute_async("""
            const done = arguments[arguments.length - 1];
            window.__GANTRY__.core.invoke('default_handler_state')
              .then(s => done([Object.keys(s), s]), e => done(['err', e]));
        """)
        self.assertEqual(state[0], ["ours", "theirs", "supported"])
        self.assertEqual(state[1], {"ours": [".epub", ".cbz"],
                                    "theirs": [".fb2", ".mobi", ".azw3", ".cbr", ".cbt", ".cb7"],
                                    "supported": True})

    def test_settings_show_the_opens_books_row_and_open_the_desktops_settings(self):
        self.s.execute("document.querySelector('[data-act=openSettings]').click()")
        row = self.s.wait_for("""
            const row = document.getElementById('opens-books');
            return !row.hidden && [document.getElementById('opens-books-state').textContent,
                                   document.getElementById('opens-books-others').textContent];
        """)
        self.assertEqual(row, ["Default for 2 of 8 formats", ".fb2 \u00b7 .mobi \u00b7 .azw3 \u00b7 .cbr \u00b7 .cbt \u00b7 .cb7"])
        self.s.execute("document.querySelector('[data-act=openDefaultApps]').click()")
        deadline = time.monotonic() + 10
        while not os.path.exists(self.settings_seen) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertTrue(os.path.exists(self.settings_seen))
        self.assertEqual(self.s.execute("return document.getElementById('settings-notice').textContent"), "")
        self.s.execute("closeSettings()")


class DressOnACompositedScreen(WindowProbes, SharedSessionTest):
    @classmethod
    def prepare(cls):
        cls.compositor = CompositingManager(cls.display)

    @classmethod
    def tearDownClass(cls):
        # Before the display may go away under the connection.
        cls.compositor.close()
        super().tearDownClass()

    def test_backdrops_take_effect_where_the_screen_shows_them(self):
        window = self.window_id()
        choose = """
            const done = arguments[arguments.length - 1];
            const core = window.__GANTRY__.core, invoke = core.invoke;
            core.invoke = function (cmd, args) {
              const answer = invoke.apply(this, arguments);
              if (cmd === 'set_window_backdrop') {
                core.invoke = invoke;
                answer.then(v => setTimeout(() => done([v, document.documentElement.dataset.backdrop || null])));
              }
              return answer;
            };
            chooseBackdrop(arguments[0]);
        """
        self.assertEqual(self.s.execute_async(choose, "clear"), ["clear", "clear"])
        # No blur behind the window: a material would leave the page on whatever lies behind it.
        self.assertEqual(self.s.execute_async(choose, "mica"), ["solid", None])
        self.assertIn("not found", self.window_property(window, BLUR))
        # KWin's blur effect announces itself on the root window.
        x11(self.display, "xprop", "-root", "-f", BLUR, "32c", "-set", BLUR, "0")
        try:
            for kind in ["mica", "acrylic"]:
                self.assertEqual(self.s.execute_async(choose, kind), [kind, kind])
                self.assertNotIn("not found", self.window_property(window, BLUR), kind)
                for opaque in ["solid", "clear"]:
                    self.assertEqual(self.ok("set_window_backdrop", {"kind": opaque, "dark": True}), opaque)
                    self.assertIn("not found", self.window_property(window, BLUR), opaque)
        finally:
            x11(self.display, "xprop", "-root", "-remove", BLUR)
            self.s.execute("chooseBackdrop('solid')")
        self.assertEqual(self.s.execute("return localStorage.getItem('lirva_backdrop')"), "solid")


if __name__ == "__main__":
    unittest.main()
