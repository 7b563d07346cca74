#!/bin/sh
# Builds and runs the stand-in back end's benchmark.
# Usage: bench/standin.sh [seconds] [clients] [analysis-step-ms] [slow-clients]
set -eu
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QV_BUILD_DIR:-$root/build}"
cmake --build "$build" --target qv_standin_bench >/dev/null
"$build/bench/qv_standin_bench" "${1:-3}" "${2:-8}" "${3:-300}" "${4:-2000}"
