#!/bin/sh
# Builds and runs the stand-in's flood benchmark (loopback only, bounded in
# count and time: about three minutes).
# Usage: bench/standin-floods.sh
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QV_BUILD_DIR:-$root/build}"
cmake --build "$build" --target qv_standin_floods_bench >/dev/null
"$build/bench/qv_standin_floods_bench"
