"""The shell starts: one window on the embedded page, its commands, its policy and permissions."""

import base64
import glob
import hashlib
import json
import os
import re
import time
import unittest

from lirva_driver import Display, Profile, Session, SharedSessionTest, run_program, x11
from support_network import memory_mib, shell_pid

DIST = os.environ.get("LIRVA_DIST", os.path.join(os.path.dirname(__file__), "..", "..", "dist"))

DIRECTIVES = [
    "default-src", "script-src", "style-src", "style-src-attr", "img-src", "font-src", "connect-src",
    "worker-src", "media-src", "manifest-src", "object-src", "base-uri", "frame-ancestors", "form-action",
    "frame-src",
]


def script_hashes():
    hashes = []
    paths = sorted(glob.glob(os.path.join(DIST, "**", "*.js"), recursive=True) +
                   glob.glob(os.path.join(DIST, "**", "*.mjs"), recursive=True),
                   key=lambda p: "/" + os.path.relpath(p, DIST).replace(os.sep, "/"))
    for path in paths:
        with open(path, "rb") as f:
            text = f.read().replace(b"\r\n", b"\n").replace(b"\r", b"\n")
        hashes.append("'sha256-" + base64.b64encode(hashlib.sha256(text).digest()).decode() + "'")
    return hashes


