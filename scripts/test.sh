#!/usr/bin/env bash
# Builds Lirva and runs every test: unit and end-to-end tests through CTest, each libFuzzer target for
# 60 seconds with AddressSanitizer and UndefinedBehaviorSanitizer, and the Windows half's tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build.sh
jobs=$(nproc)
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)

cmake -S . -B build-fuzz -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DLIRVA_FUZZ=ON -DLIRVA_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build build-fuzz -j "$jobs"

xvfb_pid=""
if [ -z "${DISPLAY:-}" ]; then
  export DISPLAY=:97
  Xvfb "$DISPLAY" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap '[ -n "$xvfb_pid" ] && kill "$xvfb_pid"' EXIT
fi

# The fuzzers run beside the tests; each must finish its minute without a finding.
mkdir -p build-fuzz/findings
fuzz_pids=()
for fuzzer in build-fuzz/tests/fuzz/*_fuzzer; do
  name=$(basename "$fuzzer")
  "$fuzzer" -max_total_time=60 -rss_limit_mb=4096 -artifact_prefix=build-fuzz/findings/"$name"- \
    >"build-fuzz/$name.log" 2>&1 &
  fuzz_pids+=("$!:$name")
done

status=0
ctest --test-dir build --output-on-failure -j "$jobs" || status=1

# The program built with AddressSanitizer, closed while downloads and calls are under way.
cmake -S . -B build-asan -G Ninja -DLIRVA_AUTOMATION=ON -DLIRVA_SANITIZE=address -DLIRVA_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs" --target lirva
ctest --test-dir build-asan -R '^e2e_test_shutdown$' --output-on-failure || status=1
scripts/test-windows.sh || status=1

for entry in "${fuzz_pids[@]}"; do
  pid=${entry%%:*} name=${entry#*:}
  if wait "$pid"; then
    echo "fuzz $name: $(grep -Eo 'Done [0-9]+ runs' "build-fuzz/$name.log" | tail -1), no finding"
  else
    echo "fuzz $name: FINDING"; tail -40 "build-fuzz/$name.log"; status=1
  fi
done
exit $status
