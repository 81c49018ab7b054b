#!/bin/sh
# gantry's invoke channel against the bare engine's fastest channel. Usage: bench/invoke/run.sh BUILD_DIR
set -e
build=${1:?usage: $0 BUILD_DIR}
exec python3 "$(dirname "$0")/invoke_bench.py" "$build"
