#!/bin/sh
# The update download against curl + minisign -V. Usage: bench/update/run.sh BUILD_DIR
set -e
build=${1:?usage: $0 BUILD_DIR}
exec "$build/bench/update/update_bench" "$(command -v nginx || echo /usr/sbin/nginx)"
