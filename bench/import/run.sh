#!/bin/sh
# 300 books handed over at once by a second launch, against the page's own fetch() of the same files, and
# against another build of the program when one is given. Usage: bench/import/run.sh BUILD_DIR [OTHER_BINARY]
set -e
build=${1:?usage: $0 BUILD_DIR [OTHER_BINARY]}
export LIRVA_BINARY="$build/lirva"
exec python3 "$(dirname "$0")/import_bench.py" ${2:+"$2"}
