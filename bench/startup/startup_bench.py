#!/usr/bin/env python3
"""Process start to the page's load: the shell against a bare WebKitGTK program serving the same page.

Neither program is changed for the measurement. Both run with the same preloaded probe (load_probe),
which reports from inside the process when its window maps and when its web view finishes loading the
page (WebKit's load-finished, right after the page's load event). Each run is a fresh process with its
own HOME and XDG folders; the programs take turns. Prints medians and ratios; never fails on a figure.

WebKit itself, in either program alike, now and then takes about half a second longer between the load
request and the load's start (while it launches its helper processes). The medians are sensitive to how
many such runs each program drew, so the fastest runs and that interval are printed beside them.

Usage: startup_bench.py BUILD_DIR [--runs N]
"""

import argparse
import os
import select
import socket
import statistics
import subprocess
import sys
import time

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))
from lirva_driver import Display, Profile  # noqa: E402

EVENTS = ("load-requested", "window-mapped", "load-started", "load-finished")
# The shell's loopback file server listens here; another copy of the shell holding it skews the figures.
SHELL_SERVER_PORT = 47018


def read_events(fd, timeout):
    """Lines "<event> <ns>" from the probe until the load ends one way or the other."""
    events, pending = {}, b""
    deadline = time.monotonic() + timeout
    while "load-finished" not in events and "load-failed" not in events:
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            break
        chunk = os.read(fd, 4096)
        if not chunk:
            break
        pending += chunk
        *lines, pending = pending.split(b"\n")
        for line in lines:
            name, ns = line.decode().split()
            events.setdefault(name, int(ns))
    return events


def stop(proc):
    proc.terminate()
    try:
        proc.wait(10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def run_once(command, probe, display):
    """Seconds from just before the process starts to each probe event."""
    profile = Profile(display)
    read_fd, write_fd = os.pipe()
    env = dict(profile.env, LD_PRELOAD=probe, BENCH_PROBE_FD=str(write_fd))
    log_path = os.path.join(profile.root, "program.log")
    try:
        with open(log_path, "wb") as log:
            started = time.monotonic_ns()
            proc = subprocess.Popen(command, env=env, cwd=profile.root, pass_fds=(write_fd,),
                                    stdout=log, stderr=subprocess.STDOUT)
            os.close(write_fd)
            try:
                events = read_events(read_fd, timeout=60)
            finally:
                stop(proc)
        if "load-finished" not in events or "load-failed" in events:
            with open(log_path, "rb") as f:
                tail = f.read()[-2000:].decode(errors="replace")
            raise RuntimeError(f"{command[0]}: no page load (events {sorted(events)})\n{tail}")
        return {name: (events[name] - started) / 1e9 for name in EVENTS if name in events}
    finally:
        os.close(read_fd)
        profile.cleanup()


def port_in_use(port):
    with socket.socket() as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind(("127.0.0.1", port))
            return False
        except OSError:
            return True


def median(samples, event):
    values = [s[event] for s in samples if event in s]
    return statistics.median(values) if values else float("nan")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("--runs", type=int, default=10)
    args = parser.parse_args()
    build = os.path.abspath(args.build_dir)
    programs = {
        "lirva": [os.path.join(build, "lirva")],
        "bare WebKitGTK": [os.path.join(build, "bench", "startup", "bare_webkit"), os.path.join(REPO, "dist")],
    }
    probe = os.path.join(build, "bench", "startup", "libload_probe.so")
    if port_in_use(SHELL_SERVER_PORT):
        print(f"startup: note: port {SHELL_SERVER_PORT} is taken by another program; the shell's file "
              "server cannot listen during these runs")

    samples = {name: [] for name in programs}
    with Display() as display:
        # One unmeasured start each, so that neither pays alone for reading the libraries from disk.
        for command in programs.values():
            run_once(command, probe, display)
        for i in range(args.runs):
            order = list(programs) if i % 2 == 0 else list(reversed(programs))
            for name in order:
                samples[name].append(run_once(programs[name], probe, display))

    report(samples, args.runs)


def report(samples, runs):
    lirva, bare = samples["lirva"], samples["bare WebKitGTK"]
    print(f"startup: process start to window mapped and to page loaded ({runs} fresh runs each, interleaved)")
    print(f"  {'':24}{'window mapped':>16}{'page loaded':>16}{'fastest load':>16}")
    for name, r in samples.items():
        fastest = min(s["load-finished"] for s in r)
        print(f"  {name:24}{median(r, 'window-mapped'):>14.3f} s{median(r, 'load-finished'):>14.3f} s{fastest:>14.3f} s")
    mapped, loaded = (median(lirva, e) / median(bare, e) for e in ("window-mapped", "load-finished"))
    fastest = min(s["load-finished"] for s in lirva) / min(s["load-finished"] for s in bare)
    print(f"  {'ratio lirva/bare':24}{mapped:>16.2f}{loaded:>16.2f}{fastest:>16.2f}   (page loaded: target <= 1.15)")
    print("  per run, sorted (s):")
    for name, r in samples.items():
        loads = sorted(s["load-finished"] for s in r)
        engine = sorted(s["load-started"] - s["load-requested"] for s in r)
        print(f"    {name + ' page loaded:':<44}" + " ".join(f"{v:.3f}" for v in loads))
        print(f"    {name + ' load requested -> started:':<44}" + " ".join(f"{v:.3f}" for v in engine))


if __name__ == "__main__":
    main()
