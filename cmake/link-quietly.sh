#!/usr/bin/env bash
# Runs a link command, dropping one kind of GNU ld warning only:
#
#   link-quietly.sh COMMAND [ARGUMENTS...]
#
# clang emits the standard library's type information and vtables in every
# object that uses them, as on every Windows target, unpadded, where GCC's
# libstdc++ pads its copies of the same read-only data; GNU ld keeps one of
# them and warns for each pair ("duplicate section `.rdata$...' has different
# size"), a few thousand lines per build. Every other line, and the status,
# are the command's own.
set -uo pipefail
"$@" 2>&1 | { grep -v -E "duplicate section \`\.rdata\\\$[^']*' has different size$" || true; }
exit "${PIPESTATUS[0]}"
