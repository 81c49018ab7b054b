#!/usr/bin/env bash
# Builds Lirva and runs it. Without a display it starts one, waits for the page to load, saves a
# screenshot of the window and says where.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh lirva
if [ -n "${DISPLAY:-}" ]; then
  exec build/lirva "$@"
fi
python3 scripts/screenshot.py build/lirva out/lirva.png "$@"
