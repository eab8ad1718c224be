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
  # A target's words (the dictionary its build made beside it, else
  # fuzz/NAME.dict), and for the scenario fuzzer the example scenarios as
  # seeds, read after its own corpus, where new inputs go.
  flags=()
  seeds=()
  if [ -f "$target.dict" ]; then
    flags+=(-dict="$target.dict")
  elif [ -f "fuzz/${name#fuzz_}.dict" ]; then
    flags+=(-dict="fuzz/${name#fuzz_}.dict")
  fi
  [ "$name" = fuzz_scenario ] && seeds+=(examples)
  echo "== $name for ${seconds}s"
  set +e
  # -timeout: an input that runs this long is a hang, and a finding.
  "$target" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 "${flags[@]}" \
    -artifact_prefix="build/fuzz/findings/$name-" "build/fuzz/corpus/$name" "${seeds[@]}" 2>&1 | tail -n 12
  # PIPESTATUS: the fuzzer's own exit status, not tail's.
  status=${PIPESTATUS[0]}
  set -e
  if [ "$status" != 0 ]; then
    echo "$name failed (exit $status); the input is in build/fuzz/findings/" >&2
    exit 1
  fi
done
