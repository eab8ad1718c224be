#!/usr/bin/env bash
# Plays a game session against the plugin in the simulated game, from a fresh
# clone: installs what is missing (as root), configures and builds the default
# preset, then runs qorvantory-sim with the arguments given (none: the
# built-in default session). The build's messages go to standard error, so
# standard output is the transcript alone.
#
#   tools/play.sh                                     the default session
#   tools/play.sh examples/reload_and_pipboy.json     a scenario file
#   tools/play.sh --json | jq .                       one JSON object per line
#   tools/play.sh --help                              the program's options
set -euo pipefail
here="$(pwd)"
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

. tools/deps.sh
ensure_packages native >&2

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset default >&2
cmake --build --preset default -j "$jobs" --target qorvantory-sim >&2

# Scenario paths are taken from where the command was given.
cd "$here"
exec "$root/build/default/sim/qorvantory-sim" "$@"
