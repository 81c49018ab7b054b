"""The folder watcher against `inotifywait -r -m` (Debian's inotify-tools), side by side in one run:
set-up time and resident memory over 1,000 folders holding 50,000 books, and how many books each
reports of those brought in by `cp -r`, by `mv` from outside the tree and by a program creating
folders and files in a burst. Then the shell's folder_watch on 40,000 folders (one per author and
title): its set-up time against `find` walking the same tree, and how long the call held its caller,
the event loop. Prints figures and ratios; never fails on a figure."""

import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

TOP_FOLDERS, SUB_FOLDERS, BOOKS_PER_FOLDER = 40, 24, 50  # 40 + 960 = 1,000 folders of 50 books each
AUTHORS, TITLES = 200, 199  # 200 + 39,800 = 40,000 folders
ROUNDS = 5
PATIENCE = 20.0


class Watcher:
    """One watching process; its reported paths are collected as they come."""

    def __init__(self, command, ready_on_stderr, ready_text):
        self.paths = set()
        self.lock = threading.Lock()
        started = time.monotonic()
        self.proc = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, errors="replace")
        ready_stream = self.proc.stderr if ready_on_stderr else self.proc.stdout
        for line in ready_stream:
            if ready_text in line:
                break
        self.setup_seconds = time.monotonic() - started
        self.rss_kib = rss_kib(self.proc.pid)
        self.reader = threading.Thread(target=self._collect, daemon=True)
        self.reader.start()
        if ready_on_stderr:
            threading.Thread(target=lambda: [None for _ in self.proc.stderr], daemon=True).start()

    def _collect(self):
        for line in self.proc.stdout:
            fields = line.rstrip("\n").split("\t")
            with self.lock:
                self.paths.update(p for p in fields if p.startswith("/"))

    def reported(self, folder):
        with self.lock:
            return {p for p in self.paths if p.startswith(folder + "/") and p.endswith(".epub")}

    def stop(self):
        self.proc.stdin.close()
        self.proc.terminate()
        self.proc.wait(10)


def ours(printer, root):
    return Watcher([printer, root], False, "ready")


def inotifywait(root):
    return Watcher(["inotifywait", "-r", "-m", "--format", "%w%f", "-e", "create", "-e", "moved_to",
                    "-e", "modify", "-e", "close_write", root], True, "Watches established")


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def make_tree(root, tops, subs, books, top_books=0):
    for t in range(tops):
        top = os.path.join(root, f"Author {t}")
        for s in range(subs):
            folder = os.path.join(top, f"Series {s}")
            os.makedirs(folder, exist_ok=True)
            for b in range(books):
                open(os.path.join(folder, f"Book {b}.epub"), "wb").close()
        for b in range(top_books):
            open(os.path.join(top, f"Book {b}.epub"), "wb").close()


def median_of(make, rounds):
    runs = []
    for _ in range(rounds):
        w = make()
        runs.append((w.setup_seconds, w.rss_kib))
        w.stop()
    return statistics.median(r[0] for r in runs), statistics.median(r[1] for r in runs)


def burst(root):
    """A program making nested folders and their books as fast as it can."""
    for t in range(10):
        for s in range(10):
            folder = os.path.join(root, f"Shelf {t}", f"Row {s}")
            os.makedirs(folder)
            for b in range(10):
                open(os.path.join(folder, f"Book {b}.epub"), "wb").close()


def seconds_of(command):
    started = time.monotonic()
    subprocess.run(command, stdout=subprocess.DEVNULL, check=True)
    return time.monotonic() - started


def set_up_of(timer, root):
    """One folder_watch: (ms the call held its caller, ms until the watch stood)."""
    out = subprocess.run([timer, root], stdout=subprocess.PIPE, text=True, check=True).stdout
    figures = dict(line.split() for line in out.splitlines())
    return float(figures["held"]), float(figures["set_up"])


