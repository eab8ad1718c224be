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
# No display: Wine must not try to open windows for crash dialogs.
unset DISPLAY WAYLAND_DISPLAY
# The test's exit code, not a crash dialog, tells a failure.
export WINE_NO_CRASH_DIALOG=1

if [ ! -f "$prefix/.qv-ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$prefix/.qv-ready" ]; then
      "$wine" wineboot -i >/dev/null 2>&1 || true
      # Let the server write the new registry out before anyone uses it.
      WINESERVER="$(dirname "$wine")/wineserver"
      [ -x "$WINESERVER" ] || WINESERVER=wineserver
      "$WINESERVER" -w >/dev/null 2>&1 || true
      # Wine links Documents, Desktop and the like to the user's home; the
      # plugin writes its log under Documents, and that must stay inside
      # this build folder.
      for folder in "$prefix"/drive_c/users/*/*; do
        if [ -L "$folder" ]; then
          rm -f "$folder"
          mkdir -p "$folder"
        fi
      done
      if [ -d "$prefix/drive_c" ]; then
        touch "$prefix/.qv-ready"
      else
        echo "wine-run.sh: could not create the Wine prefix $prefix" >&2
        exit 1
      fi
    fi
  ) 9>"$prefix.lock"
fi

exec "$wine" "$@"
