#!/usr/bin/env bash
# Cross-builds the Windows half with mingw-w64 into build-windows/ and runs its tests under wine64,
# in a Wine prefix of its own.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
source scripts/compiler-cache.sh
cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake "${launcher[@]}" >/dev/null
cmake --build build-windows -j "$(nproc)"
export WINEPREFIX="$PWD/build-windows/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Real windows without a display: Wine's null graphics driver.
if ! grep -qs '"Graphics"="null"' "$WINEPREFIX/user.reg"; then
  wineboot -i >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null
  # The prefix's first processes started with the default driver and would serve the tests' windows:
  # they end first, and the registry reaches the disk.
  wineserver -w
fi
ctest --test-dir build-windows --output-on-failure