def large_tree_set_up(timer):
    # In memory where the system has it: removing 40,000 folders from a disk can take minutes.
    where = "/dev/shm" if os.path.isdir("/dev/shm") else None
    scratch = tempfile.mkdtemp(prefix="lirva-bench-watch-", dir=where)
    try:
        root = os.path.join(scratch, "library")
        for a in range(AUTHORS):
            for t in range(TITLES):
                os.makedirs(os.path.join(root, f"Author {a}", f"Title {t}"))
        folders = AUTHORS + AUTHORS * TITLES
        seconds_of(["find", root])  # warm caches for both
        find_ms = statistics.median(seconds_of(["find", root]) for _ in range(ROUNDS)) * 1000
        runs = [set_up_of(timer, root) for _ in range(ROUNDS)]
        held = statistics.median(r[0] for r in runs)
        set_up = statistics.median(r[1] for r in runs)
        print(f"folder_watch on {folders:,} folders{' (in memory)' if where else ''}; median of {ROUNDS}:")
        print(f"  set-up to watching:  ours {set_up:8.1f} ms   find {find_ms:8.1f} ms   ratio {set_up / find_ms:.2f}x")
        print(f"  event loop held:     {held:8.3f} ms ({held / set_up * 100:.3f}% of the set-up; target: a few ms)")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def main():
    printer, timer = sys.argv[1], sys.argv[2]
    large_tree_set_up(timer)
    scratch = tempfile.mkdtemp(prefix="lirva-bench-watch-")
    try:
        tree, empty = os.path.join(scratch, "tree"), os.path.join(scratch, "empty")
        os.makedirs(empty)
        make_tree(tree, TOP_FOLDERS, SUB_FOLDERS, BOOKS_PER_FOLDER, BOOKS_PER_FOLDER)
        subprocess.run(["find", tree], stdout=subprocess.DEVNULL, check=True)  # both start with warm caches

        ours_setup, ours_rss = median_of(lambda: ours(printer, tree), ROUNDS)
        theirs_setup, theirs_rss = median_of(lambda: inotifywait(tree), ROUNDS)
        _, ours_rss_empty = median_of(lambda: ours(printer, empty), ROUNDS)
        _, theirs_rss_empty = median_of(lambda: inotifywait(empty), ROUNDS)
        folders = TOP_FOLDERS + TOP_FOLDERS * SUB_FOLDERS
        print(f"tree: {folders} folders, {folders * BOOKS_PER_FOLDER} books; median of {ROUNDS} starts each")
        print(f"set-up to watching:  ours {ours_setup * 1000:8.1f} ms   inotifywait {theirs_setup * 1000:8.1f} ms   "
              f"ratio {ours_setup / theirs_setup:.2f}x (target <= 0.5x)")
        for name, full, bare in (("ours", ours_rss, ours_rss_empty), ("inotifywait", theirs_rss, theirs_rss_empty)):
            growth = (full - bare) / 1024 / (folders / 1000)
            print(f"resident memory {name:>11}: {bare / 1024:6.2f} MiB empty, {full / 1024:6.2f} MiB watching; "
                  f"growth {growth:.2f} MiB per 1,000 folders" + (" (target < 2 MiB)" if name == "ours" else ""))

        live = os.path.join(scratch, "live")
        os.makedirs(live)
        watchers = {"ours": ours(printer, live), "inotifywait": inotifywait(live)}
        outside = os.path.join(scratch, "outside")
        make_tree(os.path.join(outside, "copy"), 10, 10, 10)
        make_tree(os.path.join(outside, "move"), 10, 10, 10)
        cases = (("cp -r of nested folders", "copied",
                  lambda: subprocess.run(["cp", "-r", os.path.join(outside, "copy"), os.path.join(live, "copied")], check=True)),
                 ("mv from outside the tree", "moved",
                  lambda: os.rename(os.path.join(outside, "move"), os.path.join(live, "moved"))),
                 ("burst of folders and files", "burst", lambda: burst(os.path.join(live, "burst"))))
        for title, folder, act in cases:
            act()
            target = os.path.join(live, folder)
            deadline = time.monotonic() + PATIENCE
            while time.monotonic() < deadline and len(watchers["ours"].reported(target)) < 1000:
                time.sleep(0.05)
            time.sleep(1.0)  # the slower one gets a further second
            counts = {n: len(w.reported(target)) for n, w in watchers.items()}
            print(f"books reported, {title:28}: ours {counts['ours']:5} / 1000   "
                  f"inotifywait {counts['inotifywait']:5} / 1000 (target: every one)")
        for w in watchers.values():
            w.stop()
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
