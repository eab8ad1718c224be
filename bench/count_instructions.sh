#!/usr/bin/env bash
# Counts, under callgrind, the instructions one pass of getSettings' reads
# spends beyond reading the two settings files' bytes: a figure that the
# machine's disk and clock do not move, unlike the benchmark's times.
#
#   bench/count_instructions.sh [BUILD_DIR]    default build/default
#
# Each kind runs twice, with two loop counts; the difference of the two
# cancels the start-up, and the difference of the kinds leaves the pass's
# own work. Needs valgrind.
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;; esac
build="${1:-build/default}"
program="$build/bench/settings_instructions"
if [ ! -x "$program" ]; then
  echo "count_instructions.sh: $program is not built (cmake --build --preset default)" >&2
  exit 1
fi
if ! command -v valgrind >/dev/null 2>&1; then
  echo "count_instructions.sh: needs valgrind (apt-get install valgrind)" >&2
  exit 1
fi

low=200
high=1200

# Instructions of one run of the program, as callgrind counts them.
count() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$program" "$1" "$2" 2>&1 >/dev/null |
    sed -n 's/^==[0-9]*== Collected : \([0-9]*\)$/\1/p'
}

pass_low=$(count pass $low)
pass_high=$(count pass $high)
files_low=$(count files $low)
files_high=$(count files $high)
for n in "$pass_low" "$pass_high" "$files_low" "$files_high"; do
  if [ -z "$n" ]; then
    echo "count_instructions.sh: callgrind gave no count" >&2
    exit 1
  fi
done
runs=$((high - low))
pass=$(((pass_high - pass_low) / runs))
files=$(((files_high - files_low) / runs))
"$program" pass 2
"$program" files 2
echo "one pass:              $pass instructions"
echo "reading the files:     $files instructions"
echo "one pass beyond them:  $((pass - files)) instructions  (target: at most 30,000)"
