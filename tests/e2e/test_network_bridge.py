"""The page reaches any server: `opds_request` called from the real page against servers on loopback."""

import base64
import ctypes
import ctypes.util
import functools
import gzip
import hashlib
import shutil
import tempfile
import time
import unittest
import urllib.parse
import zlib

from lirva_driver import Display, Profile, Session
from support_network import (CutShortServer, LoopbackServer, SilentListener, Tinyproxy, TrickleServer, header,
                             memory_mib, restart_peak, self_signed_certificate, shell_pid, watched)

FEED = b"<feed><title>Catalogue</title></feed>\n" * 40
SECRETS = {"Authorization": "Bearer shelf-token", "Cookie": "session=1"}


def brotli(data):
    """Compressed by the brotli library the shell itself links, so no other encoder is needed."""
    lib = ctypes.CDLL(ctypes.util.find_library("brotlienc") or "libbrotlienc.so.1")
    lib.BrotliEncoderMaxCompressedSize.restype = ctypes.c_size_t
    lib.BrotliEncoderMaxCompressedSize.argtypes = [ctypes.c_size_t]
    lib.BrotliEncoderCompress.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_size_t,
                                          ctypes.c_char_p, ctypes.POINTER(ctypes.c_size_t), ctypes.c_char_p]
    size = ctypes.c_size_t(lib.BrotliEncoderMaxCompressedSize(len(data)))
    out = ctypes.create_string_buffer(size.value)
    if not lib.BrotliEncoderCompress(11, 22, 0, len(data), data, ctypes.byref(size), out):
        raise RuntimeError("brotli could not compress")
    return out.raw[:size.value]


LARGE = bytes(range(256)) * (12 << 10)  # 3 MiB: its answer travels as a large one

CODED = {
    "/gzip": ("gzip", gzip.compress(FEED)),
    "/br": ("br", brotli(FEED)),
    "/deflate": ("deflate", zlib.compress(FEED)),
}


