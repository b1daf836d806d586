#!/usr/bin/env bash
# Builds the program of the release preset into build/ (with its configuration
# and transfer-function set; not the benchmarks, see the README) and starts it
# from the caller's current folder, so that relative paths on the command line
# work.
# With no argument it opens the sample recording in samples/.
# The set-up's own output goes to standard error: standard output carries only
# what the program prints.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
(
  cd "$root"
  scripts/install-deps
  cmake --preset release >/dev/null
  cmake --build --preset release --target kelvora
) >&2
if [ $# -eq 0 ]; then
  exec "$root/build/kelvora" "$root/samples/sample.wav"
fi
exec "$root/build/kelvora" "$@"
