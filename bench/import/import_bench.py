#!/usr/bin/env python3
"""300 books handed over at once by a second launch, as "Open with" on a folder's selection does: 1-8 MB
each (1.25 GB), and 20-900 KB each. For each run, on an empty library: the time from the hand-over until
every book shows on the shelf, the page's longest stall (the largest gap of a 10 ms timer in the page) and
the growth of the web process's peak resident memory. The yardstick of the same run is the page's own
fetch() of the same files from the shell's file server, a few at a time, kept nowhere. Given another
build of the program (OTHER_BINARY, for instance the one before a change), it runs the same batches
there too, the two taking turns, and prints both side by side. Prints medians and ratios; never fails on
a figure.

Usage: import_bench.py [OTHER_BINARY]"""

import os
import shutil
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
from lirva_driver import BINARY, Display, Profile, Session, run_program  # noqa: E402
from support_books import MIB, book_batch  # noqa: E402
from support_network import PAGE_STALLS, memory_mib, restart_peak, shell_pid, web_process_pid  # noqa: E402

RUNS = int(os.environ.get("LIRVA_BENCH_RUNS", "3"))
BATCHES = (("1-8 MB each (1.25 GB)", 1 * MIB, 8 * MIB), ("20-900 KB each", 20_000, 900_000))
COUNT = 300
ON_SHELF = "return document.querySelectorAll('#lib-shelf .lib-book').length"
# The same files through the page's own fetch(), four at a time as the import reads them, each dropped once read.
FETCH_ALL = """
    const [paths, done] = arguments;
    const started = performance.now();
    window.__GANTRY__.core.invoke('folder_serve_base').then(async base => {
      let next = 0;
      async function worker() {
        while (next < paths.length) await (await fetch(base + encodeURIComponent(paths[next++]))).arrayBuffer();
      }
      await Promise.all([worker(), worker(), worker(), worker()]);
      done(performance.now() - started);
    }, e => done(String(e)));
"""


def sidestep_name(binary, folder):
    """The other build under the name the helpers look for, so its process is found like ours."""
    if os.path.basename(binary) == "lirva":
        return binary
    copy = os.path.join(folder, "lirva")
    shutil.copy2(binary, copy)
    return copy


def one_import(display, binary, paths):
    """Seconds until every book shows, the longest stall in ms, peak growth in MiB, and the seconds of
    the page's own fetch() of the same files."""
    profile = Profile(display)
    session = Session(profile, binary=binary)
    try:
        session.wait_loaded()
        session.cmd("POST", "/timeouts", {"script": 600_000})
        session.wait_for("return handedOverTaken")
        web = web_process_pid(shell_pid(session.driver.pid))
        before = memory_mib(web, "VmRSS")
        restart_peak(web)
        session.execute(PAGE_STALLS)
        started = time.monotonic()
        run_program(profile, paths, timeout=60)
        while session.execute(ON_SHELF) < len(paths):
            time.sleep(0.05)
        seconds = time.monotonic() - started
        growth = memory_mib(web, "VmHWM") - before
        stall = session.execute("return __gap")
        fetched = session.execute_async(FETCH_ALL, paths, timeout=600)
        return seconds, stall, growth, fetched / 1000
    finally:
        session.close()
        profile.cleanup()


def describe(label, runs):
    seconds, stalls, growths, fetches = zip(*runs)
    print(f"  {label:<12} import {statistics.median(seconds):6.1f} s   "
          f"longest stall {statistics.median(stalls):7.0f} ms   "
          f"web process peak growth {statistics.median(growths):6.0f} MiB   "
          f"(fetch() alone {statistics.median(fetches):5.1f} s, import / fetch() "
          f"{statistics.median(seconds) / statistics.median(fetches):.2f}x)")
    print(f"  {'':<12} runs: " + "; ".join(f"{s:.1f} s, {g:.0f} ms, {m:.0f} MiB" for s, g, m, _ in runs))
    return statistics.median(seconds), statistics.median(stalls), statistics.median(growths)


def main():
    folder = tempfile.mkdtemp(prefix="lirva-bench-import-")
    try:
        builds = [("this build", BINARY)]
        if len(sys.argv) > 1:
            builds.append(("other build", sidestep_name(os.path.abspath(sys.argv[1]), folder)))
        print(f"import: {COUNT} books handed over by a second launch, {RUNS} runs each, medians")
        with Display() as display:
            for label, low, high in BATCHES:
                paths = book_batch(os.path.join(folder, f"{low}-{high}"), COUNT, low, high)
                print(f" {label}:")
                runs = {name: [] for name, _ in builds}
                for _ in range(RUNS):
                    for name, binary in builds:
                        runs[name].append(one_import(display, binary, paths))
                figures = [describe(name, runs[name]) for name, _ in builds]
                if len(figures) == 2:
                    (t, s, m), (ot, os_, om) = figures
                    print(f"  this / other: time {t / ot:.2f}x, longest stall {s / os_:.2f}x, "
                          f"peak growth {m / om:.2f}x")
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
