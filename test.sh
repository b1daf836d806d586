#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer into build-test/
# and runs every test without a display.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps
# Every C++ file keeps the repository's format (scripts/format applies it).
scripts/format --check
# Let ccache share results between checkouts of the tree (debug paths may then
# name another checkout, which the tests never read).
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
cmake --preset test >/dev/null
# One compile per CPU this process may use (nproc honours taskset); no
# load-average limit, which counts the whole machine and would let other work
# on a shared host hold the build to one job.
cmake --build --preset test -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
export KELVORA_AUDIO=null
export TZ=Asia/Tokyo
export LC_ALL=C.UTF-8
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
# The sanitizers' option parser splits at blanks and colons outside quotes, and
# the checkout may lie in a folder whose path holds either.
export LSAN_OPTIONS="suppressions=\"$PWD/scripts/lsan.supp\":print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-test --output-on-failure -j "$(nproc)" "$@"
