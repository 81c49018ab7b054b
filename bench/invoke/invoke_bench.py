#!/usr/bin/env python3
"""Page-to-native round trips: gantry's invoke channel against the bare engine's fastest channel.

Three programs load the same timing page: gantry_echo (gantry's invoke), and bare_echo with a script
message handler with reply ("message") or with a POST to a custom scheme ("fetch"). The page times 500
sequential tiny calls as one batch (its timer has a 1 ms step) and 10 calls that carry an 8 MiB string
each way, then reports through the channel itself. Each program runs several times, in turns, each run in
its own HOME and XDG folders. The baseline of each figure is the faster bare channel. Prints medians and
ratios; never fails on a figure.

Usage: invoke_bench.py BUILD_DIR [--runs N]
"""

import argparse
import json
import os
import statistics
import subprocess
import sys

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))
from lirva_driver import Display, Profile  # noqa: E402

RESULT_PREFIX = "INVOKE_BENCH "
TARGET = 1.2


def run_once(command, display):
    """The page's figures: per-call milliseconds of the tiny batch, and of each 8 MiB call."""
    profile = Profile(display)
    try:
        done = subprocess.run(command, env=profile.env, cwd=profile.root, timeout=300,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    finally:
        profile.cleanup()
    lines = [line for line in done.stdout.decode().splitlines() if line.startswith(RESULT_PREFIX)]
    if not lines:
        raise RuntimeError(f"{' '.join(command)}: no figures (status {done.returncode})\n"
                           f"{done.stderr.decode(errors='replace')[-2000:]}")
    figures = json.loads(lines[-1][len(RESULT_PREFIX):])
    if "error" in figures:
        raise RuntimeError(f"{' '.join(command)}: the page failed: {figures['error']}")
    return figures["tiny_total_ms"] / figures["tiny_calls"], figures["big_ms"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build_dir")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    folder = os.path.join(os.path.abspath(args.build_dir), "bench", "invoke")
    programs = {
        "gantry invoke": [os.path.join(folder, "gantry_echo")],
        "bare message handler": [os.path.join(folder, "bare_echo"), "message"],
        "bare scheme fetch": [os.path.join(folder, "bare_echo"), "fetch"],
    }
    tiny = {name: [] for name in programs}
    big = {name: [] for name in programs}
    with Display() as display:
        names = list(programs)
        for i in range(args.runs):
            for name in names[i % len(names):] + names[:i % len(names)]:
                per_call, big_calls = run_once(programs[name], display)
                tiny[name].append(per_call)
                big[name].extend(big_calls)

    med_tiny = {name: statistics.median(v) for name, v in tiny.items()}
    med_big = {name: statistics.median(v) for name, v in big.items()}
    bare = [name for name in programs if name.startswith("bare")]
    base_tiny = min(bare, key=lambda n: med_tiny[n])
    base_big = min(bare, key=lambda n: med_big[n])
    print(f"invoke: page -> native -> page echo, {args.runs} runs of each program in turns "
          "(round trip: median of the runs' means over 500 calls; 8 MiB: median of 10 calls per run)")
    print(f"  {'':24}{'round trip':>14}{'8 MiB each way':>18}")
    for name in programs:
        print(f"  {name:24}{med_tiny[name]:>11.3f} ms{med_big[name]:>15.1f} ms")
    ratio_tiny = med_tiny["gantry invoke"] / med_tiny[base_tiny]
    ratio_big = med_big["gantry invoke"] / med_big[base_big]
    print(f"  {'ratio gantry/fastest':24}{ratio_tiny:>14.2f}{ratio_big:>18.2f}   (targets <= {TARGET})")
    print(f"  fastest bare channel: round trip {base_tiny}, 8 MiB {base_big}")


if __name__ == "__main__":
    main()
