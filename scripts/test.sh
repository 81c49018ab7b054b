#!/usr/bin/env bash
# Builds Lirva and runs every test: unit and end-to-end tests through CTest, the shutdown test on an
# AddressSanitizer build, the Windows half's tests under Wine, and each libFuzzer target for 60 seconds
# with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
jobs=$(nproc)
source scripts/compiler-cache.sh

cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DLIRVA_FUZZ=ON -DLIRVA_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build build-fuzz -j "$jobs"
cmake -S . -B build-asan -G Ninja -DLIRVA_AUTOMATION=ON -DLIRVA_SANITIZE=address -DLIRVA_BENCH=OFF \
  "${launcher[@]}" >/dev/null
cmake --build build-asan -j "$jobs" --target lirva

xvfb_pid=""
if [ -z "${DISPLAY:-}" ]; then
  export DISPLAY=:97
  Xvfb "$DISPLAY" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid"' EXIT
fi

status=0
ctest --test-dir build --output-on-failure -j "$jobs" || status=1
# The program built with AddressSanitizer, closed while downloads and calls are under way.
ctest --test-dir build-asan -R '^e2e_test_shutdown$' --output-on-failure || status=1
scripts/test-windows.sh || status=1

# The fuzzers run last, together, so that their load leaves the timed tests alone; each must finish
# its minute without a finding.
mkdir -p build-fuzz/findings
fuzz_pids=()
for fuzzer in build-fuzz/tests/fuzz/*_fuzzer; do
  name=$(basename "$fuzzer")
  "$fuzzer" -max_total_time=60 -rss_limit_mb=4096 -artifact_prefix=build-fuzz/findings/"$name"- \
    >"build-fuzz/$name.log" 2>&1 &
  fuzz_pids+=("$!:$name")
done
for entry in "${fuzz_pids[@]}"; do
  pid=${entry%%:*} name=${entry#*:}
  if wait "$pid"; then
    echo "fuzz $name: $(grep -Eo 'Done [0-9]+ runs' "build-fuzz/$name.log" | tail -1), no finding"
  else
    echo "fuzz $name: FINDING"; tail -40 "build-fuzz/$name.log"; status=1
  fi
done
exit $status
