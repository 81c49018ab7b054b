"""Closing the window ends the program at once, with status 0, while downloads, calls, the folder watch
and the sign-in responder are under way."""

import os
import socket
import stat
import threading
import time
import unittest
import urllib.parse

from lirva_driver import BINARY, DisplayTest, Profile, Session, free_port, wait_for_port

# The program's own limit for ending after its window closes. A sanitized build spends longer in its
# checks at exit, so there the bound only tells an end from a hang.
EXIT_WITHIN = 10.0 if os.environ.get("LIRVA_SANITIZED") else 1.0


class SilentServer:
    """Accepts connections and never answers, so the network bridge's requests stay under way."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(64)
        self.port = self.sock.getsockname()[1]
        self.held = []
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def _accept(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            self.held.append(conn)

    def close(self):
        self.sock.close()
        for conn in self.held:
            conn.close()


class Shutdown(DisplayTest):
    def setUp(self):
        self.profile = Profile(self.display)
        self.silent = SilentServer()
        self.session = None

    def tearDown(self):
        if self.session:
            self.session.close()
        self.silent.close()
        self.profile.cleanup()

    def start_recorded(self, args):
        """Starts the program through a wrapper that records its exit status, when it ended and what it
        wrote to standard error."""
        root = self.profile.root
        self.exit_file = os.path.join(root, "exit")
        self.stderr_file = os.path.join(root, "stderr")
        wrapper = os.path.join(root, "lirva-recorded")
        with open(wrapper, "w") as f:
            f.write(f"""#!/bin/sh
export ASAN_OPTIONS="{os.environ.get('ASAN_OPTIONS', '')}" LSAN_OPTIONS="{os.environ.get('LSAN_OPTIONS', '')}"
"{BINARY}" "$@" 2>"{self.stderr_file}"
status=$?
echo "$status $(date +%s.%N)" >"{self.exit_file}.tmp"
mv "{self.exit_file}.tmp" "{self.exit_file}"
""")
        os.chmod(wrapper, os.stat(wrapper).st_mode | stat.S_IXUSR)
        self.session = Session(self.profile, args, binary=wrapper)
        self.session.wait_loaded()
        return self.session

    def wait_for_exit(self, timeout=30.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if os.path.exists(self.exit_file):
                with open(self.exit_file) as f:
                    status, ended = f.read().split()
                return int(status), float(ended)
            time.sleep(0.02)
        self.fail("the program did not end")

    def test_closing_the_window_ends_the_program_with_0_at_once(self):
        book = os.path.join(self.profile.root, "Large.epub")
        with open(book, "wb") as f:
            f.truncate(256 << 20)
        s = self.start_recorded([book])
        base = s.invoke("folder_serve_base")[1]
        port = urllib.parse.urlparse(base).port

        # Downloads that read slowly hold connection threads of the file server.
        readers = []
        for _ in range(4):
            c = socket.create_connection(("127.0.0.1", port), timeout=10)
            c.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
            c.sendall(f"GET {base[base.index('/lib'):]}{urllib.parse.quote(book, safe='')} HTTP/1.1\r\n\r\n"
                      .encode())
            self.assertTrue(c.recv(15).startswith(b"HTTP/1.1 200"))
            readers.append(c)
        # Calls under way: requests the silent server never answers, and a stream of quick calls.
        s.execute("""
            const url = arguments[0];
            for (let i = 0; i < 8; i++) window.__GANTRY__.core.invoke('opds_request', {url}).catch(() => {});
            window.__stopCalls = false;
            (function again() {
              if (window.__stopCalls) return;
              Promise.all(Array.from({length: 16}, () => window.__GANTRY__.core.invoke('data_dir')))
                .then(again, again);
            })();
        """, f"http://127.0.0.1:{self.silent.port}/catalog")
        deadline = time.monotonic() + 10
        while len(self.silent.held) < 8 and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(len(self.silent.held), 8)
        # The folder watch and the sign-in responder run too; the responder stays though the address
        # is refused.
        library = os.path.join(self.profile.root, "library")
        os.makedirs(library)
        self.assertEqual(s.invoke("folder_watch", {"root": library}), ("ok", None))
        auth_port = free_port()
        self.assertEqual(s.invoke("open_auth", {"url": "about:blank", "port": auth_port}),
                         ("err", "refusing to open a non-http url"))
        wait_for_port(auth_port)

        closed_at = time.time()
        s.cmd("DELETE", "/window")
        status, ended = self.wait_for_exit()
        for c in readers:
            c.close()
        with open(self.stderr_file, errors="replace") as f:
            errors = f.read()
        self.assertEqual(status, 0, errors)
        self.assertLess(ended - closed_at, EXIT_WITHIN)
        self.assertNotIn("AddressSanitizer", errors)
        self.assertNotIn("panicked", errors)


    def test_closing_the_window_while_the_folder_chooser_is_open_ends_the_program(self):
        s = self.start_recorded([])
        s.execute("window.__GANTRY__.core.invoke('folder_pick').catch(() => {});")
        time.sleep(1.0)  # the chooser opens from the main loop; give it time to show
        closed_at = time.time()
        s.cmd("DELETE", "/window")
        status, ended = self.wait_for_exit()
        with open(self.stderr_file, errors="replace") as f:
            errors = f.read()
        self.assertEqual(status, 0, errors)
        self.assertLess(ended - closed_at, EXIT_WITHIN)
        self.assertNotIn("AddressSanitizer", errors)

if __name__ == "__main__":
    unittest.main()
