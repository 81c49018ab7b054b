#!/bin/sh
# The loopback file server against nginx on this machine. Usage: bench/file_server/run.sh BUILD_DIR
set -e
build=${1:?usage: $0 BUILD_DIR}
exec "$build/bench/file_server/file_server_bench" "$(command -v nginx || echo /usr/sbin/nginx)"
