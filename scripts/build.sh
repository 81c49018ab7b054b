#!/usr/bin/env bash
# Installs what is missing and builds into build/ (the configuration the run, test and benchmark
# commands share). Arguments name targets; none builds everything.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
source scripts/compiler-cache.sh
cmake -S . -B build -G Ninja -DLIRVA_AUTOMATION=ON "${launcher[@]}" >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build build -j "$(nproc)" "${targets[@]}"
