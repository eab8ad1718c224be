#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for SECONDS (default 30); fails on
# any finding.
#
#   tools/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in -h|--help) sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;; esac
seconds="${1:-30}"

. tools/deps.sh
ensure_packages native
ensure_packages fuzz

cmake --preset fuzz
cmake --build --preset fuzz -j "$(nproc 2>/dev/null || echo 2)"
mkdir -p build/fuzz/corpus build/fuzz/findings
for target in build/fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  mkdir -p "build/fuzz/corpus/$name"
  echo "== $name for ${seconds}s"
  set +e
  "$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="build/fuzz/findings/$name-" "build/fuzz/corpus/$name" 2>&1 | tail -n 12
  # PIPESTATUS: the fuzzer's own exit status, not tail's.
  status=${PIPESTATUS[0]}
  set -e
  if [ "$status" != 0 ]; then
    echo "$name failed (exit $status); the input is in build/fuzz/findings/" >&2
    exit 1
  fi
done
