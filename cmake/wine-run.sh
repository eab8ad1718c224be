#!/bin/sh
# Runs a Windows program under Wine in a prefix of its own, quietly:
#
#   wine-run.sh WINE PREFIX PROGRAM [ARGUMENTS...]
#
# The prefix is made once, under a lock, so that tests started in parallel on
# a fresh build folder do not each try to set it up; its user folders are real
# folders inside it, not links to the home folder. Mono and Gecko are turned
# off so that no install dialog ever waits for a click.
set -eu
wine="$1"
prefix="$2"
shift 2

export WINEPREFIX="$prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEARCH=win64
# No display: Wine must not try to open windows.
unset DISPLAY WAYLAND_DISPLAY

wineserver="$(dirname "$wine")/wineserver"
[ -x "$wineserver" ] || wineserver=wineserver

mkdir -p "$(dirname "$prefix")"
(
  flock 9
  if [ ! -f "$prefix/.qv-ready" ]; then
    "$wine" wineboot -i </dev/null >/dev/null 2>&1 9>&- || true
    # Let the server write the new registry out before anyone uses it.
    "$wineserver" -w </dev/null >/dev/null 2>&1 9>&- || true
    # Wine links Documents, Desktop and the like to the user's home; the
    # plugin writes its log under Documents, and that must stay inside this
    # build folder.
    for folder in "$prefix"/drive_c/users/*/*; do
      if [ -L "$folder" ]; then
        rm -f "$folder"
        mkdir -p "$folder"
      fi
    done
    if [ ! -d "$prefix/drive_c" ]; then
      echo "wine-run.sh: could not create the Wine prefix $prefix" >&2
      exit 1
    fi
    touch "$prefix/.qv-ready"
  fi
  # The server and the prefix's services must be started here, away from the
  # program's output: started by the program, they would inherit its pipes,
  # and CTest would wait for them to exit. "-p30" answers 0 only when it
  # started a new server; it then lives 30 s past its last program, so one
  # start serves a whole test run. None of them may keep the lock (fd 9).
  if "$wineserver" -p30 </dev/null >/dev/null 2>&1 9>&-; then
    "$wine" wineboot </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$prefix.lock"

# Listing a program's tests changes nothing, and CTest cannot run any test of
# a program whose listing failed: a listing that fails, as one now and then
# does while Wine starts, is tried twice more before its failure stands, and
# each retry says so. Tests themselves are never retried.
case " $* " in
  *" --gtest_list_tests "*)
    out="$(mktemp)"
    err="$(mktemp)"
    trap 'rm -f "$out" "$err"' EXIT
    for try in 1 2 3; do
      status=0
      "$wine" "$@" >"$out" 2>"$err" || status=$?
      if [ "$status" -eq 0 ] || [ "$try" -eq 3 ]; then
        cat "$out"
        cat "$err" >&2
        exit "$status"
      fi
      echo "wine-run.sh: listing the tests of $1 failed under Wine (status $status); retry $try of 2" >&2
      sleep 1
    done
    ;;
esac

# Under parallel load Wine now and then fails to start a program at all: it
# ends at once with a failing status and no output, before the program's own
# code runs (every program run here writes something when it runs). Only such
# a start is tried again, at most twice; each retry says so on standard error
# and in PREFIX.retries, which tools/test-windows.sh prints after the suite. A
# program that ran is never run again, whatever its status.
out="$(mktemp)"
err="$(mktemp)"
trap 'rm -f "$out" "$err"' EXIT
for try in 1 2 3; do
  status=0
  "$wine" "$@" >"$out" 2>"$err" || status=$?
  if [ "$status" -eq 0 ] || [ -s "$out" ] || [ -s "$err" ] || [ "$try" -eq 3 ]; then
    cat "$out"
    cat "$err" >&2
    exit "$status"
  fi
  line="wine-run.sh: Wine did not start $* (status $status, no output); retry $try of 2"
  echo "$line" >&2
  echo "$line" >>"$prefix.retries"
  sleep 1
done
