#!/bin/sh
# opds_request against the page's own fetch() for the same body of 64 and 256 MiB, with its length, gzip-coded and chunked: times, the page's stalls, other calls' waits, shell memory. Usage: bench/network_bridge/run.sh BUILD_DIR
set -e
build=${1:?usage: $0 BUILD_DIR}
export LIRVA_BINARY="$build/lirva"
exec python3 "$(dirname "$0")/network_bridge_bench.py"
