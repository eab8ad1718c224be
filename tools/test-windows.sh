#!/usr/bin/env bash
# Cross-builds the Windows DLL, its PDB and the test programs with clang 16
# and lld 16 against MinGW-w64's runtime (preset "mingw", folder build/mingw)
# and runs the whole suite under Wine, then times our settings reader beside
# Windows' own GetPrivateProfileStringA (ratios to read, never a failure),
# then writes the mod's release archive (the DLL and its PDB).
#
#   tools/test-windows.sh          configure, build, test, package
#
# As root it installs clang, lld, MinGW-w64 and Wine when they are missing;
# otherwise it says what to install and stops after the native suite, with
# success.
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in -h|--help) sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;; esac

. tools/deps.sh

# Names what the Windows build needs and is not there; empty when all is.
missing_tools() {
  local missing=""
  local tool
  for tool in /usr/lib/llvm-16/bin/clang++ /usr/lib/llvm-16/bin/ld.lld /usr/lib/llvm-16/bin/llvm-strip \
              /usr/lib/llvm-16/bin/llvm-pdbutil /usr/lib/llvm-16/bin/llvm-symbolizer; do
    [ -x "$tool" ] || missing="$missing $tool"
  done
  # GCC 12's runtime in both thread models (cmake/mingw-w64.cmake).
  local model
  for model in posix win32; do
    [ -f /usr/lib/gcc/x86_64-w64-mingw32/12-$model/libstdc++.a ] ||
      missing="$missing /usr/lib/gcc/x86_64-w64-mingw32/12-$model/libstdc++.a"
  done
  command -v x86_64-w64-mingw32-ld >/dev/null 2>&1 || missing="$missing x86_64-w64-mingw32-ld"
  command -v x86_64-w64-mingw32-objdump >/dev/null 2>&1 || missing="$missing x86_64-w64-mingw32-objdump"
  [ -x /usr/lib/wine/wine64 ] || command -v wine64 >/dev/null 2>&1 || missing="$missing wine64"
  # The release archive's writer.
  command -v python3 >/dev/null 2>&1 || missing="$missing python3"
  [ -f /usr/src/googletest/CMakeLists.txt ] || missing="$missing /usr/src/googletest"
  echo "$missing"
}

missing=$(missing_tools)
if [ -n "$missing" ]; then
  if [ "$(id -u)" = 0 ]; then
    ensure_packages native
    ensure_packages windows
  else
    echo "The Windows build needs:$missing"
    ensure_packages windows || true
    echo
    echo "*** The Windows suite did NOT run: clang 16, lld 16, MinGW-w64 or Wine is missing (see above)."
    echo "*** Only the native suite ran."
    exit 0
  fi
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset mingw
cmake --build --preset mingw -j "$jobs"

# Make the Wine prefix now, once, rather than inside the first test's
# discovery (it takes a while on a fresh build folder).
wine=$(sed -n 's/^QV_WINE:FILEPATH=//p' build/mingw/CMakeCache.txt)
if [ -z "$wine" ]; then
  echo "tools/test-windows.sh: the mingw build found no Wine" >&2
  exit 1
fi
echo "== Wine prefix build/mingw/wineprefix"
cmake/wine-run.sh "$wine" "$PWD/build/mingw/wineprefix" cmd.exe /c exit 0

# Each test runs once: a test that fails is a failure to fix, not to retry.
# Only a start that Wine itself failed, before the program ran, is tried
# again (cmake/wine-run.sh); each such retry is shown here.
retries=build/mingw/wineprefix.retries
rm -f "$retries"
status=0
ctest --preset mingw -j "$jobs" || status=$?
if [ -s "$retries" ]; then
  echo "== Wine failed to start a program $(wc -l <"$retries") time(s); each was started again:"
  cat "$retries"
else
  echo "== Wine started every program at its first try"
fi
[ "$status" -eq 0 ] || exit "$status"

# Once, after the suite, on a quiet machine: its figures are for reading.
echo "== settings_windows_bench: our reader, Windows' own, and the floor"
cmake/wine-run.sh "$wine" "$PWD/build/mingw/wineprefix" build/mingw/bench/settings_windows_bench.exe ||
  echo "(settings_windows_bench did not finish; its figures are missing, nothing failed)"

cmake --build --preset mingw --target package
ls -l build/mingw/QorVantory-*.zip
