#!/bin/sh
# Builds and runs the benchmark of the stand-in's list of a user's spaces at
# 10, 1,000 and 10,000 spaces (bench/standin_lists.cpp).
# Usage: bench/standin-lists.sh [rounds]
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QV_BUILD_DIR:-$root/build}"
cmake --build "$build" --target qv_standin_lists_bench >/dev/null
"$build/bench/qv_standin_lists_bench" "${1:-8}"
