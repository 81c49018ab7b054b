#!/bin/sh
# folder_list against find(1) over the same generated tree. Usage: bench/folder_list/run.sh BUILD_DIR
set -e
build=${1:?usage: $0 BUILD_DIR}
exec "$build/bench/folder_list/folder_list_bench"
