#!/bin/sh
# The folder watcher against inotifywait (inotify-tools) over the same trees, and the set-up of a large
# watch against find. Usage: bench/folder_watch/run.sh BUILD_DIR
set -e
build=${1:?usage: $0 BUILD_DIR}
exec python3 "$(dirname "$0")/folder_watch_bench.py" "$build/bench/folder_watch/folder_watch_printer" \
  "$build/bench/folder_watch/folder_watch_set_up"
