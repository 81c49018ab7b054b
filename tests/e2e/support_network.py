"""Loopback servers for the network bridge's tests and benchmark: a recording HTTP(S) server, a listener
that never answers, and tinyproxy; and a watch of the page while a body arrives."""

import http.server
import os
import shutil
import socket
import ssl
import subprocess
import threading
from collections import namedtuple

from lirva_driver import free_port, wait_for_port

# headers: (lower-case name, value) pairs in the order they came.
# The size of each chunk of an answer sent with Transfer-Encoding: chunked.
CHUNK = 1 << 20
Request = namedtuple("Request", "method path headers body")


def header(request, name):
    values = [v for n, v in request.headers if n == name]
    return values[0] if values else None


class _Handler(http.server.BaseHTTPRequestHandler):
    def __getattr__(self, name):
        # Every method, "get" and "PROPFIND" alike, reaches the same answer.
        if name.startswith("do_"):
            return self._respond
        raise AttributeError(name)

    def _respond(self):
        length = int(self.headers.get("Content-Length") or 0)
        request = Request(self.command, self.path, [(n.lower(), v) for n, v in self.headers.items()],
                          self.rfile.read(length))
        owner = self.server.owner
        with owner.lock:
            owner.requests.append(request)
        status, headers, body = owner.answer(request)
        chunked = ("Transfer-Encoding", "chunked") in headers
        if chunked:
            # Chunks need HTTP/1.1; the connection still ends with the answer.
            self.protocol_version = "HTTP/1.1"
            headers = headers + [("Connection", "close")]
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        if not chunked:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command == "HEAD":
            return
        if not chunked:
            self.wfile.write(body)
            return
        view = memoryview(body)
        for at in range(0, len(body), CHUNK):
            piece = view[at:at + CHUNK]
            self.wfile.write(b"%x\r\n" % len(piece))
            self.wfile.write(piece)
            self.wfile.write(b"\r\n")
        self.wfile.write(b"0\r\n\r\n")

    def log_message(self, *args):
        pass


class LoopbackServer:
    """Answers every request with answer(request) -> (status, [(name, value)], body) and records it.
    The body goes with its Content-Length, or in chunks without one when the headers hold
    ("Transfer-Encoding", "chunked"). With cert_and_key it speaks TLS. Port 0 lets the system choose."""

    def __init__(self, answer, cert_and_key=None, port=0):
        self.answer = answer
        self.requests = []
        self.lock = threading.Lock()
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", port), _Handler)
        self.httpd.daemon_threads = True
        self.httpd.owner = self
        self.scheme = "http"
        if cert_and_key:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(*cert_and_key)
            self.httpd.socket = context.wrap_socket(self.httpd.socket, server_side=True)
            self.scheme = "https"
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path, host="127.0.0.1"):
        return f"{self.scheme}://{host}:{self.port}{path}"

    def received(self, path):
        with self.lock:
            return [r for r in self.requests if r.path == path]

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class TrickleServer:
    """Answers every request with a head announcing 1,000 bytes, then sends one byte a second until
    closed."""

    def __init__(self):
        self.socket = socket.socket()
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(128)
        self.port = self.socket.getsockname()[1]
        self.closed = threading.Event()
        self.lock = threading.Lock()
        self.connections = 0
        threading.Thread(target=self._accept, daemon=True).start()

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def _accept(self):
        while not self.closed.is_set():
            try:
                connection, _ = self.socket.accept()
            except OSError:
                return
            with self.lock:
                self.connections += 1
            threading.Thread(target=self._trickle, args=(connection,), daemon=True).start()

    def _trickle(self, connection):
        with connection:
            try:
                connection.recv(65536)
                connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n")
                while not self.closed.wait(1):
                    connection.sendall(b"x")
            except OSError:
                pass

    def close(self):
        self.closed.set()
        self.socket.close()


class CutShortServer:
    """Announces a body of `announced` bytes, sends `sent` of them and closes the connection."""

    def __init__(self, announced, sent):
        self.socket = socket.socket()
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(8)
        self.port = self.socket.getsockname()[1]
        self.head = f"HTTP/1.1 200 OK\r\nContent-Length: {announced}\r\n\r\n".encode()
        self.sent = sent
        threading.Thread(target=self._serve, daemon=True).start()

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def _serve(self):
        while True:
            try:
                connection, _ = self.socket.accept()
            except OSError:
                return
            with connection:
                try:
                    connection.recv(65536)
                    connection.sendall(self.head + bytes(self.sent))
                except OSError:
                    pass

    def close(self):
        self.socket.close()