def gzip_of_zeros(mib):
    """A body of gzip members, 16 MiB of zeros each, about 16 KiB coded."""
    packer = zlib.compressobj(9, zlib.DEFLATED, 31)
    member = packer.compress(bytes(16 << 20)) + packer.flush()
    return member * (mib // 16)


BOMB = gzip_of_zeros(1024)

BIG_MIB = 256


@functools.lru_cache(None)
def big_bodies():
    """256 MiB of numbered lines, as they are and as 16 gzip members of 16 MiB each, and their SHA-256."""
    lines = b"".join(b"<entry>%d</entry>\n" % i for i in range(1 << 20))[:16 << 20]
    plain = lines * (BIG_MIB // 16)
    return plain, gzip.compress(lines, 1) * (BIG_MIB // 16), hashlib.sha256(plain).hexdigest()


# The answer's keys in their order, its fields, and its body's size and SHA-256, so that hundreds of MiB never
# cross the driver.
BRIDGED_BODY = """async r => {
    const body = Uint8Array.fromBase64(r.body_b64);
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', body));
    const {body_b64, ...fields} = r;
    return {keys: Object.keys(r), fields, length: body.length,
            sha256: Array.from(digest, b => b.toString(16).padStart(2, '0')).join('')};
  }"""
BIG_BODY_IN_THE_PAGE = watched("invoke('opds_request', {url})", BRIDGED_BODY)


def big_body_as_bridged(url, content_type="application/epub+zip"):
    return {"keys": ["ok", "status", "content_type", "final_url", "body_b64", "error"],
            "fields": {"ok": True, "status": 200, "content_type": content_type, "final_url": url, "error": None},
            "length": BIG_MIB << 20, "sha256": big_bodies()[2]}


def answer(request):
    split = urllib.parse.urlsplit(request.path)
    parts = split.path.strip("/").split("/")
    if parts[0] == "hop":  # /hop/CHAIN/N redirects N times before it lands
        left = int(parts[2])
        if left:
            return 302, [("Location", f"/hop/{parts[1]}/{left - 1}")], b""
        return 200, [("Content-Type", "text/plain")], b"landed"
    if split.path == "/away":
        return 302, [("Location", urllib.parse.parse_qs(split.query)["to"][0])], b""
    if split.path in CODED:
        coding, body = CODED[split.path]
        return 200, [("Content-Type", "application/atom+xml"), ("Content-Encoding", coding)], body
    if split.path == "/bomb":
        return 200, [("Content-Type", "application/epub+zip"), ("Content-Encoding", "gzip")], BOMB
    if split.path == "/big-gzip":
        return 200, [("Content-Type", "application/epub+zip"), ("Content-Encoding", "gzip")], big_bodies()[1]
    # Also fetched by the page itself, which took three times as long for an epub type: a yardstick that slow
    # would hide a slow bridge.
    if split.path == "/big":
        return 200, [("Content-Type", "application/octet-stream"),
                     ("Access-Control-Allow-Origin", "gantry://localhost")], big_bodies()[0]
    if split.path == "/big-chunked":
        return 200, [("Content-Type", "application/epub+zip"), ("Transfer-Encoding", "chunked")], big_bodies()[0]
    if split.path == "/large":
        return 200, [("Content-Type", "application/epub+zip")], LARGE
    if split.path == "/latin":
        return 200, [("Content-Type", "text/plain; charset=\xe9")], b"accented"
    if split.path in ("/echo", "/secure"):
        return 200, [("Content-Type", "text/plain")], b"echo"
    return 404, [("Content-Type", "text/plain")], b"nothing here"


def b64(data):
    return base64.b64encode(data).decode()


def failure(error):
    return {"ok": False, "status": 0, "content_type": "", "final_url": "", "body_b64": "", "error": error}


def setUpModule():
    global display
    display = Display().__enter__()


def tearDownModule():
    display.__exit__(None, None, None)


class BridgeCase(unittest.TestCase):
    """One program for the whole class, started with proxy_env_for() added to its environment."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="lirva-net-")
        cls.addClassCleanup(shutil.rmtree, cls.folder, True)
        cls.server = cls.start(LoopbackServer, answer)
        cls.tls = cls.start(LoopbackServer, answer, self_signed_certificate(cls.folder))
        cls.extra_setup()
        profile = Profile(display)
        cls.addClassCleanup(profile.cleanup)
        profile.env.update(cls.proxy_env_for())
        cls.session = cls.start(Session, profile)
        cls.session.wait_loaded()

    @classmethod
    def start(cls, kind, *args):
        started = kind(*args)
        cls.addClassCleanup(started.close)
        return started

    @classmethod
    def extra_setup(cls):
        pass

    @classmethod
    def proxy_env_for(cls):
        return {}

    def request(self, args):
        outcome, value = self.session.invoke("opds_request", args)
        self.assertEqual(outcome, "ok", value)
        return value


class NetworkBridge(BridgeCase):
    @classmethod
    def extra_setup(cls):
        cls.other_port = cls.start(LoopbackServer, answer)

    def test_url_alone_or_null_options_send_a_plain_get(self):
        for name, extra in [("alone", {}),
                            ("nulls", {"method": None, "headers": None, "bodyB64": None, "insecure": None})]:
            with self.subTest(name):
                path = f"/echo?case={name}"
                response = self.request({"url": self.server.url(path), **extra})
                self.assertEqual(response, {"ok": True, "status": 200, "content_type": "text/plain",
                                            "final_url": self.server.url(path), "body_b64": b64(b"echo"),
                                            "error": None})
                [sent] = self.server.received(path)
                self.assertEqual((sent.method, sent.body), ("GET", b""))
                self.assertCountEqual(sent.headers, [
                    ("host", f"127.0.0.1:{self.server.port}"), ("user-agent", "Lirva/0.1"), ("accept", "*/*"),
                    ("accept-encoding", "gzip,br")])

    def test_the_answer_keeps_its_key_order_in_the_page(self):
        # The driver does not carry an object's key order, so it is read in the page.
        keys = self.session.execute_async("""
            const [url, done] = arguments;
            window.__GANTRY__.core.invoke('opds_request', {url}).then(v => done(Object.keys(v)), e => done(String(e)));
        """, self.server.url("/missing"))
        self.assertEqual(keys, ["ok", "status", "content_type", "final_url", "body_b64", "error"])

    def test_methods_and_bodies_go_out_as_sent(self):
        for method, headers, body in [("get", {}, None),
                                      ("POST", {"Content-Type": "application/json"}, b'{"progress":0.5}'),
                                      ("PUT", {"X-Empty": ""}, b"")]:
            with self.subTest(method):
                path = f"/echo?case={method}"
                response = self.request({"url": self.server.url(path), "method": method, "headers": headers,
                                         "bodyB64": None if body is None else b64(body), "insecure": False})
                self.assertEqual((response["status"], response["error"]), (200, None))
                [sent] = self.server.received(path)
                self.assertEqual((sent.method, sent.body), (method, body or b""))
                for name, value in headers.items():
                    self.assertEqual(header(sent, name.lower()), value)
                self.assertEqual(header(sent, "content-length"), None if body is None else str(len(body)))

    def test_faulty_calls_resolve_with_a_failure_and_send_nothing(self):
        for name, args, error in [
            ("empty method", {"method": ""}, "invalid HTTP method"),
            ("blank in method", {"method": "GET "}, "invalid HTTP method"),
            ("line feed in header", {"headers": {"X-Note": "one\ntwo"}}, "builder error"),
            ("unpadded body", {"bodyB64": "YQ"}, "Invalid padding"),
        ]:
            with self.subTest(name):
                path = f"/echo?case={urllib.parse.quote(name)}"
                self.assertEqual(self.request({"url": self.server.url(path), **args}), failure(error))
                self.assertEqual(self.server.received(path), [])
        for url, error in [("ftp://127.0.0.1/book.epub", "builder error for url (ftp://127.0.0.1/book.epub)"),
                           ("not a url", "builder error")]:
            with self.subTest(url):
                self.assertEqual(self.request({"url": url}), failure(error))

    def test_a_large_body_arrives_whole(self):
        response = self.request({"url": self.server.url("/large")})
        self.assertEqual((response["status"], response["error"]), (200, None))
        self.assertEqual(base64.b64decode(response["body_b64"]), LARGE)

    def test_a_large_body_cut_short_fails_without_a_body(self):
        server = CutShortServer(announced=4 << 20, sent=2 << 20)
        self.addCleanup(server.close)
        self.assertEqual(self.request({"url": server.url("/cut")}), failure("error decoding response body"))

    def test_a_gzip_bomb_ends_in_a_failure_the_page_answering_meanwhile_and_its_memory_is_given_back(self):
        pid = shell_pid(self.session.driver.pid)
        self.session.cmd("POST", "/timeouts", {"script": 120_000})
        before = memory_mib(pid, "VmRSS")
        restart_peak(pid)
        got = self.session.execute_async(watched("invoke('opds_request', {url})", "async r => r"),
                                         self.server.url("/bomb"), timeout=120)
        # The body streams to the page at the page's pace: the bound (512 MiB decoded) or the 45-second
        # deadline ends it, whichever comes first.
        self.assertIn(got.get("outcome"), [failure("response body too large: over 512 MiB"),
                                           failure("error decoding response body")], got)
        # Sent to the page faster than it took them, the bytes held every other answer until the body failed.
        self.assertLess(got["wait"], 2000)
        # Unbounded, this body took gigabytes.
        self.assertLess(memory_mib(pid, "VmHWM") - before, 800)
        self.assertLess(memory_mib(pid, "VmRSS") - before, 64)

    def test_big_bodies_with_a_coding_or_without_a_length_reach_the_page_whole_as_they_arrive(self):
        pid = shell_pid(self.session.driver.pid)
        self.session.cmd("POST", "/timeouts", {"script": 300_000})
        for path in ("/big-gzip", "/big-chunked"):
            with self.subTest(path):
                before = memory_mib(pid, "VmRSS")
                restart_peak(pid)
                got = self.session.execute_async(BIG_BODY_IN_THE_PAGE, self.server.url(path), timeout=300)
                peak, after = memory_mib(pid, "VmHWM") - before, memory_mib(pid, "VmRSS") - before
                self.assertEqual(got["outcome"], big_body_as_bridged(self.server.url(path)))
                # Answered whole through the message channel, such a body took 5.4 MiB per MiB.
                self.assertLess(peak, 1.5 * BIG_MIB)
                self.assertLess(after, 64)

    def test_an_error_status_resolves_with_its_body(self):
        self.assertEqual(self.request({"url": self.server.url("/missing")}), {
            "ok": False, "status": 404, "content_type": "text/plain", "final_url": self.server.url("/missing"),
            "body_b64": b64(b"nothing here"), "error": None})

    def test_ten_redirects_are_followed_and_the_eleventh_refused(self):
        response = self.request({"url": self.server.url("/hop/ten/10")})
        self.assertEqual((response["ok"], response["final_url"], response["body_b64"]),
                         (True, self.server.url("/hop/ten/0"), b64(b"landed")))

        self.assertEqual(self.request({"url": self.server.url("/hop/eleven/11")}),
                         failure(f"error following redirect for url ({self.server.url('/hop/eleven/1')})"))
        self.assertEqual(self.server.received("/hop/eleven/0"), [])

    def test_credentials_stay_with_their_host_and_port(self):
        for case, target_server, host, kept in [("same", self.server, "127.0.0.1", True),
                                                ("host", self.server, "localhost", False),
                                                ("port", self.other_port, "127.0.0.1", False)]:
            with self.subTest(case):
                target = target_server.url(f"/echo?case={case}", host)
                start = f"/away?to={urllib.parse.quote(target, safe='')}"
                response = self.request({"url": self.server.url(start), "headers": {**SECRETS, "X-Shelf": "kept"}})
                self.assertEqual((response["status"], response["final_url"]), (200, target))
                [first] = self.server.received(start)
                [second] = target_server.received(f"/echo?case={case}")
                self.assertEqual(header(first, "authorization"), SECRETS["Authorization"])
                self.assertEqual((header(second, "authorization"), header(second, "cookie")),
                                 (SECRETS["Authorization"], SECRETS["Cookie"]) if kept else (None, None))
                self.assertEqual(header(second, "x-shelf"), "kept")

    def test_credentials_in_the_url_become_basic_authorisation(self):
        url = f"http://reader:p%40ss@127.0.0.1:{self.server.port}/echo?case=basic"
        response = self.request({"url": url})
        self.assertEqual((response["status"], response["final_url"]), (200, self.server.url("/echo?case=basic")))
        [sent] = self.server.received("/echo?case=basic")
        self.assertEqual(header(sent, "authorization"), "Basic " + b64(b"reader:p@ss"))

    def test_a_self_signed_certificate_is_accepted_only_when_insecure(self):
        url = self.tls.url("/secure")
        for flag in [{}, {"insecure": None}, {"insecure": False}]:
            with self.subTest(flag):
                self.assertEqual(self.request({"url": url, **flag}), failure(f"error sending request for url ({url})"))
        self.assertEqual(self.tls.received("/secure"), [])
        response = self.request({"url": url, "insecure": True})
        self.assertEqual((response["status"], response["final_url"], response["body_b64"]), (200, url, b64(b"echo")))

    def test_gzip_and_br_are_decoded_and_other_codings_returned_as_they_came(self):
        for path, expected in [("/gzip", FEED), ("/br", FEED), ("/deflate", CODED["/deflate"][1])]:
            with self.subTest(path):
                response = self.request({"url": self.server.url(path)})
                self.assertEqual((response["content_type"], response["body_b64"], response["error"]),
                                 ("application/atom+xml", b64(expected), None))

    def test_a_content_type_beyond_printable_ascii_comes_back_empty(self):
        response = self.request({"url": self.server.url("/latin")})
        self.assertEqual((response["status"], response["content_type"], response["body_b64"]),
                         (200, "", b64(b"accented")))

    def test_a_server_that_never_answers_fails_when_the_deadline_passes(self):
        listener = SilentListener()
        self.addCleanup(listener.close)
        url = f"http://127.0.0.1:{listener.port}/feed.xml"
        # Polled rather than awaited: the call outlasts the driver's script timeout.
        self.session.execute("""
            window.__silent = null;
            window.__GANTRY__.core.invoke('opds_request', {url: arguments[0]})
              .then(v => { window.__silent = v; }, e => { window.__silent = {rejected: String(e)}; });
        """, url)
        self.assertEqual(self.session.wait_for("return window.__silent", 120),
                         failure(f"error sending request for url ({url})"))

    def test_a_fast_request_answers_while_sixty_four_slow_ones_wait(self):
        slow = TrickleServer()
        self.addCleanup(slow.close)
        self.session.execute("""
            window.__slow = 0;
            for (let i = 0; i < 64; i++)
              window.__GANTRY__.core.invoke('opds_request', {url: arguments[0]}).then(() => { window.__slow++; });
        """, slow.url("/slow"))
        deadline = time.monotonic() + 10
        while slow.connections < 64 and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(slow.connections, 64)
        answered = self.session.execute_async("""
            const [url, done] = arguments;
            const started = performance.now();
            window.__GANTRY__.core.invoke('opds_request', {url})
              .then(r => done({ms: performance.now() - started, status: r.status, slow: window.__slow}));
        """, self.server.url("/echo"))
        self.assertEqual((answered["status"], answered["slow"]), (200, 0))
        self.assertLess(answered["ms"], 1000)


class BigBodyBesideThePagesOwnFetch(unittest.TestCase):
    """The same 256 MiB body fetched by the page itself and through opds_request, each in a fresh program."""

    @classmethod
    def setUpClass(cls):
        cls.server = LoopbackServer(answer)
        cls.addClassCleanup(cls.server.close)

    def watch(self, action, summary):
        profile = Profile(display)
        self.addCleanup(profile.cleanup)
        session = Session(profile)
        self.addCleanup(session.close)
        session.wait_loaded()
        session.cmd("POST", "/timeouts", {"script": 300_000})
        pid = shell_pid(session.driver.pid)
        before = memory_mib(pid, "VmRSS")
        restart_peak(pid)
        got = session.execute_async(watched(action, summary), self.server.url("/big"), timeout=300)
        self.assertIn("outcome", got)
        return got, memory_mib(pid, "VmHWM") - before

    def test_the_page_keeps_answering_while_a_big_body_arrives(self):
        fetched, _ = self.watch("fetch(url).then(r => r.arrayBuffer())", "async b => b.byteLength")
        bridged, growth = self.watch("invoke('opds_request', {url})", BRIDGED_BODY)
        self.assertEqual(fetched["outcome"], BIG_MIB << 20)
        self.assertEqual(bridged["outcome"], big_body_as_bridged(self.server.url("/big"), "application/octet-stream"))
        # The page's own fetch of the same bytes is the yardstick. Sent faster than the page took them, the
        # body froze the page for seconds and held every other answer until it had all arrived.
        self.assertLessEqual(bridged["stall"], max(1500, 2 * fetched["stall"]), (bridged, fetched))
        self.assertLess(bridged["wait"], 2000, (bridged, fetched))
        self.assertLess(bridged["ms"], 2 * fetched["ms"], (bridged, fetched))
        self.assertLess(growth, 1.5 * BIG_MIB)


class ProxyFromEnvironment(BridgeCase):
    @classmethod
    def extra_setup(cls):
        cls.proxy = cls.start(Tinyproxy, cls.folder)

    @classmethod
    def proxy_env_for(cls):
        # The driver reaches the program on 127.0.0.1 and reads these variables too, so that host stays direct.
        return {"HTTP_PROXY": cls.proxy.url, "HTTPS_PROXY": cls.proxy.url, "NO_PROXY": "127.0.0.1"}

    def test_http_goes_through_the_proxy_unless_no_proxy_names_the_host(self):
        for case, host, proxied in [("proxied", "localhost", True), ("direct", "127.0.0.1", False)]:
            with self.subTest(case):
                url = self.server.url(f"/echo?case={case}", host)
                self.assertEqual(self.request({"url": url})["status"], 200)
                [sent] = self.server.received(f"/echo?case={case}")
                self.assertEqual("tinyproxy" in (header(sent, "via") or ""), proxied)
                self.assertEqual(f"GET {url} HTTP/1.1" in self.proxy.log(), proxied)

    def test_https_tunnels_through_the_proxy(self):
        response = self.request({"url": self.tls.url("/secure", "localhost"), "insecure": True})
        self.assertEqual((response["status"], response["body_b64"]), (200, b64(b"echo")))
        self.assertIn(f"CONNECT localhost:{self.tls.port} HTTP/1.1", self.proxy.log())


if __name__ == "__main__":
    unittest.main()
