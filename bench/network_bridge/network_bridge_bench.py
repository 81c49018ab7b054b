#!/usr/bin/env python3
"""The same 64 MiB body fetched by the real page through `opds_request` (decoded from base64 as the page
would, with the engine's Uint8Array.fromBase64 where it has one) and with its own fetch() from a loopback server
that allows the page's origin: median times, their ratio, and the growth of the shell's peak resident memory per
MiB of body. The body comes three ways: with its Content-Length, gzip-coded, and chunked without a length. It
prints; it never fails on a figure."""

import gzip
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
from lirva_driver import Display, Profile, Session  # noqa: E402
from support_network import LoopbackServer, memory_mib, restart_peak, shell_pid  # noqa: E402

MIB = 1 << 20
BODY_MIB = 64
RUNS = int(os.environ.get("LIRVA_BENCH_RUNS", "5"))
STRIDE = 4093  # bytes sampled for the checksum that proves both paths got the same body

# Both scripts end with the same summary of the bytes they hold.
SUMMARY = """
  function summary(bytes, started, answered) {
    let sum = 0;
    for (let i = 0; i < bytes.length; i += STRIDE) sum = (sum + bytes[i]) % 65521;
    return {ms: performance.now() - started, answered_ms: answered - started, length: bytes.length, sum};
  }
""".replace("STRIDE", str(STRIDE))

THROUGH_BRIDGE = SUMMARY + """
  // The engine's own base64 decoder where it has one, as a page would use it.
  function decode(b64) {
    if (Uint8Array.fromBase64) return Uint8Array.fromBase64(b64);
    const text = atob(b64);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    return bytes;
  }
  const [url, done] = arguments;
  const started = performance.now();
  window.__GANTRY__.core.invoke('opds_request', {url, method: 'GET', headers: {}, bodyB64: null, insecure: false})
    .then(r => {
      if (r.error) return done({error: r.error});
      const answered = performance.now();
      done(summary(decode(r.body_b64), started, answered));
    }, e => done({error: String(e)}));
"""

DIRECT_FETCH = SUMMARY + """
  const [url, done] = arguments;
  const started = performance.now();
  fetch(url).then(r => r.arrayBuffer())
    .then(buffer => done(summary(new Uint8Array(buffer), started, performance.now())), e => done({error: String(e)}));
"""


def timed_runs(session, script, url, expected):
    """Total times, and the times until the answer was in the page (before any decoding)."""
    times, answered = [], []
    for _ in range(RUNS):
        result = session.execute_async(script, url, timeout=300)
        if "error" in result:
            print(f"  failed: {result['error']}")
            return [], []
        if (result["length"], result["sum"]) != expected:
            print(f"  wrong body: {result['length']} bytes, checksum {result['sum']} (expected {expected})")
        times.append(result["ms"])
        answered.append(result["answered_ms"])
    return times, answered


def describe(label, times):
    runs = ", ".join(f"{t:.0f}" for t in times)
    print(f"  {label:<40} median {statistics.median(times):8.1f} ms   (runs: {runs})")


def numbered_lines(size):
    """Text that packs about eight to one, as a catalogue or a book's markup does."""
    return b"".join(b"<entry>%d</entry>\n" % i for i in range(size // 12))[:size]


def bodies():
    """Per path: the headers, the bytes sent and the bytes the page should end with."""
    plain = os.urandom(BODY_MIB * MIB)
    text = numbered_lines(BODY_MIB * MIB)
    return {
        "/length": ("with its length", [], plain, plain),
        "/gzip": ("gzip-coded", [("Content-Encoding", "gzip")], gzip.compress(text, 1), text),
        "/chunked": ("chunked, no length", [("Transfer-Encoding", "chunked")], plain, plain),
    }


def checksum(body):
    return len(body), sum(body[::STRIDE]) % 65521


def measure(session, pid, label, url, expected):
    """fetch() runs, then opds_request runs with the peak restarted: times, ratio, peak growth per MiB."""
    print(f" {label}:")
    session.execute_async(DIRECT_FETCH, url, timeout=300)  # warms the page's network stack only
    direct, _ = timed_runs(session, DIRECT_FETCH, url, expected)
    before = memory_mib(pid, "VmRSS")
    restart_peak(pid)
    bridged, bridge_answered = timed_runs(session, THROUGH_BRIDGE, url, expected)
    peak = memory_mib(pid, "VmHWM")
    if direct and bridged:
        describe("fetch() from the page (baseline)", direct)
        describe("opds_request + base64 decode in the page", bridged)
        describe("  of which until the answer arrived", bridge_answered)
        ratio = statistics.median(bridged) / statistics.median(direct)
        print(f"  ratio opds_request / fetch()             {ratio:.2f}x")
    print(f"  shell resident {before:.1f} MiB before the opds_request runs, peak {peak:.1f} MiB: "
          f"{(peak - before) / BODY_MIB:.2f} MiB per MiB of body")


def main():
    served = bodies()
    cors = [("Content-Type", "application/octet-stream"), ("Access-Control-Allow-Origin", "gantry://localhost")]
    server = LoopbackServer(lambda request: (200, cors + served[request.path][1], served[request.path][2]))
    with Display() as display:
        profile = Profile(display)
        session = Session(profile)
        try:
            session.wait_loaded()
            session.cmd("POST", "/timeouts", {"script": 300_000})
            pid = shell_pid(session.driver.pid)
            print(f"network_bridge: a {BODY_MIB} MiB body from loopback, {RUNS} runs each, times measured in the page")
            for path, (label, _, _, decoded) in served.items():
                measure(session, pid, label, server.url(path), checksum(decoded))
        finally:
            session.close()
            profile.cleanup()
            server.close()


if __name__ == "__main__":
    main()
