#!/usr/bin/env bash
# Runs every test suite from a fresh clone: installs what is missing (as root),
# configures, builds and runs CTest natively, then the Windows build under Wine.
#
#   tools/test.sh            native suite, then the Windows suite
#   tools/test.sh --native   native suite only
#   tools/test.sh --preset asan   the native suite built with a preset (e.g. asan)
set -euo pipefail
cd "$(dirname "$0")/.."

preset=default
windows=1
while [ $# -gt 0 ]; do
  case "$1" in
    --native) windows=0 ;;
    --preset) preset="$2"; windows=0; shift ;;
    -h|--help) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "tools/test.sh: unknown option '$1' (see --help)" >&2; exit 2 ;;
  esac
  shift
done

. tools/deps.sh
ensure_packages native

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset "$preset"
cmake --build --preset "$preset" -j "$jobs"
ctest --preset "$preset" -j "$jobs"

if [ "$windows" = 1 ] && [ -f tools/test-windows.sh ]; then
  bash tools/test-windows.sh
fi
