#!/usr/bin/env bash
# Builds the release preset into build/ and starts the program.
# With no argument it opens the sample recording in samples/.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps
cmake --preset release >/dev/null
cmake --build --preset release
if [ $# -eq 0 ]; then
  exec build/kelvora "$PWD/samples/sample.wav"
fi
exec build/kelvora "$@"