class ShellStarts(SharedSessionTest):
    def test_window_is_main_titled_lirva_at_its_size(self):
        self.assertEqual(self.s.invoke("plugin:window|title", {"label": "main"}), ("ok", "Lirva"))
        self.assertEqual(self.s.execute("return [window.innerWidth, window.innerHeight]"), [1200, 800])

    def test_a_screenshot_shows_the_window_at_its_size(self):
        path = self.s.screenshot(os.path.join(self.profile.root, "window.png"))
        with open(path, "rb") as f:
            head = f.read(24)
        self.assertEqual(head[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual((int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")), (1200, 800))

    def test_window_cannot_be_made_smaller_than_its_minimum(self):
        self.s.cmd("POST", "/window/rect", {"width": 200, "height": 150})
        size = self.s.wait_for("return window.innerWidth < 1200 && [window.innerWidth, window.innerHeight]")
        self.assertGreaterEqual(size[0], 480)
        self.assertGreaterEqual(size[1], 360)
        self.s.cmd("POST", "/window/rect", {"width": 1200, "height": 800})

    def test_data_dir_names_the_data_folder(self):
        self.assertEqual(self.s.invoke("data_dir"), ("ok", self.profile.data_dir))
        self.assertEqual(self.s.invoke("data_dir", via="internals"), ("ok", self.profile.data_dir))

    def test_failure_texts_reach_the_page_exactly(self):
        cases = [
            ("data_dir ", {}, "Command data_dir  not found"),
            ("Data_dir", {}, "Command Data_dir not found"),
            ("take-launch-action", {}, "Command take-launch-action not found"),
            ("set_titlebar", {"paper": "#fff", "dark": False},
             "invalid args `ink` for command `set_titlebar`: command set_titlebar missing required key ink"),
            ("set_titlebar", {"paper": "not a colour", "dark": True},
             "invalid args `ink` for command `set_titlebar`: command set_titlebar missing required key ink"),
            ("taskbar_autohide", {"on": 1},
             "invalid args `on` for command `taskbar_autohide`: invalid type: integer `1`, expected a boolean"),
            ("open_auth", {"url": "https://example.org", "port": 70000},
             "invalid args `port` for command `open_auth`: invalid value: integer `70000`, expected u16"),
            ("plugin:window|set_title", {"label": "main", "value": "x"},
             "Command plugin:window|set_title not allowed by ACL"),
            ("plugin:updater|check", {}, "Command plugin:updater|check not allowed by ACL"),
        ]
        for name, args, expected in cases:
            with self.subTest(name=name, args=args):
                self.assertEqual(self.s.invoke(name, args), ("err", expected))

    def test_a_bytes_payload_is_refused_for_a_keyed_command(self):
        outcome = self.s.execute_async("""
            const done = arguments[0];
            window.__GANTRY__.core.invoke('folder_list', new Uint8Array([1, 2, 3]))
              .then(v => done(['ok', v]), e => done(['err', e]));
        """)
        self.assertEqual(outcome, ["err", "invalid args `root` for command `folder_list`: command folder_list "
                                          "expected a value for key root but the IPC call used a bytes payload"])

    def test_confirm_returns_a_promise_that_rejects(self):
        outcome = self.s.execute_async("""
            const done = arguments[0];
            const answer = window.confirm('Delete?');
            if (!(answer instanceof Promise)) return done('not a promise');
            answer.then(() => done('resolved'), e => done('rejected: ' + e));
        """)
        self.assertEqual(outcome, "rejected: Command plugin:dialog|confirm not allowed by ACL")

    def toplevels(self):
        """The display's top-level windows: id to name (None when it has none)."""
        found = {}
        for line in x11(self.display, "xwininfo", "-root", "-children").splitlines():
            window = re.match(r'\s+(0x[0-9a-f]+) (?:"([^"]*)"|\(has no name\))', line)
            if window:
                found[window.group(1)] = window.group(2)
        return found

    def shown_boxes(self, windows):
        """Of `windows`, the shown dialogs that stand over the window named Lirva."""
        main = [w for w, name in self.toplevels().items() if name == "Lirva"]
        boxes = []
        for w in windows:
            props = x11(self.display, "xprop", "-id", w, "_NET_WM_WINDOW_TYPE", "WM_TRANSIENT_FOR")
            owner = re.search(r"WM_TRANSIENT_FOR\(WINDOW\): window id # (0x[0-9a-f]+)", props)
            if ("_NET_WM_WINDOW_TYPE_DIALOG" in props and owner and owner.group(1) in main
                    and "IsViewable" in x11(self.display, "xwininfo", "-id", w)):
                boxes.append(w)
        return boxes

    def test_alert_returns_at_once_and_shows_a_box(self):
        before = set(self.toplevels())
        self.assertIs(self.s.execute("return window.alert('Saved.')"), None)
        self.assertEqual(self.s.invoke("data_dir"), ("ok", self.profile.data_dir))
        deadline = time.monotonic() + 20
        boxes = []
        while time.monotonic() < deadline and not boxes:
            boxes = self.shown_boxes(set(self.toplevels()) - before)
            time.sleep(0.1)
        self.assertEqual(len(boxes), 1, x11(self.display, "xwininfo", "-root", "-tree"))

    def test_index_is_served_with_the_policy_and_every_script_hash(self):
        policy = self.s.execute_async("""
            const done = arguments[0];
            fetch('/index.html').then(r => done(r.headers.get('content-security-policy')), e => done(String(e)));
        """)
        directives = [d.split(" ") for d in policy.split("; ")]
        self.assertEqual([d[0] for d in directives], DIRECTIVES)
        script_src = dict((d[0], d[1:]) for d in directives)["script-src"]
        self.assertEqual(script_src[:2], ["'self'", "'wasm-unsafe-eval'"])
        self.assertTrue(script_src[2].startswith("https://"))
        self.assertEqual(script_src[3:], script_hashes())

    def test_every_page_file_is_served_with_its_content_type_as_a_header(self):
        types = {".html": "text/html", ".js": "text/javascript", ".mjs": "text/javascript",
                 ".wasm": "application/wasm", ".css": "text/css", ".json": "application/json",
                 ".svg": "image/svg+xml"}
        paths = sorted("/" + os.path.relpath(p, DIST).replace(os.sep, "/")
                       for p in glob.glob(os.path.join(DIST, "**", "*"), recursive=True) if os.path.isfile(p))
        seen = self.s.execute_async("""
            const [paths, done] = arguments;
            Promise.all(paths.map(p => fetch(p).then(r => [p, r.headers.get('content-type'),
                                                            r.headers.get('content-security-policy') !== null])))
              .then(done, e => done(String(e)));
        """, paths)
        self.assertEqual(seen, [[p, types[os.path.splitext(p)[1]], p.endswith(".html")] for p in paths])

    def test_inline_script_is_blocked_and_reported(self):
        outcome = self.s.execute_async("""
            const done = arguments[0];
            document.addEventListener('securitypolicyviolation',
              e => done([e.violatedDirective, window.__inlineRan === true]), { once: true });
            const el = document.createElement('script');
            el.textContent = 'window.__inlineRan = true;';
            document.body.appendChild(el);
        """)
        self.assertTrue(outcome[0].startswith("script-src"))
        self.assertFalse(outcome[1])

    def test_a_missing_path_falls_back_to_the_page(self):
        text = self.s.execute_async("""
            const done = arguments[0];
            fetch('/no/such/page').then(r => r.text()).then(done, e => done(String(e)));
        """)
        self.assertIn("<title>Lirva</title>", text)

    def test_bad_messages_on_the_channel_are_rejected(self):
        outcome = self.s.execute_async("""
            const done = arguments[0];
            const post = body => fetch('ipc://localhost/data_dir', { method: 'POST', body: body,
                headers: { 'Content-Type': 'text/plain' } }).then(r => r.status, e => 'failed: ' + e);
            Promise.all([
              post(''),
              post('{not json'),
              post('['.repeat(100000)),
              post('"' + 'x'.repeat(160 * 1024 * 1024) + '"'),
              post('{}\\u0000junk'),
              post('{}'),
            ]).then(done);
        """, timeout=120)
        self.assertEqual(outcome, [400, 400, 400, 400, 400, 200])

    def test_bad_messages_to_the_message_handler_are_rejected(self):
        outcome = self.s.execute_async("""
            const done = arguments[0];
            const handler = window.webkit.messageHandlers.gantryInvoke;
            const send = m => handler.postMessage(m).then(a => a, e => 'failed: ' + e);
            Promise.all([
              send('data_dir\\n'),
              send('data_dir\\n{not json'),
              send('data_dir\\n' + '['.repeat(100000)),
              send('no newline'),
              send(42),
              send('data_dir\\u0000x\\n{}'),
              send('data_dir\\n{}\\u0000junk'),
            ]).then(done);
        """)
        self.assertEqual(outcome, [
            '0"the invoke message is empty"',
            '0"the invoke message is not JSON"',
            '0"the invoke message is nested too deeply"',
            '0"the invoke message is not a command call"',
            '0"the invoke message is not a command call"',
            '0"Command data_dir\\u0000x not found"',
            '0"the invoke message is not JSON"',
        ])

    def test_a_second_start_hands_over_and_exits(self):
        result = run_program(self.profile)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.s.cmd("GET", "/window/handles").__len__(), 1)
        self.assertEqual(self.s.invoke("data_dir"), ("ok", self.profile.data_dir))


class WindowStateKeeps(unittest.TestCase):
    def test_the_window_comes_back_at_the_size_it_was_left(self):
        with Display() as display:
            profile = Profile(display)
            try:
                first = Session(profile)
                first.wait_loaded()
                first.cmd("POST", "/window/rect", {"width": 900, "height": 640})
                left = first.wait_for("return window.innerWidth !== 1200 && [window.innerWidth, window.innerHeight]")
                first.close()
                state = os.path.join(profile.env["XDG_CONFIG_HOME"], "com.quillwrent.lirva", ".window-state.json")
                self.assertTrue(os.path.exists(state))
                second = Session(profile)
                try:
                    second.wait_loaded()
                    self.assertEqual(second.execute("return [window.innerWidth, window.innerHeight]"), left)
                finally:
                    second.close()
            finally:
                profile.cleanup()


    def test_a_saved_size_larger_than_the_screen_starts_at_one_that_fits(self):
        with Display() as display:
            for size in (100000, 2147483647):
                profile = Profile(display)
                try:
                    folder = os.path.join(profile.env["XDG_CONFIG_HOME"], "com.quillwrent.lirva")
                    os.makedirs(folder)
                    with open(os.path.join(folder, ".window-state.json"), "w") as f:
                        json.dump({"main": {"width": size, "height": size, "x": 0, "y": 0, "prev_x": 0, "prev_y": 0,
                                            "maximized": False, "visible": True, "decorated": True,
                                            "fullscreen": False}}, f)
                    s = Session(profile)
                    try:
                        s.wait_loaded()
                        width, height = s.execute("return [window.innerWidth, window.innerHeight]")
                        self.assertTrue(480 <= width <= 1920 and 360 <= height <= 1080, (size, width, height))
                        self.assertEqual(s.invoke("data_dir"), ("ok", profile.data_dir))
                    finally:
                        s.close()
                finally:
                    profile.cleanup()

    def test_a_200_mib_state_file_is_no_state_and_is_never_read_whole(self):
        record = {"width": 700, "height": 500, "x": 10, "y": 10, "prev_x": 10, "prev_y": 10,
                  "maximized": False, "visible": True, "decorated": True, "fullscreen": False}
        with Display() as display:
            peaks = []
            for padding in (0, 200 << 20):
                profile = Profile(display)
                try:
                    if padding:
                        folder = os.path.join(profile.env["XDG_CONFIG_HOME"], "com.quillwrent.lirva")
                        os.makedirs(folder)
                        with open(os.path.join(folder, ".window-state.json"), "w") as f:
                            f.write('{"main": ' + json.dumps(record) + ', "pad": "')
                            for _ in range(padding >> 20):
                                f.write("x" * (1 << 20))
                            f.write('"}')
                    s = Session(profile)
                    try:
                        s.wait_loaded()
                        self.assertEqual(s.execute("return [window.innerWidth, window.innerHeight]"), [1200, 800])
                        peaks.append(memory_mib(shell_pid(s.driver.pid), "VmHWM"))
                    finally:
                        s.close()
                finally:
                    profile.cleanup()
            self.assertLess(peaks[1] - peaks[0], 64, peaks)


class DefinitionPanic(unittest.TestCase):
    def test_a_panic_while_the_definition_is_built_ends_with_101_and_no_note(self):
        with Display() as display:
            profile = Profile(display)
            try:
                result = run_program(profile, ["--test-fault=definition-panic"])
                self.assertEqual(result.returncode, 101)
                self.assertIn(b"definition fault switch", result.stderr)
                self.assertFalse(os.path.exists(os.path.join(profile.data_dir, "crash.log")))
            finally:
                profile.cleanup()


if __name__ == "__main__":
    unittest.main()
