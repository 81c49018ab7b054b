#!/usr/bin/env python3
"""The same body, of 64 and of 256 MiB, fetched by the real page through `opds_request` (decoded from base64 as
the page would, with the engine's Uint8Array.fromBase64 where it has one) and with its own fetch() from a loopback
server that allows the page's origin. While each download runs, a 10 ms timer and a data_dir call every 50 ms
watch the page. Printed: median times and their ratio, the page's longest stall and the longest wait of a data_dir
call until the body was in the page, and the growth of the shell's peak resident memory per MiB of body. The body
comes three ways: with its Content-Length, gzip-coded, and chunked without a length; each size and way in a fresh
program. It prints; it never fails on a figure."""

import gzip
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
from lirva_driver import Display, Profile, Session  # noqa: E402
from support_network import LoopbackServer, memory_mib, restart_peak, shell_pid, watched  # noqa: E402

MIB = 1 << 20
SIZES_MIB = [int(s) for s in os.environ.get("LIRVA_BENCH_SIZES_MIB", "64,256").split(",")]
RUNS = int(os.environ.get("LIRVA_BENCH_RUNS", "3"))
STRIDE = 4093  # bytes sampled for the checksum that proves both paths got the same body

# What the page receives, and how it makes the body's bytes of it: timed on its own, once the watch has ended
# and the calls still under way have been answered.
def decoded(make_bytes):
    return """async got => {
    const decoding = performance.now();
    const bytes = (MAKE_BYTES)(got);
    const decode_ms = performance.now() - decoding;
    let sum = 0;
    for (let i = 0; i < bytes.length; i += STRIDE) sum = (sum + bytes[i]) % 65521;
    return {decode_ms, length: bytes.length, sum};
  }""".replace("MAKE_BYTES", make_bytes).replace("STRIDE", str(STRIDE))


# The engine's own base64 decoder where it has one, as a page would use it.
THROUGH_BRIDGE = watched("""
  invoke('opds_request', {url, method: 'GET', headers: {}, bodyB64: null, insecure: false})
    .then(r => { if (r.error) throw r.error; return r.body_b64; })""", decoded("""b64 => {
    if (Uint8Array.fromBase64) return Uint8Array.fromBase64(b64);
    const text = atob(b64);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    return bytes;
  }"""))

DIRECT_FETCH = watched("fetch(url).then(r => r.arrayBuffer())", decoded("buffer => new Uint8Array(buffer)"))


def timed_runs(session, script, url, expected):
    """Each run's figures, or none when a run failed."""
    runs = []
    for _ in range(RUNS):
        result = session.execute_async(script, url, timeout=600)
        if "failed" in result:
            print(f"  failed: {result['failed']}")
            return []
        body = result["outcome"]
        if (body["length"], body["sum"]) != expected:
            print(f"  wrong body: {body['length']} bytes, checksum {body['sum']} (expected {expected})")
        runs.append({"ms": result["ms"] + body["decode_ms"], "answered_ms": result["ms"], "stall": result["stall"],
                     "wait": result["wait"]})
    return runs


def median(runs, key):
    return statistics.median(r[key] for r in runs)


def describe(label, runs, key="ms"):
    times = ", ".join(f"{r[key]:.0f}" for r in runs)
    print(f"  {label:<42} median {median(runs, key):8.1f} ms   (runs: {times})")


def numbered_lines(size):
    """Text that packs about eight to one, as a catalogue or a book's markup does."""
    return b"".join(b"<entry>%d</entry>\n" % i for i in range(size // 12))[:size]


def bodies(size_mib):
    """Per path: the label, the headers, the bytes sent and the bytes the page should end with."""
    plain = os.urandom(size_mib * MIB)
    text = numbered_lines(size_mib * MIB)
    return {
        "/length": ("with its length", [], plain, plain),
        "/gzip": ("gzip-coded", [("Content-Encoding", "gzip")], gzip.compress(text, 1), text),
        "/chunked": ("chunked, no length", [("Transfer-Encoding", "chunked")], plain, plain),
    }


def checksum(body):
    return len(body), sum(body[::STRIDE]) % 65521


def measure(display, size_mib, label, url, expected):
    """In a fresh program: fetch() runs, then opds_request runs with the peak restarted."""
    print(f" {size_mib} MiB, {label}:")
    profile = Profile(display)
    session = Session(profile)
    try:
        session.wait_loaded()
        session.cmd("POST", "/timeouts", {"script": 600_000})
        pid = shell_pid(session.driver.pid)
        session.execute_async(DIRECT_FETCH, url, timeout=600)  # warms the page's network stack only
        direct = timed_runs(session, DIRECT_FETCH, url, expected)
        before = memory_mib(pid, "VmRSS")
        restart_peak(pid)
        bridged = timed_runs(session, THROUGH_BRIDGE, url, expected)
        peak = memory_mib(pid, "VmHWM")
    finally:
        session.close()
        profile.cleanup()
    if direct and bridged:
        describe("fetch() from the page (baseline)", direct)
        describe("opds_request + base64 decode in the page", bridged)
        describe("  of which until the answer arrived", bridged, "answered_ms")
        ratio = median(bridged, "ms") / median(direct, "ms")
        print(f"  ratio opds_request / fetch()               {ratio:.2f}x")
        for what, key in [("longest stall of the page", "stall"), ("longest wait of a data_dir call", "wait")]:
            print(f"  {what:<42} fetch() {max(r[key] for r in direct):7.0f} ms   "
                  f"opds_request {max(r[key] for r in bridged):7.0f} ms")
    print(f"  shell resident {before:.1f} MiB before the opds_request runs, peak {peak:.1f} MiB: "
          f"{(peak - before) / size_mib:.2f} MiB per MiB of body")


def main():
    served = {}
    cors = [("Content-Type", "application/octet-stream"), ("Access-Control-Allow-Origin", "gantry://localhost")]
    server = LoopbackServer(lambda request: (200, cors + served[request.path][1], served[request.path][2]))
    print(f"network_bridge: bodies from loopback, {RUNS} runs each, times measured in the page; stalls and waits "
          "until the body was in the page (before decoding), the longest of the runs")
    try:
        with Display() as display:
            for size_mib in SIZES_MIB:
                served.clear()
                served.update(bodies(size_mib))
                for path, (label, _, _, decoded) in served.items():
                    measure(display, size_mib, label, server.url(path), checksum(decoded))
    finally:
        server.close()


if __name__ == "__main__":
    main()
