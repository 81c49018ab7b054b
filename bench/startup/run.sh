#!/bin/sh
# Start-up of the shell against a bare WebKitGTK program, to the page's load. Usage: bench/startup/run.sh BUILD_DIR
set -e
build=${1:?usage: $0 BUILD_DIR}
exec python3 "$(dirname "$0")/startup_bench.py" "$build"