class SilentListener:
    """Listens and never accepts: the kernel completes the connection, and nothing is ever answered."""

    def __init__(self):
        self.socket = socket.socket()
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(8)
        self.port = self.socket.getsockname()[1]

    def close(self):
        self.socket.close()


def _children(pid):
    found = []
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except (OSError, ValueError):
            continue
        if entry.isdigit() and int(stat[stat.rindex(")") + 2:].split()[1]) == pid:
            found.append((int(entry), stat[stat.index("(") + 1:stat.rindex(")")]))
    return found


def shell_pid(driver_pid):
    """The program WebKitWebDriver started for a session, found among its descendants."""
    queue = [driver_pid]
    while queue:
        for pid, name in _children(queue.pop()):
            if name == "lirva":
                return pid
            queue.append(pid)
    raise RuntimeError("the program is not running under the driver")


def child_pids(pid):
    return [child for child, _ in _children(pid)]


def web_process_pid(shell):
    """The web process that runs the program's page."""
    for pid, name in _children(shell):
        if name == "WebKitWebProces":
            return pid
    raise RuntimeError("the program has no web process")


def memory_mib(pid, field):
    """A figure of /proc/PID/status in MiB: "VmRSS" now, "VmHWM" the peak."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024
    raise RuntimeError(f"no {field}")


def restart_peak(pid):
    """Starts the peak resident figure again from the present one."""
    with open(f"/proc/{pid}/clear_refs", "w") as f:
        f.write("5")


def self_signed_certificate(folder):
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-keyout", key, "-out", cert], check=True, capture_output=True)
    return cert, key


class Tinyproxy:
    """Debian's tinyproxy on loopback, logging to a file in `folder`."""

    def __init__(self, folder):
        program = shutil.which("tinyproxy") or "/usr/bin/tinyproxy"
        self.port = free_port()
        self.log_path = os.path.join(folder, "tinyproxy.log")
        config = os.path.join(folder, "tinyproxy.conf")
        with open(config, "w") as f:
            f.write(f"Port {self.port}\nListen 127.0.0.1\nTimeout 30\nMaxClients 16\nLogLevel Info\n")
        self.log_file = open(self.log_path, "wb")
        self.proc = subprocess.Popen([program, "-d", "-c", config], stdout=self.log_file, stderr=subprocess.STDOUT)
        wait_for_port(self.port)

    @property
    def url(self):
        return f"http://127.0.0.1:{self.port}"

    def log(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def close(self):
        self.proc.terminate()
        self.proc.wait(10)
        self.log_file.close()


# From now on the page's longest wait between ticks of a 10 ms timer, in window.__gap.
PAGE_STALLS = """
    window.__gap = 0;
    let last = performance.now();
    setInterval(() => { const now = performance.now(); __gap = Math.max(__gap, now - last); last = now; }, 10);
"""


# Runs ACTION (an expression giving a promise) while a 10 ms timer and a data_dir call every 50 ms watch the
# page, then hands what it gave to SUMMARY (a function giving a promise) once the watch has ended. Answers the
# milliseconds until ACTION settled, the page's longest stall and the longest wait of a data_dir call meanwhile.
WATCHED = """
  const [url, done] = arguments;
  const invoke = window.__GANTRY__.core.invoke;
  let last = performance.now(), stall = 0, wait = 0, pending = 0;
  const timer = setInterval(() => { const now = performance.now(); stall = Math.max(stall, now - last); last = now; }, 10);
  const calls = setInterval(() => {
    const asked = performance.now();
    pending++;
    invoke('data_dir').then(() => { pending--; wait = Math.max(wait, performance.now() - asked); });
  }, 50);
  const started = performance.now();
  (ACTION).then(async got => {
    const ms = performance.now() - started;
    clearInterval(timer);
    clearInterval(calls);
    stall = Math.max(stall, performance.now() - last);
    while (pending) await new Promise(r => setTimeout(r, 10));
    done({ms, stall, wait, outcome: await (SUMMARY)(got)});
  }, e => done({failed: String(e)}));
"""


def watched(action, summary):
    """The watch of ACTION, whose outcome SUMMARY reduces to what crosses the driver."""
    return WATCHED.replace("ACTION", action).replace("SUMMARY", summary)
