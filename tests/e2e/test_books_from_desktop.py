"""Books from the desktop reach the page: the command line, a second start, the file server and the folder."""

import os
import socket
import subprocess
import tempfile
import unittest
import urllib.parse

from lirva_driver import BINARY, ProgramTest, run_program

# The names on the shelf once it holds `count` books (false until then).
SHELF = ("const n = [...document.querySelectorAll('.lib-book-name')].map(e => e.textContent).sort(); "
         "return n.length === arguments[0] && n")
READING = ("return document.getElementById('screen-reader').classList.contains('active') && "
           "document.getElementById('reader-title').textContent")


def raw_get(target, method="GET"):
    with socket.create_connection(("127.0.0.1", 47018), timeout=10) as s:
        s.sendall(f"{method} {target} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode())
        chunks = []
        while True:
            data = s.recv(65536)
            if not data:
                return b"".join(chunks)
            chunks.append(data)


class BooksFromDesktop(ProgramTest):
    def setUp(self):
        super().setUp()
        self.books = tempfile.mkdtemp(prefix="lirva-books-")

    def book(self, name, data=None):
        path = os.path.join(self.books, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data if data is not None else f"the text of {name}".encode())
        return path

    def test_cold_start_lists_each_book_once_and_drains_the_queue(self):
        a = self.book("Alice.epub")
        b = self.book("Moby Dick.fb2")
        not_book = self.book("photo.jpg")
        os.makedirs(os.path.join(self.books, "shelf.epub"))
        s = self.start(["Alice.epub", a, b, b, not_book, os.path.join(self.books, "shelf.epub"), "--continue"],
                       cwd=self.books)
        self.assertEqual(s.wait_for(SHELF, 20.0, 2),
                         ["Alice.epub", "Moby Dick.fb2"])
        self.assertEqual(s.invoke("take_opened_files"), ("ok", []))
        self.assertEqual(s.invoke("take_launch_action"), ("ok", False))

    def test_continue_reopens_the_book_last_read(self):
        first = self.start([self.book("Persuasion.epub")])
        first.wait_for("return document.querySelectorAll('.lib-book').length === 1")
        first.execute("document.querySelector('.lib-book').click()")
        self.assertEqual(first.wait_for(READING), "Persuasion.epub")
        first.close()
        self.sessions.remove(first)

        second = self.start(["--continue"])
        self.assertEqual(second.wait_for(READING), "Persuasion.epub")
        self.assertEqual(second.invoke("take_launch_action"), ("ok", False))

    def test_a_second_start_reaches_the_running_page(self):
        s = self.start()
        s.execute("""
            const original = window.__lirvaTakeOpened;
            window.__calls = 0;
            window.__lirvaTakeOpened = function () { window.__calls++; return original(); };
        """)
        result = run_program(self.profile, [self.book("Emma.epub"), "--continue"])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(s.wait_for(SHELF, 20.0, 1), ["Emma.epub"])
        self.assertEqual(s.invoke("take_launch_action"), ("ok", False))

        result = run_program(self.profile, [])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(s.wait_for("return window.__calls === 2 && window.__calls"), 2)

    def test_many_copies_started_at_once_each_hand_over_their_book(self):
        s = self.start()
        expected = []
        for run in range(5):
            books = [self.book(f"run{run}/Copy {n:02}.epub") for n in range(20)]
            copies = [subprocess.Popen([BINARY, book], env=self.profile.env, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.PIPE) for book in books]
            for copy in copies:
                _, err = copy.communicate(timeout=30)
                self.assertEqual(copy.returncode, 0, err)
            expected = sorted(expected + [os.path.basename(b) for b in books])
            self.assertEqual(s.wait_for(SHELF, 30.0, len(expected)), expected, f"run {run}")
        self.assertEqual(s.invoke("take_opened_files"), ("ok", []))

    def test_a_second_start_with_a_long_command_line_hands_over_every_book(self):
        s = self.start()
        books = [self.book(f"Volume {n:02}.epub") for n in range(12)]
        # Names that are no files, each near the kernel's limit for one argument: 1.5 MB in all.
        padding = [os.path.join(self.books, f"{n}-" + "x" * 100_000 + ".epub") for n in range(15)]
        result = run_program(self.profile, padding + books)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(s.wait_for(SHELF, 30.0, 12), [os.path.basename(b) for b in books])

    def test_file_server_answers_from_outside(self):
        book = self.book("Dune.epub", bytes(range(256)) * 1000)
        kim = self.book("library/deep/er/Kim.epub")
        other = os.path.dirname(self.book("library2/Nope.epub"))
        s = self.start([book])
        base = s.invoke("folder_serve_base")[1]
        self.assertTrue(base.startswith("http://127.0.0.1:47018/lib?t="))
        token = urllib.parse.parse_qs(urllib.parse.urlparse(base).query)["t"][0]
        target = base[len("http://127.0.0.1:47018"):]

        reply = raw_get(target + urllib.parse.quote(book, safe=""), method="HEAD")
        head, _, body = reply.partition(b"\r\n\r\n")
        self.assertEqual(head.decode().split("\r\n"), [
            "HTTP/1.1 200 OK", "Content-Type: application/octet-stream", "Content-Length: 256000",
            "Access-Control-Allow-Origin: gantry://localhost", "Cache-Control: no-store", "Connection: close"])
        self.assertEqual(body, bytes(range(256)) * 1000)

        def status(target):
            return raw_get(target).split(b"\r\n", 1)[0].decode()

        q = urllib.parse.quote
        self.assertEqual(status(f"/lib?t={token.upper()}&path={q(book)}"), "HTTP/1.1 403 Forbidden")
        self.assertEqual(status(f"/lib?path={q(book)}"), "HTTP/1.1 403 Forbidden")
        self.assertEqual(status(f"/LIB?t={token}&path={q(book)}"), "HTTP/1.1 404 Not Found")
        self.assertEqual(status(f"/lib?t={token}&path={q(kim)}"), "HTTP/1.1 404 Not Found")

        self.assertEqual(s.invoke("folder_adopt", {"root": os.path.join(self.books, "library")}), ("ok", True))
        self.assertEqual(status(f"/lib?t={token}&path={q(kim)}"), "HTTP/1.1 200 OK")
        dotted = os.path.join(self.books, "library2", "..", "library", "deep", "er", "Kim.epub")
        self.assertEqual(status(f"/lib?t={token}&path={q(dotted)}"), "HTTP/1.1 200 OK")
        self.assertEqual(status(f"/lib?t=wrong&t={token}&path={q(kim)}"), "HTTP/1.1 200 OK")
        self.assertEqual(status(f"/lib?t={token}&path={q(os.path.join(other, 'Nope.epub'))}"), "HTTP/1.1 404 Not Found")

        listing = s.invoke("folder_list", {"root": other})
        self.assertEqual([e["name"] for e in listing[1]], ["Nope.epub"])
        self.assertEqual(status(f"/lib?t={token}&path={q(kim)}"), "HTTP/1.1 404 Not Found")
        self.assertEqual(status(f"/lib?t={token}&path={q(book)}"), "HTTP/1.1 200 OK")

    def test_books_reach_the_page_while_another_program_holds_the_servers_port(self):
        with socket.socket() as holder:
            holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            holder.bind(("127.0.0.1", 47018))
            holder.listen(8)
            holder.setblocking(False)
            book = self.book("Middlemarch.epub")
            s = self.start([book])
            self.assertEqual(s.wait_for(SHELF, 20.0, 1), ["Middlemarch.epub"])
            base = s.invoke("folder_serve_base")[1]
            port = urllib.parse.urlparse(base).port
            self.assertNotEqual(port, 47018)
            target = base[len(f"http://127.0.0.1:{port}"):] + urllib.parse.quote(book, safe="")
            with socket.create_connection(("127.0.0.1", port), timeout=10) as c:
                c.sendall(f"GET {target} HTTP/1.1\r\n\r\n".encode())
                self.assertTrue(c.recv(64).startswith(b"HTTP/1.1 200 OK"))
            # The holder never saw the page's token or paths.
            with self.assertRaises(BlockingIOError):
                holder.accept()

    def test_backdrops_keep_a_wash_of_paper_behind_the_library_only(self):
        s = self.start()
        washes = s.execute('''
            const root = document.documentElement, lib = document.getElementById('screen-lib');
            const look = () => [getComputedStyle(lib).backgroundColor, getComputedStyle(document.body).backgroundColor];
            const seen = {};
            // The backdrop in effect, as the page marks it once the shell has answered.
            for (const kind of ['solid', 'clear', 'mica', 'acrylic']) {
              _paintBackdrop(kind);
              seen[kind] = [root.dataset.backdrop || null, ...look()];
            }
            _paintBackdrop('clear');
            root.classList.add('reading');
            seen.reading = getComputedStyle(document.getElementById('screen-reader')).backgroundColor;
            root.classList.remove('reading');
            _paintBackdrop('solid');
            return seen;
        ''')
        paper = "rgb(247, 242, 232)"
        self.assertEqual(washes["solid"], [None, "rgba(0, 0, 0, 0)", paper])
        for kind, alpha in (("clear", "0.01"), ("mica", "0.38"), ("acrylic", "0.24")):
            self.assertEqual(washes[kind][0::2], [kind, "rgba(0, 0, 0, 0)"])
            self.assertRegex(washes[kind][1], rf"^color\(srgb 0\.96\d* 0\.94\d* 0\.90\d* / {alpha}\)$")
        self.assertEqual(washes["reading"], paper)

    def test_folder_list_from_the_page(self):
        self.book("lib/a/One.EPUB")
        self.book("lib/.git/Hidden.epub")
        self.book("lib/__MACOSX/Junk.epub")
        self.book("lib/._One.epub")
        self.book("lib/notes.doc")
        s = self.start()
        ok, listing = s.invoke("folder_list", {"root": os.path.join(self.books, "lib") + "/./"})
        self.assertEqual(ok, "ok")
        self.assertEqual([(e["name"], e["path"]) for e in listing],
                         [("One.EPUB", os.path.realpath(os.path.join(self.books, "lib", "a", "One.EPUB")))])
        self.assertEqual(s.invoke("folder_list", {"root": os.path.join(self.books, "lib", "notes.doc")}),
                         ("err", "that isn't a folder"))
        ok, text = s.invoke("folder_list", {"root": os.path.join(self.books, "missing")})
        self.assertEqual(ok, "err")
        self.assertTrue(text.startswith("cannot read that folder: No such file or directory"), text)


if __name__ == "__main__":
    unittest.main()
