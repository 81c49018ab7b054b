#!/usr/bin/env bash
# Builds Lirva and runs every benchmark under bench/, one after the other. Each prints its figures against
# a baseline measured in the same run; none fails on a figure.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh

bench/file_server/run.sh build
bench/folder_list/run.sh build
bench/folder_watch/run.sh build
bench/import/run.sh build
bench/network_bridge/run.sh build
bench/startup/run.sh build
bench/invoke/run.sh build
bench/update/run.sh build
